#include "decode/records.h"

#include <algorithm>

namespace solmara::decode {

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
}

}  // namespace solmara::decode
