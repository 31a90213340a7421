#pragma once
// The command line's results, written as each window arrives.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "cli/records.h"
#include "query/merge.h"
#include "query/output_file.h"
#include "query/store.h"

namespace solmara::cli {

// Writes the results text to an output as it is merged, in either form (the
// merger feeding it separates messages by mergerSeparator(form)):
// - LineFeed: each message on its own line, ended by a line feed, no empty
//   lines;
// - CarriageReturn: exactly the bytes the window's Save writes.
// Bytes go out as soon as no later merge can take them back: in the CR form
// the trimmable bytes at the text's ends wait, and so does a first window
// with messages until the next merge tells whether a CR stands before it.
// On an output that cannot be cut back (a pipe, a device), a window is held
// until it is done or stopHolding() is called, so that a failed attempt can
// be taken back whole.
// Memory: about a MiB in the LF form, or the window held; in the CR form also
// that first window with messages, until the next window arrives.
// A line feed for the LF form, so its lines need no second pass; a CR for
// the other.
constexpr char mergerSeparator(Separator form) {
    return form == Separator::LineFeed ? '\n' : kSeparator;
}

// What shares a terminal with the results (the status log's progress line):
// told before and after each write of them, so that no message lands on the
// end of its line. `rowClosed`: the bytes written ended with a line feed
// (they may not: the CR form, or a piece of a window too large to hold).
class ScreenShare {
  public:
    virtual ~ScreenShare() = default;
    virtual void beforeResults() = 0;
    virtual void afterResults(bool rowClosed) = 0;
};

class ResultWriter final : public MergeOut {
  public:
    // With `records` (LF form only), each message line goes out as the
    // formatter makes it, a line once it is whole; its header first.
    // `screen`, when not null, is told around every write to `out`.
    ResultWriter(OutputFile& out, Separator form, RecordFormatter* records = nullptr,
                 ScreenShare* screen = nullptr)
        : out_(out), form_(form), records_(records), screen_(screen) {
        if (records_) emit(records_->header());
    }

    void change(std::size_t dropFront, std::size_t dropBack, std::string_view bytes) override;
    // A window opens; rollback() takes back what it wrote. On a stream, its
    // output is held from here.
    void mark();
    // The open window is too large to hold: what it wrote goes out as it
    // comes, and can no longer be taken back from a stream.
    void stopHolding();
    // Takes back what the window wrote since mark(): all of it while it is
    // still held or the output allows it; otherwise, once part of it reached
    // a stream, all the window wrote goes out, and a message cut short gets
    // its line end (LF form).
    void rollback();
    // Whether rollback() would now take back all the window wrote.
    bool canRollback() const { return saved_.size >= out_.size() || out_.rewindable(); }
    // The form the writer was made for.
    Separator form() const { return form_; }
    // LF form, outside a run: text whose line ends separate messages, as a
    // saved result holds them; empty lines are dropped.
    void lines(std::string_view text);
    // A window is merged: what it wrote goes out, its last message ended (LF
    // form), so a reader sees each window whole as it arrives.
    void windowDone();
    // Records made once every message is in (the verification's rows),
    // after all the rest, as they stand.
    void rows(std::string_view records);
    // The run is over: what waited goes out.
    void finish();
    // Messages in the output as it now stands, written or waiting: the lines
    // in the LF form, the runs of bytes between CRs in the other.
    std::uint64_t messages() const { return messages_; }

  private:
    // Bytes of the output so far, written or not.
    std::uint64_t size() const { return out_.size() + pending_.size(); }
    void emit(std::string_view bytes);
    void put(std::string_view text);    // LF form: the text, or its records
    void count(std::string_view text);  // the messages `text` starts
    void flush();
    void release();  // CR form: writes what no merge can take back any more
    OutputFile& out_;
    Separator form_;
    RecordFormatter* records_;
    ScreenShare* screen_;
    std::string formatted_;           // records of the latest text, reused
    std::string pending_;             // output not yet written: about 1 MiB, or a held window
    bool holding_ = false;            // a window is held in pending_
    bool atLineStart_ = true;         // LF form: the output ends a line (or is empty)
    bool writtenAtLineStart_ = true;  // the same for what was written
    std::string held_;                // CR form: the end of the text not yet output
    bool wrote_ = false;              // CR form: some byte was output
    std::uint64_t messages_ = 0;      // in what was emitted...
    bool afterSeparator_ = true;      // ...which ends between two messages
    struct Saved {
        std::uint64_t size = 0;
        std::uint64_t messages = 0;
        bool afterSeparator = true;
        bool atLineStart = true;
        std::string held;
        bool wrote = false;
        RecordFormatter::State records;
    } saved_;
};

// The command line's store: each piece of a body is merged as it arrives and
// goes to the output; no file is written in the working folder. On a stream,
// an answer of at most kHeldAhead bytes is held whole until it is done, so
// that an attempt cut short can be taken back and tried again; a larger one
// goes out as it comes, and once it has, a cut can no longer be undone.
// `arrived`, when set, is called as each piece arrives.
class StreamStore final : public AnswerStore {
  public:
    // The merger separates messages as the writer's form asks.
    explicit StreamStore(ResultWriter& writer, std::function<void()> arrived = {})
        : writer_(writer),
          merger_(writer, mergerSeparator(writer.form())),
          arrived_(std::move(arrived)) {}
    void begin() override {
        received_ = 0;
        writer_.mark();
        merger_.begin();
    }
    void store(std::string_view piece) override {
        if (arrived_) arrived_();
        received_ += piece.size();
        merger_.feed(piece);
        if (received_ > kHeldAhead) writer_.stopHolding();
    }
    std::size_t finish() override {
        const std::size_t lines = merger_.end();
        writer_.windowDone();
        return lines;
    }
    void discard() override {
        merger_.abandon();
        writer_.rollback();
    }
    bool canTakeBack() const override { return writer_.canRollback(); }

  private:
    ResultWriter& writer_;
    ResultMerger merger_;
    std::function<void()> arrived_;
    std::uint64_t received_ = 0;  // raw bytes of the open answer
};

}  // namespace solmara::cli
