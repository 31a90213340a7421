#pragma once
// One line's columns alone, for tests that look at nothing else of what
// the decoder reads.

#include <string_view>

#include "decode/message.h"

namespace testing_support {

// solmara::decode::decode(line, reference).columns.
inline solmara::decode::Columns decodeLine(std::string_view line,
                                           const solmara::decode::DateTime& reference) {
    return solmara::decode::decode(line, reference).columns;
}

}  // namespace testing_support
