#pragma once
// A whole answer normalised at once, and the counts tests take of the
// result. The program itself normalises a piece at a time
// (StreamNormaliser); these are the same rules applied to a body in one
// buffer, which is what the tests and the benchmarks compare against.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "query/normalise.h"

namespace testing_support {

// solmara::normaliseSome's rules over the whole body, into a buffer of at
// least solmara::normaliseBound(body.size()) bytes; returns the number of
// bytes written.
inline std::size_t normaliseInto(std::string_view body, char* out) {
    return solmara::normaliseSome(body, 0, out, solmara::normaliseBound(body.size())).written;
}

// The same into `out`, which is overwritten; its capacity is reused, so a
// caller that normalises many bodies allocates only when a body is larger
// than every one before.
inline void normalise(std::string_view body, std::string& out) {
    const std::size_t bound = solmara::normaliseBound(body.size());
    if (out.size() < bound) out.resize(bound);
    out.resize(normaliseInto(body, out.data()));
}

inline std::string normalise(std::string_view body) {
    std::string out;
    normalise(body, out);
    return out;
}

// Lines of a text in which a carriage return ends a line: the number of CRs,
// plus one when the text is not empty and does not end with a CR. An empty
// text has 0 lines. Counted in bytes, never decoded.
inline std::size_t countLines(std::string_view text) {
    if (text.empty()) return 0;
    std::size_t crs = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(
                p, solmara::kSeparator, static_cast<std::size_t>(end - p)))) != nullptr) {
        ++crs;
        if (++p == end) break;
    }
    return crs + (text.back() == solmara::kSeparator ? 0 : 1);
}

// The text without its leading and trailing bytes of value 0 to 32
// (solmara::isTrimmed).
inline std::string_view trim(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && solmara::isTrimmed(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && solmara::isTrimmed(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

}  // namespace testing_support
