#pragma once
// What the window tests share: a bounded pump of the GTK main loop, and a
// dialog answerer that records every dialog and answers from a script.

#include <gtkmm.h>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/toolkit.h"

namespace ui_support {

// Lets GTK lay out, map and paint what is pending: `rounds` times, all that
// is pending (bounded) and then a pause of `pauseMicros`.
inline void settle(int rounds = 5, unsigned long pauseMicros = 10000) {
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 2000 && Gtk::Main::events_pending(); ++i) Gtk::Main::iteration(false);
        Glib::usleep(pauseMicros);
    }
}

// Runs the main loop until `done` holds or `limit` passes; true when it held.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (Gtk::Main::events_pending()) {
            Gtk::Main::iteration(false);
        } else {
            Glib::usleep(2000);
        }
    }
    return true;
}

class ScriptedAnswerer : public tk::DialogAnswerer {
  public:
    void message(Gtk::Window*, const std::string& caption, const std::string& text,
                 tk::MessageKind) override {
        messages.push_back(caption + ": " + text);
    }
    std::optional<std::string> openFile(Gtk::Window*, const tk::FileRequest& request) override {
        return next(openRequests, openAnswers, request);
    }
    // The file type is the one the request shows first unless saveFilters
    // scripts another.
    std::optional<tk::ChosenFile> saveFile(Gtk::Window*, const tk::FileRequest& request) override {
        std::optional<std::string> path = next(saveRequests, saveAnswers, request);
        if (!path) return std::nullopt;
        std::size_t filter = request.filter;
        if (!saveFilters.empty()) {
            filter = saveFilters.front();
            saveFilters.pop_front();
        }
        return tk::ChosenFile{std::move(*path), filter};
    }
    tk::ReportAnswer errorReport(const std::string& caption, const std::string& text) override {
        reports.push_back(caption + "|" + text);
        return reportAnswer;
    }

    std::vector<std::string> messages;
    std::vector<tk::FileRequest> openRequests;
    std::deque<std::optional<std::string>> openAnswers;
    std::vector<tk::FileRequest> saveRequests;
    std::deque<std::optional<std::string>> saveAnswers;
    std::deque<std::size_t> saveFilters;  // file types, by index, for the answers given
    std::vector<std::string> reports;
    tk::ReportAnswer reportAnswer = tk::ReportAnswer::Ok;

  private:
    // Records the request and gives the next scripted answer; a cancel when
    // the script has run out.
    static std::optional<std::string> next(std::vector<tk::FileRequest>& requests,
                                           std::deque<std::optional<std::string>>& answers,
                                           const tk::FileRequest& request) {
        requests.push_back(request);
        if (answers.empty()) return std::nullopt;
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace ui_support
