#include "decode/records.h"

#include <algorithm>

namespace solmara::decode {

void appendCsvHeader(std::string& out) {
    appendCsvHeader(messagesTable(), out);
}

void appendCsvRow(const Columns& c, std::string& out) {
    RowWriter row(Format::Csv, messagesTable().columns, out);
    writeMessageRow(c, row);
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
    const DateTime reference = reference_;
    const Decoded d = decode(text, reference);
    if (rolling_ && d.issued) reference_ = std::max(reference_, *d.issued);
    if (seen_) seen_(d);
    ++counts_.messages;
    if (d.columns.tipo.empty()) ++counts_.unrecognised;
    if (!writes(d)) {
        ++counts_.outside;
        return;
    }
    if (format_ == Format::Text) {
        out.append(text);
        out += '\n';
        return;
    }
    RowWriter rows(format_, table_->columns, out);
    table_->rows(TableInput{text, d, reference}, rows);
}

void RecordStream::restore(State s) {
    partial_ = std::move(s.partial);
    reference_ = s.reference;
}

}  // namespace solmara::decode
