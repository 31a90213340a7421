#include "ui/chart_feed.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <memory>

#include "decode/records.h"

namespace decode = solmara::decode;

ChartFeed::ChartFeed() : worker_([this](std::stop_token stop) { work(stop); }) {}

ChartFeed::~ChartFeed() {
    worker_.request_stop();
    wake_.notify_all();
}

void ChartFeed::reset(const decode::DateTime& reference) {
    {
        std::lock_guard lock(mutex_);
        queue_.clear();  // text of the result being forgotten
        queue_.push_back({reference, {}});
    }
    wake_.notify_all();
}

void ChartFeed::feed(std::string text) {
    if (text.empty()) return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::nullopt, std::move(text)});
    }
    wake_.notify_all();
}

void ChartFeed::finish() {
    feed("\n");
}

void ChartFeed::fetched(std::optional<std::int64_t> until) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::nullopt, {}, until});
    }
    wake_.notify_all();
}

bool ChartFeed::idle() const {
    std::lock_guard lock(mutex_);
    return queue_.empty() && !busy_;
}

ChartFeed::View ChartFeed::view(const std::string& locality,
                                const std::optional<solmara::chart::Period>& period,
                                solmara::chart::View view,
                                solmara::chart::RoseFilter filter) const {
    namespace chart = solmara::chart;
    View v;
    // The scene is made here, under the lock, so that a year of reports is
    // read where it lies rather than copied.
    std::lock_guard lock(mutex_);
    v.version = version_.load();
    for (const auto& l : reports_.localities()) v.names.push_back(l.name);
    std::optional<chart::Period> covered = chart::dataSpan(reports_);
    if (period && covered && covered->first < period->first + period->hours &&
        period->first < covered->first + covered->hours)
        covered = period;
    const chart::Period p = covered.value_or(chart::Period{});
    chart::SceneOptions options{.roseFilter = filter, .taf = reports_.tafHours(locality)};
    if (fetchedUntil_) options.fetchedHours = *fetchedUntil_ - p.first;
    v.scene = chart::makeScene(reports_.localities(), locality, p, view, options);
    return v;
}

void ChartFeed::work(std::stop_token stop) {
    // Reading never competes with the GTK thread: it runs when a core is free.
    const sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    std::unique_ptr<decode::RecordStream> stream;
    std::string lines, ignored;
    for (;;) {
        Piece piece;
        {
            std::unique_lock lock(mutex_);
            busy_ = false;
            if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
            piece = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            if (piece.reset) {
                reports_.clear();
                fetchedUntil_.reset();
                ++version_;
            }
            if (piece.fetched) {
                fetchedUntil_ = *piece.fetched;
                ++version_;
                continue;
            }
        }
        if (piece.reset) {
            stream = std::make_unique<decode::RecordStream>(
                decode::Format::Text, *piece.reset, /*rolling=*/true,
                [this](const decode::Decoded& d) { reports_.add(d); });
            continue;
        }
        if (!stream) continue;
        // Decoded outside the lock: only this thread touches what add()
        // stages; readers see the reports once committed.
        lines = std::move(piece.text);
        std::replace(lines.begin(), lines.end(), '\r', '\n');
        ignored.clear();
        stream->feed(lines, ignored);
        std::lock_guard lock(mutex_);
        reports_.commit();
        ++version_;
    }
}
