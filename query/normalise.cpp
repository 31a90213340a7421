#include "normalise.h"

#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace solmara {

namespace {

constexpr std::string_view kMarker = "SOLMARA";

// What a byte asks of the normaliser.
enum ByteClass : unsigned char { kPlain, kBlank, kEquals, kMarkerEnd };

constexpr std::array<unsigned char, 256> makeClasses() {
    std::array<unsigned char, 256> t{};
    t[' '] = kBlank;
    t['\n'] = kBlank;
    t['\r'] = kBlank;
    t['='] = kEquals;
    t['A'] = kMarkerEnd;  // the last letter of "SOLMARA"
    return t;
}
constexpr std::array<unsigned char, 256> kClass = makeClasses();

// Blanks left of a run of n blanks by "   " -> " " followed by "  " -> " ".
constexpr std::size_t squeezedRun(std::size_t n) {
    const std::size_t m = n / 3 + n % 3;
    return (m + 1) / 2;
}

// True when the input byte at p, an "A", closes "SOLMARA". The six letters
// before it were copied unchanged, so looking at the input is enough; the
// marker has no proper prefix that is also a suffix, so occurrences never
// overlap.
inline bool closesMarker(const char* begin, const char* p) {
    return p - begin >= 6 && std::memcmp(p - 6, kMarker.data(), 6) == 0;
}

}  // namespace

namespace {

// Handles the special byte at p (anything but kPlain) and moves both cursors
// past what it produced. False, moving nothing, when a run of blanks would
// not fit before outEnd; every other byte needs at most two bytes of room.
inline bool special(const char* begin, const char* end, const char*& p, char*& w,
                    const char* outEnd) {
    const char c = *p;
    switch (kClass[static_cast<unsigned char>(c)]) {
        case kPlain:
            *w++ = c;
            ++p;
            return true;
        case kEquals:
            *w++ = '=';
            *w++ = kSeparator;
            ++p;
            return true;
        case kMarkerEnd:
            *w++ = c;
            if (closesMarker(begin, p)) *w++ = kSeparator;
            ++p;
            return true;
        case kBlank:
        default: {
            // A run directly after "=" or "SOLMARA" loses one blank to
            // "= " -> "=" and "SOLMARA " -> "SOLMARA".
            const bool afterMarker =
                p > begin && (p[-1] == '=' || (p[-1] == 'A' && closesMarker(begin, p - 1)));
            const char* q = p + 1;
            while (q < end && kClass[static_cast<unsigned char>(*q)] == kBlank) ++q;
            const std::size_t n = static_cast<std::size_t>(q - p);
            const std::size_t blanks = (n == 1 ? 1 : squeezedRun(n)) - (afterMarker ? 1 : 0);
            if (blanks > static_cast<std::size_t>(outEnd - w)) return false;
            for (std::size_t i = 0; i < blanks; ++i) w[i] = ' ';
            w += blanks;
            p = q;
            return true;
        }
    }
}

// Room that one step of the block loop may need: a 16-byte store, then a
// special byte's two.
constexpr std::ptrdiff_t kStepRoom = 16 + 2;

#ifdef __SSE2__
// Sixteen bytes at a time: copy them all, then keep only those before the
// first byte that needs work. A lone blank that neither follows "=" or an "A"
// nor precedes another blank or line end is copied as it is, like any
// letter. The copy may run up to 16 bytes past what is kept, which the room
// check allows for. Needs a byte before p to look at. False when a run of
// blanks did not fit.
inline bool blocks(const char* begin, const char* end, const char*& p, char*& w,
                   const char* outEnd) {
    const __m128i blank = _mm_set1_epi8(' '), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                  eq = _mm_set1_epi8('='), a = _mm_set1_epi8('A');
    while (end - p >= 17 && outEnd - w >= kStepRoom) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
        const __m128i lineEnd = _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr));
        const __m128i nextBlank =
            _mm_or_si128(_mm_cmpeq_epi8(next, blank),
                         _mm_or_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(next, cr)));
        const __m128i prevMarker = _mm_or_si128(_mm_cmpeq_epi8(prev, eq), _mm_cmpeq_epi8(prev, a));
        const __m128i busyBlank =
            _mm_and_si128(_mm_cmpeq_epi8(v, blank), _mm_or_si128(nextBlank, prevMarker));
        const __m128i hit = _mm_or_si128(_mm_or_si128(lineEnd, busyBlank),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, eq), _mm_cmpeq_epi8(v, a)));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
        if (mask == 0) {
            p += 16;
            w += 16;
            continue;
        }
        const auto plain = static_cast<unsigned>(__builtin_ctz(mask));
        p += plain;
        w += plain;
        if (!special(begin, end, p, w, outEnd)) return false;
    }
    return true;
}
#endif

}  // namespace

NormaliseStep normaliseSome(std::string_view body, std::size_t from, char* out,
                            std::size_t capacity) {
    const char* const begin = body.data();
    const char* const end = begin + body.size();
    const char* p = begin + from;
    char* w = out;
    const char* const outEnd = out + capacity;
    bool fits = true;
#ifdef __SSE2__
    // The first byte has no byte before it for the block loop to look at.
    if (p == begin && p < end && outEnd - w >= 2) fits = special(begin, end, p, w, outEnd);
    if (fits && p > begin) fits = blocks(begin, end, p, w, outEnd);
#endif
    while (fits && p < end && outEnd - w >= 2) fits = special(begin, end, p, w, outEnd);
    return {static_cast<std::size_t>(p - begin), static_cast<std::size_t>(w - out)};
}

std::size_t normaliseInto(std::string_view body, char* out) {
    return normaliseSome(body, 0, out, normaliseBound(body.size())).written;
}

void normalise(std::string_view body, std::string& out) {
    // Every input byte yields at most two output bytes ("=" becomes "=" CR).
    const std::size_t bound = normaliseBound(body.size());
    if (out.size() < bound) out.resize(bound);
    out.resize(normaliseInto(body, out.data()));
}

std::string normalise(std::string_view body) {
    std::string out;
    normalise(body, out);
    return out;
}

std::size_t countLines(std::string_view text) {
    if (text.empty()) return 0;
    std::size_t crs = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while ((p = static_cast<const char*>(
                std::memchr(p, kSeparator, static_cast<std::size_t>(end - p)))) != nullptr) {
        ++crs;
        if (++p == end) break;
    }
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
    // The scratch buffer only grows, so after the first large window no
    // merge pays for allocating or clearing it again.
    const std::size_t bound = normaliseBound(body.size());
    if (scratch_.size() < bound) scratch_.resize(bound);
    const std::size_t n = normaliseInto(body, scratch_.data());
    return mergeNormalised(std::string_view(scratch_.data(), n));
}

Merge Accumulator::mergeNormalised(std::string_view normalised) {
    Merge m;
    m.lines = countLines(normalised);
    m.window = trim(normalised);
    m.dropFront = leading_;
    m.dropBack = trailing_;

    const std::size_t middle = size_ - leading_ - trailing_;
    size_ = middle + 1 + m.window.size();
    // The text is now: the old middle, CR, the window. Only the CR can stand
    // at an end, at the front when the middle was empty, else at the back
    // when the window is.
    leading_ = middle == 0 ? 1 : 0;
    trailing_ = middle != 0 && m.window.empty() ? 1 : 0;

    if (keepText_) {
        start_ += m.dropFront;
        text_.resize(text_.size() - m.dropBack);
        if (start_ == text_.size()) {
            text_.clear();
            start_ = 0;
        }
        text_.push_back(kSeparator);
        text_.append(m.window);
    }
    return m;
}

}  // namespace solmara
