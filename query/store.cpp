#include "query/store.h"

namespace solmara {

void FileStore::begin() {
    file_.rewind();
}

void FileStore::store(std::string_view piece) {
    file_.append(piece);
}

std::size_t FileStore::finish() {
    file_.cut();
    constexpr std::size_t kBuffer = 1 << 20;
    if (!buffer_) buffer_.reset(new char[kBuffer]);  // uninitialised: read into first
    merger_.begin();
    for (std::uint64_t at = 0;;) {
        const std::size_t n = file_.read(at, buffer_.get(), kBuffer);
        if (n == 0) break;
        merger_.feed(std::string_view(buffer_.get(), n));
        at += n;
    }
    return merger_.end();
}

void FileStore::discard() {
    file_.rewind();
    file_.cut();
}

void FileStore::close() noexcept {
    file_.remove();
}

}  // namespace solmara
