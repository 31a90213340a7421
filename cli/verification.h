#pragma once
// --verificacao-taf, --tabela verificacao-taf and --grafico-verificacao: the
// TAFs of a result held against its METAR and SPECI once the run is over.

#include <string>
#include <vector>

#include "decode/message.h"
#include "decode/tables.h"
#include "query/period.h"
#include "verify/taf_verification.h"

namespace solmara::cli {

// The TAFs and reports of a run, as its messages are decoded. A window's
// messages count only once it is kept: they are staged until commit(), and
// drop() forgets them.
class TafCheck {
  public:
    void add(const decode::Decoded& d);
    void commit();
    void drop();

    // The hourly results over [start, end], whole hours both included.
    std::vector<verify::HourResult> results(Instant start, Instant end) const;
    // Whether some METAR or SPECI of `locality` was kept.
    bool hasReports(const std::string& locality) const;
    // The locations of the TAFs, in the order they first came.
    const std::vector<std::string>& places() const { return places_; }

  private:
    std::vector<verify::Taf> tafs_, stagedTafs_;
    std::vector<verify::Report> reports_, stagedReports_;
    std::vector<std::string> places_;
};

// --tabela verificacao-taf: its rows come at the end of the run, from
// verificationRows; as the run's messages pass it writes none.
const decode::Table& verificationTable();

// The table's rows in `format` (CSV or JSON Lines, without the header).
std::string verificationRows(const std::vector<verify::HourResult>& results, decode::Format format);

// The aerodromes of the summary: those of `localidades` (the option's text:
// location indicators separated by commas or blanks, in any case) in its
// order, then any other of `seen`, in its order.
std::vector<std::string> summaryOrder(const std::string& localidades,
                                      const std::vector<std::string>& seen);

}  // namespace solmara::cli
