// How the end of a transfer is read into an outcome, without a server: each
// row is the facts the client gathers from libcurl and its callbacks.

#include "net/classify.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using solmara::AnswerHeader;
using solmara::Arrival;
using solmara::classify;
using solmara::HttpResponse;
using solmara::Outcome;

namespace {

constexpr const char* kHttp = "http://127.0.0.1:8080/mensagens";
constexpr const char* kHttps = "https://127.0.0.1/mensagens";
constexpr const char* kProxy = "http://user:secret@127.0.0.1:3128";
constexpr long kCertHasExpired = 10;  // X509_V_ERR_CERT_HAS_EXPIRED

// An answer whose header arrived whole, with the code and header given.
Arrival answered(long code, AnswerHeader header, const char* url = kHttp) {
    return {.url = url,
            .code = code,
            .header = std::move(header),
            .headerDone = true,
            .connected = true};
}

// A transfer that got no status line.
Arrival unanswered(CURLcode result, const char* url = kHttp) {
    return {.url = url, .result = result};
}

Arrival with(Arrival a, auto change) {
    change(a);
    return a;
}

}  // namespace

TEST(Classify, TellsEachWayATransferEnds) {
    const AnswerHeader length100{.length = 100};
    const AnswerHeader chunked{.chunked = true};
    const AnswerHeader toClose{};
    struct Case {
        const char* name;
        Arrival arrival;
        Outcome outcome;
        long status;
        std::string cause = {};
        bool viaProxy = false;
    };
    const Case cases[] = {
        {"whole answer", answered(200, length100), Outcome::Answered, 200},
        {"body cut before its length",
         with(answered(200, length100), [](Arrival& a) { a.result = CURLE_PARTIAL_FILE; }),
         Outcome::Incomplete, 200},
        {"body silent past the limit",
         with(answered(200, length100), [](Arrival& a) { a.waitedTooLong = true; }),
         Outcome::Incomplete, 200},
        {"the sink's own refusal is no cut",
         with(answered(200, length100), [](Arrival& a) { a.result = CURLE_WRITE_ERROR; }),
         Outcome::Answered, 200},
        {"chunk size that does not read",
         with(answered(200, chunked), [](Arrival& a) { a.result = CURLE_RECV_ERROR; }),
         Outcome::Invalid, 200},
        {"chunked body cut by a reset",
         with(answered(200, chunked),
              [](Arrival& a) {
                  a.result = CURLE_RECV_ERROR;
                  a.osErrno = ECONNRESET;
              }),
         Outcome::Incomplete, 200},
        {"read to close over http", answered(200, toClose), Outcome::Answered, 200},
        {"read to close over https without close_notify", answered(200, toClose, kHttps),
         Outcome::Incomplete, 200},
        {"read to close over https with close_notify",
         with(answered(200, toClose, kHttps), [](Arrival& a) { a.closeNotify = true; }),
         Outcome::Answered, 200},
        {"204 over https needs no close_notify", answered(204, toClose, kHttps), Outcome::Answered,
         204},
        {"informational code as the final answer", answered(102, toClose), Outcome::Answered, 102},
        {"Continue with no answer after it", answered(100, toClose), Outcome::Incomplete, 100},
        {"header not ended",
         with(answered(200, toClose),
              [](Arrival& a) {
                  a.headerDone = false;
                  a.result = CURLE_PARTIAL_FILE;
              }),
         Outcome::Incomplete, 200},
        {"header line libcurl refuses",
         with(answered(200, toClose),
              [](Arrival& a) {
                  a.headerDone = false;
                  a.result = CURLE_WEIRD_SERVER_REPLY;
              }),
         Outcome::Invalid, 200},
        {"header line libcurl refuses, of a 404",
         with(answered(404, toClose),
              [](Arrival& a) {
                  a.headerDone = false;
                  a.result = CURLE_WEIRD_SERVER_REPLY;
              }),
         Outcome::Invalid, 404},
        {"two lengths", answered(200, {.length = 5, .lengthsDiffer = true}), Outcome::Invalid, 200},
        {"an encoding not asked for", answered(200, {.length = 5, .encoding = "gzip"}),
         Outcome::Unrequested, 200},
        {"a 404 decides alone, even cut",
         with(answered(404, length100), [](Arrival& a) { a.result = CURLE_PARTIAL_FILE; }),
         Outcome::Answered, 404},
        {"cancelled, whatever arrived",
         with(answered(200, length100),
              [](Arrival& a) {
                  a.cancelled = true;
                  a.waitedTooLong = true;
              }),
         Outcome::Cancelled, 0},
        {"cancelled before any answer",
         with(unanswered(CURLE_OK), [](Arrival& a) { a.cancelled = true; }), Outcome::Cancelled, 0},
        {"certificate expired",
         with(unanswered(CURLE_PEER_FAILED_VERIFICATION, kHttps),
              [](Arrival& a) { a.verifyResult = kCertHasExpired; }),
         Outcome::Untrusted, 0, "127.0.0.1:443: certificado expirado"},
        {"silent before the connection stood",
         with(unanswered(CURLE_OK), [](Arrival& a) { a.waitedTooLong = true; }),
         Outcome::Unreachable, 500, "127.0.0.1:8080: tempo esgotado"},
        {"silent after the connection stood",
         with(unanswered(CURLE_OK),
              [](Arrival& a) {
                  a.waitedTooLong = true;
                  a.connected = true;
              }),
         Outcome::NoResponse, 0, "127.0.0.1:8080: tempo esgotado"},
        {"refused",
         with(unanswered(CURLE_COULDNT_CONNECT), [](Arrival& a) { a.osErrno = ECONNREFUSED; }),
         Outcome::Unreachable, 500, "127.0.0.1:8080: conexão recusada"},
        {"closed with nothing said", unanswered(CURLE_GOT_NOTHING), Outcome::NoResponse, 0,
         "127.0.0.1:8080: conexão encerrada sem resposta"},
        {"an error a user cannot act on names no cause", unanswered(CURLE_FAILED_INIT),
         Outcome::NoResponse, 0},
        {"the proxy refused, named as tried",
         with(unanswered(CURLE_COULDNT_CONNECT),
              [](Arrival& a) {
                  a.osErrno = ECONNREFUSED;
                  a.proxy = kProxy;
                  a.triedAddress = "127.0.0.1:3128";
              }),
         Outcome::Unreachable, 500, "127.0.0.1:3128: conexão recusada", true},
        {"the proxy's name not found, named without its password",
         with(unanswered(CURLE_COULDNT_RESOLVE_PROXY), [](Arrival& a) { a.proxy = kProxy; }),
         Outcome::Unreachable, 500, "127.0.0.1:3128: nome não encontrado", true},
        {"nothing said inside a tunnel that stands",
         with(unanswered(CURLE_GOT_NOTHING),
              [](Arrival& a) {
                  a.proxy = kProxy;
                  a.tunnelCode = 200;
                  a.triedAddress = "127.0.0.1:3128";
              }),
         Outcome::NoResponse, 0, "127.0.0.1:8080: conexão encerrada sem resposta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResponse r = classify(c.arrival);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.cause, c.cause);
        EXPECT_EQ(r.viaProxy, c.viaProxy);
    }
}

TEST(Classify, CarriesWhatTheAnswerSaid) {
    const HttpResponse cut = classify(with(answered(200, {.length = 100}), [](Arrival& a) {
        a.result = CURLE_PARTIAL_FILE;
        a.received = 10;
        a.detail = "transfer closed with 90 bytes remaining to read";
    }));
    EXPECT_EQ(cut.received, 10u);
    EXPECT_EQ(cut.announced, 100u);
    EXPECT_EQ(cut.detail, "transfer closed with 90 bytes remaining to read");

    // A chunked answer announces no length, whatever else its header said.
    EXPECT_EQ(classify(answered(200, {.length = 7, .chunked = true})).announced, std::nullopt);
    EXPECT_EQ(classify(answered(200, {.length = 5, .encoding = "gzip"})).encoding, "gzip");

    const HttpResponse toHttps =
        classify(answered(301, {.location = "https://127.0.0.1/x"}, "http://127.0.0.1/x"));
    EXPECT_EQ(toHttps.location, "https://127.0.0.1/x");
    EXPECT_TRUE(toHttps.toHttps);
    // Another port is not the same endpoint over https.
    EXPECT_FALSE(classify(answered(301, {.location = "https://127.0.0.1/x"}, kHttp)).toHttps);
    // A Location cut short could lead anywhere.
    EXPECT_FALSE(classify(answered(301, {.location = "https://127.0.0.1/x", .locationCut = true},
                                   "http://127.0.0.1/x"))
                     .toHttps);
    // Only an answered redirect tells where it leads.
    EXPECT_EQ(classify(answered(200, {.length = 0, .location = "https://127.0.0.1/x"})).location,
              "");
}
