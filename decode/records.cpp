#include "decode/records.h"

#include <algorithm>
#include <cstdint>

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

void appendCsvHeader(std::string& out) {
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        if (i > 0) out += ',';
        out += kColumnNames[i];
    }
    out += '\n';
}

void appendCsvRow(const Columns& c, std::string& out) {
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        if (i > 0) out += ',';
        if (columnKind(i) != ColumnKind::Text) {
            out += columnText(c, i);  // digits, a sign and a point, or a word: nothing to quote
        } else {
            appendCsvField(textColumn(c, i), out);
        }
    }
    out += '\n';
}

void appendJsonLine(const Columns& c, std::string& out) {
    out += '{';
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        if (i > 0) out += ',';
        out += '"';
        out += kColumnNames[i];
        out += "\":";
        const std::string text = columnText(c, i);
        if (columnKind(i) != ColumnKind::Text) {
            out += text.empty() ? "null" : text;
        } else if (text.empty() && kColumnNames[i] != "mensagem") {
            out += "null";
        } else {
            appendJsonString(text, out);
        }
    }
    out += "}\n";
}

RecordStream::RecordStream(Format format, const DateTime& reference, bool rolling,
                           std::function<void(const Decoded&)> seen)
    : format_(format), rolling_(rolling), reference_(reference), seen_(std::move(seen)) {}

std::string RecordStream::header() const {
    std::string out;
    if (format_ == Format::Csv) appendCsvHeader(out);
    return out;
}

void RecordStream::setReference(const DateTime& reference) {
    if (!rolling_) reference_ = reference;
}

void RecordStream::feed(std::string_view text, std::string& out) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) {
            partial_.append(text);
            return;
        }
        if (partial_.empty()) {
            line(text.substr(0, end), out);
        } else {
            partial_.append(text.substr(0, end));
            line(partial_, out);
            partial_.clear();
        }
        text.remove_prefix(end + 1);
    }
}

void RecordStream::setPeriod(const DateTime& first, const DateTime& last) {
    period_.emplace(first, last);
}

bool RecordStream::writes(const Decoded& d) const {
    if (!period_ || d.columns.tipo.empty()) return true;
    const std::optional<DateTime> time = d.time();
    return !time || (period_->first <= *time && *time <= period_->second);
}

void RecordStream::line(std::string_view text, std::string& out) {
    if (text.empty()) return;  // no message
    const Decoded d = decode(text, reference_);
    if (rolling_ && d.issued) reference_ = std::max(reference_, *d.issued);
    if (seen_) seen_(d);
    ++counts_.messages;
    if (d.columns.tipo.empty()) ++counts_.unrecognised;
    if (!writes(d)) {
        ++counts_.outside;
        return;
    }
    switch (format_) {
        case Format::Text:
            out.append(text);
            out += '\n';
            break;
        case Format::Csv:
            appendCsvRow(d.columns, out);
            break;
        case Format::JsonLines:
            appendJsonLine(d.columns, out);
            break;
    }
}

void RecordStream::restore(State s) {
    partial_ = std::move(s.partial);
    reference_ = s.reference;
}

}  // namespace solmara::decode
