#include "query/normalise.h"

#include <algorithm>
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

// Blanks that a run of n blanks leaves, one fewer directly after "=" or
// "SOLMARA".
constexpr std::size_t runBlanks(std::size_t n, bool afterMarker) {
    return (n == 1 ? 1 : squeezedRun(n)) - (afterMarker ? 1 : 0);
}

// What the normaliser looks back at, when all of it is in the body at hand:
// whether the "A" at p closes "SOLMARA", and whether the byte before p ends
// "=" or "SOLMARA". Both only look at bytes before p.
struct InBody {
    const char* begin;
    bool closes(const char* p) const { return closesMarker(begin, p); }
    bool afterMarker(const char* p) const {
        return p > begin && (p[-1] == '=' || (p[-1] == 'A' && closesMarker(begin, p - 1)));
    }
};

// Writes what the run of blanks at p leaves and moves both cursors past it.
// False, moving nothing, when that would not fit before outEnd.
inline bool blankRun(const char* end, const char*& p, char*& w, const char* outEnd,
                     bool afterMarker) {
    const char* q = p + 1;
    while (q < end && kClass[static_cast<unsigned char>(*q)] == kBlank) ++q;
    const std::size_t blanks = runBlanks(static_cast<std::size_t>(q - p), afterMarker);
    if (blanks > static_cast<std::size_t>(outEnd - w)) return false;
    for (std::size_t i = 0; i < blanks; ++i) w[i] = ' ';
    w += blanks;
    p = q;
    return true;
}

// Handles the special byte at p (anything but kPlain) and moves both cursors
// past what it produced. False, moving nothing, when a run of blanks would
// not fit before outEnd; every other byte needs at most two bytes of room.
// `look` answers for the bytes before p (see InBody).
template <class Look>
inline bool special(const Look& look, const char* end, const char*& p, char*& w, const char* outEnd,
                    std::size_t& crs, char sep) {
    const char c = *p;
    switch (kClass[static_cast<unsigned char>(c)]) {
        case kPlain:
            *w++ = c;
            ++p;
            return true;
        case kEquals:
            *w++ = '=';
            *w++ = sep;
            ++crs;
            ++p;
            // The line end that closes most messages goes with its "=" (if
            // it fits; otherwise the next step takes it).
            if (p < end && kClass[static_cast<unsigned char>(*p)] == kBlank)
                (void)blankRun(end, p, w, outEnd, true);
            return true;
        case kMarkerEnd:
            *w++ = c;
            if (look.closes(p)) {
                *w++ = sep;
                ++crs;
            }
            ++p;
            return true;
        case kBlank:
        default:
            // A run directly after "=" or "SOLMARA" loses one blank to
            // "= " -> "=" and "SOLMARA " -> "SOLMARA".
            return blankRun(end, p, w, outEnd, look.afterMarker(p));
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
// check allows for. Needs two bytes before p to look at. False when a run of
// blanks did not fit.
inline bool blocks(const char* begin, const char* end, const char*& p, char*& w, const char* outEnd,
                   std::size_t& crs, char sep) {
    const __m128i blank = _mm_set1_epi8(' '), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                  eq = _mm_set1_epi8('='), a = _mm_set1_epi8('A'), r = _mm_set1_epi8('R');
    while (end - p >= 17 && outEnd - w >= kStepRoom) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
        const __m128i lineEnd = _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr));
        const __m128i nextBlank =
            _mm_or_si128(_mm_cmpeq_epi8(next, blank),
                         _mm_or_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(next, cr)));
        // An "A" matters only as the end of "SOLMARA", so only after an "R";
        // it is the byte before "A" that tells, and "METAR", "CAVOK" and
        // "TAF" pass on.
        const __m128i prev2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 2));
        const __m128i markerEnd = _mm_and_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(prev, r));
        const __m128i prevMarkerEnd =
            _mm_and_si128(_mm_cmpeq_epi8(prev, a), _mm_cmpeq_epi8(prev2, r));
        const __m128i prevMarker = _mm_or_si128(_mm_cmpeq_epi8(prev, eq), prevMarkerEnd);
        const __m128i busyBlank =
            _mm_and_si128(_mm_cmpeq_epi8(v, blank), _mm_or_si128(nextBlank, prevMarker));
        const __m128i hit = _mm_or_si128(_mm_or_si128(lineEnd, busyBlank),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, eq), markerEnd));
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
        if (!special(InBody{begin}, end, p, w, outEnd, crs, sep)) return false;
    }
    return true;
}
#endif

}  // namespace

NormaliseStep normaliseSome(std::string_view body, std::size_t from, char* out,
                            std::size_t capacity, char sep) {
    const char* const begin = body.data();
    const char* const end = begin + body.size();
    const char* p = begin + from;
    char* w = out;
    const char* const outEnd = out + capacity;
    bool fits = true;
    std::size_t crs = 0;
#ifdef __SSE2__
    // The first two bytes have not the two bytes before them that the block
    // loop looks at.
    while (fits && p < end && p - begin < 2 && outEnd - w >= 2)
        fits = special(InBody{begin}, end, p, w, outEnd, crs, sep);
    if (fits && p - begin >= 2) fits = blocks(begin, end, p, w, outEnd, crs, sep);
#endif
    while (fits && p < end && outEnd - w >= 2)
        fits = special(InBody{begin}, end, p, w, outEnd, crs, sep);
    return {static_cast<std::size_t>(p - begin), static_cast<std::size_t>(w - out), crs};
}

namespace {

constexpr bool isBlank(char c) {
    return kClass[static_cast<unsigned char>(c)] == kBlank;
}

// What the normaliser looks back at when a piece of a body begins: the bytes
// before the piece are the last ones of the pieces before it (see InBody).
struct AcrossPieces {
    const char* piece;
    const char* back;  // the last backLen bytes before the piece
    std::size_t backLen;

    // The body's byte at piece[k], k < 0 looking back; -1 before the body.
    int at(std::ptrdiff_t k) const {
        if (k >= 0) return static_cast<unsigned char>(piece[k]);
        const std::ptrdiff_t b = static_cast<std::ptrdiff_t>(backLen) + k;
        return b >= 0 ? static_cast<unsigned char>(back[b]) : -1;
    }
    bool closesAt(std::ptrdiff_t k) const {
        if (at(k) != 'A') return false;
        for (std::ptrdiff_t j = 0; j < 6; ++j)
            if (at(k - 6 + j) != static_cast<unsigned char>(kMarker[static_cast<std::size_t>(j)]))
                return false;
        return true;
    }
    // Whether the byte before piece[k] ends "=" or "SOLMARA".
    bool afterMarkerAt(std::ptrdiff_t k) const { return at(k - 1) == '=' || closesAt(k - 1); }
    bool closes(const char* p) const { return closesAt(p - piece); }
    bool afterMarker(const char* p) const { return afterMarkerAt(p - piece); }
};

}  // namespace

char* StreamNormaliser::room(std::size_t bytes) {
    if (cap_ < bytes) {
        cap_ = std::max(bytes, cap_ * 2);
        buf_.reset(new char[cap_]);  // uninitialised: every byte used is written first
    }
    return buf_.get();
}

std::string_view StreamNormaliser::feed(std::string_view piece) {
    const std::size_t n = piece.size();
    std::size_t i = 0;
    while (i < n && isBlank(piece[i])) ++i;
    const AcrossPieces look{piece.data(), back_, backLen_};
    const auto remember = [&] {
        // The last seven bytes of the body, piece included.
        if (n >= sizeof back_) {
            std::memcpy(back_, piece.data() + n - sizeof back_, sizeof back_);
            backLen_ = sizeof back_;
            return;
        }
        const std::size_t keep = std::min(backLen_, sizeof back_ - n);
        std::memmove(back_, back_ + backLen_ - keep, keep);
        std::memcpy(back_ + keep, piece.data(), n);
        backLen_ = keep + n;
    };

    // A run of blanks held from the pieces before goes on into this one.
    if (i > 0 && run_ == 0) runAfterMarker_ = look.afterMarkerAt(0);
    run_ += i;
    if (i == n) {
        remember();
        return {};
    }
    const std::size_t capacity =
        normaliseBound(n) + (run_ > 0 ? runBlanks(run_, runAfterMarker_) : 0);
    char* const out = room(capacity);
    char* w = out;
    if (run_ > 0) {
        const std::size_t blanks = runBlanks(run_, runAfterMarker_);
        std::memset(w, ' ', blanks);
        w += blanks;
        run_ = 0;
    }

    // The blanks at the end of the piece wait for what follows them.
    std::size_t j = n;
    while (isBlank(piece[j - 1])) --j;

    // The first bytes look back into the pieces before, one at a time; from
    // the seventh on, everything they look at is in this piece. The room
    // holds what any byte yields, so no step falls short of it.
    const char* p = piece.data() + i;
    const char* const kept = piece.data() + j;
    const char* const lookedBack = piece.data() + std::min(j, sizeof back_);
    while (p < lookedBack) (void)special(look, kept, p, w, out + capacity, separators_, separator_);
    if (p < kept) {
        const auto from = static_cast<std::size_t>(p - piece.data());
        const NormaliseStep step =
            normaliseSome(piece.substr(0, j), from, w, normaliseBound(j - from), separator_);
        w += step.written;
        separators_ += step.separators;
    }

    if (j < n) {
        run_ = n - j;
        runAfterMarker_ = look.afterMarkerAt(static_cast<std::ptrdiff_t>(j));
    }
    remember();
    return {out, static_cast<std::size_t>(w - out)};
}

std::string_view StreamNormaliser::finish() {
    const std::size_t blanks = run_ > 0 ? runBlanks(run_, runAfterMarker_) : 0;
    char* const out = room(blanks + 1);
    std::memset(out, ' ', blanks);
    run_ = 0;
    runAfterMarker_ = false;
    backLen_ = 0;
    return {out, blanks};
}

}  // namespace solmara
