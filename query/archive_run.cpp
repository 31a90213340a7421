#include "query/archive_run.h"

#include <algorithm>
#include <vector>

#include "query/run.h"

namespace solmara {

void ArchiveWriter::hand(std::string key, long status, std::unique_ptr<PackedBody> body,
                         UtcSeconds at) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        return queue_.empty() ||
               (queue_.size() < kWriterQueue && queuedCompressed_ < kArchiveQueued);
    });
    queuedCompressed_ += body->compressedSize();
    queue_.push_back({std::move(key), status, std::move(body), at});
    if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
    changed_.notify_all();
}

void ArchiveWriter::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !queue_.empty() || ending_; });
        if (queue_.empty()) return;
        // All that waits, at once.
        std::deque<Item> items;
        items.swap(queue_);
        lock.unlock();
        std::uint64_t compressed = 0;
        std::vector<AnswerArchive::ToKeep> all;
        for (Item& item : items) {
            compressed += item.body->compressedSize();
            all.push_back({&item.key, item.status, item.body.get(), item.at});
        }
        archive_.keepAll(all);
        items.clear();
        lock.lock();
        queuedCompressed_ -= compressed;
        changed_.notify_all();
    }
}

void ArchiveWriter::finish() {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) return;
    ending_ = true;
    changed_.notify_all();
    lock.unlock();
    thread_.join();
    ending_ = false;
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

void RunArchive::finish() {
    if (!writer_) return;
    writer_->finish();
    tell();
}

bool RunArchive::closedKept(const std::string& url, const Window& w) {
    if (!archive_ || renew_) return false;
    const auto at = archive_->fetchedAt(url);
    return at && isClosed(w, *at, clock_());
}

bool RunArchive::serve(const std::string& url, const Window& w, std::uint64_t limit,
                       AnswerStore& store) {
    auto answer = archive_->find(url);
    tell();
    if (!answer || !isClosed(w, answer->fetchedAt, clock_()) || answer->body.size() > limit)
        return false;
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

std::unique_ptr<PackedBody> RunArchive::gatherer() {
    return archive_ ? std::make_unique<PackedBody>(&held_) : nullptr;
}

void RunArchive::keep(const std::string& url, long status, std::unique_ptr<PackedBody> body,
                      UtcSeconds askedAt) {
    if (!writer_ || !body) return;
    body->finish();
    if (!body->whole()) return;
    writer_->hand(url, status, std::move(body), askedAt);
}

}  // namespace solmara
