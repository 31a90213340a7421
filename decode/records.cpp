#include "decode/records.h"

#include <algorithm>

#include "decode/utf8.h"

namespace solmara::decode {

namespace {

constexpr std::size_t kMessageColumn = [] {
    std::size_t i = 0;
    while (kColumnNames[i] != "mensagem") ++i;
    return i;
}();

}  // namespace

void appendCsvHeader(std::string& out) {
    appendCsvHeader(messagesTable(), out);
}

void appendCsvRow(const Columns& c, std::string& out) {
    appendMessageCsvRow(c, out);
}

void appendJsonLine(const Columns& c, std::string& out) {
    RowWriter row(Format::JsonLines, messagesTable().columns, out);
    writeMessageRow(c, row);
}

RecordStream::RecordStream(Format format, const DateTime& reference, bool rolling,
                           std::function<void(const Decoded&)> seen, const Table& table)
    : format_(format),
      rolling_(rolling),
      reference_(reference),
      seen_(std::move(seen)),
      table_(&table) {}

std::string RecordStream::header() const {
    std::string out;
    if (format_ == Format::Csv) appendCsvHeader(*table_, out);
    if (format_ == Format::GeoJson) out = geoJsonHead();
    return out;
}

std::string RecordStream::footer() const {
    return format_ == Format::GeoJson ? std::string(geoJsonTail()) : std::string();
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

void RecordStream::setPeriod(const DateTime& first, const DateTime& last) {
    period_.emplace(first, last);
}

bool RecordStream::writes(const Decoded& d) const {
    if (!period_ || d.columns.tipo.empty()) return true;
    const std::optional<DateTime> time = d.time();
    return !time || (period_->first <= *time && *time <= period_->second);
}

// A line too long to decode is a record of the `mensagens` table or a text
// line; the other tables give it no row.
bool RecordStream::writesLong() const {
    return format_ == Format::Text || table_ == &messagesTable();
}

void RecordStream::openLong(std::string& out) {
    tooLong_ = true;
    ++counts_.messages;
    ++counts_.unrecognised;
    if (!writesLong()) {
        std::string().swap(partial_);
        return;
    }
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
        case Format::GeoJson:  // no long line's record: see writesLong
            break;
    }
    longBytes(partial_, out);
    // The room of a line this long is not kept for the next ones.
    std::string().swap(partial_);
}

void RecordStream::longBytes(std::string_view bytes, std::string& out) {
    if (!writesLong()) return;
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
    if (!writesLong()) {
        tooLong_ = false;
        return;
    }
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
        case Format::GeoJson:
            break;
    }
    tooLong_ = false;
}

void RecordStream::line(std::string_view text, std::string& out) {
    if (text.empty()) return;  // no message
    const DateTime reference = reference_;
    decode(text, reference, decoded_);
    const Decoded& d = decoded_;
    if (rolling_ && d.issued) reference_ = std::max(reference_, *d.issued);
    if (seen_) seen_(d);
    ++counts_.messages;
    if (d.columns.tipo.empty()) ++counts_.unrecognised;
    if (!writes(d)) {
        ++counts_.outside;
        tableState_.reset();  // the lines after it no longer follow what the table saw
        return;
    }
    if (format_ == Format::Text) {
        out.append(text);
        out += '\n';
        return;
    }
    const TableInput message{text, d, reference, &tableState_};
    if (format_ == Format::Csv && table_->csvRows) {
        table_->csvRows(message, out);
        return;
    }
    RowWriter rows(format_, table_->columns, out, &features_);
    table_->rows(message, rows);
}

void RecordStream::restore(State s) {
    partial_ = std::move(s.partial);
    reference_ = s.reference;
    tableState_ = std::move(s.table);
    features_ = s.features;
    tooLong_ = s.tooLong;
    cut_ = std::move(s.cut);
}

}  // namespace solmara::decode
