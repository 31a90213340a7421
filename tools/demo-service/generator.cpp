#include "tools/demo-service/generator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/demo-service/hash.h"

namespace solmara::demo {
namespace {

using Hour = std::chrono::sys_time<std::chrono::hours>;
using std::chrono::hours;

// ---------------------------------------------------------------- request and time

// printf into a new string. Most texts fit the stack buffer, so they are
// formatted once.
[[gnu::format(printf, 1, 2)]] std::string text(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list again;
    va_copy(again, args);
    char buffer[256];
    const int length = std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    const auto size = static_cast<std::size_t>(std::max(length, 0));
    std::string out;
    if (size < sizeof buffer) {
        out.assign(buffer, size);
    } else {
        out.resize(size);
        // The closing NUL lands on out[out.size()], which the string keeps.
        std::vsnprintf(out.data(), out.size() + 1, pattern, again);
    }
    va_end(again);
    return out;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) {
        text.remove_suffix(1);
    }
    return text;
}

// The comma-separated items of `text`, trimmed, upper-cased when `upper` and
// lower-cased otherwise (ASCII only), empty ones and repeats dropped, in
// their first order.
std::vector<std::string> splitList(std::string_view text, bool upper) {
    std::vector<std::string> items;
    while (true) {
        const std::size_t comma = text.find(',');
        std::string item(trimBlanks(text.substr(0, comma)));
        for (char& c : item) {
            if (upper && c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            } else if (!upper && c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        if (!item.empty() && std::find(items.begin(), items.end(), item) == items.end()) {
            items.push_back(std::move(item));
        }
        if (comma == std::string_view::npos) {
            return items;
        }
        text.remove_prefix(comma + 1);
    }
}

// Echoes user input inside a one-line error text without breaking the line.
std::string printable(std::string_view text) {
    std::string out(text.substr(0, 40));
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 32) {
            c = '?';
        }
    }
    return out;
}

const std::string* firstValue(const QueryParams& params, const std::string& key) {
    const auto found = params.lower_bound(key);
    return found != params.end() && found->first == key ? &found->second : nullptr;
}

struct Civil {
    int year;
    int month;
    int day;
    int hour;
};

Civil civilOf(Hour at) {
    const auto day = std::chrono::floor<std::chrono::days>(at);
    const std::chrono::year_month_day date{day};
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>((at - day).count())};
}

// "YYYYMMDDhh": ten digits naming a real calendar date and an hour 00 to 23.
std::optional<Hour> parseStamp(std::string_view text) {
    if (text.size() != 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const auto number = [&](std::size_t pos, std::size_t count) {
        return std::stoi(std::string(text.substr(pos, count)));
    };
    const std::chrono::year_month_day date{std::chrono::year{number(0, 4)},
                                           std::chrono::month{static_cast<unsigned>(number(4, 2))},
                                           std::chrono::day{static_cast<unsigned>(number(6, 2))}};
    const int hour = number(8, 2);
    if (!date.ok() || hour > 23) {
        return std::nullopt;
    }
    return std::chrono::sys_days{date} + hours{hour};
}

// ---------------------------------------------------------------- dice

// A stream of numbers fixed by its seed. The writers draw one value to a
// statement, or in braced lists, which run in order, and never twice among a
// call's arguments: the order in which those are evaluated is the compiler's.
class Dice {
  public:
    explicit Dice(std::uint64_t seed) : state_(mix(seed)) {}

    // Uniform in [low, high].
    int between(int low, int high) {
        return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
    }
    // True once in `n` draws on average; always for 1.
    bool oneIn(int n) { return next() % static_cast<std::uint64_t>(n) == 0; }
    template <typename List>
    const auto& pick(const List& choices) {
        return choices[next() % choices.size()];
    }

  private:
    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ULL;
        return mix(state_);
    }
    std::uint64_t state_;
};

// ---------------------------------------------------------------- framing

// The body of one answer and how its messages are framed.
struct Writer {
    bool stamps = true;
    bool headings = false;
    int linesPerHour = 1;
    std::string body;

    // Opens a message issued at `when` plus `minute`: the stamp, then the
    // bulletin heading line (`dataType` as "SA", `center` as "SBGR"). The
    // message text follows in `body`; end() closes it.
    void begin(const Civil& when, int minute, const char* dataType, const std::string& center) {
        if (stamps) {
            body +=
                text("%04d%02d%02d%02d%02d - ", when.year, when.month, when.day, when.hour, minute);
        }
        if (headings) {
            body += text("%sBZ31 %s %02d%02d%02d\r\n", dataType, center.c_str(), when.day,
                         when.hour, minute);
        }
    }
    void end() { body += "=\r\n"; }
};

struct MessageKind;

// One message to write: its kind, locality and hour, and the dice that this
// kind, locality and hour alone decide.
struct Issue {
    const MessageKind& kind;
    const std::string& place;
    Hour at;
    Civil when;
    Dice dice;
};

using Write = void (*)(Writer&, Issue&);

// What tells the FIR warnings apart; writeFirWarning writes them all.
struct FirWarning {
    const char* dataType;                // of the bulletin heading
    const char* name;                    // "SIGMET" or "AIRMET"
    std::vector<const char*> phenomena;  // one of them per warning
};

enum class PlaceKind { Icao, Station };

struct MessageKind {
    std::string_view code;
    PlaceKind places;
    int everyHours;  // issued only at the hours of the day divisible by this,
    int oneIn;       // and at one such hour in this many, on average
    Write write;
    FirWarning warning = {};  // for writeFirWarning
};

// ---------------------------------------------------------------- groups

// "DDhh", as validities begin.
std::string dayHour(Hour at) {
    const Civil when = civilOf(at);
    return text("%02d%02d", when.day, when.hour);
}

// "DDhh" as validities end: the end of a day is hour 24 of that day.
std::string validityEnd(Hour at) {
    return civilOf(at).hour == 0 ? text("%02d24", civilOf(at - hours{24}).day) : dayHour(at);
}

// "VALID 011200/011600", a warning of `length` hours from `at`.
std::string validPeriod(Hour at, int length) {
    return "VALID " + dayHour(at) + "00/" + dayHour(at + hours{length}) + "00";
}

// "20150301/1200Z", an advisory's date and time.
std::string dtg(Hour at) {
    const Civil when = civilOf(at);
    return text("%04d%02d%02d/%02d00Z", when.year, when.month, when.day, when.hour);
}

// Minutes south and west.
struct Position {
    int south;
    int west;
};

// Where a locality lies, made up from its letters: somewhere over Brazil.
Position positionOf(const std::string& place) {
    Dice dice(hashText(place));
    return {dice.between(0, 30 * 60), dice.between(35 * 60, 70 * 60)};
}

// "S2330 W04630".
std::string position(Position at) {
    return text("S%02d%02d W%03d%02d", at.south / 60, at.south % 60, at.west / 60, at.west % 60);
}

// "33012KT", now and then with a gust, seldom calm.
std::string surfaceWind(Dice& dice) {
    if (dice.oneIn(10)) {
        return "00000KT";
    }
    const int direction = dice.between(1, 36) * 10;
    const int speed = dice.between(3, 18);
    const int gust = speed >= 12 && dice.oneIn(4) ? speed + dice.between(8, 15) : 0;
    return text("%03d%02d", direction, speed) + (gust > 0 ? text("G%02d", gust) : "") + "KT";
}

// "dddff" of an upper-air report: the direction in steps of 5 degrees.
std::string upperWind(Dice& dice, int lowest, int highest) {
    const int direction = dice.between(36, 71) * 5;
    return text("%03d%02d", direction, dice.between(lowest, highest));
}

// Degrees Celsius near the ground, warmer in the local afternoon (UTC-3).
int temperatureAt(const Civil& when, Dice& dice) {
    return dice.between(16, 22) + (when.hour >= 15 && when.hour <= 23 ? 7 : 0);
}

// Visibility, weather and clouds of a METAR or a TAF group; CAVOK most of
// the time.
constexpr std::array<const char*, 10> kSkies = {
    "CAVOK",
    "CAVOK",
    "CAVOK",
    "CAVOK",
    "CAVOK",
    "9999 FEW025",
    "9999 SCT030 BKN080",
    "6000 -RA BKN015",
    "4000 BR BKN008",
    "3000 TSRA BKN020 FEW030CB",
};

// ---------------------------------------------------------------- aerodromes

// What a TAF forecasts, drawn from the dice of its issue hour, so that the
// hour's METAR can be drawn to follow it (most of the time).
struct TafChange {
    const char* change;  // BECMG, TEMPO, PROB30 or PROB40
    int from;            // hours after the issue, [from, until)
    int until;
    std::string weather;  // a wind or one of kSkies
    bool sky;             // whether `weather` is a sky
};
struct TafPlan {
    std::string wind;
    const char* sky;
    int highest;
    int lowest;
    int indent;
    std::vector<TafChange> changes;
};

TafPlan planTaf(Dice& dice) {
    static constexpr std::array<const char*, 4> changes = {"BECMG", "TEMPO", "PROB30", "PROB40"};
    TafPlan plan;
    plan.wind = surfaceWind(dice);
    plan.sky = dice.oneIn(3) ? "9999 SCT025" : "CAVOK";
    plan.highest = dice.between(26, 33);
    plan.lowest = dice.between(14, 20);
    plan.indent = dice.between(3, 12);
    const int groups = dice.between(1, 3);
    for (int group = 0, from = 0; group < groups; ++group) {
        from += dice.between(3, 6);
        const int until = from + dice.between(2, 4);
        const char* change = group == 0 ? changes[0] : dice.pick(changes);
        const bool sky = !dice.oneIn(2);
        std::string weather = sky ? std::string(dice.pick(kSkies)) : surfaceWind(dice);
        plan.changes.push_back({change, from, until, std::move(weather), sky});
    }
    return plan;
}

// The plan of the TAF of `place` issued at `at` (a multiple of 6 hours), as
// the dispatch's dice would draw it.
TafPlan tafIssuedAt(const std::string& place, Hour at) {
    const auto count = static_cast<std::uint64_t>(at.time_since_epoch().count());
    Dice dice(hashText(place) ^ mix(hashText("taf")) ^ mix(count));
    dice.oneIn(1);  // the dispatch's draw of whether it is issued
    return planTaf(dice);
}

// The sky of a METAR at `at`: that of the latest TAF's prevailing forecast
// (its base as changed by every BECMG that has ended), or now and then the
// sky of a TEMPO or PROB under way, and one time in eight any sky at all, so
// that the TAFs of the stand-in are mostly right and sometimes wrong.
const char* metarSky(const std::string& place, Hour at, Dice& dice) {
    const int sinceIssue = static_cast<int>(at.time_since_epoch().count() % 6);
    const TafPlan plan = tafIssuedAt(place, at - hours{sinceIssue});
    const char* prevailing = plan.sky;
    const char* alternative = nullptr;
    for (const TafChange& c : plan.changes) {
        if (!c.sky) continue;
        const char* sky = nullptr;
        for (const char* candidate : kSkies)
            if (c.weather == candidate) sky = candidate;
        if (std::string_view(c.change) == "BECMG" && c.until <= sinceIssue) {
            prevailing = sky;
        } else if (c.from <= sinceIssue && sinceIssue < c.until) {
            alternative = sky;
        }
    }
    if (dice.oneIn(8)) return dice.pick(kSkies);
    if (alternative && dice.oneIn(2)) return alternative;
    return prevailing;
}

// The hour's METAR, then linesPerHour - 1 SPECIs spread over the hour.
void writeMetar(Writer& writer, Issue& issue) {
    Dice& dice = issue.dice;
    const Civil& when = issue.when;
    for (int line = 0; line < writer.linesPerHour; ++line) {
        const int minute = line * 60 / writer.linesPerHour;
        const std::string wind = surfaceWind(dice);
        const char* sky = metarSky(issue.place, issue.at, dice);
        // Some stations pad their groups; the blanks travel as they are.
        const int blanks = dice.oneIn(6) ? dice.between(2, 7) : 1;
        const int temperature = temperatureAt(when, dice);
        const int spread =
            std::string_view(sky) == "CAVOK" ? dice.between(4, 14) : dice.between(0, 3);
        const int qnh = dice.between(1008, 1020);
        writer.begin(when, minute, line == 0 ? "SA" : "SP", issue.place);
        writer.body +=
            text("%s %s %02d%02d%02dZ %s %s%*s%02d/%02d Q%04d", line == 0 ? "METAR" : "SPECI",
                 issue.place.c_str(), when.day, when.hour, minute, wind.c_str(), sky, blanks, "",
                 temperature, temperature - spread, qnh);
        writer.end();
    }
}

// TAF valid 24 hours, with the day's extremes at the first 18Z and the first
// 09Z of the validity; its change groups on continuation lines indented by a
// run of blanks.
void writeTaf(Writer& writer, Issue& issue) {
    Dice& dice = issue.dice;
    const Hour at = issue.at;
    const int hour = issue.when.hour;
    const TafPlan plan = planTaf(dice);
    writer.begin(issue.when, 0, "FT", issue.place);
    std::string& out = writer.body;
    out += text("TAF %s %s00Z %s/%s %s %s TX%02d/%sZ TN%02d/%sZ", issue.place.c_str(),
                dayHour(at).c_str(), dayHour(at).c_str(), validityEnd(at + hours{24}).c_str(),
                plan.wind.c_str(), plan.sky, plan.highest,
                dayHour(at + hours{(42 - hour) % 24}).c_str(), plan.lowest,
                dayHour(at + hours{(33 - hour) % 24}).c_str());
    for (const TafChange& c : plan.changes) {
        out += text("\r\n%*s%s %s/%s %s", plan.indent, "", c.change,
                    dayHour(at + hours{c.from}).c_str(), validityEnd(at + hours{c.until}).c_str(),
                    c.weather.c_str());
    }
    const char first = static_cast<char>('A' + dice.between(0, 25));
    out += text(" RMK P%c%c", first, 'A' + dice.between(0, 25));
    writer.end();
}

void writeAerodromeWarning(Writer& writer, Issue& issue) {
    static constexpr std::array<const char*, 5> hazards = {"TS FCST", "TS OBS FCST NC",
                                                           "SFC WSPD 25KT MAX 38 FCST NC",
                                                           "GUST 35KT OBS INTSF", "TSGR FCST WKN"};
    Dice& dice = issue.dice;
    const char* place = issue.place.c_str();
    const int minute = dice.between(0, 5) * 10;
    const int number = dice.between(1, 9);
    const int length = dice.between(2, 4);
    writer.begin(issue.when, minute, "WO", place);
    writer.body += text("%s %s AD WRNG %d %s %s", place, place, number,
                        validPeriod(issue.at, length).c_str(), dice.pick(hazards));
    writer.end();
}

// Advisories come laid out in columns; the padding is part of the text.
void writeCycloneAdvisory(Writer& writer, Issue& issue) {
    Dice& dice = issue.dice;
    const int number = dice.between(1, 20);
    const Position near = positionOf(issue.place);
    const Position centre{near.south + dice.between(60, 300), near.west - 200};
    const int speed = dice.between(4, 15);
    const int pressure = dice.between(985, 1002);
    const int maxWind = dice.between(35, 60);
    writer.begin(issue.when, 0, "FK", issue.place);
    writer.body += text(
        "TC ADVISORY\r\n"
        "DTG:                %s\r\n"
        "TCAC:               %s\r\n"
        "TC:                 ANITA\r\n"
        "NR:                 %02d\r\n"
        "PSN:                %s\r\n"
        "MOV:                SE %02dKT\r\n"
        "C:                  %04dHPA\r\n"
        "MAX WIND:           %02dKT\r\n"
        "NXT MSG:            %s",
        dtg(issue.at).c_str(), issue.place.c_str(), number, position(centre).c_str(), speed,
        pressure, maxWind, dtg(issue.at + hours{6}).c_str());
    writer.end();
}

void writeAshAdvisory(Writer& writer, Issue& issue) {
    static constexpr std::array<const char*, 4> volcanoes = {"COPAHUE 357070", "PUYEHUE 357150",
                                                             "CALBUCO 358020", "VILLARRICA 357120"};
    Dice& dice = issue.dice;
    const char* volcano = dice.pick(volcanoes);
    const char* colour = dice.oneIn(2) ? "ORANGE" : "RED";
    const int top = dice.between(10, 30) * 10;
    const int speed = dice.between(10, 40);
    writer.begin(issue.when, 0, "FV", issue.place);
    writer.body += text(
        "VA ADVISORY\r\n"
        "DTG:                %s\r\n"
        "VAAC:               BUENOS AIRES\r\n"
        "VOLCANO:            %s\r\n"
        "AREA:               CHILE\r\n"
        "AVIATION COLOUR CODE: %s\r\n"
        "OBS VA CLD:         SFC/FL%03d MOV NE %02dKT\r\n"
        "RMK:                VA MAY REACH %s",
        dtg(issue.at).c_str(), volcano, colour, top, speed, issue.place.c_str());
    writer.end();
}

// ---------------------------------------------------------------- FIRs

// "SBAZ SIGMET 3 VALID 011200/011600 SBAZ-", then on a continuation line the
// FIR, the phenomenon, when it was seen, its area (a triangle near the FIR,
// closed on its first corner), its top and its movement.
void writeFirWarning(Writer& writer, Issue& issue) {
    const FirWarning& warning = issue.kind.warning;
    Dice& dice = issue.dice;
    const char* fir = issue.place.c_str();
    const int minute = dice.between(0, 5) * 10;
    const int number = dice.between(1, 12);
    const int indent = dice.between(2, 8);
    const char* phenomenon = dice.pick(warning.phenomena);
    const Position near = positionOf(issue.place);
    const Position a{near.south + dice.between(-120, 120), near.west + dice.between(-120, 120)};
    const Position b{a.south + dice.between(60, 180), a.west - dice.between(60, 180)};
    const Position c{a.south + dice.between(120, 240), a.west + dice.between(0, 60)};
    const int top = dice.between(30, 48) * 10;
    const int speed = dice.between(5, 20);
    writer.begin(issue.when, minute, warning.dataType, fir);
    writer.body += text(
        "%s %s %d %s %s-\r\n"
        "%*s%s FIR %s OBS AT %02d%02dZ WI %s - %s - %s - %s TOP FL%03d MOV E %02dKT NC",
        fir, warning.name, number, validPeriod(issue.at, 4).c_str(), fir, indent, "", fir,
        phenomenon, issue.when.hour, minute, position(a).c_str(), position(b).c_str(),
        position(c).c_str(), position(a).c_str(), top, speed);
    writer.end();
}

// GAMET for the low levels, one section per line.
void writeGamet(Writer& writer, Issue& issue) {
    Dice& dice = issue.dice;
    const char* fir = issue.place.c_str();
    const int from = issue.when.hour;
    const int until = (from + 6) % 24;
    const int wind = dice.between(20, 35);
    const int pressure = dice.between(998, 1012);
    const int speed = dice.between(5, 20);
    const int freezing = dice.between(90, 160) * 100;
    writer.begin(issue.when, 0, "FA", fir);
    writer.body += text(
        "%s GAMET %s %s-\r\n"
        "%s FIR/A1 BLW FL100\r\n"
        "SECN I\r\n"
        "SFC WSPD:  %02d/%02d %02dKT\r\n"
        "SIGWX:     %02d/%02d ISOL TS\r\n"
        "SECN II\r\n"
        "PSYS:      %02d L %04dHPA %s MOV E %02dKT\r\n"
        "FZLVL:     %05dFT AMSL",
        fir, validPeriod(issue.at, 6).c_str(), fir, fir, from, until, wind, from, until, from,
        pressure, position(positionOf(issue.place)).c_str(), speed, freezing);
    writer.end();
}

void writeAirep(Writer& writer, Issue& issue) {
    static constexpr std::array<const char*, 4> airlines = {"TAM", "GLO", "AZU", "PTB"};
    static constexpr std::array<const char*, 3> reports = {"TURB MOD", "TURB SEV", "ICE MOD"};
    Dice& dice = issue.dice;
    const int minute = dice.between(0, 59);
    const char* airline = dice.pick(airlines);
    const int flight = dice.between(1000, 9999);
    const Position near = positionOf(issue.place);
    const Position at{near.south + dice.between(-180, 180), near.west + dice.between(-180, 180)};
    const int level = dice.between(28, 40) * 10;
    const int temperature = dice.between(40, 56);
    const int direction = dice.between(18, 30) * 10;
    const int speed = dice.between(20, 90);
    writer.begin(issue.when, minute, "UA", issue.place);
    writer.body += text("ARP %s%04d %s %02d%02d F%03d MS%02d %03d/%03dKT %s", airline, flight,
                        position(at).c_str(), issue.when.hour, minute, level, temperature,
                        direction, speed, dice.pick(reports));
    writer.end();
}

// ---------------------------------------------------------------- stations

// SYNOP; the 00Z and 12Z reports carry the day's extreme in a regional
// section on a continuation line.
void writeSynop(Writer& writer, Issue& issue) {
    Dice& dice = issue.dice;
    const Civil& when = issue.when;
    const int cover = dice.between(0, 8);
    const int wind = dice.between(0, 36);
    const int speed = wind == 0 ? 0 : dice.between(3, 18);
    // Tenths of degrees Celsius and of hPa, never below zero here.
    const int temperature = temperatureAt(when, dice) * 10 + dice.between(0, 9);
    const int dewPoint = temperature - dice.between(5, 120);
    const int seaLevel = dice.between(10080, 10200);
    const int atStation = seaLevel - dice.between(0, 900);
    writer.begin(when, 0, "SM", "SBBR");
    std::string& out = writer.body;
    out += text("AAXX %02d%02d4 %s 32970 %d%02d%02d 10%03d 20%03d 3%04d 4%04d", when.day, when.hour,
                issue.place.c_str(), cover, wind, speed, temperature, dewPoint, atStation % 10000,
                seaLevel % 10000);
    if (when.hour == 0 || when.hour == 12) {
        const int extreme = when.hour == 0 ? temperature + dice.between(20, 60)
                                           : temperature - dice.between(20, 60);
        out += text("\r\n      333 %d0%03d", when.hour == 0 ? 1 : 2, extreme);
    }
    writer.end();
}

// TEMP part A: the surface and the standard levels from 1000 to 500 hPa,
// each with its temperature (the tenths digit even above zero, odd below),
// dew-point depression and wind.
void writeTemp(Writer& writer, Issue& issue) {
    static constexpr std::array<int, 6> degreesBelowSurface = {0, 1, 5, 10, 20, 38};
    Dice& dice = issue.dice;
    const int surface = temperatureAt(issue.when, dice);
    const int pressure = dice.between(5, 15);
    std::array<std::string, 6> levels;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const int celsius = surface - degreesBelowSurface[i];
        const int depression = dice.between(2, 15);
        const std::string wind = upperWind(dice, 5, 45);
        levels[i] = text("%03d%02d %s", std::abs(celsius) * 10 + (celsius < 0 ? 1 : 0),
                         depression <= 5 ? depression * 10 : depression + 50, wind.c_str());
    }
    writer.begin(issue.when, 0, "US", "SBBR");
    writer.body += text(
        "TTAA %02d%02d1 %s 99%03d %s 00110 %s 92780 %s\r\n"
        "      85500 %s 70100 %s 50580 %s",
        issue.when.day + 50, issue.when.hour, issue.place.c_str(), pressure, levels[0].c_str(),
        levels[1].c_str(), levels[2].c_str(), levels[3].c_str(), levels[4].c_str(),
        levels[5].c_str());
    writer.end();
}

// PILOT part B: winds at heights in steps of 300 m, three to a group, each
// group of heights on a line of its own.
void writePilot(Writer& writer, Issue& issue) {
    Dice& dice = issue.dice;
    writer.begin(issue.when, 0, "UP", "SBBR");
    std::string& out = writer.body;
    out += text("PPBB %02d%02d0 %s ", issue.when.day + 50, issue.when.hour, issue.place.c_str());
    const int groups = dice.between(2, 4);
    for (int group = 0; group < groups; ++group) {
        const int base = group * 3;
        out += text("%s9%d%d%d%d", group > 0 ? "\r\n      " : "", base / 10, base % 10,
                    (base + 1) % 10, (base + 2) % 10);
        for (int i = 0; i < 3; ++i) {
            out += ' ' + upperWind(dice, 3, 40);
        }
    }
    writer.end();
}

// ---------------------------------------------------------------- dispatch

// Code, localities, hours of the day, rarity at those hours, writer.
// clang-format off
const std::array<MessageKind, 15> kKinds = {{
    {"aviso_aerodromo", PlaceKind::Icao,     1,  18, writeAerodromeWarning},
    {"ciclone",         PlaceKind::Icao,     6,  12, writeCycloneAdvisory},
    {"cinzas",          PlaceKind::Icao,     6,  16, writeAshAdvisory},
    {"metar",           PlaceKind::Icao,     1,   1, writeMetar},
    {"taf",             PlaceKind::Icao,     6,   1, writeTaf},
    {"airep",           PlaceKind::Icao,     1,   3, writeAirep},
    {"airmet",          PlaceKind::Icao,     1,   6, writeFirWarning,
     {"WA", "AIRMET", {"BKN CLD 300/0900FT", "MOD TURB", "SFC VIS 3000M BR"}}},
    {"furacao",         PlaceKind::Icao,     1, 120, writeFirWarning,
     {"WC", "SIGMET", {"TC ANITA CB"}}},
    {"gamet",           PlaceKind::Icao,     6,   1, writeGamet},
    {"tempestade",      PlaceKind::Icao,     1,  30, writeFirWarning,
     {"WS", "SIGMET", {"SQL TSGR"}}},
    {"tornado",         PlaceKind::Icao,     1, 150, writeFirWarning,
     {"WS", "SIGMET", {"TORNADO"}}},
    {"sigmet",          PlaceKind::Icao,     1,   5, writeFirWarning,
     {"WS", "SIGMET", {"EMBD TS", "OBSC TS", "FRQ TS", "SEV TURB"}}},
    {"pilot",           PlaceKind::Station, 12,   1, writePilot},
    {"synop",           PlaceKind::Station,  6,   1, writeSynop},
    {"temp",            PlaceKind::Station, 12,   1, writeTemp},
}};
// clang-format on

const MessageKind* kindOf(std::string_view code) {
    for (const MessageKind& kind : kKinds) {
        if (kind.code == code) {
            return &kind;
        }
    }
    return nullptr;
}

// Four letters for an aerodrome or a FIR, five digits for a station.
bool isKind(const std::string& place, PlaceKind kind) {
    if (kind == PlaceKind::Icao) {
        return place.size() == 4 &&
               std::all_of(place.begin(), place.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    }
    return place.size() == 5 &&
           std::all_of(place.begin(), place.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Answer refuse(std::string message) {
    return {400, std::move(message) + "\r\n"};
}

}  // namespace

Answer answerQuery(const QueryParams& params, const GeneratorOptions& options) {
    const std::string* msg = firstValue(params, "msg");
    const std::vector<std::string> codes =
        msg ? splitList(*msg, false) : std::vector<std::string>{};
    if (codes.empty()) {
        return refuse("Parâmetro msg ausente: informe ao menos um tipo de mensagem.");
    }
    std::vector<const MessageKind*> kinds;
    for (const std::string& code : codes) {
        const MessageKind* kind = kindOf(code);
        if (!kind) {
            return refuse("Tipo de mensagem desconhecido: " + printable(code) + ".");
        }
        kinds.push_back(kind);
    }

    const std::string* local = firstValue(params, "local");
    const std::vector<std::string> places =
        local ? splitList(*local, true) : std::vector<std::string>{};
    if (places.empty()) {
        return refuse("Parâmetro local ausente: informe ao menos uma localidade.");
    }

    std::optional<Hour> bounds[2];
    const char* keys[2] = {"data_ini", "data_fim"};
    for (int i = 0; i < 2; ++i) {
        const std::string* stamp = firstValue(params, keys[i]);
        if (!stamp) {
            return refuse(std::string("Parâmetro ") + keys[i] + " ausente.");
        }
        bounds[i] = parseStamp(*stamp);
        if (!bounds[i]) {
            return refuse(std::string("Parâmetro ") + keys[i] +
                          " inválido: use AAAAMMDDhh com data e hora válidas.");
        }
    }
    const Hour first = *bounds[0];
    const Hour last = *bounds[1];
    if (first > last) {
        return refuse("Período inválido: data_ini posterior a data_fim.");
    }
    if ((last - first).count() + 1 > kMaxPeriodHours) {
        return refuse("Período longo demais: no máximo " + std::to_string(kMaxPeriodHours) +
                      " horas por consulta.");
    }

    Writer writer;
    const std::string* dataHora = firstValue(params, "data_hora");
    const std::string* cabecalho = firstValue(params, "cabecalho");
    writer.stamps = !(dataHora && *dataHora == "nao");
    writer.headings = cabecalho && *cabecalho == "sim";
    writer.linesPerHour = std::max(1, options.linesPerHour);
    for (const MessageKind* kind : kinds) {
        for (const std::string& place : places) {
            if (!isKind(place, kind->places)) {
                continue;
            }
            const std::uint64_t seed = hashText(place) ^ mix(hashText(kind->code));
            for (Hour at = first; at <= last; at += hours{1}) {
                const auto count = static_cast<std::uint64_t>(at.time_since_epoch().count());
                Issue issue{*kind, place, at, civilOf(at), Dice(seed ^ mix(count))};
                if (issue.when.hour % kind->everyHours == 0 && issue.dice.oneIn(kind->oneIn)) {
                    kind->write(writer, issue);
                }
            }
        }
    }
    return {200, std::move(writer.body)};
}

}  // namespace solmara::demo
