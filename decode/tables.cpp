#include "decode/tables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "decode/columns.h"
#include "decode/sigmet.h"
#include "decode/synop.h"
#include "decode/taf.h"
#include "decode/utf8.h"

namespace solmara::decode {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Eight bytes of `word` as a mask: the top bit of each byte that is `c`.
constexpr std::uint64_t bytesEqual(std::uint64_t word, char c) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    const std::uint64_t x = word ^ (ones * static_cast<unsigned char>(c));
    return (x - ones) & ~x & (ones * 0x80);
}

// Bytes a CSV field holds as they stand: ASCII but a comma, a quote, CR and
// LF.
constexpr std::array<bool, 256> kPlainByte = [] {
    std::array<bool, 256> plain{};
    for (int b = 0; b < 0x80; ++b) plain[b] = b != ',' && b != '"' && b != '\r' && b != '\n';
    return plain;
}();

// Whether one of the eight bytes at `at` is not plain.
inline bool wordNotPlain(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return ((word & 0x8080808080808080u) | bytesEqual(word, ',') | bytesEqual(word, '"') |
            bytesEqual(word, '\r') | bytesEqual(word, '\n')) != 0;
}

// ASCII without a comma, a quote, CR or LF: a CSV field as it stands, valid
// UTF-8 already.
bool isPlainAscii(std::string_view field) {
    const std::size_t size = field.size();
    if (size < 8) {
        for (const char c : field)
            if (!kPlainByte[static_cast<unsigned char>(c)]) return false;
        return true;
    }
    // Eight bytes at a time, the last eight overlapping the word before.
    for (std::size_t at = 0;; at += 8) {
        const std::size_t from = std::min(at, size - 8);
        if (wordNotPlain(field.data() + from)) return false;
        if (from + 8 == size) return true;
    }
}

bool needsQuotes(std::string_view field) {
    // A plain loop: find_first_of searches the set once for every byte.
    for (const char c : field)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}

void appendCsvField(std::string_view field, std::string& out) {
    if (field.empty()) return;
    if (!needsQuotes(field)) {
        appendValidUtf8(field, out);
        return;
    }
    out += '"';
    appendCsvQuoted(field, out);
    out += '"';
}

void appendJsonString(std::string_view text, std::string& out) {
    out += '"';
    appendJsonEscaped(text, out);
    out += '"';
}

// Column `I` of a row, the member known when compiling, so that a row costs
// no look-up of what each column holds.
template <std::size_t I>
std::size_t roomFor(const Columns& c) {
    constexpr ColumnMember member = kColumnMembers[I];
    if constexpr (member.index() == 0) {
        return 3 * (c.*std::get<0>(member)).size() + 2;  // each byte replaced, and quotes
    } else if constexpr (member.index() == 1) {
        const std::optional<double>& value = c.*std::get<1>(member);
        return !value ? 0 : std::abs(*value) < 1e15 ? 24 : 320;
    } else {
        return 5;
    }
}

template <std::size_t I>
char* writeColumn(const Columns& c, char* at) {
    constexpr ColumnMember member = kColumnMembers[I];
    if constexpr (I > 0) *at++ = ',';
    if constexpr (member.index() == 0) {
        const std::string& field = c.*std::get<0>(member);
        if (field.empty()) return at;
        if (isPlainAscii(field)) {
            std::memcpy(at, field.data(), field.size());
            return at + field.size();
        }
        std::string quoted;
        appendCsvField(field, quoted);
        std::memcpy(at, quoted.data(), quoted.size());
        return at + quoted.size();
    } else if constexpr (member.index() == 1) {
        const std::optional<double>& value = c.*std::get<1>(member);
        return value ? writeNumber(*value, at) : at;
    } else {
        const std::optional<bool>& value = c.*std::get<2>(member);
        if (!value) return at;
        const std::string_view word = *value ? "true" : "false";
        std::memcpy(at, word.data(), word.size());
        return at + word.size();
    }
}

template <std::size_t... I>
void appendRow(const Columns& c, std::string& out, std::index_sequence<I...>) {
    // The row is written into room made for its largest form and cut to
    // size: a string grown a field at a time costs more than the fields.
    const std::size_t bound = kColumnCount + 1 + (roomFor<I>(c) + ...);
    const std::size_t start = out.size();
    out.resize(start + bound);
    char* at = out.data() + start;
    ((at = writeColumn<I>(c, at)), ...);
    *at++ = '\n';
    out.resize(static_cast<std::size_t>(at - out.data()));
}

// ---------------------------------------------------------------------------
// The tables, each its column names and its rows.

void messageRows(const TableInput& message, RowWriter& out) {
    writeMessageRow(message.decoded.columns, out);
}

void messageCsvRows(const TableInput& message, std::string& out) {
    appendMessageCsvRow(message.decoded.columns, out);
}

constexpr std::array<std::string_view, 29> kTafPeriodColumns = {
    "prefixo",
    "localidade",
    "emissao",
    "validade_inicio",
    "validade_fim",
    "emenda",
    "grupo",
    "inicio",
    "fim",
    "probabilidade_pct",
    "vento_direcao_graus",
    "vento_velocidade_kt",
    "rajada_kt",
    "vento_variavel",
    "visibilidade_m",
    "cavok",
    "tempo",
    "nuvens",
    "teto_pes",
    "cortante_vento",
    "categoria_voo",
    "condicao_visual",
    "temp_max_c",
    "temp_max_em",
    "temp_min_c",
    "temp_min_em",
    "observacoes",
    "texto",
    "nao_decodificado",
};

constexpr std::array<std::string_view, 23> kTafHourColumns = {
    "prefixo",
    "localidade",
    "emissao",
    "emenda",
    "hora",
    "antecedencia_h",
    "vento_direcao_graus",
    "vento_velocidade_kt",
    "rajada_kt",
    "visibilidade_m",
    "tempo",
    "nuvens",
    "teto_pes",
    "categoria_voo",
    "condicao_visual",
    "categoria_pior",
    "categoria_melhor",
    "condicao_pior",
    "condicao_melhor",
    "teto_min_pes",
    "visibilidade_min_m",
    "rajada_max_kt",
    "alternativas",
};

std::optional<std::string> timeText(const std::optional<DateTime>& t) {
    if (!t) return std::nullopt;
    return formatTime(*t);
}

void tafPeriodRows(const TableInput& message, RowWriter& out) {
    const Taf taf = decodeTaf(message.line, message.decoded, message.reference);
    if (!taf.isTaf) return;
    const std::string validFrom = timeText(taf.validFrom).value_or("");
    const std::string validUntil = timeText(taf.validUntil).value_or("");
    for (std::size_t i = 0; i < taf.groups.size(); ++i) {
        const TafGroup& g = taf.groups[i];
        const TafElements& e = g.given;
        const bool base = i == 0;
        out.text(taf.prefixo);
        out.text(taf.localidade);
        out.text(timeText(taf.issued).value_or(""));
        out.text(validFrom);
        out.text(validUntil);
        out.text(taf.emenda);
        out.text(changeName(g.change));
        out.text(timeText(g.start).value_or(""));
        out.text(timeText(g.end).value_or(""));
        out.number(g.probability ? std::optional<double>(*g.probability) : std::nullopt);
        out.number(e.wind ? e.wind->direction : std::nullopt);
        out.number(e.wind ? e.wind->speed : std::nullopt);
        out.number(e.wind ? e.wind->gust : std::nullopt);
        out.boolean(e.wind ? std::optional<bool>(e.wind->variable) : std::nullopt);
        out.number(e.visibility);
        out.boolean(e.cavok);
        out.text(e.weather.value_or(""));
        out.text(e.clouds.value_or(""));
        out.number(e.ceiling);
        out.text(e.windShear.value_or(""));
        const bool empty = taf.nil || taf.cancelled;
        const TafConditions under = empty ? TafConditions{} : conditionsUnder(taf, i);
        out.text(empty ? "" : flightCategoryOf(under));
        out.text(empty ? "" : visualConditionOf(under));
        out.number(base ? taf.maxTemperature : std::nullopt);
        out.text(base ? timeText(taf.maxTemperatureAt).value_or("") : "");
        out.number(base ? taf.minTemperature : std::nullopt);
        out.text(base ? timeText(taf.minTemperatureAt).value_or("") : "");
        out.text(base ? taf.remarks : "");
        out.text(g.text);
        out.text(g.unknown);
        out.endRow();
    }
}

void tafHourRows(const TableInput& message, RowWriter& out) {
    const Taf taf = decodeTaf(message.line, message.decoded, message.reference);
    if (!taf.isTaf) return;
    const std::string issued = timeText(taf.issued).value_or("");
    for (const TafHour& h : tafHours(taf)) {
        out.text(taf.prefixo);
        out.text(taf.localidade);
        out.text(issued);
        out.text(taf.emenda);
        out.text(formatTime(h.hour));
        out.number(h.leadHours ? std::optional<double>(*h.leadHours) : std::nullopt);
        const TafConditions& p = h.prevailing;
        out.number(p.windDirection);
        out.number(p.windSpeed);
        out.number(p.gust);
        out.number(p.visibility);
        out.text(p.weather);
        out.text(p.clouds);
        out.number(p.ceiling);
        out.text(h.category);
        out.text(h.visual);
        out.text(h.worstCategory);
        out.text(h.bestCategory);
        out.text(h.worstVisual);
        out.text(h.bestVisual);
        out.number(h.lowestCeiling);
        out.number(h.lowestVisibility);
        out.number(h.highestGust);
        std::string alternatives;
        for (const std::size_t i : h.alternatives) {
            if (!alternatives.empty()) alternatives += "; ";
            alternatives += taf.groups[i].text;
        }
        out.text(alternatives);
        out.endRow();
    }
}

// A SYNOP line's station report, the bulletin it opens or continues kept in
// the stream's state for the lines after it.
void synopRows(const TableInput& message, RowWriter& out) {
    // The reader lives in the stream's state, read and changed in place.
    SynopReader alone;
    SynopReader* reader = &alone;
    if (message.state) {
        reader = std::any_cast<SynopReader>(message.state);
        if (!reader) reader = &message.state->emplace<SynopReader>();
    }
    const auto report = reader->line(message.line, message.reference);
    if (!report) return;
    for (const Field& field : synopRow(*report)) out.field(field);
    out.endRow();
}

void areaWarningRows(const TableInput& message, RowWriter& out) {
    const auto warning = decodeAreaWarning(message.line, message.reference);
    if (!warning) return;
    out.polygon(warning->polygon);
    for (const Field& field : areaWarningRow(*warning)) out.field(field);
    out.endRow();
}

const std::array<Table, 5> kTables = {{
    {"mensagens", "Mensagens", kColumnNames, messageRows, messageCsvRows},
    {"taf-periodos", "TAF por período", kTafPeriodColumns, tafPeriodRows},
    {"taf-horas", "TAF por hora", kTafHourColumns, tafHourRows},
    {"synop", "SYNOP", kSynopColumns, synopRows},
    {"avisos-area", "SIGMET e AIRMET", kAreaWarningColumns, areaWarningRows, nullptr,
     /*geometry=*/true},
}};

}  // namespace

void appendValidUtf8(std::string_view bytes, std::string& out) {
    // Valid stretches go out whole; only a byte that is not part of one is
    // replaced.
    std::size_t valid = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        // Eight ASCII bytes at a time: nearly every byte of a report is one.
        if (at + 8 <= bytes.size()) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + at, 8);
            if ((word & 0x8080808080808080u) == 0) {
                at += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        if (const std::size_t n = sequenceLength(bytes.substr(at)); n > 0) {
            at += n;
            continue;
        }
        out.append(bytes.substr(valid, at - valid));
        out += kReplacement;
        valid = ++at;
    }
    out.append(bytes.substr(valid));
}

void appendCsvQuoted(std::string_view field, std::string& out) {
    std::string valid;
    appendValidUtf8(field, valid);
    for (const char c : valid) {
        if (c == '"') out += '"';
        out += c;
    }
}

void appendJsonEscaped(std::string_view text, std::string& out) {
    std::string valid;
    appendValidUtf8(text, valid);
    for (const char c : valid) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    constexpr char hex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[b >> 4];
                    out += hex[b & 15];
                } else {
                    out += c;
                }
        }
    }
}

void RowWriter::next() {
    if (column_ == 0 && geoJson_) {
        if (*features_ > 0) out_ += ',';
        out_ += R"({"type":"Feature","geometry":)";
        out_ += geometry_.empty() ? "null" : geometry_;
        out_ += R"(,"properties":)";
    }
    out_ += column_ == 0 ? (json_ ? "{" : "") : ",";
    if (json_) {
        out_ += '"';
        out_ += columns_[column_];
        out_ += "\":";
    }
    ++column_;
}

void RowWriter::text(std::string_view value) {
    if (json_ && value.empty()) {
        next();
        out_ += "null";
        return;
    }
    textAlways(value);
}

void RowWriter::textAlways(std::string_view value) {
    next();
    if (json_)
        appendJsonString(value, out_);
    else
        appendCsvField(value, out_);
}

void RowWriter::number(std::optional<double> value) {
    next();
    // Digits, a sign and a point: nothing to quote or escape.
    const std::string text = value ? formatNumber(*value) : std::string();
    out_ += text.empty() && json_ ? "null" : text;
}

void RowWriter::boolean(std::optional<bool> value) {
    next();
    if (value)
        out_ += *value ? "true" : "false";
    else if (json_)
        out_ += "null";
}

void RowWriter::field(const Field& value) {
    if (value.kind == FieldKind::Text) {
        text(value.text);
        return;
    }
    next();
    out_ += value.text.empty() && json_ ? "null" : value.text;
}

void RowWriter::polygon(std::span<const LonLat> ring) {
    geometry_.clear();
    if (!geoJson_ || ring.empty()) return;
    geometry_ = R"({"type":"Polygon","coordinates":[[)";
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (i > 0) geometry_ += ',';
        geometry_ += '[';
        geometry_ += formatNumber(ring[i].lon);
        geometry_ += ',';
        geometry_ += formatNumber(ring[i].lat);
        geometry_ += ']';
    }
    geometry_ += "]]}";
}

void RowWriter::endRow() {
    out_ += geoJson_ ? "}}\n" : json_ ? "}\n" : "\n";
    if (geoJson_) {
        ++*features_;
        geometry_.clear();
    }
    column_ = 0;
}

void appendMessageCsvRow(const Columns& c, std::string& out) {
    appendRow(c, out, std::make_index_sequence<kColumnCount>{});
}

std::string_view geoJsonHead() {
    return R"({"type":"FeatureCollection","features":[)"
           "\n";
}

std::string_view geoJsonTail() {
    return "]}\n";
}

void writeMessageRow(const Columns& c, RowWriter& out) {
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        if (columnKind(i) == ColumnKind::Boolean)
            out.boolean(booleanColumn(c, i));
        else if (isNumberColumn(i))
            out.number(numberColumn(c, i));
        else if (kColumnNames[i] == "mensagem")
            out.textAlways(textColumn(c, i));  // the line itself, even when empty
        else
            out.text(textColumn(c, i));
    }
    out.endRow();
}

std::span<const Table> tables() {
    return kTables;
}

const Table* findTable(std::string_view name) {
    for (const Table& table : kTables)
        if (table.name == name) return &table;
    return nullptr;
}

const Table& messagesTable() {
    return kTables[0];
}

void appendCsvHeader(const Table& table, std::string& out) {
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (i > 0) out += ',';
        out += table.columns[i];
    }
    out += '\n';
}

}  // namespace solmara::decode
