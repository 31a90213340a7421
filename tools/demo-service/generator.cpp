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

namespace solmara::demo {
namespace {

using Hour = std::chrono::sys_time<std::chrono::hours>;

// ---------------------------------------------------------------- text helpers

[[gnu::format(printf, 2, 3)]] void appendf(std::string& out, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0) {
        return;
    }
    if (static_cast<std::size_t>(length) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(length));
        return;
    }
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(length) + 1);
    va_start(args, format);
    std::vsnprintf(out.data() + start, static_cast<std::size_t>(length) + 1, format, args);
    va_end(args);
    out.resize(start + static_cast<std::size_t>(length));
}

// Ends the current line of a message and indents the next one by `blanks`.
void continueLine(std::string& out, int blanks) {
    out += "\r\n";
    out.append(static_cast<std::size_t>(blanks), ' ');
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

// The comma-separated items of `text`, trimmed, case-folded by `fold`, empty
// ones and repeats dropped, in their first order.
template <typename Fold>
std::vector<std::string> splitList(std::string_view text, Fold fold) {
    std::vector<std::string> items;
    while (true) {
        const std::size_t comma = text.find(',');
        std::string item(trimBlanks(text.substr(0, comma)));
        std::transform(item.begin(), item.end(), item.begin(), [&](char c) {
            return static_cast<char>(fold(static_cast<unsigned char>(c)));
        });
        if (!item.empty() && std::find(items.begin(), items.end(), item) == items.end()) {
            items.push_back(std::move(item));
        }
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    return items;
}

int foldUpper(int c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}
int foldLower(int c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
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

// ---------------------------------------------------------------- time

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
        int value = 0;
        for (char c : text.substr(pos, count)) {
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const std::chrono::year_month_day date{std::chrono::year{number(0, 4)},
                                           std::chrono::month{static_cast<unsigned>(number(4, 2))},
                                           std::chrono::day{static_cast<unsigned>(number(6, 2))}};
    const int hour = number(8, 2);
    if (!date.ok() || hour > 23) {
        return std::nullopt;
    }
    return std::chrono::sys_days{date} + std::chrono::hours{hour};
}

// ---------------------------------------------------------------- determinism

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

std::uint64_t hashText(std::string_view text) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    }
    return hash;
}

// A stream of numbers fixed by its seed: the same locality, hour and salt
// always draw the same weather.
class Dice {
  public:
    explicit Dice(std::uint64_t seed) : state_(mix(seed)) {}
    Dice(std::string_view place, Hour at, std::uint64_t salt)
        : Dice(hashText(place) ^
               mix(static_cast<std::uint64_t>(at.time_since_epoch().count()) ^ mix(salt))) {}

    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ULL;
        return mix(state_);
    }
    // Uniform in [low, high].
    int between(int low, int high) {
        return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
    }
    // True once in `n` draws on average.
    bool oneIn(int n) { return next() % static_cast<std::uint64_t>(n) == 0; }
    template <typename List>
    const auto& pick(const List& choices) {
        return choices[next() % choices.size()];
    }

  private:
    std::uint64_t state_;
};

// Salts keep the draws of different message kinds apart.
enum Salt : std::uint64_t {
    kSaltClimate = 1,
    kSaltMetar,
    kSaltTaf,
    kSaltWarning,
    kSaltCyclone,
    kSaltAsh,
    kSaltSigmet,
    kSaltAirmet,
    kSaltGamet,
    kSaltAirep,
    kSaltHurricane,
    kSaltStorm,
    kSaltTornado,
    kSaltSynop,
    kSaltTemp,
    kSaltPilot,
};

// ---------------------------------------------------------------- weather

// What stays the same at one place over the years.
struct Climate {
    int meanTemperature;  // degrees Celsius
    int prevailingWind;   // tens of degrees, 1 to 36
    int meanPressure;     // hPa at sea level
    int elevation;        // metres
    int latitude;         // minutes south
    int longitude;        // minutes west
};

Climate climateOf(std::string_view place) {
    Dice dice(hashText(place) ^ kSaltClimate);
    Climate climate{};
    climate.meanTemperature = dice.between(15, 26);
    climate.prevailingWind = dice.between(1, 36);
    climate.meanPressure = dice.between(1010, 1017);
    climate.elevation = dice.between(0, 9) < 6 ? dice.between(2, 120) : dice.between(500, 1100);
    climate.latitude = dice.between(0, 32 * 60);
    climate.longitude = dice.between(35 * 60, 70 * 60);
    return climate;
}

// Degrees Celsius at an hour: warmest around 18Z, coolest around 09Z (local
// afternoon and dawn at UTC-3), warmer in the southern summer.
int temperatureAt(const Climate& climate, const Civil& when) {
    static constexpr std::array<int, 24> daily = {1,  0, -1, -2, -2, -3, -3, -4, -4, -5, -4, -3,
                                                  -1, 1, 2,  3,  4,  5,  5,  5,  4,  3,  2,  1};
    static constexpr std::array<int, 12> seasonal = {3, 3, 2, 0, -2, -4, -5, -4, -2, 0, 1, 2};
    return climate.meanTemperature + daily[static_cast<std::size_t>(when.hour)] +
           seasonal[static_cast<std::size_t>(when.month - 1)];
}

void appendTemperature(std::string& out, int celsius) {
    appendf(out, celsius < 0 ? "M%02d" : "%02d", std::abs(celsius));
}

// "S2330 W04630": degrees and minutes south and west.
void appendPosition(std::string& out, int south, int west) {
    appendf(out, "S%02d%02d W%03d%02d", south / 60, south % 60, west / 60, west % 60);
}

struct Wind {
    int direction;  // degrees, 10 to 360; 0 for calm
    int speed;      // knots
    int gust;       // knots, 0 for none
};

Wind windAt(const Climate& climate, Dice& dice) {
    Wind wind{};
    wind.speed = dice.between(0, 9) == 0 ? dice.between(0, 2) : dice.between(3, 18);
    if (wind.speed >= 3) {
        const int tens = (climate.prevailingWind + dice.between(-4, 4) + 35) % 36 + 1;
        wind.direction = tens * 10;
        if (wind.speed >= 12 && dice.oneIn(4)) {
            wind.gust = wind.speed + dice.between(8, 15);
        }
    }
    return wind;
}

void appendWind(std::string& out, const Wind& wind) {
    if (wind.speed < 3) {
        out += "00000KT";
        return;
    }
    appendf(out, "%03d%02d", wind.direction, wind.speed);
    if (wind.gust > 0) {
        appendf(out, "G%02d", wind.gust);
    }
    out += "KT";
}

// Visibility, weather and clouds of a METAR or a TAF group; CAVOK most of
// the time.
constexpr std::array<std::string_view, 10> kSkies = {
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

// ---------------------------------------------------------------- messages

// The part of a request that every message writer reads.
struct Request {
    bool stamps = true;
    bool headings = false;
    int linesPerHour = 1;
};

// Writes the messages of one request into one body.
class Writer {
  public:
    Writer(const Request& request, std::string& body) : request_(request), body_(body) {}

    // Opens a message issued at `at` plus `minute`: the stamp, then the
    // bulletin heading line (`dataType` as "SA", `center` as "SBGR"). The
    // message text follows in body().
    void begin(Hour at, int minute, std::string_view dataType, std::string_view center) {
        const Civil when = civilOf(at);
        if (request_.stamps) {
            appendf(body_, "%04d%02d%02d%02d%02d - ", when.year, when.month, when.day, when.hour,
                    minute);
        }
        if (request_.headings) {
            appendf(body_, "%.*sBZ31 %.*s %02d%02d%02d\r\n", static_cast<int>(dataType.size()),
                    dataType.data(), static_cast<int>(center.size()), center.data(), when.day,
                    when.hour, minute);
        }
    }
    // Closes the message opened last.
    void end() { body_ += "=\r\n"; }

    std::string& body() { return body_; }
    const Request& request() const { return request_; }

  private:
    const Request& request_;
    std::string& body_;
};

void appendDayTime(std::string& out, Hour at, int minute) {
    const Civil when = civilOf(at);
    appendf(out, "%02d%02d%02dZ", when.day, when.hour, minute);
}

// "DDhh" of a validity bound; the end of a day is hour 24 of that day.
void appendValidityEnd(std::string& out, Hour at) {
    const Civil when = civilOf(at);
    if (when.hour == 0) {
        appendf(out, "%02d24", civilOf(at - std::chrono::hours{24}).day);
    } else {
        appendf(out, "%02d%02d", when.day, when.hour);
    }
}

void appendValidityStart(std::string& out, Hour at) {
    const Civil when = civilOf(at);
    appendf(out, "%02d%02d", when.day, when.hour);
}

// "VALID 011200/011600" for a warning of `hours` from `at`.
void appendValidPeriod(std::string& out, Hour at, int hours) {
    const Civil from = civilOf(at);
    const Civil to = civilOf(at + std::chrono::hours{hours});
    appendf(out, "VALID %02d%02d00/%02d%02d00", from.day, from.hour, to.day, to.hour);
}

void writeMetar(Writer& writer, const std::string& place, Hour at) {
    const Climate climate = climateOf(place);
    const Civil when = civilOf(at);
    const int lines = writer.request().linesPerHour;
    for (int line = 0; line < lines; ++line) {
        const int minute = line * 60 / lines;
        Dice dice(place, at, kSaltMetar + 100 * static_cast<std::uint64_t>(line));
        writer.begin(at, minute, line == 0 ? "SA" : "SP", place);
        std::string& out = writer.body();
        out += line == 0 ? "METAR " : "SPECI ";
        out += place;
        out += ' ';
        appendDayTime(out, at, minute);
        out += ' ';
        appendWind(out, windAt(climate, dice));
        out += ' ';
        const std::string_view sky = dice.pick(kSkies);
        out += sky;
        // Some stations pad their groups; the blanks travel as they are.
        out.append(dice.oneIn(6) ? static_cast<std::size_t>(dice.between(2, 7)) : 1, ' ');
        const int temperature = temperatureAt(climate, when) + dice.between(-1, 1);
        const int spread = sky.starts_with("CAVOK") ? dice.between(4, 14) : dice.between(0, 3);
        appendTemperature(out, temperature);
        out += '/';
        appendTemperature(out, temperature - spread);
        appendf(out, " Q%04d", climate.meanPressure + dice.between(-3, 3));
        writer.end();
    }
}

// TAF at 00, 06, 12 and 18Z, valid 24 hours, its change groups on indented
// continuation lines.
void writeTaf(Writer& writer, const std::string& place, Hour at) {
    const Civil when = civilOf(at);
    if (when.hour % 6 != 0) {
        return;
    }
    const Climate climate = climateOf(place);
    Dice dice(place, at, kSaltTaf);
    const Hour until = at + std::chrono::hours{24};
    writer.begin(at, 0, "FT", place);
    std::string& out = writer.body();
    out += "TAF " + place + ' ';
    appendDayTime(out, at, 0);
    out += ' ';
    appendValidityStart(out, at);
    out += '/';
    appendValidityEnd(out, until);
    out += ' ';
    appendWind(out, windAt(climate, dice));
    out += ' ';
    out += dice.between(0, 2) == 0 ? "9999 SCT025" : "CAVOK";
    // The day's extremes: the first 18Z and the first 09Z of the validity.
    const Hour warmest = at + std::chrono::hours{(18 - when.hour + 24) % 24};
    const Hour coolest = at + std::chrono::hours{(9 - when.hour + 24) % 24};
    out += " TX";
    appendTemperature(out, temperatureAt(climate, civilOf(warmest)));
    out += '/';
    appendValidityStart(out, warmest);
    out += "Z TN";
    appendTemperature(out, temperatureAt(climate, civilOf(coolest)));
    out += '/';
    appendValidityStart(out, coolest);
    out += 'Z';

    static constexpr std::array<std::string_view, 4> changes = {"BECMG", "TEMPO", "PROB30",
                                                                "PROB40"};
    const int indent = dice.between(3, 12);
    const int groups = dice.between(1, 3);
    int offset = 0;
    for (int group = 0; group < groups; ++group) {
        offset += dice.between(3, 6);
        const int length = dice.between(2, 4);
        continueLine(out, indent);
        out += group == 0 ? std::string_view("BECMG") : dice.pick(changes);
        out += ' ';
        appendValidityStart(out, at + std::chrono::hours{offset});
        out += '/';
        appendValidityEnd(out, at + std::chrono::hours{offset + length});
        out += ' ';
        if (dice.oneIn(2)) {
            appendWind(out, windAt(climate, dice));
        } else {
            out += dice.pick(kSkies);
        }
    }
    appendf(out, " RMK P%c%c", 'A' + dice.between(0, 25), 'A' + dice.between(0, 25));
    writer.end();
}

void writeAerodromeWarning(Writer& writer, const std::string& place, Hour at) {
    Dice dice(place, at, kSaltWarning);
    if (!dice.oneIn(18)) {
        return;
    }
    static constexpr std::array<std::string_view, 5> hazards = {
        "TS FCST", "TS OBS FCST NC", "SFC WSPD 25KT MAX 38 FCST NC", "GUST 35KT OBS INTSF",
        "TSGR FCST WKN"};
    const int minute = dice.between(0, 5) * 10;
    writer.begin(at, minute, "WO", place);
    std::string& out = writer.body();
    appendf(out, "%s %s AD WRNG %d ", place.c_str(), place.c_str(), dice.between(1, 9));
    appendValidPeriod(out, at, dice.between(2, 4));
    out += ' ';
    out += dice.pick(hazards);
    writer.end();
}

// Advisories come laid out in columns; the padding is part of the text.
void advisoryLine(std::string& out, std::string_view label) {
    out += "\r\n";
    out += label;
    out.append(label.size() < 20 ? 20 - label.size() : 1, ' ');
}

void writeCycloneAdvisory(Writer& writer, const std::string& place, Hour at) {
    Dice dice(place, at, kSaltCyclone);
    if (!dice.oneIn(72)) {
        return;
    }
    static constexpr std::array<std::string_view, 5> names = {"ANITA", "BAPO", "CARI", "DENIZ",
                                                              "EMMA"};
    const Climate climate = climateOf(place);
    const Civil when = civilOf(at);
    const Civil next = civilOf(at + std::chrono::hours{6});
    writer.begin(at, 0, "FK", place);
    std::string& out = writer.body();
    out += "TC ADVISORY";
    advisoryLine(out, "DTG:");
    appendf(out, "%04d%02d%02d/%02d00Z", when.year, when.month, when.day, when.hour);
    advisoryLine(out, "TCAC:");
    out += place;
    advisoryLine(out, "TC:");
    out += dice.pick(names);
    advisoryLine(out, "NR:");
    appendf(out, "%02d", dice.between(1, 20));
    advisoryLine(out, "PSN:");
    appendPosition(out, climate.latitude + dice.between(60, 300), climate.longitude - 200);
    advisoryLine(out, "MOV:");
    appendf(out, "SE %02dKT", dice.between(4, 15));
    advisoryLine(out, "C:");
    appendf(out, "%04dHPA", dice.between(985, 1002));
    advisoryLine(out, "MAX WIND:");
    appendf(out, "%02dKT", dice.between(35, 60));
    advisoryLine(out, "NXT MSG:");
    appendf(out, "%04d%02d%02d/%02d00Z", next.year, next.month, next.day, next.hour);
    writer.end();
}

void writeAshAdvisory(Writer& writer, const std::string& place, Hour at) {
    Dice dice(place, at, kSaltAsh);
    if (!dice.oneIn(96)) {
        return;
    }
    static constexpr std::array<std::string_view, 4> volcanoes = {
        "COPAHUE 357070", "PUYEHUE 357150", "CALBUCO 358020", "VILLARRICA 357120"};
    const Civil when = civilOf(at);
    writer.begin(at, 0, "FV", place);
    std::string& out = writer.body();
    out += "VA ADVISORY";
    advisoryLine(out, "DTG:");
    appendf(out, "%04d%02d%02d/%02d00Z", when.year, when.month, when.day, when.hour);
    advisoryLine(out, "VAAC:");
    out += "BUENOS AIRES";
    advisoryLine(out, "VOLCANO:");
    out += dice.pick(volcanoes);
    advisoryLine(out, "AREA:");
    out += "CHILE";
    advisoryLine(out, "AVIATION COLOUR CODE:");
    out += dice.oneIn(2) ? "ORANGE" : "RED";
    advisoryLine(out, "OBS VA CLD:");
    appendf(out, "SFC/FL%03d MOV NE %02dKT", dice.between(10, 30) * 10, dice.between(10, 40));
    advisoryLine(out, "RMK:");
    appendf(out, "VA MAY REACH %s", place.c_str());
    writer.end();
}

// ------------------------------------------------------------------ FIRs

struct Fir {
    std::string_view code;
    std::string_view name;
    int latitude;   // minutes south of its centre
    int longitude;  // minutes west of its centre
};

constexpr std::array<Fir, 5> kFirs = {{
    {"SBAZ", "AMAZONICA", 3 * 60, 60 * 60},
    {"SBBS", "BRASILIA", 15 * 60, 48 * 60},
    {"SBCW", "CURITIBA", 25 * 60, 51 * 60},
    {"SBRE", "RECIFE", 8 * 60, 38 * 60},
    {"SBAO", "ATLANTICO", 10 * 60, 25 * 60},
}};

// A known FIR by its code, or one made up around an unknown four-letter code.
Fir firOf(const std::string& place) {
    for (const Fir& fir : kFirs) {
        if (fir.code == place) {
            return fir;
        }
    }
    const Climate climate = climateOf(place);
    return {place, "", climate.latitude, climate.longitude};
}

// "SBAZ AMAZONICA FIR", or "SBXX FIR" for a FIR without a name.
void appendFirName(std::string& out, const Fir& fir) {
    out += fir.code;
    if (!fir.name.empty()) {
        out += ' ';
        out += fir.name;
    }
    out += " FIR";
}

// "WI S0130 W06200 - S0300 W05800 - S0500 W06000 - S0130 W06200": a triangle
// near the FIR's centre, closed on its first corner.
void appendArea(std::string& out, const Fir& fir, Dice& dice) {
    const int south = fir.latitude + dice.between(-120, 120);
    const int west = fir.longitude + dice.between(-120, 120);
    out += "WI ";
    appendPosition(out, south, west);
    out += " - ";
    appendPosition(out, south + dice.between(60, 180), west - dice.between(60, 180));
    out += " - ";
    appendPosition(out, south + dice.between(120, 240), west + dice.between(0, 60));
    out += " - ";
    appendPosition(out, south, west);
}

// What tells the FIR warnings apart: they share one shape, "SBAZ SIGMET 3
// VALID 011200/011600 SBAZ-" then, on a continuation line, the FIR, a
// phenomenon, where it was seen and where it goes.
struct FirWarning {
    Salt salt;
    int oneIn;                                // issued in one hour of that many, on average
    std::string_view dataType;                // of the bulletin heading
    std::string_view name;                    // "SIGMET" or "AIRMET"
    std::vector<std::string_view> phenomena;  // one of them per warning
};

void writeFirWarning(Writer& writer, const FirWarning& warning, const std::string& place, Hour at) {
    Dice dice(place, at, warning.salt);
    if (!dice.oneIn(warning.oneIn)) {
        return;
    }
    const Fir fir = firOf(place);
    const int minute = dice.between(0, 5) * 10;
    writer.begin(at, minute, warning.dataType, place);
    std::string& out = writer.body();
    const int number = dice.between(1, 12);
    appendf(out, "%s %.*s %d ", place.c_str(), static_cast<int>(warning.name.size()),
            warning.name.data(), number);
    appendValidPeriod(out, at, 4);
    appendf(out, " %s-", place.c_str());
    continueLine(out, dice.between(2, 8));
    appendFirName(out, fir);
    out += ' ';
    out += dice.pick(warning.phenomena);
    appendf(out, " OBS AT %02d%02dZ ", civilOf(at).hour, minute);
    appendArea(out, fir, dice);
    const int top = dice.between(30, 48) * 10;
    appendf(out, " TOP FL%03d MOV E %02dKT NC", top, dice.between(5, 20));
    writer.end();
}

// GAMET for the low levels at 00, 06, 12 and 18Z, one section per line.
void writeGamet(Writer& writer, const std::string& place, Hour at) {
    const Civil when = civilOf(at);
    if (when.hour % 6 != 0) {
        return;
    }
    const Fir fir = firOf(place);
    Dice dice(place, at, kSaltGamet);
    const int until = (when.hour + 6) % 24;
    writer.begin(at, 0, "FA", place);
    std::string& out = writer.body();
    out += place + " GAMET ";
    appendValidPeriod(out, at, 6);
    appendf(out, " %s-", place.c_str());
    continueLine(out, 0);
    appendFirName(out, fir);
    out += "/A1 BLW FL100";
    continueLine(out, 0);
    out += "SECN I";
    continueLine(out, 0);
    appendf(out, "SFC WSPD:  %02d/%02d %02dKT", when.hour, until, dice.between(20, 35));
    continueLine(out, 0);
    appendf(out, "SIGWX:     %02d/%02d ISOL TS", when.hour, until);
    continueLine(out, 0);
    out += "SECN II";
    continueLine(out, 0);
    appendf(out, "PSYS:      %02d L %04dHPA ", when.hour, dice.between(998, 1012));
    appendPosition(out, fir.latitude, fir.longitude);
    appendf(out, " MOV E %02dKT", dice.between(5, 20));
    continueLine(out, 0);
    appendf(out, "FZLVL:     %05dFT AMSL", dice.between(90, 160) * 100);
    writer.end();
}

void writeAirep(Writer& writer, const std::string& place, Hour at) {
    Dice dice(place, at, kSaltAirep);
    if (!dice.oneIn(3)) {
        return;
    }
    static constexpr std::array<std::string_view, 4> airlines = {"TAM", "GLO", "AZU", "PTB"};
    static constexpr std::array<std::string_view, 3> reports = {"TURB MOD", "TURB SEV", "ICE MOD"};
    const Fir fir = firOf(place);
    const int minute = dice.between(0, 59);
    writer.begin(at, minute, "UA", place);
    std::string& out = writer.body();
    out += "ARP ";
    out += dice.pick(airlines);
    appendf(out, "%04d ", dice.between(1000, 9999));
    appendPosition(out, fir.latitude + dice.between(-180, 180),
                   fir.longitude + dice.between(-180, 180));
    appendf(out, " %02d%02d F%03d MS%02d %03d/%03dKT ", civilOf(at).hour, minute,
            dice.between(28, 40) * 10, dice.between(40, 56), dice.between(18, 30) * 10,
            dice.between(20, 90));
    out += dice.pick(reports);
    writer.end();
}

// ---------------------------------------------------------------- synoptic

// Temperature in tenths as SYNOP writes it: sign digit, then three digits.
void appendSynopTemperature(std::string& out, int tenths) {
    appendf(out, "%d%03d", tenths < 0 ? 1 : 0, std::abs(tenths));
}

// SYNOP at the main hours 00, 06, 12 and 18Z; the 00Z and 12Z reports carry
// the day's extreme in a regional section on a continuation line.
void writeSynop(Writer& writer, const std::string& station, Hour at) {
    const Civil when = civilOf(at);
    if (when.hour % 6 != 0) {
        return;
    }
    const Climate climate = climateOf(station);
    Dice dice(station, at, kSaltSynop);
    const int temperature = temperatureAt(climate, when) * 10 + dice.between(-9, 9);
    const int dewPoint = temperature - dice.between(5, 120);
    const int seaLevel = climate.meanPressure * 10 + dice.between(-40, 40);
    const int atStation = seaLevel - climate.elevation * 10 / 8;
    const Wind wind = windAt(climate, dice);
    writer.begin(at, 0, "SM", "SBBR");
    std::string& out = writer.body();
    appendf(out, "AAXX %02d%02d4 %s 32%d%02d %d%02d%02d 1", when.day, when.hour, station.c_str(),
            dice.between(2, 9), dice.between(60, 89), dice.between(0, 8), wind.direction / 10,
            wind.speed);
    appendSynopTemperature(out, temperature);
    out += " 2";
    appendSynopTemperature(out, dewPoint);
    appendf(out, " 3%04d 4%04d 5%d%03d", atStation % 10000, seaLevel % 10000, dice.between(0, 8),
            dice.between(0, 30));
    if (when.hour == 0 || when.hour == 12) {
        continueLine(out, 6);
        out += when.hour == 0 ? "333 1" : "333 2";
        appendSynopTemperature(out, temperature + (when.hour == 0 ? 1 : -1) * dice.between(20, 60));
    }
    writer.end();
}

// TEMP part A at 00Z and 12Z: surface and standard levels, two per line.
void writeTemp(Writer& writer, const std::string& station, Hour at) {
    const Civil when = civilOf(at);
    if (when.hour % 12 != 0) {
        return;
    }
    const Climate climate = climateOf(station);
    Dice dice(station, at, kSaltTemp);
    const int surface = temperatureAt(climate, when) * 10 + dice.between(-9, 9);
    struct Level {
        const char* code;  // the level's indicator and its height as coded
        int metres;
    };
    static constexpr std::array<Level, 5> levels = {
        {{"00110", 110}, {"92780", 780}, {"85500", 1500}, {"70100", 3100}, {"50580", 5800}}};
    writer.begin(at, 0, "US", "SBBR");
    std::string& out = writer.body();
    appendf(out, "TTAA %02d%02d1 %s 99%03d ", when.day + 50, when.hour, station.c_str(),
            (climate.meanPressure - climate.elevation / 8) % 1000);
    // The tenths digit of a TEMP temperature is even above zero, odd below.
    const auto appendLevel = [&](int tenths) {
        int coded = std::abs(tenths);
        if ((coded % 2 == 0) != (tenths >= 0)) {
            ++coded;
        }
        const int depression = dice.between(2, 15);
        appendf(out, "%03d%02d %03d%02d", coded,
                depression <= 5 ? depression * 10 : depression + 50,
                dice.between(18, 36) * 10 % 360 + 5 * dice.between(0, 1), dice.between(5, 45));
    };
    appendLevel(surface);
    int onLine = 1;
    for (const Level& level : levels) {
        if (level.metres < climate.elevation) {
            continue;
        }
        if (onLine == 3) {
            continueLine(out, 6);
            onLine = 0;
        } else {
            out += ' ';
        }
        out += level.code;
        out += ' ';
        appendLevel(surface - (level.metres - climate.elevation) * 65 / 1000);
        ++onLine;
    }
    writer.end();
}

// PILOT part B at 00Z and 12Z: winds at heights in steps of 300 m, three per
// group, each group of heights on a line of its own.
void writePilot(Writer& writer, const std::string& station, Hour at) {
    const Civil when = civilOf(at);
    if (when.hour % 12 != 0) {
        return;
    }
    Dice dice(station, at, kSaltPilot);
    writer.begin(at, 0, "UP", "SBBR");
    std::string& out = writer.body();
    appendf(out, "PPBB %02d%02d0 %s", when.day + 50, when.hour, station.c_str());
    const int groups = dice.between(2, 4);
    for (int group = 0; group < groups; ++group) {
        if (group > 0) {
            continueLine(out, 6);
        } else {
            out += ' ';
        }
        const int base = group * 3;
        appendf(out, "9%d%d%d%d", base / 10, base % 10, (base + 1) % 10, (base + 2) % 10);
        for (int i = 0; i < 3; ++i) {
            appendf(out, " %03d%02d", dice.between(18, 36) * 10 % 360 + 5 * dice.between(0, 1),
                    dice.between(3, 40));
        }
    }
    writer.end();
}

// ---------------------------------------------------------------- dispatch

enum class PlaceKind { Icao, Station };

bool isKind(const std::string& place, PlaceKind kind) {
    if (kind == PlaceKind::Icao) {
        return place.size() == 4 &&
               std::all_of(place.begin(), place.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    }
    return place.size() == 5 &&
           std::all_of(place.begin(), place.end(), [](char c) { return c >= '0' && c <= '9'; });
}

using WriteHour = void (*)(Writer&, const std::string&, Hour);

// A kind is written either by `write` or, when that is null, from `warning`.
struct MessageKind {
    std::string_view code;
    PlaceKind places;
    WriteHour write;
    FirWarning warning = {};
};

const std::array<MessageKind, 15> kKinds = {{
    {"aviso_aerodromo", PlaceKind::Icao, writeAerodromeWarning},
    {"ciclone", PlaceKind::Icao, writeCycloneAdvisory},
    {"cinzas", PlaceKind::Icao, writeAshAdvisory},
    {"metar", PlaceKind::Icao, writeMetar},
    {"taf", PlaceKind::Icao, writeTaf},
    {"airep", PlaceKind::Icao, writeAirep},
    {"airmet",
     PlaceKind::Icao,
     nullptr,
     {kSaltAirmet, 6, "WA", "AIRMET", {"BKN CLD 300/0900FT", "MOD TURB", "SFC VIS 3000M BR"}}},
    {"furacao", PlaceKind::Icao, nullptr, {kSaltHurricane, 120, "WC", "SIGMET", {"TC ANITA CB"}}},
    {"gamet", PlaceKind::Icao, writeGamet},
    {"tempestade", PlaceKind::Icao, nullptr, {kSaltStorm, 30, "WS", "SIGMET", {"SQL TSGR"}}},
    {"tornado", PlaceKind::Icao, nullptr, {kSaltTornado, 150, "WS", "SIGMET", {"TORNADO"}}},
    {"sigmet",
     PlaceKind::Icao,
     nullptr,
     {kSaltSigmet, 5, "WS", "SIGMET", {"EMBD TS", "OBSC TS", "FRQ TS", "SEV TURB"}}},
    {"pilot", PlaceKind::Station, writePilot},
    {"synop", PlaceKind::Station, writeSynop},
    {"temp", PlaceKind::Station, writeTemp},
}};

const MessageKind* kindOf(std::string_view code) {
    for (const MessageKind& kind : kKinds) {
        if (kind.code == code) {
            return &kind;
        }
    }
    return nullptr;
}

Answer refuse(std::string message) {
    return {400, std::move(message) + "\r\n"};
}

}  // namespace

Answer answerQuery(const QueryParams& params, const GeneratorOptions& options) {
    const std::string* msg = firstValue(params, "msg");
    const std::vector<std::string> codes =
        msg ? splitList(*msg, foldLower) : std::vector<std::string>{};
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
        local ? splitList(*local, foldUpper) : std::vector<std::string>{};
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

    Request request;
    const std::string* dataHora = firstValue(params, "data_hora");
    const std::string* cabecalho = firstValue(params, "cabecalho");
    request.stamps = !(dataHora && *dataHora == "nao");
    request.headings = cabecalho && *cabecalho == "sim";
    request.linesPerHour = std::max(1, options.linesPerHour);

    Answer answer;
    Writer writer(request, answer.body);
    for (const MessageKind* kind : kinds) {
        for (const std::string& place : places) {
            if (!isKind(place, kind->places)) {
                continue;
            }
            for (Hour at = first; at <= last; at += std::chrono::hours{1}) {
                if (kind->write) {
                    kind->write(writer, place, at);
                } else {
                    writeFirWarning(writer, kind->warning, place, at);
                }
            }
        }
    }
    return answer;
}

}  // namespace solmara::demo
