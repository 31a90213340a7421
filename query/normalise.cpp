#include "normalise.h"

#include <algorithm>
#include <cstring>

namespace solmara {

namespace {

constexpr std::string_view kMarker = "SOLMARA";

constexpr bool isBlankAfterLineEnds(char c) {
    return c == ' ' || c == '\n' || c == '\r';
}

// Blanks left of a run of n blanks by "   " -> " " followed by "  " -> " ".
constexpr std::size_t squeezedRun(std::size_t n) {
    const std::size_t m = n / 3 + n % 3;
    return (m + 1) / 2;
}

}  // namespace

void normalise(std::string_view body, std::string& out) {
    // Every input byte yields at most two output bytes ("=" becomes "=" CR).
    const std::size_t bound = body.size() * 2;
    if (out.size() < bound) out.resize(bound);
    char* const begin = out.data();
    char* w = begin;

    const char* p = body.data();
    const char* const end = p + body.size();
    std::size_t matched = 0;   // bytes of "SOLMARA" matched so far
    bool afterMarker = false;  // the byte just written closes "=" or "SOLMARA"

    while (p < end) {
        const char c = *p;
        if (isBlankAfterLineEnds(c)) {
            const char* q = p + 1;
            while (q < end && isBlankAfterLineEnds(*q)) ++q;
            std::size_t blanks = squeezedRun(static_cast<std::size_t>(q - p));
            if (afterMarker) --blanks;  // squeezedRun is at least 1
            std::memset(w, ' ', blanks);
            w += blanks;
            p = q;
            matched = 0;
            afterMarker = false;
            continue;
        }
        *w++ = c;
        ++p;
        afterMarker = false;
        if (c == '=') {
            *w++ = kSeparator;
            afterMarker = true;
            matched = 0;
            continue;
        }
        // "SOLMARA" has no proper prefix that is also a suffix, so a mismatch
        // can only restart a match at an "S".
        if (c == kMarker[matched]) {
            if (++matched == kMarker.size()) {
                *w++ = kSeparator;
                afterMarker = true;
                matched = 0;
            }
        } else {
            matched = (c == kMarker[0]) ? 1 : 0;
        }
    }
    out.resize(static_cast<std::size_t>(w - begin));
}

std::string normalise(std::string_view body) {
    std::string out;
    normalise(body, out);
    return out;
}

std::size_t countLines(std::string_view text) {
    if (text.empty()) return 0;
    const auto crs = static_cast<std::size_t>(std::count(text.begin(), text.end(), kSeparator));
    return crs + (text.back() == kSeparator ? 0 : 1);
}

std::string_view trim(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && isTrimmed(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && isTrimmed(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

Merge Accumulator::mergeBody(std::string_view body) {
    normalise(body, scratch_);
    return mergeNormalised(scratch_);
}

Merge Accumulator::mergeNormalised(std::string_view normalised) {
    Merge m;
    m.lines = countLines(normalised);

    // Trim the current text: the front by moving start_, the back by cutting.
    std::size_t e = text_.size();
    while (e > start_ && isTrimmed(static_cast<unsigned char>(text_[e - 1]))) --e;
    std::size_t b = start_;
    while (b < e && isTrimmed(static_cast<unsigned char>(text_[b]))) ++b;
    m.dropBack = text_.size() - e;
    m.dropFront = b - start_;
    text_.resize(e);
    start_ = b;
    if (start_ == text_.size()) {
        text_.clear();
        start_ = 0;
    }

    const std::string_view window = trim(normalised);
    const std::size_t at = text_.size();
    text_.push_back(kSeparator);
    text_.append(window);
    m.appended = std::string_view(text_).substr(at);
    return m;
}

void Accumulator::clear() {
    text_.clear();
    start_ = 0;
}

}  // namespace solmara
