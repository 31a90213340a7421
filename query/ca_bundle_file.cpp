#include "query/ca_bundle_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "net/ca_bundle.h"

namespace solmara {

std::variant<std::string, Refusal> readCaBundle(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Refusal{unableToOpen(path)};
    std::string bytes;
    struct stat st {};
    bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::array<char, 64 * 1024> buffer;
    while (read) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) read = false;
        if (n <= 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!read) return Refusal{unableToOpen(path)};
    const std::string fault = caBundleFault(bytes);
    if (!fault.empty())
        return Refusal{"Arquivo de certificados inválido \"" + path + "\": " + fault};
    return bytes;
}

}  // namespace solmara
