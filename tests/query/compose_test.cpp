// Composition of the query URL from the selections.

#include <gtest/gtest.h>

#include <variant>

#include "query/compose.h"

using solmara::compose;
using solmara::Query;
using solmara::Refusal;
using solmara::Selections;
using solmara::Settings;

namespace {

const Settings kHosts{"inet.example", "molvena.example:8080"};
const std::string kInternet = "http://inet.example/api/consulta_automatica/index.php";
const std::string kMolvena = "http://molvena.example:8080/api/consulta_automatica/index.php";

std::vector<bool> checked(std::size_t size, std::initializer_list<std::size_t> items) {
    std::vector<bool> v(size);
    for (auto i : items) v[i] = true;
    return v;
}

}  // namespace

TEST(Compose, WorkedExamples) {
    struct Case {
        const char* name;
        Selections s;
        std::string url;
        std::string status;
    };
    Selections metarTaf;
    metarTaf.localidade = checked(5, {3, 4});
    metarTaf.localidades = "SBGR,SBSP";

    Selections sigmet;
    sigmet.fir = checked(7, {6});
    sigmet.localidades = "SBAZ";
    sigmet.dataHora = false;
    sigmet.cabecalho = true;
    sigmet.molvena = true;

    Selections synoptic;
    synoptic.sinotico = checked(3, {0, 1, 2});
    synoptic.localidades = "SBMN";

    Selections allAerodrome;
    allAerodrome.localidade = checked(5, {0, 1, 2, 3, 4});
    allAerodrome.localidades = "SBGR";

    Selections severalGroups;  // the window never allows it; composition copes
    severalGroups.sinotico = checked(3, {1});
    severalGroups.fir = checked(7, {0});
    severalGroups.localidade = checked(5, {4});
    severalGroups.localidades = "SBGR";
    severalGroups.dataHora = false;

    const Case cases[] = {
        {"metar taf", metarTaf, kInternet + "?msg=metar,taf&local=SBGR,SBSP",
         "Realizando consulta pela INTERNET!"},
        {"sigmet via molvena", sigmet,
         kMolvena + "?msg=sigmet&local=SBAZ&data_hora=nao&cabecalho=sim",
         "Realizando consulta pela MOLVENA!"},
        {"synoptic", synoptic, kInternet + "?msg=pilot,synop,temp&local=SBMN",
         "Realizando consulta pela INTERNET!"},
        {"all aerodrome", allAerodrome,
         kInternet + "?msg=aviso_aerodromo,ciclone,cinzas,metar,taf&local=SBGR",
         "Realizando consulta pela INTERNET!"},
        {"groups in walk order", severalGroups,
         kInternet + "?msg=taf,airep,synop&local=SBGR&data_hora=nao",
         "Realizando consulta pela INTERNET!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = compose(c.s, kHosts);
        ASSERT_TRUE(std::holds_alternative<Query>(r));
        EXPECT_EQ(std::get<Query>(r).url, c.url);
        EXPECT_EQ(std::get<Query>(r).statusLine, c.status);
    }
}

TEST(Compose, RefusalsComeInOrder) {
    struct Case {
        const char* name;
        bool anyChecked;
        std::string localities;
        std::string_view message;  // empty: accepted
    };
    const Case cases[] = {
        {"nothing at all", false, "", solmara::kNoTypeSelected},
        {"no type, good localities", false, "SBGR", solmara::kNoTypeSelected},
        {"empty localities", true, "", solmara::kNoLocality},
        {"three bytes", true, "SBG", solmara::kNoLocality},
        {"four bytes", true, "SBGR", ""},
        {"four blanks count", true, "    ", ""},
        {"accented letter counts two bytes", true, "SB\xC3\xA7", ""},
        {"two bytes of one letter and one more", true, "\xC3\xA7x", solmara::kNoLocality},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Selections s;
        if (c.anyChecked) s.localidade = checked(5, {3});
        s.localidades = c.localities;
        const auto r = compose(s, kHosts);
        if (c.message.empty()) {
            EXPECT_TRUE(std::holds_alternative<Query>(r));
        } else {
            ASSERT_TRUE(std::holds_alternative<Refusal>(r));
            EXPECT_EQ(std::get<Refusal>(r).message, c.message);
        }
    }
}

TEST(Compose, LocalitiesArePercentEncodedExceptCommasAndUnreserved) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"SBGR,SBSP", "SBGR,SBSP"},
        {"SBGR, SBSP", "SBGR,%20SBSP"},
        {"SBGR\r\nHost: evil", "SBGR%0D%0AHost%3A%20evil"},
        {"S\xC3\xA3o Paulo", "S%C3%A3o%20Paulo"},
        {"a-b.c_d~e", "a-b.c_d~e"},
        {"x&msg=y#z?%", "x%26msg%3Dy%23z%3F%25"},
        {std::string("\0\x7F\xFF", 3), "%00%7F%FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        EXPECT_EQ(solmara::encodeLocalities(c.in), c.out);
    }
    // Every byte outside the request target's printable range gets encoded.
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    for (const char ch : solmara::encodeLocalities(all)) {
        const auto c = static_cast<unsigned char>(ch);
        EXPECT_TRUE(c > 32 && c < 127) << int(c);
    }
}

TEST(Compose, AnHttpsHostGivesAnHttpsUrlAndTheEndpointItNames) {
    const Settings hosts{"https://inet.example", "HTTP://molvena.example:8080"};
    Selections s;
    s.localidade = checked(5, {3});
    s.localidades = "SBGR";
    const auto internet = std::get<Query>(compose(s, hosts));
    EXPECT_EQ(internet.url,
              "https://inet.example/api/consulta_automatica/index.php?msg=metar&local=SBGR");
    EXPECT_EQ(internet.endpoint.scheme, solmara::Scheme::Https);
    EXPECT_EQ(internet.endpoint.origin(), "https://inet.example:443");
    s.molvena = true;
    const auto molvena = std::get<Query>(compose(s, hosts));
    EXPECT_EQ(molvena.url, kMolvena + "?msg=metar&local=SBGR");
    EXPECT_EQ(molvena.endpoint.origin(), "http://molvena.example:8080");
    // Without a prefix the URL is as it always was.
    EXPECT_EQ(std::get<Query>(compose(s, kHosts)).url, kMolvena + "?msg=metar&local=SBGR");
}
