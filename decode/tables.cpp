#include "decode/tables.h"

#include <array>

#include "decode/columns.h"
#include "decode/taf.h"
#include "decode/utf8.h"

namespace solmara::decode {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool needsQuotes(std::string_view field) {
    // A plain loop: find_first_of searches the set once for every byte.
    for (const char c : field)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}

void appendCsvField(std::string_view field, std::string& out) {
    if (!needsQuotes(field)) {
        appendValidUtf8(field, out);
        return;
    }
    std::string valid;
    appendValidUtf8(field, valid);
    out += '"';
    for (const char c : valid) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void appendJsonString(std::string_view text, std::string& out) {
    std::string valid;
    appendValidUtf8(text, valid);
    out += '"';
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
    out += '"';
}

// ---------------------------------------------------------------------------
// The tables, each its column names and its rows.

void messageRows(const TableInput& message, RowWriter& out) {
    writeMessageRow(message.decoded.columns, out);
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

const std::array<Table, 3> kTables = {{
    {"mensagens", "Mensagens", kColumnNames, messageRows},
    {"taf-periodos", "TAF por período", kTafPeriodColumns, tafPeriodRows},
    {"taf-horas", "TAF por hora", kTafHourColumns, tafHourRows},
}};

}  // namespace

void appendValidUtf8(std::string_view bytes, std::string& out) {
    // Valid stretches go out whole; only a byte that is not part of one is
    // replaced.
    std::size_t valid = 0;
    for (std::size_t at = 0; at < bytes.size();) {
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

void RowWriter::next() {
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

void RowWriter::endRow() {
    out_ += json_ ? "}\n" : "\n";
    column_ = 0;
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
