#include "tools/demo-service/generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace solmara::demo {
namespace {

QueryParams query(std::string msg, std::string local, std::string ini, std::string fim) {
    return {{"msg", std::move(msg)},
            {"local", std::move(local)},
            {"data_ini", std::move(ini)},
            {"data_fim", std::move(fim)}};
}

Answer ask(const QueryParams& params, int linesPerHour = 1) {
    return answerQuery(params, GeneratorOptions{linesPerHour});
}

// The messages of a 200 body, each without its closing "=\r\n". Fails the
// test when a line does not end in CR LF, when a line break stands alone, or
// when an "=" is not the last character of a line.
std::vector<std::string> messagesOf(const std::string& body) {
    std::vector<std::string> messages;
    std::size_t start = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\r' && (i + 1 >= body.size() || body[i + 1] != '\n')) {
            ADD_FAILURE() << "lone CR at byte " << i;
        }
        if (c == '\n' && (i == 0 || body[i - 1] != '\r')) {
            ADD_FAILURE() << "lone LF at byte " << i;
        }
        if (c == '=') {
            if (body.compare(i, 3, "=\r\n") != 0) {
                ADD_FAILURE() << "\"=\" not at a line end at byte " << i;
            }
            messages.push_back(body.substr(start, i - start));
            start = i + 3;
        }
    }
    EXPECT_EQ(start, body.size()) << "text after the last message: " << body.substr(start);
    return messages;
}

std::vector<std::string> linesOf(const std::string& message) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = message.find("\r\n", start);
        lines.push_back(message.substr(start, end - start));
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 2;
    }
}

int stampHour(const std::string& message) {
    return std::stoi(message.substr(8, 2));
}

TEST(DemoGenerator, MetarForEveryLocalityAndEveryHourAcrossMonthEnd) {
    const Answer answer = ask(query("metar", "SBGR,SBSP", "2015022822", "2015030101"));
    ASSERT_EQ(answer.status, 200);
    const std::vector<std::string> messages = messagesOf(answer.body);
    // Nested locality, then hour: SBGR's four hours, then SBSP's.
    const std::vector<std::string> expectedStarts = {
        "201502282200 - METAR SBGR 282200Z ", "201502282300 - METAR SBGR 282300Z ",
        "201503010000 - METAR SBGR 010000Z ", "201503010100 - METAR SBGR 010100Z ",
        "201502282200 - METAR SBSP 282200Z ", "201502282300 - METAR SBSP 282300Z ",
        "201503010000 - METAR SBSP 010000Z ", "201503010100 - METAR SBSP 010100Z "};
    ASSERT_EQ(messages.size(), expectedStarts.size()) << answer.body;
    const std::regex metar(
        R"(\d{12} - METAR SB(GR|SP) \d{6}Z (\d{5}(G\d\d)?KT) (CAVOK|\d{4}[A-Z0-9 +-]*) +M?\d\d/M?\d\d Q\d{4})");
    for (std::size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(messages[i]);
        EXPECT_TRUE(messages[i].starts_with(expectedStarts[i]));
        EXPECT_TRUE(std::regex_match(messages[i], metar));
    }
}

// Kinds issued on a fixed schedule, over two days from 00Z: how many per
// locality and at which hours. A locality of the wrong form gets nothing.
TEST(DemoGenerator, ScheduledKindsComeAtTheirHoursOnlyForTheirLocalities) {
    struct Case {
        const char* code;
        const char* local;
        std::size_t count;
        std::set<int> hours;
    };
    std::set<int> everyHour;
    for (int h = 0; h < 24; ++h) {
        everyHour.insert(h);
    }
    const Case cases[] = {
        {"metar", "SBGR", 48, everyHour},
        {"taf", "SBGR", 8, {0, 6, 12, 18}},
        {"gamet", "SBAZ", 8, {0, 6, 12, 18}},
        {"synop", "82332", 8, {0, 6, 12, 18}},
        {"temp", "83743", 4, {0, 12}},
        {"pilot", "82332", 4, {0, 12}},
        {"synop", "SBGR", 0, {}},
        {"metar", "82332", 0, {}},
        {"taf", "SBG", 0, {}},
        {"temp", "8233", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " for " + c.local);
        const Answer answer = ask(query(c.code, c.local, "2015030100", "2015030223"));
        ASSERT_EQ(answer.status, 200);
        const std::vector<std::string> messages = messagesOf(answer.body);
        EXPECT_EQ(messages.size(), c.count);
        for (const std::string& message : messages) {
            EXPECT_TRUE(c.hours.contains(stampHour(message))) << message;
        }
    }
}

// The rarer kinds turn up now and then over a month, never every hour.
TEST(DemoGenerator, OccasionalKindsAppearSometimesOverAMonth) {
    const std::pair<const char*, const char*> cases[] = {
        {"aviso_aerodromo", "SBGR"}, {"ciclone", "SBGR"},    {"cinzas", "SBPA"},
        {"airep", "SBAZ"},           {"airmet", "SBBS"},     {"sigmet", "SBAZ"},
        {"furacao", "SBAO"},         {"tempestade", "SBRE"}, {"tornado", "SBCW"},
    };
    const std::size_t hours = kMaxPeriodHours;
    for (const auto& [code, local] : cases) {
        SCOPED_TRACE(std::string(code) + " for " + local);
        const Answer answer = ask(query(code, local, "2015010100", "2015013123"));
        ASSERT_EQ(answer.status, 200);
        const std::vector<std::string> messages = messagesOf(answer.body);
        EXPECT_GT(messages.size(), 0u);
        EXPECT_LT(messages.size(), hours / 2);
    }
}

TEST(DemoGenerator, TafContinuationLinesAreIndentedWithRunsOfBlanks) {
    const Answer answer = ask(query("taf", "SBGR,SBSP,SBRJ,SBKP", "2015030100", "2015030323"));
    ASSERT_EQ(answer.status, 200);
    const std::vector<std::string> messages = messagesOf(answer.body);
    ASSERT_EQ(messages.size(), 4u * 12u);
    for (const std::string& message : messages) {
        SCOPED_TRACE(message);
        const std::vector<std::string> lines = linesOf(message);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_TRUE(lines[0].find(" - TAF ") == 12);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].starts_with("   ") &&
                        lines[i].find_first_not_of(' ') != std::string::npos);
        }
    }
}

// Every kind under cabecalho=sim, over a month: the heading line names the
// kind's data type and centre and repeats the stamp's time, the text opens as
// the kind does, and the lines after the first are laid out as the kind lays
// them out: the client's normaliser has to join exactly these.
TEST(DemoGenerator, EveryKindOpensAndContinuesItsLinesInItsOwnLayout) {
    enum class Layout {
        OneLine,    // no continuation line
        SixBlanks,  // continuation lines indented by exactly six blanks
        Run,        // continuation lines indented by a run of two or more blanks
        Flush,      // continuation lines not indented
        Columns,    // "LABEL:" then blanks up to column 20, or one blank past it
    };
    struct Case {
        const char* code;
        const char* local;
        const char* heading;  // data type and centre, as a pattern
        const char* opening;  // the message's first line of text, as a pattern
        Layout layout;
    };
    const Case cases[] = {
        {"metar", "SBGR", "S[AP]BZ31 SBGR", R"((METAR|SPECI) SBGR \d{6}Z .* Q\d{4})",
         Layout::OneLine},
        {"taf", "SBGR", "FTBZ31 SBGR", R"(TAF SBGR \d{6}Z \d{4}/\d{4} .*)", Layout::Run},
        {"aviso_aerodromo", "SBGR", "WOBZ31 SBGR", R"(SBGR SBGR AD WRNG \d VALID .*)",
         Layout::OneLine},
        {"ciclone", "SBGR", "FKBZ31 SBGR", "TC ADVISORY", Layout::Columns},
        {"cinzas", "SBPA", "FVBZ31 SBPA", "VA ADVISORY", Layout::Columns},
        {"airep", "SBAZ", "UABZ31 SBAZ", R"(ARP [A-Z]{3}\d{4} S\d{4} W\d{5} \d{4} F\d{3} .*)",
         Layout::OneLine},
        {"airmet", "SBBS", "WABZ31 SBBS", R"(SBBS AIRMET \d+ VALID \d{6}/\d{6} SBBS-)",
         Layout::Run},
        {"furacao", "SBAO", "WCBZ31 SBAO", R"(SBAO SIGMET \d+ VALID \d{6}/\d{6} SBAO-)",
         Layout::Run},
        {"tempestade", "SBRE", "WSBZ31 SBRE", R"(SBRE SIGMET \d+ VALID \d{6}/\d{6} SBRE-)",
         Layout::Run},
        {"tornado", "SBCW", "WSBZ31 SBCW", R"(SBCW SIGMET \d+ VALID \d{6}/\d{6} SBCW-)",
         Layout::Run},
        {"sigmet", "SBAZ", "WSBZ31 SBAZ", R"(SBAZ SIGMET \d+ VALID \d{6}/\d{6} SBAZ-)",
         Layout::Run},
        {"gamet", "SBAZ", "FABZ31 SBAZ", R"(SBAZ GAMET VALID \d{6}/\d{6} SBAZ-)", Layout::Flush},
        {"synop", "82332", "SMBZ31 SBBR", R"(AAXX \d{5} 82332 .*)", Layout::SixBlanks},
        {"temp", "83743", "USBZ31 SBBR", R"(TTAA \d{5} 83743 .*)", Layout::SixBlanks},
        {"pilot", "82332", "UPBZ31 SBBR", R"(PPBB \d{5} 82332 .*)", Layout::SixBlanks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " for " + c.local);
        QueryParams params = query(c.code, c.local, "2015010100", "2015013123");
        params.emplace("cabecalho", "sim");
        const Answer answer = ask(params, 2);
        ASSERT_EQ(answer.status, 200);
        const std::vector<std::string> messages = messagesOf(answer.body);
        ASSERT_FALSE(messages.empty());
        const std::regex headingRe(std::string(R"(\d{6}(\d{6}) - )") + c.heading + R"( (\d{6}))");
        const std::regex openingRe(c.opening);
        std::size_t continued = 0;
        bool padded = false;
        for (const std::string& message : messages) {
            SCOPED_TRACE(message);
            const std::vector<std::string> lines = linesOf(message);
            ASSERT_GE(lines.size(), 2u);
            std::smatch heading;
            ASSERT_TRUE(std::regex_match(lines[0], heading, headingRe));
            EXPECT_EQ(heading[2], heading[1]) << "the heading's time is the stamp's";
            EXPECT_TRUE(std::regex_match(lines[1], openingRe));
            padded = padded || lines[1].find("  ") != std::string::npos;
            continued += lines.size() > 2 ? 1 : 0;
            for (std::size_t i = 2; i < lines.size(); ++i) {
                const std::string& line = lines[i];
                const std::size_t text = line.find_first_not_of(' ');
                ASSERT_NE(text, std::string::npos) << "blank line " << i;
                const std::size_t colon = line.find(':');
                switch (c.layout) {
                    case Layout::OneLine:
                        ADD_FAILURE() << "a continuation line: " << line;
                        break;
                    case Layout::SixBlanks:
                        EXPECT_EQ(text, 6u) << line;
                        break;
                    case Layout::Run:
                        EXPECT_GE(text, 2u) << line;
                        break;
                    case Layout::Flush:
                        EXPECT_EQ(text, 0u) << line;
                        break;
                    case Layout::Columns:
                        ASSERT_NE(colon, std::string::npos) << line;
                        EXPECT_EQ(text, 0u) << line;
                        EXPECT_EQ(line.find_first_not_of(' ', colon + 1),
                                  std::max<std::size_t>(colon + 2, 20))
                            << line;
                        break;
                }
            }
        }
        if (c.layout == Layout::OneLine) {
            EXPECT_EQ(continued, 0u);
        } else {
            EXPECT_GT(continued, 0u) << "no message with a continuation line";
        }
        if (std::string(c.code) == "metar") {
            EXPECT_TRUE(padded) << "no METAR pads its groups with a run of blanks";
        }
    }
}

// Each message hangs on its own hour alone: the answers to two adjacent
// periods, one after the other, are the answer to the whole, for every kind,
// also across midnight and a month end.
TEST(DemoGenerator, AdjacentPeriodsConcatenateToTheWholePeriod) {
    const std::pair<const char*, const char*> cases[] = {
        {"aviso_aerodromo", "SBGR"}, {"ciclone", "SBGR"}, {"cinzas", "SBGR"},
        {"metar", "SBGR"},           {"taf", "SBGR"},     {"airep", "SBAZ"},
        {"airmet", "SBAZ"},          {"furacao", "SBAZ"}, {"gamet", "SBAZ"},
        {"tempestade", "SBAZ"},      {"tornado", "SBAZ"}, {"sigmet", "SBAZ"},
        {"pilot", "82332"},          {"synop", "82332"},  {"temp", "82332"},
    };
    for (const auto& [code, local] : cases) {
        SCOPED_TRACE(std::string(code) + " for " + local);
        const Answer whole = ask(query(code, local, "2015021000", "2015031223"), 2);
        const Answer before = ask(query(code, local, "2015021000", "2015022813"), 2);
        const Answer after = ask(query(code, local, "2015022814", "2015031223"), 2);
        ASSERT_EQ(whole.status, 200);
        EXPECT_FALSE(whole.body.empty());
        EXPECT_EQ(before.body + after.body, whole.body);
    }
}

TEST(DemoGenerator, ValuesDependOnLocalityAndHour) {
    const auto metarsOf = [](const char* local) {
        std::vector<std::string> groups;
        for (const std::string& message :
             messagesOf(ask(query("metar", local, "2015030100", "2015030123")).body)) {
            // Everything after "... - METAR SBGR 011200Z ": wind, sky, temperatures, QNH.
            groups.push_back(
                message.substr(std::string("201503010000 - METAR SBGR 010000Z ").size()));
        }
        return groups;
    };
    const std::vector<std::string> guarulhos = metarsOf("SBGR");
    const std::vector<std::string> congonhas = metarsOf("SBSP");
    ASSERT_EQ(guarulhos.size(), 24u);
    EXPECT_NE(guarulhos, congonhas);
    EXPECT_GT(std::set<std::string>(guarulhos.begin(), guarulhos.end()).size(), 12u);
    EXPECT_EQ(metarsOf("SBGR"), guarulhos);
}

// The stamp and heading options, over kinds of one and of several lines.
TEST(DemoGenerator, StampAndHeadingOptionsFrameEveryMessage) {
    struct Case {
        const char* dataHora;   // nullptr: key absent
        const char* cabecalho;  // nullptr: key absent
        bool stamp;
        bool heading;
    };
    const Case cases[] = {
        {nullptr, nullptr, true, false}, {"nao", nullptr, false, false},
        {nullptr, "sim", true, true},    {"nao", "sim", false, true},
        {"sim", "nao", true, false},
    };
    const std::regex stampRe(R"((\d{12}) - (.*))");
    const std::regex headingRe(R"([A-Z]{4}\d\d [A-Z]{4} (\d{6}))");
    const std::regex bareStart(R"((METAR|TAF|AAXX) .*)");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("data_hora=") + (c.dataHora ? c.dataHora : "-") +
                     " cabecalho=" + (c.cabecalho ? c.cabecalho : "-"));
        QueryParams params = query("metar,taf,synop", "SBGR,82332", "2015030100", "2015030112");
        if (c.dataHora) {
            params.emplace("data_hora", c.dataHora);
        }
        if (c.cabecalho) {
            params.emplace("cabecalho", c.cabecalho);
        }
        const Answer answer = ask(params);
        ASSERT_EQ(answer.status, 200);
        const std::vector<std::string> messages = messagesOf(answer.body);
        ASSERT_EQ(messages.size(), 13u + 3u + 3u);
        for (const std::string& message : messages) {
            SCOPED_TRACE(message);
            std::vector<std::string> lines = linesOf(message);
            std::string first = lines[0];
            std::string stamp;
            std::smatch match;
            if (c.stamp) {
                ASSERT_TRUE(std::regex_match(first, match, stampRe));
                stamp = match[1];
                EXPECT_GE(stamp, "201503010000");
                EXPECT_LE(stamp, "201503011259");
                first = match[2];
            }
            if (c.heading) {
                ASSERT_TRUE(std::regex_match(first, match, headingRe));
                if (c.stamp) {
                    EXPECT_EQ(match[1], stamp.substr(6));
                }
                ASSERT_GE(lines.size(), 2u);
                first = lines[1];
            }
            EXPECT_TRUE(std::regex_match(first, bareStart));
            if (c.stamp && !first.starts_with("AAXX")) {
                // METAR and TAF carry their own issue time: the stamp's.
                EXPECT_NE(first.find(" " + stamp.substr(6) + "Z "), std::string::npos);
            }
        }
    }
}

TEST(DemoGenerator, LinesPerHourAddsSpecisToTheHourlyKindOnly) {
    const Answer answer = ask(query("metar,taf", "SBGR", "2015030100", "2015030105"), 3);
    ASSERT_EQ(answer.status, 200);
    const std::vector<std::string> messages = messagesOf(answer.body);
    ASSERT_EQ(messages.size(), 6u * 3u + 1u);
    for (std::size_t i = 0; i < 18; ++i) {
        SCOPED_TRACE(messages[i]);
        const std::string minute = i % 3 == 0 ? "00" : i % 3 == 1 ? "20" : "40";
        EXPECT_EQ(stampHour(messages[i]), static_cast<int>(i / 3));
        EXPECT_EQ(messages[i].substr(10, 2), minute);
        EXPECT_TRUE(messages[i].substr(15).starts_with(i % 3 == 0 ? "METAR SBGR" : "SPECI SBGR"));
    }
    EXPECT_TRUE(messages[18].starts_with("201503010000 - TAF SBGR"));
}

TEST(DemoGenerator, ListsAreTrimmedCaseFoldedAndDeduplicated) {
    const Answer plain = ask(query("metar,taf", "SBGR,SBSP", "2015030100", "2015030106"));
    const Answer untidy =
        ask(query(" METAR,taf,metar ", " sbgr , SBSP,,\r\nSBGR ", "2015030100", "2015030106"));
    ASSERT_EQ(plain.status, 200);
    EXPECT_EQ(untidy.status, 200);
    EXPECT_EQ(untidy.body, plain.body);
}

TEST(DemoGenerator, RefusesIncompleteOrMalformedRequestsWithOneLine) {
    struct Case {
        const char* what;
        QueryParams params;
        int status;
    };
    const auto without = [](const char* key) {
        QueryParams params = query("metar", "SBGR", "2015030100", "2015030123");
        params.erase(key);
        return params;
    };
    const Case cases[] = {
        {"no msg", without("msg"), 400},
        {"no local", without("local"), 400},
        {"no data_ini", without("data_ini"), 400},
        {"no data_fim", without("data_fim"), 400},
        {"empty msg", query(" , ", "SBGR", "2015030100", "2015030123"), 400},
        {"unknown code", query("metar,speci", "SBGR", "2015030100", "2015030123"), 400},
        {"unknown code with a line break", query("x\r\ny", "SBGR", "2015030100", "2015030123"),
         400},
        {"empty local", query("metar", " ,, ", "2015030100", "2015030123"), 400},
        {"nine digits", query("metar", "SBGR", "201503010", "2015030123"), 400},
        {"eleven digits", query("metar", "SBGR", "2015030100", "20150301230"), 400},
        {"a letter", query("metar", "SBGR", "2015030100", "20150301a3"), 400},
        {"separators", query("metar", "SBGR", "2015-03-01", "2015030123"), 400},
        {"hour 24", query("metar", "SBGR", "2015030124", "2015030223"), 400},
        {"month 13", query("metar", "SBGR", "2015130100", "2015130123"), 400},
        {"month 00", query("metar", "SBGR", "2015000100", "2015030123"), 400},
        {"day 00", query("metar", "SBGR", "2015030000", "2015030123"), 400},
        {"30 February", query("metar", "SBGR", "2015023000", "2015030123"), 400},
        {"29 February, common year", query("metar", "SBGR", "2015022900", "2015030123"), 400},
        {"ini one hour after fim", query("metar", "SBGR", "2015030101", "2015030100"), 400},
        {"one hour too long", query("metar", "SBGR", "2015010100", "2015020100"), 400},
        {"29 February, leap year", query("metar", "SBGR", "2016022900", "2016022923"), 200},
        {"ini equal to fim", query("metar", "SBGR", "2015030100", "2015030100"), 200},
        {"the longest period", query("metar", "SBGR", "2015010100", "2015013123"), 200},
        {"across a year end", query("metar", "SBGR", "2015123112", "2016010112"), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer answer = ask(c.params);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        if (c.status == 400) {
            ASSERT_TRUE(answer.body.ends_with("\r\n")) << answer.body;
            EXPECT_GT(answer.body.size(), 10u);
            EXPECT_EQ(answer.body.find_first_of("\r\n"), answer.body.size() - 2) << answer.body;
            EXPECT_EQ(answer.body.find("METAR"), std::string::npos);
        } else {
            EXPECT_FALSE(messagesOf(answer.body).empty());
        }
    }
}

}  // namespace
}  // namespace solmara::demo
