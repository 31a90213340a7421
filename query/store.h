#pragma once
// Where each period window's answer goes as it arrives, and how it reaches the
// results.

#include <cstdint>
#include <memory>
#include <string_view>

#include "query/merge.h"
#include "query/tempfile.h"

namespace solmara {

// How much of the answers a run holds in memory, at most: an answer up to
// this size is held whole before it reaches an output that cannot take it
// back, and windows fetched ahead of their turn hold no more than this
// between them.
inline constexpr std::uint64_t kHeldAhead = 64ull << 20;

// One answer at a time: begin, its body in pieces, then finish or discard.
class AnswerStore {
  public:
    virtual ~AnswerStore() = default;
    // A successful answer's body begins.
    virtual void begin() = 0;
    // The next piece of its body. Throws RunError when it cannot be kept.
    virtual void store(std::string_view piece) = 0;
    // The body is whole: merge it into the results. Returns the lines of the
    // normalised window ("Adicionando <n> linhas").
    virtual std::size_t finish() = 0;
    // The answer does not count after all (over the size limit, cancelled):
    // nothing of it stays in the results where that can be undone.
    virtual void discard() = 0;
    // Whether discard() would now leave nothing of the answer anywhere (not
    // so once part of it reached a stream), so that it may be fetched again.
    virtual bool canTakeBack() const { return true; }
    // The run is over (done or cancelled, not ended by an error).
    virtual void close() noexcept {}
};

// The desktop window's store: each body goes into the temporary file as it arrives,
// and is merged from there a buffer at a time once whole, so memory follows
// the buffer, never the answer.
class FileStore final : public AnswerStore {
  public:
    FileStore(TempFile& file, ResultMerger& merger) : file_(file), merger_(merger) {}
    void begin() override;
    void store(std::string_view piece) override;
    // Throws RunError ("Unable to open file ...") when the file cannot be
    // read back.
    std::size_t finish() override;
    // Empties the file.
    void discard() override;
    // Deletes the file.
    void close() noexcept override;

  private:
    TempFile& file_;
    ResultMerger& merger_;
    std::unique_ptr<char[]> buffer_;  // for reading back; made once per run
};

}  // namespace solmara
