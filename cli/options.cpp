#include "cli/options.h"
#include "cli/verification.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

#include "chart/image.h"
#include "chart/rose.h"
#include "query/normalise.h"
#include "query/settings.h"

namespace solmara::cli {

namespace {

bool setCode(Selections& s, std::string_view code) {
    struct Group {
        std::span<const std::string_view> codes;
        std::vector<bool>* checked;
    };
    for (const Group g : {Group{codigosLocalidade, &s.localidade}, Group{codigosFIR, &s.fir},
                          Group{codigosSinotico, &s.sinotico}}) {
        for (std::size_t i = 0; i < g.codes.size(); ++i) {
            if (g.codes[i] != code) continue;
            g.checked->resize(g.codes.size());
            (*g.checked)[i] = true;
            return true;
        }
    }
    return false;
}

int digits(std::string_view t) {
    int v = 0;
    for (const char c : t) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::optional<std::chrono::milliseconds> parseSeconds(std::string_view text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v <= 0 ||
        v > 86400)
        return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(v * 1000)));
}

// A location indicator: a capital letter, then three capital letters or
// digits, as the decoder reads them.
bool isLocationIndicator(std::string_view t) {
    const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return t.size() == 4 && capital(t[0]) &&
           std::all_of(t.begin() + 1, t.end(), [&](char c) { return capital(c) || digit(c); });
}

}  // namespace

std::optional<Instant> parseInstant(std::string_view t, int dateHour) {
    // ISO times as people paste them: "T10:00", "T10Z", "T10:00Z"; the
    // windows start on the hour, so the minutes must be 00.
    if (t.size() > 13 && t.ends_with('Z')) t.remove_suffix(1);
    if (t.size() == 16) {
        if (t.substr(13) != ":00") return std::nullopt;
        t = t.substr(0, 13);
    }
    const bool dateAlone = t.size() == 10;
    if ((!dateAlone && (t.size() != 13 || t[10] != 'T')) || t[4] != '-' || t[7] != '-')
        return std::nullopt;
    const int y = digits(t.substr(0, 4)), m = digits(t.substr(5, 2)), d = digits(t.substr(8, 2)),
              h = dateAlone ? dateHour : digits(t.substr(11, 2));
    if (y < 0 || m < 0 || d < 0 || h < 0) return std::nullopt;
    return Instant::fromCivil(y, m, d, h);
}

namespace {

// What the options read so far add up to.
struct Reading {
    Options o;
    bool anyCode = false;
    bool haveStart = false, haveEnd = false;
    bool haveTable = false, haveFormat = false;
    std::vector<std::string> queryOptions;  // given, for a refusal with --entrada
};

using Problem = std::optional<UsageError>;

// An option's value in the message of its refusal.
std::string quoted(std::string_view v) {
    return "\"" + std::string(v) + "\"";
}

Problem setCodes(Reading& r, std::string_view, std::string_view list) {
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view code = list.substr(0, comma);
        if (!code.empty()) {
            if (code == "speci" || code == "SPECI")
                return UsageError{"tipo de mensagem desconhecido: " + quoted(code) +
                                  " (os SPECI vêm com metar: use --mensagens metar)"};
            if (!setCode(r.o.selections, code))
                return UsageError{"tipo de mensagem desconhecido: " + quoted(code)};
            r.anyCode = true;
        }
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return std::nullopt;
}

Problem setInstant(Reading& r, std::string_view name, std::string_view v) {
    const bool start = name == "--inicio";
    const auto instant = parseInstant(v, start ? 0 : 23);
    if (!instant)
        return UsageError{"data e hora inválida em " + std::string(name) + ": " + quoted(v) +
                          " (use AAAA-MM-DDTHH ou AAAA-MM-DD, em UTC)"};
    (start ? r.o.start : r.o.end) = *instant;
    (start ? r.haveStart : r.haveEnd) = true;
    return std::nullopt;
}

Problem setHost(Reading& r, std::string_view, std::string_view v) {
    if (!isValidHost(v))
        return UsageError{"host inválido: " + quoted(v) +
                          " (use HOST[:PORTA], https://HOST[:PORTA] ou http://HOST[:PORTA])"};
    r.o.host = std::string(v);
    return std::nullopt;
}

Problem setWaitLimit(Reading& r, std::string_view, std::string_view v) {
    const auto limit = parseSeconds(v);
    if (!limit)
        return UsageError{"tempo limite inválido: " + quoted(v) + " (segundos, maior que zero)"};
    r.o.policy.waitLimit = *limit;
    return std::nullopt;
}

// A count of the policy, in decimal digits, no more than `maxDigits` of
// them; `what` and `unit` name it in the refusal.
Problem setPolicyCount(Reading& r, std::string_view v, PolicyCount count, std::size_t maxDigits,
                       std::string_view what, std::string_view unit) {
    const int n = v.size() <= maxDigits ? digits(v) : -1;
    if (v.empty() || !setCount(r.o.policy, count, n))
        return UsageError{std::string(what) + " inválido: " + quoted(v) + " (" + std::string(unit) +
                          "de 1 a " + std::to_string(maxOf(count)) + ")"};
    return std::nullopt;
}

Problem setSeparator(Reading& r, std::string_view, std::string_view v) {
    if (v == "lf") {
        r.o.separator = Separator::LineFeed;
    } else if (v == "cr") {
        r.o.separator = Separator::CarriageReturn;
    } else {
        return UsageError{"separador inválido: " + quoted(v) + " (lf ou cr)"};
    }
    return std::nullopt;
}

Problem setTable(Reading& r, std::string_view, std::string_view v) {
    r.o.table = v == verificationTable().name ? &verificationTable() : decode::findTable(v);
    if (!r.o.table) {
        std::string names;
        for (const decode::Table& t : decode::tables())
            names += (names.empty() ? "" : ", ") + std::string(t.name);
        names += ", " + std::string(verificationTable().name);
        return UsageError{"tabela inválida: " + quoted(v) + " (" + names + ")"};
    }
    r.haveTable = true;
    return std::nullopt;
}

Problem setFormat(Reading& r, std::string_view, std::string_view v) {
    r.haveFormat = true;
    static constexpr std::pair<std::string_view, Format> kFormats[] = {
        {"texto", Format::Text},
        {"csv", Format::Csv},
        {"jsonl", Format::JsonLines},
        {"geojson", Format::GeoJson}};
    for (const auto& [name, format] : kFormats) {
        if (v != name) continue;
        r.o.format = format;
        return std::nullopt;
    }
    return UsageError{"formato inválido: " + quoted(v) + " (texto, csv, jsonl ou geojson)"};
}

Problem setChart(Reading& r, std::string_view name, std::string_view v) {
    // Refused here, before anything is fetched.
    if (!chart::imageFormatOf(v)) return UsageError{chart::unknownImageFormat(v)};
    (name == "--grafico"                ? r.o.seriesChart
     : name == "--grafico-climatologia" ? r.o.climatologyChart
     : name == "--grafico-rosa"         ? r.o.roseChart
                                        : r.o.verificationChart) = std::string(v);
    return std::nullopt;
}

Problem setRoseFilter(Reading& r, std::string_view, std::string_view v) {
    const auto f = chart::roseFilterNamed(v);
    if (!f)
        return UsageError{"filtro inválido em --rosa-filtro: " + quoted(v) +
                          " (todos, abaixo-vfr, ifr-ou-pior, imc ou rajadas)"};
    r.o.roseFilter = *f;
    return std::nullopt;
}

Problem setChartLocality(Reading& r, std::string_view, std::string_view v) {
    // Compared without regard to case, as --localidades is.
    std::string indicator(v);
    std::transform(indicator.begin(), indicator.end(), indicator.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    if (!isLocationIndicator(indicator))
        return UsageError{"localidade inválida em --grafico-localidade: " + quoted(v) +
                          " (quatro letras ou dígitos, ex.: SBGR)"};
    r.o.chartLocality = std::move(indicator);
    return std::nullopt;
}

// The field of the options that `path` leads to: &Options::quiet, or
// &Options::policy then &RunPolicy::renew.
template <auto... path>
auto& fieldOf(Options& o) {
    return (o.*....*path);
}

// An option that only sets its field to `value`.
template <bool value, auto... path>
Problem setFlag(Reading& r, std::string_view, std::string_view) {
    fieldOf<path...>(r.o) = value;
    return std::nullopt;
}

// A text option kept as given.
template <auto... path>
Problem setText(Reading& r, std::string_view, std::string_view v) {
    fieldOf<path...>(r.o) = std::string(v);
    return std::nullopt;
}

// How an option is given: alone, or with a value (after "=" or as the next
// argument) that may or may not be empty.
enum class Takes { Nothing, Value, NonEmptyValue };

struct OptionRule {
    std::string_view name;
    Takes takes;
    bool ofQuery;  // of the query to the service: not with --entrada
    // Reads the option's value (empty for one that takes nothing).
    Problem (*read)(Reading&, std::string_view name, std::string_view value);
};

// The options, but --help, -h and --version (which end the reading).
constexpr OptionRule kOptions[] = {
    {"--mensagens", Takes::Value, true, setCodes},
    {"--localidades", Takes::Value, true, setText<&Options::selections, &Selections::localidades>},
    {"--inicio", Takes::Value, false, setInstant},
    {"--fim", Takes::Value, false, setInstant},
    {"-q", Takes::Nothing, false, setFlag<true, &Options::quiet>},
    {"--silencioso", Takes::Nothing, false, setFlag<true, &Options::quiet>},
    {"--sem-data-hora", Takes::Nothing, true,
     setFlag<false, &Options::selections, &Selections::dataHora>},
    {"--cabecalho", Takes::Nothing, true,
     setFlag<true, &Options::selections, &Selections::cabecalho>},
    {"--molvena", Takes::Nothing, true, setFlag<true, &Options::selections, &Selections::molvena>},
    {"--host", Takes::Value, true, setHost},
    {"--cacert", Takes::NonEmptyValue, true, setText<&Options::policy, &RunPolicy::caBundle>},
    {"--tempo-limite", Takes::Value, true, setWaitLimit},
    {"-o", Takes::NonEmptyValue, false, setText<&Options::output>},
    {"--saida", Takes::NonEmptyValue, false, setText<&Options::output>},
    {"--limite-janela", Takes::Value, true,
     [](Reading& r, std::string_view, std::string_view v) {
         return setPolicyCount(r, v, PolicyCount::WindowLimitMb, 7, "limite por janela",
                               "megabytes, ");
     }},
    {"--tentativas", Takes::Value, true,
     [](Reading& r, std::string_view, std::string_view v) {
         return setPolicyCount(r, v, PolicyCount::Attempts, 2, "número de tentativas", "");
     }},
    {"--paralelo", Takes::Value, true,
     [](Reading& r, std::string_view, std::string_view v) {
         return setPolicyCount(r, v, PolicyCount::Parallel, 2, "paralelo", "");
     }},
    {"--separador", Takes::Value, false, setSeparator},
    {"--tabela", Takes::Value, false, setTable},
    {"--formato", Takes::Value, false, setFormat},
    {"--entrada", Takes::NonEmptyValue, false, setText<&Options::input>},
    {"--cobertura", Takes::Nothing, false, setFlag<true, &Options::coverage>},
    {"--lacunas", Takes::NonEmptyValue, false, setText<&Options::gapsFile>},
    {"--sem-arquivo", Takes::Nothing, true,
     setFlag<false, &Options::policy, &RunPolicy::useArchive>},
    {"--renovar", Takes::Nothing, true, setFlag<true, &Options::policy, &RunPolicy::renew>},
    {"--grafico", Takes::NonEmptyValue, false, setChart},
    {"--grafico-climatologia", Takes::NonEmptyValue, false, setChart},
    {"--grafico-rosa", Takes::NonEmptyValue, false, setChart},
    {"--rosa-filtro", Takes::Value, false, setRoseFilter},
    {"--grafico-verificacao", Takes::NonEmptyValue, false, setChart},
    {"--verificacao-taf", Takes::Nothing, false, setFlag<true, &Options::tafSummary>},
    {"--grafico-localidade", Takes::Value, false, setChartLocality},
};

const OptionRule* findOption(std::string_view name) {
    for (const OptionRule& rule : kOptions)
        if (rule.name == name) return &rule;
    return nullptr;
}

// The options that only make sense together, once all are read; the
// options themselves otherwise.
Parsed conclude(Reading& r) {
    Options& o = r.o;
    if (o.input && !r.queryOptions.empty())
        return UsageError{"a opção " + r.queryOptions.front() +
                          " é da consulta ao serviço e não vale com --entrada"};
    if (o.policy.renew && !o.policy.useArchive)
        return UsageError{
            "--renovar grava no arquivo local de respostas e não vale com --sem-arquivo"};
    if (r.haveTable && (!r.haveFormat || o.format == Format::Text))
        return UsageError{"--tabela só vale com --formato csv, jsonl ou geojson"};
    // GeoJSON is the areas of the FIRs' warnings: the one table with a geometry.
    if (o.format == Format::GeoJson) {
        if (r.haveTable && !o.table->geometry)
            return UsageError{"--formato geojson só vale com --tabela avisos-area"};
        o.table = decode::findTable("avisos-area");
    }
    if (o.format != Format::Text && o.separator == Separator::CarriageReturn)
        return UsageError{"--separador cr só vale com --formato texto"};
    if (o.input && o.separator == Separator::CarriageReturn)
        return UsageError{
            "--separador cr não vale com --entrada: ela escreve uma mensagem por linha"};
    if (o.chartLocality && !o.seriesChart && !o.climatologyChart && !o.roseChart &&
        !o.verificationChart)
        return UsageError{
            "--grafico-localidade só vale com --grafico, --grafico-climatologia, "
            "--grafico-rosa ou --grafico-verificacao"};
    if (o.roseFilter && !o.roseChart) return UsageError{"--rosa-filtro só vale com --grafico-rosa"};
    if (!r.anyCode && !o.input) return Refusal{std::string(kNoTypeSelected)};
    for (const auto& [given, name] : {std::pair{r.haveStart, "--inicio"}, {r.haveEnd, "--fim"}})
        if (!given)
            return UsageError{std::string("falta ") + name +
                              " (AAAA-MM-DDTHH ou AAAA-MM-DD, em UTC)"};
    return std::move(o);
}

}  // namespace

Parsed parse(const std::vector<std::string_view>& args) {
    const Instant unset = *Instant::fromCivil(1, 1, 1, 0);  // both are required
    Reading r{.o = {.selections = {}, .start = unset, .end = unset}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "--") {
            if (i + 1 < args.size())
                return UsageError{"argumento inesperado: " + quoted(args[i + 1])};
            break;
        }
        std::optional<std::string_view> inlineValue;
        if (arg.starts_with("--")) {
            if (const auto eq = arg.find('='); eq != std::string_view::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        }
        if (arg == "--help" || arg == "-h") return ShowHelp{};
        if (arg == "--version") return ShowVersion{};
        const OptionRule* rule = findOption(arg);
        if (!rule) return UsageError{"opção desconhecida: " + quoted(args[i])};
        if (rule->ofQuery) r.queryOptions.emplace_back(arg);

        const auto missing = [&] {
            return UsageError{"a opção " + std::string(arg) + " pede um valor"};
        };
        std::string_view value;
        if (rule->takes == Takes::Nothing) {
            if (inlineValue) return UsageError{"a opção " + std::string(arg) + " não aceita valor"};
        } else if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return missing();
        }
        if (rule->takes == Takes::NonEmptyValue && value.empty()) return missing();
        if (auto problem = rule->read(r, arg, value)) return *problem;
    }
    return conclude(r);
}

}  // namespace solmara::cli
