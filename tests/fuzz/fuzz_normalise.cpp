// Normalisation (whole and in pieces) and accumulation against the naive
// reference: identical bytes and line counts for every input. The input is split on NUL-free
// boundaries into up to four windows merged one after another.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "query/normalise.h"
#include "tests/support/accumulator.h"
#include "tests/support/reference_normaliser.h"
#include "tests/support/whole_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    solmara::Accumulator acc;
    std::string expected;
    std::size_t pos = 0;
    for (int window = 0; window < 4 && pos <= input.size(); ++window) {
        // The byte 0x01 separates windows in the fuzz input.
        std::size_t cut = input.find('\x01', pos);
        if (cut == std::string::npos) cut = input.size();
        const std::string body = input.substr(pos, cut - pos);
        pos = cut + 1;

        const std::string want = reference::normalise(body);
        const std::string got = testing_support::normalise(body);
        if (got != want) std::abort();
        if (testing_support::countLines(got) != reference::countLines(want)) std::abort();

        // The same body as the network hands it over, cut where its bytes say.
        solmara::StreamNormaliser stream;
        std::string streamed;
        for (std::size_t at = 0; at < body.size();) {
            const std::size_t step = std::min<std::size_t>(
                body.size() - at, 1 + static_cast<unsigned char>(body[at]) % 13);
            streamed += stream.feed(std::string_view(body).substr(at, step));
            at += step;
        }
        streamed += stream.finish();
        if (streamed != want) std::abort();

        const auto merge = acc.mergeBody(body);
        if (merge.lines != reference::countLines(want)) std::abort();
        expected = reference::trim(expected) + '\r' + reference::trim(want);
        if (acc.text() != expected) std::abort();
    }
    return 0;
}
