#pragma once
// An archive of answers in memory, for run tests: it keeps what it is given,
// and from the keep() call `failKeepAt` (from 0) on it behaves as an archive
// that can no longer be written (a full disk): it warns once and keeps
// nothing more.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "query/archive.h"

namespace testing_support {

struct FakeArchive final : solmara::AnswerArchive {
    std::map<std::string, solmara::ArchivedAnswer> kept;
    std::optional<std::size_t> failKeepAt;
    std::size_t keeps = 0;  // keep() calls
    bool off = false;
    std::string warning;

    std::optional<solmara::UtcSeconds> fetchedAt(const std::string& key) override {
        std::lock_guard lock(mutex);
        const auto it = kept.find(key);
        if (off || it == kept.end()) return std::nullopt;
        return it->second.fetchedAt;
    }
    std::optional<solmara::ArchivedAnswer> find(const std::string& key) override {
        std::lock_guard lock(mutex);
        const auto it = kept.find(key);
        if (off || it == kept.end()) return std::nullopt;
        return it->second;
    }
    void keep(const std::string& key, long status, solmara::PackedBody& body,
              solmara::UtcSeconds fetchedAt) override {
        std::lock_guard lock(mutex);
        if (failKeepAt && keeps++ >= *failKeepAt && !off) {
            off = true;
            warning = solmara::unavailableLine("disco cheio");
        }
        if (off) return;
        kept[key] = {status, body.unpacked().value(), fetchedAt};
    }
    std::string takeWarning() override {
        std::lock_guard lock(mutex);
        return std::exchange(warning, {});
    }
    std::mutex mutex;
};

}  // namespace testing_support
