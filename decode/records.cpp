#include "decode/records.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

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

// ASCII without a comma, a quote, CR or LF: a CSV field as it stands, valid
// UTF-8 already.
bool isPlainAscii(std::string_view field) {
    std::size_t at = 0;
    for (; at + 8 <= field.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, field.data() + at, 8);
        if ((word & 0x8080808080808080u) | bytesEqual(word, ',') | bytesEqual(word, '"') |
            bytesEqual(word, '\r') | bytesEqual(word, '\n')) {
            return false;
        }
    }
    for (; at < field.size(); ++at) {
        const char c = field[at];
        if (static_cast<unsigned char>(c) >= 0x80 || c == ',' || c == '"' || c == '\r' || c == '\n')
            return false;
    }
    return true;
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

void appendCsvHeader(std::string& out) {
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        if (i > 0) out += ',';
        out += kColumnNames[i];
    }
    out += '\n';
}

namespace {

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

}  // namespace

void appendCsvRow(const Columns& c, std::string& out) {
    appendRow(c, out, std::make_index_sequence<kColumnCount>{});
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
    decode(text, reference_, decoded_);
    const Decoded& d = decoded_;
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
