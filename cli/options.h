#pragma once
// The command line of consulta-solmara-cli, parsed into a plain description.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "chart/rose.h"
#include "decode/records.h"
#include "query/compose.h"
#include "query/period.h"
#include "query/run.h"

namespace solmara::cli {

enum class Separator { LineFeed, CarriageReturn };
// What each message becomes (the text, a CSV row, a JSON object).
using Format = decode::Format;

struct Options {
    Selections selections;
    Instant start;
    Instant end;
    std::optional<std::string> host;    // overrides the chosen endpoint's host
    std::optional<std::string> output;  // -o; standard output when absent
    Separator separator = Separator::LineFeed;
    bool quiet = false;            // -q, --silencioso
    Format format = Format::Text;  // --formato
    // --tabela: what the CSV or JSON Lines rows are; `mensagens` when absent.
    const decode::Table* table = &decode::messagesTable();
    // --entrada: the messages of a saved result, read instead of the service.
    std::optional<std::string> input;
    bool coverage = false;  // --cobertura
    // --lacunas: every hour without a METAR, as CSV runs, into this file.
    std::optional<std::string> gapsFile;
    // --tempo-limite, --limite-janela, --tentativas, --paralelo, --cacert (a
    // CA bundle in place of the key file's [hosts] cacert=; empty when not
    // given), --sem-arquivo and --renovar. The key file's [rede] and
    // [arquivo] do not reach the command line: these options stand for them.
    RunPolicy policy;
    // --grafico, --grafico-climatologia: the "Série" and "Climatologia"
    // views of the result, as PNG or SVG by the file's extension.
    std::optional<std::string> seriesChart;
    std::optional<std::string> climatologyChart;
    // --grafico-rosa: the "Rosa dos ventos" view; --rosa-filtro its filter
    // (all reports when absent).
    std::optional<std::string> roseChart;
    std::optional<solmara::chart::RoseFilter> roseFilter;
    // --grafico-verificacao: the "Verificação" view, PNG or SVG as above.
    std::optional<std::string> verificationChart;
    // --verificacao-taf: the TAFs' summary per aerodrome on standard error.
    bool tafSummary = false;
    // --grafico-localidade; the first locality with METAR or SPECI when absent.
    std::optional<std::string> chartLocality;
};

struct ShowHelp {};
struct ShowVersion {};
// A usage error: the message names what was wrong.
struct UsageError {
    std::string message;
};

using Parsed = std::variant<Options, ShowHelp, ShowVersion, UsageError, Refusal>;

// Parses the arguments after the program name. Codes of --mensagens may come
// in any order and mix; the URL lists them in the window's order. No
// --mensagens, or an empty list, is the window's refusal for no message
// type, unless --entrada names a saved result to read instead, which the
// query's options (what goes into the request, and how it is fetched) may
// not accompany; then --inicio and --fim are both required. "--" ends the
// options (the program takes no other arguments).
Parsed parse(const std::vector<std::string_view>& args);

// "AAAA-MM-DDTHH", with ":00" and a "Z" after the hour or not, or a date
// alone "AAAA-MM-DD" at `dateHour`, as an instant (UTC, as the service's
// stamps); null for anything else (minutes other than 00 among it) or a date
// that does not exist.
std::optional<Instant> parseInstant(std::string_view text, int dateHour = 0);

std::string_view helpText();

}  // namespace solmara::cli
