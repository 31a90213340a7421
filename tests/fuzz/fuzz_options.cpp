// The command line's option parsing and the key-file reading: no crash,
// and every refusal carries a message.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/output.h"
#include "query/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    // Arguments: the input split at NUL bytes.
    std::vector<std::string> owned;
    std::size_t pos = 0;
    while (pos <= input.size() && owned.size() < 32) {
        const auto cut = std::min(input.find('\0', pos), input.size());
        owned.push_back(input.substr(pos, cut - pos));
        pos = cut + 1;
    }
    const std::vector<std::string_view> args(owned.begin(), owned.end());
    const auto parsed = solmara::cli::parse(args);
    if (const auto* e = std::get_if<solmara::cli::UsageError>(&parsed); e && e->message.empty())
        std::abort();
    if (const auto* o = std::get_if<solmara::cli::Options>(&parsed))
        if (o->host && !solmara::isValidHost(*o->host)) std::abort();

    // The same bytes as a key file.
    static const std::string path = "/tmp/solmara-fuzz-settings-" + std::to_string(getpid());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << input;
    std::string warning;
    const auto s = solmara::loadSettings(path, warning);
    for (const std::string& host : {s.hostInternet, s.hostMolvena})
        if (!host.empty() && !solmara::isValidHost(host)) std::abort();
    if (warning.find('\n') != std::string::npos) std::abort();
    return 0;
}
