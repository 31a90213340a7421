// normalise-file FILE: writes FILE's bytes normalised to standard output, as
// a whole process, to compare with the same steps scripted in perl or sed.
// The file is mapped, not copied, and the output goes out a buffer at a
// time, so the process touches little memory of its own.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "query/normalise.h"

namespace {

bool writeAll(const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(STDOUT_FILENO, p, n);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: normalise-file ARQUIVO\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size == 0) return 0;
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map == MAP_FAILED) {
        std::perror(argv[1]);
        return 1;
    }
    ::madvise(map, size, MADV_SEQUENTIAL);
    const std::string_view body(static_cast<const char*>(map), size);

    std::string buffer(1 << 20, '\0');
    for (std::size_t from = 0; from < size;) {
        const auto step = solmara::normaliseSome(body, from, buffer.data(), buffer.size());
        if (!writeAll(buffer.data(), step.written)) return 1;
        if (step.next == from && step.written == 0) buffer.resize(buffer.size() * 2);
        from = step.next;
    }
    return 0;
}
