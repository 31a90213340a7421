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

Parsed parse(const std::vector<std::string_view>& args) {
    const Instant unset = *Instant::fromCivil(1, 1, 1, 0);  // both are required
    Options o{.selections = {},
              .start = unset,
              .end = unset,
              .host = std::nullopt,
              .output = std::nullopt,
              .separator = Separator::LineFeed,
              .quiet = false};
    bool anyCode = false;
    bool haveStart = false, haveEnd = false;
    bool haveTable = false, haveFormat = false;
    std::vector<std::string> queryOptions;  // given, for a refusal with --entrada

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "--") {
            if (i + 1 < args.size())
                return UsageError{"argumento inesperado: \"" + std::string(args[i + 1]) + "\""};
            break;
        }
        std::optional<std::string_view> inlineValue;
        if (arg.starts_with("--")) {
            if (const auto eq = arg.find('='); eq != std::string_view::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        }
        auto value = [&]() -> std::optional<std::string_view> {
            if (inlineValue) return inlineValue;
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        auto missing = [&] { return UsageError{"a opção " + std::string(arg) + " pede um valor"}; };
        auto flag = [&](bool& target, bool value) -> std::optional<UsageError> {
            if (inlineValue) return UsageError{"a opção " + std::string(arg) + " não aceita valor"};
            target = value;
            return std::nullopt;
        };

        if (arg == "--help" || arg == "-h") return ShowHelp{};
        if (arg == "--version") return ShowVersion{};
        for (const std::string_view query :
             {"--mensagens", "--localidades", "--sem-data-hora", "--cabecalho", "--molvena",
              "--host", "--cacert", "--tempo-limite", "--limite-janela", "--tentativas",
              "--paralelo", "--sem-arquivo", "--renovar"})
            if (arg == query) queryOptions.emplace_back(arg);

        if (arg == "--mensagens") {
            const auto v = value();
            if (!v) return missing();
            std::string_view list = *v;
            while (!list.empty()) {
                const auto comma = list.find(',');
                const std::string_view code = list.substr(0, comma);
                if (!code.empty()) {
                    if (code == "speci" || code == "SPECI")
                        return UsageError{"tipo de mensagem desconhecido: \"" + std::string(code) +
                                          "\" (os SPECI vêm com metar: use --mensagens metar)"};
                    if (!setCode(o.selections, code))
                        return UsageError{"tipo de mensagem desconhecido: \"" + std::string(code) +
                                          "\""};
                    anyCode = true;
                }
                if (comma == std::string_view::npos) break;
                list.remove_prefix(comma + 1);
            }
        } else if (arg == "--localidades") {
            const auto v = value();
            if (!v) return missing();
            o.selections.localidades = std::string(*v);
        } else if (arg == "--inicio" || arg == "--fim") {
            const auto v = value();
            if (!v) return missing();
            const bool start = arg == "--inicio";
            const auto instant = parseInstant(*v, start ? 0 : 23);
            if (!instant)
                return UsageError{"data e hora inválida em " + std::string(arg) + ": \"" +
                                  std::string(*v) + "\" (use AAAA-MM-DDTHH ou AAAA-MM-DD, em UTC)"};
            (start ? o.start : o.end) = *instant;
            (start ? haveStart : haveEnd) = true;
        } else if (arg == "-q" || arg == "--silencioso") {
            if (auto e = flag(o.quiet, true)) return *e;
        } else if (arg == "--sem-data-hora") {
            if (auto e = flag(o.selections.dataHora, false)) return *e;
        } else if (arg == "--cabecalho") {
            if (auto e = flag(o.selections.cabecalho, true)) return *e;
        } else if (arg == "--molvena") {
            if (auto e = flag(o.selections.molvena, true)) return *e;
        } else if (arg == "--host") {
            const auto v = value();
            if (!v) return missing();
            if (!isValidHost(*v))
                return UsageError{
                    "host inválido: \"" + std::string(*v) +
                    "\" (use HOST[:PORTA], https://HOST[:PORTA] ou http://HOST[:PORTA])"};
            o.host = std::string(*v);
        } else if (arg == "--cacert") {
            const auto v = value();
            if (!v || v->empty()) return missing();
            o.policy.caBundle = std::string(*v);
        } else if (arg == "--tempo-limite") {
            const auto v = value();
            if (!v) return missing();
            const auto limit = parseSeconds(*v);
            if (!limit)
                return UsageError{"tempo limite inválido: \"" + std::string(*v) +
                                  "\" (segundos, maior que zero)"};
            o.policy.waitLimit = *limit;
        } else if (arg == "-o" || arg == "--saida") {
            const auto v = value();
            if (!v || v->empty()) return missing();
            o.output = std::string(*v);
        } else if (arg == "--limite-janela") {
            const auto v = value();
            if (!v) return missing();
            const int mb = v->size() <= 7 ? digits(*v) : -1;
            if (v->empty() || mb < 1 || static_cast<std::size_t>(mb) > kMaxWindowLimitMb)
                return UsageError{"limite por janela inválido: \"" + std::string(*v) +
                                  "\" (megabytes, de 1 a " + std::to_string(kMaxWindowLimitMb) +
                                  ")"};
            o.policy.windowLimitMb = static_cast<std::size_t>(mb);
        } else if (arg == "--tentativas" || arg == "--paralelo") {
            const auto v = value();
            if (!v) return missing();
            const bool attempts = arg == "--tentativas";
            const int high = static_cast<int>(attempts ? kMaxAttempts : kMaxParallel);
            const int n = v->size() <= 2 ? digits(*v) : -1;
            if (v->empty() || n < 1 || n > high)
                return UsageError{std::string(attempts ? "número de tentativas" : "paralelo") +
                                  " inválido: \"" + std::string(*v) + "\" (de 1 a " +
                                  std::to_string(high) + ")"};
            (attempts ? o.policy.attempts : o.policy.parallel) = static_cast<unsigned>(n);
        } else if (arg == "--separador") {
            const auto v = value();
            if (!v) return missing();
            if (*v == "lf") {
                o.separator = Separator::LineFeed;
            } else if (*v == "cr") {
                o.separator = Separator::CarriageReturn;
            } else {
                return UsageError{"separador inválido: \"" + std::string(*v) + "\" (lf ou cr)"};
            }
        } else if (arg == "--tabela") {
            const auto v = value();
            if (!v) return missing();
            o.table = *v == verificationTable().name ? &verificationTable() : decode::findTable(*v);
            if (!o.table) {
                std::string names;
                for (const decode::Table& t : decode::tables())
                    names += (names.empty() ? "" : ", ") + std::string(t.name);
                names += ", " + std::string(verificationTable().name);
                return UsageError{"tabela inválida: \"" + std::string(*v) + "\" (" + names + ")"};
            }
            haveTable = true;
        } else if (arg == "--formato") {
            const auto v = value();
            if (!v) return missing();
            haveFormat = true;
            if (*v == "texto") {
                o.format = Format::Text;
            } else if (*v == "csv") {
                o.format = Format::Csv;
            } else if (*v == "jsonl") {
                o.format = Format::JsonLines;
            } else if (*v == "geojson") {
                o.format = Format::GeoJson;
            } else {
                return UsageError{"formato inválido: \"" + std::string(*v) +
                                  "\" (texto, csv, jsonl ou geojson)"};
            }
        } else if (arg == "--entrada") {
            const auto v = value();
            if (!v || v->empty()) return missing();
            o.input = std::string(*v);
        } else if (arg == "--cobertura") {
            if (auto e = flag(o.coverage, true)) return *e;
        } else if (arg == "--lacunas") {
            const auto v = value();
            if (!v || v->empty()) return missing();
            o.gapsFile = std::string(*v);
        } else if (arg == "--sem-arquivo") {
            if (auto e = flag(o.policy.useArchive, false)) return *e;
        } else if (arg == "--renovar") {
            if (auto e = flag(o.policy.renew, true)) return *e;
        } else if (arg == "--grafico" || arg == "--grafico-climatologia" ||
                   arg == "--grafico-rosa") {
            const auto v = value();
            if (!v || v->empty()) return missing();
            // Refused here, before anything is fetched.
            if (!chart::imageFormatOf(*v)) return UsageError{chart::unknownImageFormat(*v)};
            (arg == "--grafico"                ? o.seriesChart
             : arg == "--grafico-climatologia" ? o.climatologyChart
                                               : o.roseChart) = std::string(*v);
        } else if (arg == "--rosa-filtro") {
            const auto v = value();
            if (!v) return missing();
            const auto f = chart::roseFilterNamed(*v);
            if (!f)
                return UsageError{"filtro inválido em --rosa-filtro: \"" + std::string(*v) +
                                  "\" (todos, abaixo-vfr, ifr-ou-pior, imc ou rajadas)"};
            o.roseFilter = *f;
        } else if (arg == "--grafico-verificacao") {
            const auto v = value();
            if (!v || v->empty()) return missing();
            if (!chart::imageFormatOf(*v)) return UsageError{chart::unknownImageFormat(*v)};
            o.verificationChart = std::string(*v);
        } else if (arg == "--verificacao-taf") {
            if (auto e = flag(o.tafSummary, true)) return *e;
        } else if (arg == "--grafico-localidade") {
            const auto v = value();
            if (!v) return missing();
            // Compared without regard to case, as --localidades is.
            std::string indicator(*v);
            std::transform(indicator.begin(), indicator.end(), indicator.begin(),
                           [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
            if (!isLocationIndicator(indicator))
                return UsageError{"localidade inválida em --grafico-localidade: \"" +
                                  std::string(*v) + "\" (quatro letras ou dígitos, ex.: SBGR)"};
            o.chartLocality = std::move(indicator);
        } else {
            return UsageError{"opção desconhecida: \"" + std::string(args[i]) + "\""};
        }
    }
    if (o.input && !queryOptions.empty())
        return UsageError{"a opção " + queryOptions.front() +
                          " é da consulta ao serviço e não vale com --entrada"};
    if (o.policy.renew && !o.policy.useArchive)
        return UsageError{
            "--renovar grava no arquivo local de respostas e não vale com --sem-arquivo"};
    if (haveTable && (!haveFormat || o.format == Format::Text))
        return UsageError{"--tabela só vale com --formato csv, jsonl ou geojson"};
    // GeoJSON is the areas of the FIRs' warnings: the one table with a geometry.
    if (o.format == Format::GeoJson) {
        if (haveTable && !o.table->geometry)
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
        return UsageError{"--grafico-localidade só vale com --grafico, --grafico-climatologia, "
                          "--grafico-rosa ou --grafico-verificacao"};
    if (o.roseFilter && !o.roseChart) return UsageError{"--rosa-filtro só vale com --grafico-rosa"};
    if (!anyCode && !o.input) return Refusal{std::string(kNoTypeSelected)};
    for (const auto& [given, name] : {std::pair{haveStart, "--inicio"}, {haveEnd, "--fim"}})
        if (!given)
            return UsageError{std::string("falta ") + name +
                              " (AAAA-MM-DDTHH ou AAAA-MM-DD, em UTC)"};
    return o;
}

}  // namespace solmara::cli
