#include "query/archive_run.h"

#include <algorithm>

#include "query/run.h"

namespace solmara {

void GatheringStore::begin() {
    body_.reset();
    real_.begin();
}

void GatheringStore::store(std::string_view piece) {
    real_.store(piece);
    body_.add(piece);
}

std::size_t GatheringStore::finish() {
    const std::size_t lines = real_.finish();
    body_.finish();
    return lines;
}

void GatheringStore::discard() {
    body_.reset();
    real_.discard();
}

void RunArchive::tell() {
    if (!archive_) return;
    std::string warning = archive_->takeWarning();
    for (std::string_view rest = warning; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        sink_.failure(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
}

bool RunArchive::closedKept(const std::string& url, const Window& w) {
    if (!archive_ || renew_) return false;
    const auto at = archive_->fetchedAt(url);
    return at && isClosed(w, *at);
}

bool RunArchive::serve(const std::string& url, const Window& w, std::uint64_t limit,
                       AnswerStore& store) {
    auto answer = archive_->find(url);
    tell();
    if (!answer || !isClosed(w, answer->fetchedAt) || answer->body.size() > limit) return false;
    sink_.status(archivedLine(answer->fetchedAt));
    store.begin();
    // In pieces, as an answer arrives, so no piece is larger than the
    // store's usual ones.
    constexpr std::size_t kPiece = 1 << 20;
    for (std::string_view rest = answer->body; !rest.empty();) {
        const std::size_t n = std::min(rest.size(), kPiece);
        store.store(rest.substr(0, n));
        rest.remove_prefix(n);
    }
    const std::size_t lines = store.finish();
    sink_.windowMerged(lines);
    sink_.status(addingLine(lines));
    return true;
}

void RunArchive::keep(const std::string& url, long status, const PackedBody* body,
                      UtcSeconds askedAt) {
    if (!archive_ || !body) return;
    archive_->keep(url, status, *body, askedAt);
    tell();
}

}  // namespace solmara
