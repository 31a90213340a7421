// Normalisation of one answer, line counting, and accumulation of a run's
// answers into the results text.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "query/normalise.h"
#include "tests/support/accumulator.h"
#include "tests/support/reference_normaliser.h"
#include "tests/support/whole_body.h"

using solmara::Accumulator;
using testing_support::countLines;
using testing_support::normalise;

namespace {

std::string spaces(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

}  // namespace

TEST(Normalise, CasesOfTheRules) {
    struct Case {
        std::string in;
        std::string out;
        std::size_t lines;
    };
    const Case cases[] = {
        {"", "", 0},
        {"METAR SBGR 011200Z 33005KT CAVOK 27/18 Q1015=\nMETAR SBGL 011200Z 18008KT CAVOK\n" +
             spaces(6) + "30/21 Q1013=\n",
         "METAR SBGR 011200Z 33005KT CAVOK 27/18 Q1015=\rMETAR SBGL 011200Z 18008KT CAVOK  "
         "30/21 Q1013=\r",
         2},
        {"METAR SBGR 011300Z 34006KT CAVOK 28/18 Q1014=\r\n",
         "METAR SBGR 011300Z 34006KT CAVOK 28/18 Q1014=\r", 1},
        {"X=Y=Z", "X=\rY=\rZ", 3},
        {"Q1014 =", "Q1014 =\r", 1},
        {"a" + spaces(5) + "b", "a  b", 1},
        {"a" + spaces(4) + "b", "a b", 1},
        {"a" + spaces(11) + "b", "a   b", 1},
        {"A=\n\n\n\n\n", "A=\r ", 2},
        {"SOLMARA word", "SOLMARA\rword", 2},
        {"xSOLMARAy", "xSOLMARA\ry", 2},
        {"Solmara solmara", "Solmara solmara", 1},
        {"SOLSOLMARA", "SOLSOLMARA\r", 1},
        {"A=" + spaces(6) + "B", "A=\rB", 2},
        {"A=" + spaces(5) + "B", "A=\r B", 2},
        {"A=" + spaces(7) + "B", "A=\r B", 2},
        {"SOLMARA" + spaces(3) + "B", "SOLMARA\rB", 2},
        {"no marker at all", "no marker at all", 1},
        {"tab\tstays", "tab\tstays", 1},
        {std::string("bytes \xC3\xA9\xFF\0kept=", 15),
         std::string("bytes \xC3\xA9\xFF\0kept=\r", 16), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        const std::string got = normalise(c.in);
        EXPECT_EQ(got, c.out);
        EXPECT_EQ(got, reference::normalise(c.in));
        EXPECT_EQ(countLines(got), c.lines);
    }
}

TEST(Normalise, RunsOfBlanksFollowTheTwoSqueezes) {
    // n blanks leave ceil((n/3 + n%3) / 2): 1-4 and 6 leave one, 5 and 7-10
    // and 12 leave two, 11 leaves three.
    const int expected[] = {0, 1, 1, 1, 1, 2, 1, 2, 2, 2, 2, 3, 2};
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(normalise("a" + spaces(n) + "b"), "a" + spaces(expected[n]) + "b");
    }
}

TEST(Normalise, MatchesTheLiteralReplacementsOnGeneratedBodies) {
    // Bodies built from the pieces that interact: line ends, blank runs,
    // markers and their fragments.
    const std::string pieces[] = {"\n",  "\r",   "\r\n", " ", "  ",    "   ",   "=",  "SOLMARA",
                                  "SOL", "MARA", "S",    "A", "METAR", "Q1015", "\t", "\xC3\xA7"};
    std::mt19937 rng(20151231);
    std::string body;
    std::string reused;
    Accumulator merged(false);  // one for all rounds, as a run keeps it
    for (int round = 0; round < 3000; ++round) {
        body.clear();
        const int n = static_cast<int>(rng() % 120);
        for (int i = 0; i < n; ++i) body += pieces[rng() % std::size(pieces)];
        normalise(body, reused);  // the same buffer every round
        const std::string expected = reference::normalise(body);
        ASSERT_EQ(reused, expected) << ::testing::PrintToString(body);

        // The same a small buffer at a time, growing it when a run of blanks
        // does not fit.
        std::string pieces;
        std::string buffer(2 + rng() % 24, '\0');
        for (std::size_t from = 0, guard = 0; from < body.size() && guard < 10000; ++guard) {
            const auto step = solmara::normaliseSome(body, from, buffer.data(), buffer.size());
            pieces.append(buffer, 0, step.written);
            if (step.next == from && step.written == 0) buffer.resize(buffer.size() * 2);
            from = step.next;
        }
        ASSERT_EQ(pieces, expected) << ::testing::PrintToString(body);

        // As it arrives from the network: cut anywhere, in pieces of any size.
        solmara::StreamNormaliser stream;
        std::string streamed;
        for (std::size_t at = 0; at < body.size();) {
            const std::size_t size = std::min<std::size_t>(body.size() - at, rng() % 20);
            streamed += stream.feed(std::string_view(body).substr(at, size));
            at += size;
        }
        streamed += stream.finish();
        ASSERT_EQ(streamed, expected) << ::testing::PrintToString(body);

        // The merge counts the lines while it normalises.
        ASSERT_EQ(merged.mergeBody(body).lines, reference::countLines(expected))
            << ::testing::PrintToString(body);
    }
}

TEST(StreamNormaliser, EveryCutOfTheTrickyBodiesGivesTheWholeResult) {
    // Markers, "=" and blank runs straddling the cut, a run longer than a
    // piece, and a body that is only blanks.
    const std::string bodies[] = {
        "Q1015=     METAR SBGR SOLMARA  x SOLMARA\r\n\r\n  = xSOLMARAy =",
        std::string(40, ' ') + "A=" + std::string(11, ' ') + "SOLMARA" + std::string(5, '\n'),
        "SOLMAR SOLMARA= SOLMARASOLMARA   =\t=",
        std::string(9, '\r'),
    };
    for (const std::string& body : bodies) {
        const std::string expected = reference::normalise(body);
        for (std::size_t cut1 = 0; cut1 <= body.size(); ++cut1) {
            for (std::size_t cut2 = cut1; cut2 <= body.size(); ++cut2) {
                solmara::StreamNormaliser stream;
                std::string out(stream.feed(std::string_view(body).substr(0, cut1)));
                out += stream.feed(std::string_view(body).substr(cut1, cut2 - cut1));
                out += stream.feed(std::string_view(body).substr(cut2));
                out += stream.finish();
                ASSERT_EQ(out, expected)
                    << ::testing::PrintToString(body) << " cut at " << cut1 << " and " << cut2;
            }
        }
        // Ready for the next body once finished.
        solmara::StreamNormaliser reused;
        (void)reused.feed("SOLMAR  ");
        (void)reused.finish();
        std::string again(reused.feed(body));
        again += reused.finish();
        EXPECT_EQ(again, expected);
    }
}

TEST(CountLines, CarriageReturnsEndLines) {
    EXPECT_EQ(countLines(""), 0u);
    EXPECT_EQ(countLines("a"), 1u);
    EXPECT_EQ(countLines("a\r"), 1u);
    EXPECT_EQ(countLines("a\rb"), 2u);
    EXPECT_EQ(countLines("\r"), 1u);
    EXPECT_EQ(countLines("a\r "), 2u);
}

TEST(Trim, RemovesBytesUpTo32AtBothEnds) {
    EXPECT_EQ(testing_support::trim(std::string("\r\n\t \x01 a b \x1f\0", 12)), "a b");
    EXPECT_EQ(testing_support::trim(" \r "), "");
    EXPECT_EQ(testing_support::trim("\xA0x\xA0"), "\xA0x\xA0");  // 160 is no control byte
}

TEST(Accumulator, WorkedExampleOfTwoWindows) {
    Accumulator acc;
    const auto m1 = acc.mergeBody(
        "METAR SBGR 011200Z 33005KT CAVOK 27/18 Q1015=\nMETAR SBGL 011200Z 18008KT CAVOK\n" +
        spaces(6) + "30/21 Q1013=\n");
    EXPECT_EQ(m1.lines, 2u);
    EXPECT_EQ(acc.text(),
              "\rMETAR SBGR 011200Z 33005KT CAVOK 27/18 Q1015=\rMETAR SBGL 011200Z 18008KT CAVOK  "
              "30/21 Q1013=");
    const auto m2 = acc.mergeBody("METAR SBGR 011300Z 34006KT CAVOK 28/18 Q1014=\r\n");
    EXPECT_EQ(m2.lines, 1u);
    EXPECT_EQ(acc.text(),
              "METAR SBGR 011200Z 33005KT CAVOK 27/18 Q1015=\rMETAR SBGL 011200Z 18008KT CAVOK  "
              "30/21 Q1013=\rMETAR SBGR 011300Z 34006KT CAVOK 28/18 Q1014=");
}

TEST(Accumulator, EmptyAnswersLeaveOneCarriageReturn) {
    Accumulator acc;
    EXPECT_EQ(acc.mergeBody("").lines, 0u);
    EXPECT_EQ(acc.text(), "\r");
    acc.mergeBody("\r\n \n");
    EXPECT_EQ(acc.text(), "\r");
    acc.mergeBody("A=");
    EXPECT_EQ(acc.text(), "\rA=");
    acc.mergeBody("");
    EXPECT_EQ(acc.text(), "A=\r");
    acc.mergeBody("B=");
    EXPECT_EQ(acc.text(), "A=\rB=");
}

TEST(Accumulator, MergeDescribesTheChangeSoAViewCanFollowIt) {
    // A view that applies each merge's delta ends with the same text as the
    // accumulator, whatever the answers, and an accumulator that keeps no
    // text describes the same merges.
    const std::string bodies[] = {"", "A=\n", "", "  ", "B= C=\r\n", "SOLMARA x", "", "D", ""};
    Accumulator acc;
    Accumulator shapeOnly(false);
    std::string view;
    std::string viewOfShapeOnly;
    for (const std::string& b : bodies) {
        SCOPED_TRACE(::testing::PrintToString(b));
        for (auto [a, v] : {std::pair{&acc, &view}, std::pair{&shapeOnly, &viewOfShapeOnly}}) {
            const auto m = a->mergeBody(b);
            ASSERT_LE(m.dropFront + m.dropBack, v->size());
            v->erase(0, m.dropFront);
            v->erase(v->size() - m.dropBack);
            *v += '\r';
            *v += m.window;
            EXPECT_EQ(a->size(), v->size());
        }
        EXPECT_EQ(view, acc.text());
        EXPECT_EQ(viewOfShapeOnly, view);
    }
    EXPECT_EQ(shapeOnly.text(), "");
}
