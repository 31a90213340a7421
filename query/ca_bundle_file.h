#pragma once
// A CA bundle named by the user (--cacert, [hosts] cacert=), read and
// checked once before a run, then handed to every transfer of it from
// memory.

#include <string>
#include <variant>

#include "query/errors.h"

namespace solmara {

// The bytes of the bundle at `path`, or the line that refuses it before
// any request: "Unable to open file \"<path>\"" when it is no regular file
// that reads, "Arquivo de certificados inválido \"<path>\": <why>" (see
// caBundleFault) otherwise.
std::variant<std::string, Refusal> readCaBundle(const std::string& path);

}  // namespace solmara
