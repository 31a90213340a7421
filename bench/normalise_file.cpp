// normalise-file FILE: writes FILE's bytes normalised to standard output, as
// a whole process, to compare with the same steps scripted in perl or sed.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "normalise.h"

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
    std::string body(static_cast<std::size_t>(st.st_size), '\0');
    for (std::size_t done = 0; done < body.size();) {
        const ssize_t n = ::read(fd, body.data() + done, body.size() - done);
        if (n <= 0) return 1;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    std::string out;
    solmara::normalise(body, out);
    for (std::size_t done = 0; done < out.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
        if (n <= 0) return 1;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}
