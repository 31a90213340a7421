#pragma once
// How a run uses the local archive: which windows it can answer before any
// is fetched, a window's answer taken from it, and each whole answer kept.

#include <cstdint>
#include <string>
#include <string_view>

#include "query/archive.h"
#include "query/store.h"

namespace solmara {

class RunSink;

// The answer a window was merged from, as it went to the store: its bytes
// are gathered, packed (PackedBody), up to kArchiveLimit (beyond that the
// answer is not kept) so that it can be kept once whole. Everything else
// passes to `real`.
class GatheringStore final : public AnswerStore {
  public:
    explicit GatheringStore(AnswerStore& real) : real_(real) {}
    void begin() override;
    void store(std::string_view piece) override;
    std::size_t finish() override;
    void discard() override;
    bool canTakeBack() const override { return real_.canTakeBack(); }
    void close() noexcept override { real_.close(); }
    // The body of the answer merged last; null when it was over the limit.
    const PackedBody* body() const { return body_.whole() ? &body_ : nullptr; }

  private:
    AnswerStore& real_;
    PackedBody body_;
};

// The archive for one run. With no archive, every call does nothing and
// every window is fetched. With `renew`, nothing is taken from the archive,
// and every answer fetched is kept. Any warning of the archive goes to the
// sink as a failure line, as soon as it arises.
class RunArchive {
  public:
    RunArchive(AnswerArchive* archive, bool renew, RunSink& sink)
        : archive_(archive), renew_(renew), sink_(sink) {}

    // Whether the archive holds an answer to `url` fetched once `w` was
    // closed (isClosed), without reading it; never with `renew`. Safe from
    // any thread; what the archive warns of is told at the next tell().
    bool closedKept(const std::string& url, const Window& w);
    // At the turn of a window that closedKept(), once it is announced: its
    // kept answer, when it still is closed and passes its checksum and
    // `limit`, goes through `store` whole ("Usando a resposta guardada ...",
    // then "Adicionando ..."): true. False when the window must be fetched.
    bool serve(const std::string& url, const Window& w, std::uint64_t limit, AnswerStore& store);
    // A fetched window was merged with `status`, `body` (null: over the
    // limit) and the time it was asked for.
    void keep(const std::string& url, long status, const PackedBody* body, UtcSeconds askedAt);
    bool keeps() const { return archive_ != nullptr; }

    // What the archive warned of, to the sink (on the run's thread).
    void tell();

  private:
    AnswerArchive* archive_;
    bool renew_;
    RunSink& sink_;
};

}  // namespace solmara
