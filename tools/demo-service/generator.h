#pragma once
// What the demo service answers: query parameters in, status and body out,
// without sockets, so that the answers can be checked on their own.

#include <map>
#include <string>

namespace solmara::demo {

// Query keys and values as the HTTP layer hands them over, already
// percent-decoded. A key given more than once counts by its first value.
using QueryParams = std::multimap<std::string, std::string>;

struct GeneratorOptions {
    // Lines per locality per hour for the hourly kind (METAR): the hour's
    // METAR, then linesPerHour - 1 SPECIs spread over the hour. At least 1.
    int linesPerHour = 1;
};

struct Answer {
    int status = 200;
    std::string body;
};

// Longest period that one request may cover, in hours, both stamps counted.
inline constexpr int kMaxPeriodHours = 31 * 24;

// The answer to one GET of the service's query path.
//
// Keys: `msg`, comma-separated message codes (aviso_aerodromo, ciclone,
// cinzas, metar, taf, airep, airmet, furacao, gamet, tempestade, tornado,
// sigmet, pilot, synop, temp); `local`, comma-separated localities, each
// trimmed of blanks and upper-cased: four letters for an aerodrome or a FIR,
// five digits for a synoptic station; `data_ini` and `data_fim`, stamps
// "YYYYMMDDhh", both hours inclusive; `data_hora=nao` drops the
// "YYYYMMDDhhmm - " that otherwise opens each message; `cabecalho=sim` puts a
// bulletin heading line ("SABZ31 SBGR 011200") before each message. Other
// values of those two keys leave the default.
//
// Status 200: the messages of every requested code for every locality of the
// code's kind (four letters for the aerodrome and FIR codes, five digits for
// the synoptic ones; other localities get nothing) over every hour of the
// period, nested code, locality, hour, codes and localities in request order
// with repeats dropped. Every line ends in CR LF, every message ends with "="
// and holds no other "=". A message belongs to the hour it is issued in and
// depends only on its code, locality and hour, so for one code and one
// locality the answers to two adjacent periods, concatenated, are the answer
// to the whole. No message at all gives an empty body.
//
// Status 400: one line of Portuguese ending in CR LF, for a missing or empty
// `msg` or `local`, an unknown code, a missing or malformed stamp (not ten
// digits, not a real date and hour), `data_ini` after `data_fim`, or a period
// longer than kMaxPeriodHours.
//
// The same parameters and options always give the same bytes.
Answer answerQuery(const QueryParams& params, const GeneratorOptions& options);

}  // namespace solmara::demo
