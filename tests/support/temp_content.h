#pragma once
// Putting a whole answer in a run's temporary file at once, as the tests
// that look at the file need it.

#include <string_view>

#include "query/tempfile.h"

namespace testing_support {

// Replaces the file's content with exactly `body`, the way a run writes it:
// rewind, append, cut.
inline void storeWhole(solmara::TempFile& file, std::string_view body) {
    file.rewind();
    file.append(body);
    file.cut();
}

}  // namespace testing_support
