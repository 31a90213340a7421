#pragma once

#include <stdexcept>
#include <string>

namespace solmara {

// An error that ends a run. Its message is the user-visible text
// ("Unable to create file \"...\"", "Stream write error", ...); the front
// ends decide how to show it.
class RunError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A query the run cannot make (a selection, a period, a busy file): the run
// never starts; `message` is the text for the user.
struct Refusal {
    std::string message;
};

inline std::string unableToCreate(const std::string& name) {
    return "Unable to create file \"" + name + "\"";
}
inline std::string unableToOpen(const std::string& name) {
    return "Unable to open file \"" + name + "\"";
}
inline constexpr const char* kStreamWriteError = "Stream write error";

}  // namespace solmara
