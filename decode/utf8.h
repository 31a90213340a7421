#pragma once
// UTF-8 as the service's bytes meet it: where a character begins and ends.
// Well formed as Unicode defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF. Counted in bytes, never allocating.

#include <cstddef>
#include <string_view>

namespace solmara::decode {

// The length of the well-formed UTF-8 sequence at the start of `s`: 1 for
// ASCII (a NUL included), 2 to 4 otherwise, 0 when none starts there (a
// continuation byte, a lead byte that begins none, a sequence cut short or
// with a continuation out of its range). 0 for an empty `s`.
std::size_t sequenceLength(std::string_view s);

// How much of `bytes`, the start of a longer text handed on a piece at a
// time, ends where a character may end: all of it but a last sequence that
// the bytes to come may complete (a lead byte followed by fewer continuation
// bytes than it needs, each in its allowed range). At most 3 short of
// bytes.size(); bytes that are not UTF-8 never hold anything back.
std::size_t completeUtf8Prefix(std::string_view bytes);

// The first `n` characters of `text` (all of it when shorter), a character
// being a byte that is no continuation byte together with the continuation
// bytes after it.
std::string_view firstCharacters(std::string_view text, std::size_t n);

}  // namespace solmara::decode
