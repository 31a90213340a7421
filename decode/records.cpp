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

// The inside of a quoted CSV field: valid UTF-8, its quotes doubled.
void appendCsvQuoted(std::string_view field, std::string& out) {
    std::string valid;
    appendValidUtf8(field, valid);
    for (const char c : valid) {
        if (c == '"') out += '"';
        out += c;
    }
}

void appendCsvField(std::string_view field, std::string& out) {
    if (!needsQuotes(field)) {
        appendValidUtf8(field, out);
        return;
    }
    out += '"';
    appendCsvQuoted(field, out);
    out += '"';
}

// The inside of a JSON string: valid UTF-8, escaped as JSON requires.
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

void appendJsonString(std::string_view text, std::string& out) {
    out += '"';
    appendJsonEscaped(text, out);
    out += '"';
}

constexpr std::size_t kMessageColumn = [] {
    std::size_t i = 0;
    while (kColumnNames[i] != "mensagem") ++i;
    return i;
}();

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
        if (isNumberColumn(i)) {
            out += columnText(c, i);  // digits, a sign and a point: nothing to quote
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
        if (isNumberColumn(i)) {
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
        const std::string_view piece = text.substr(0, end);
        if (tooLong_ || partial_.size() + piece.size() > kMaxDecodedLine) {
            if (!tooLong_) openLong(out);
            longBytes(piece, out);
            if (end != std::string_view::npos) closeLong(out);
        } else if (end == std::string_view::npos) {
            partial_.append(piece);
        } else if (partial_.empty()) {
            line(piece, out);
        } else {
            partial_.append(piece);
            line(partial_, out);
            partial_.clear();
        }
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

void RecordStream::openLong(std::string& out) {
    tooLong_ = true;
    switch (format_) {
        case Format::Text:
            break;
        case Format::Csv:
            // Quoted whatever it holds: what is still to come may need it.
            out.append(kMessageColumn, ',');
            out += '"';
            break;
        case Format::JsonLines:
            out += '{';
            for (std::size_t i = 0; i < kMessageColumn; ++i) {
                out += '"';
                out += kColumnNames[i];
                out += "\":null,";
            }
            out += "\"mensagem\":\"";
            break;
    }
    longBytes(partial_, out);
    // The room of a line this long is not kept for the next ones.
    std::string().swap(partial_);
}

void RecordStream::longBytes(std::string_view bytes, std::string& out) {
    if (format_ == Format::Text) {
        out.append(bytes);
        return;
    }
    // A character cut at the end of a piece waits for the rest of it.
    std::string joined;
    if (!cut_.empty()) {
        joined = cut_ + std::string(bytes);
        bytes = joined;
    }
    const std::size_t whole = completeUtf8Prefix(bytes);
    if (format_ == Format::Csv) {
        appendCsvQuoted(bytes.substr(0, whole), out);
    } else {
        appendJsonEscaped(bytes.substr(0, whole), out);
    }
    cut_.assign(bytes.substr(whole));
}

void RecordStream::closeLong(std::string& out) {
    // What is left of a cut character is not one: it becomes replacements.
    const std::string rest = std::move(cut_);
    cut_.clear();
    switch (format_) {
        case Format::Text:
            out += '\n';
            break;
        case Format::Csv:
            appendCsvQuoted(rest, out);
            out += '"';
            out.append(kColumnCount - 1 - kMessageColumn, ',');
            out += '\n';
            break;
        case Format::JsonLines:
            appendJsonEscaped(rest, out);
            out += '"';
            for (std::size_t i = kMessageColumn + 1; i < kColumnCount; ++i) {
                out += ",\"";
                out += kColumnNames[i];
                out += "\":null";
            }
            out += "}\n";
            break;
    }
    tooLong_ = false;
}

void RecordStream::line(std::string_view text, std::string& out) {
    if (text.empty()) return;  // no message
    const Decoded d = decode(text, reference_);
    if (rolling_ && d.issued) reference_ = std::max(reference_, *d.issued);
    if (seen_) seen_(d);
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
    tooLong_ = s.tooLong;
    cut_ = std::move(s.cut);
}

}  // namespace solmara::decode
