// make-body BYTES [lf]: writes a generated service-like answer body.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/bodies.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string body = bench::makeBody(std::strtoull(argv[1], nullptr, 10),
                                             !(argc > 2 && !std::strcmp(argv[2], "lf")));
    return std::fwrite(body.data(), 1, body.size(), stdout) == body.size() ? 0 : 1;
}
