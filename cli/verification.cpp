#include "cli/verification.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "cli/records.h"
#include "decode/taf.h"

namespace solmara::cli {

namespace {

verify::DateTime toDateTime(Instant i) {
    return {i.year(), i.month(), i.day(), i.hour(), 0};
}

void noRows(const decode::TableInput&, decode::RowWriter&) {}

const std::vector<std::string_view>& columnViews() {
    static const std::vector<std::string_view> views = [] {
        std::vector<std::string_view> v;
        for (const std::string& name : verify::verificationColumns()) v.push_back(name);
        return v;
    }();
    return views;
}

}  // namespace

void TafCheck::add(const decode::Decoded& d) {
    if (d.columns.tipo == "TAF") {
        const decode::DateTime reference = d.issued      ? *d.issued
                                           : d.validFrom ? *d.validFrom
                                                         : decode::DateTime{};
        if (auto t = verify::tafOf(decode::decodeTaf(d.columns.mensagem, d, reference)))
            stagedTafs_.push_back(std::move(*t));
    } else if (auto r = verify::reportOf(d)) {
        stagedReports_.push_back(std::move(*r));
    }
}

void TafCheck::commit() {
    const auto note = [this](const std::string& place) {
        if (std::find(places_.begin(), places_.end(), place) == places_.end())
            places_.push_back(place);
    };
    for (verify::Taf& t : stagedTafs_) {
        note(t.localidade);
        tafs_.push_back(std::move(t));
    }
    for (verify::Report& r : stagedReports_) reports_.push_back(std::move(r));
    drop();
}

void TafCheck::drop() {
    stagedTafs_.clear();
    stagedReports_.clear();
}

std::vector<verify::HourResult> TafCheck::results(Instant start, Instant end) const {
    return verify::verifyTafs(tafs_, reports_, {toDateTime(start), toDateTime(end)});
}

bool TafCheck::hasReports(const std::string& locality) const {
    return std::any_of(reports_.begin(), reports_.end(),
                       [&](const verify::Report& r) { return r.localidade == locality; });
}

const decode::Table& verificationTable() {
    static const decode::Table table{"verificacao-taf", "Verificação de TAF", columnViews(),
                                     noRows};
    return table;
}

std::string verificationRows(const std::vector<verify::HourResult>& results,
                             decode::Format format) {
    std::string out;
    decode::RowWriter writer(format, columnViews(), out);
    for (const verify::HourResult& r : results) {
        const std::vector<std::string> row = verify::verificationRow(r);
        // antecedencia_h is a number; the others are text.
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i == 4)
                writer.number(static_cast<double>(r.forecast.leadHours));
            else
                writer.text(row[i]);
        }
        writer.endRow();
    }
    return out;
}

std::vector<std::string> summaryOrder(const std::string& localidades,
                                      const std::vector<std::string>& seen) {
    std::vector<std::string> order;
    const auto add = [&order](std::string place) {
        if (std::find(order.begin(), order.end(), place) == order.end())
            order.push_back(std::move(place));
    };
    for (std::string word : localityList(localidades)) {
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        add(std::move(word));
    }
    for (const std::string& place : seen) add(place);
    return order;
}

}  // namespace solmara::cli
