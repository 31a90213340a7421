#pragma once

#include <string>
#include <string_view>

namespace solmara::cli {

// Writes `text` to `path` so that an existing file is replaced only once the
// whole text is on disk: a temporary file beside it, then a rename. A new
// file gets 0666 less the umask; an existing one keeps its permissions.
// Throws RunError "Unable to create file \"path\"" or "Stream write error";
// the target is then as it was.
void replaceFile(const std::string& path, std::string_view text);

// Writes all of `text` to a file descriptor; throws RunError "Stream write
// error" when it cannot.
void writeAll(int fd, std::string_view text);

}  // namespace solmara::cli
