// consulta-solmara-cli: its options, and the program run against a scripted
// loopback server: output bytes, status lines, exit codes, Ctrl-C.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <glib.h>

#include "cli/options.h"
#include "cli/output.h"
#include "cli/status_log.h"
#include "decode/columns.h"
#include "decode/records.h"
#include "query/version.h"
#include "tests/cli/cli_run.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/scripted_server.h"
#include "tests/support/small_disk.h"
#include "tests/support/window_script.h"
#include "tests/support/worked_example.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using solmara::Instant;
namespace cli = solmara::cli;
using testing_support::ChildProcess;
using testing_support::ScriptedServer;

namespace {

cli::Parsed parse(std::vector<std::string_view> args) {
    return cli::parse(args);
}

using testing_support::readFile;

}  // namespace

TEST(CliOptions, SelectionsAndDefaults) {
    const auto p = parse({"--mensagens",
                          "synop,metar,sigmet",
                          "--localidades=SBGR, SBSP",
                          "--sem-data-hora",
                          "--cabecalho",
                          "--molvena",
                          "--host",
                          "127.0.0.1:8080",
                          "--inicio",
                          "2015-03-01T05",
                          "--fim",
                          "2015-03-02",
                          "--tempo-limite",
                          "2.5",
                          "-o",
                          "x.txt",
                          "--separador",
                          "cr",
                          "-q",
                          "--"});
    ASSERT_TRUE(std::holds_alternative<cli::Options>(p));
    const auto& o = std::get<cli::Options>(p);
    EXPECT_EQ(solmara::codeList(o.selections), "metar,sigmet,synop");
    EXPECT_EQ(o.selections.localidades, "SBGR, SBSP");
    EXPECT_FALSE(o.selections.dataHora);
    EXPECT_TRUE(o.selections.cabecalho);
    EXPECT_TRUE(o.selections.molvena);
    EXPECT_EQ(o.host, "127.0.0.1:8080");
    EXPECT_EQ(o.start.stamp(), "2015030105");
    EXPECT_EQ(o.end.stamp(), "2015030223");  // a date alone ends at 23
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.policy.waitLimit, 2500ms);
    EXPECT_EQ(o.output, "x.txt");
    EXPECT_EQ(o.separator, cli::Separator::CarriageReturn);
    const auto r =
        std::get<cli::Options>(parse({"--mensagens", "taf", "--inicio=2015-03-01",
                                      "--fim=2015-03-01", "--tentativas", "10", "--paralelo=4"}));
    EXPECT_EQ(r.policy.attempts, 10u);
    EXPECT_EQ(r.policy.parallel, 4u);

    EXPECT_EQ(r.start.stamp(), "2015030100");  // a date alone starts at 00
    EXPECT_EQ(r.end.stamp(), "2015030123");

    const auto d = std::get<cli::Options>(
        parse({"--mensagens", "taf", "--inicio", "2015-03-01T00", "--fim", "2015-03-01T00"}));
    EXPECT_FALSE(d.quiet);
    EXPECT_TRUE(d.selections.dataHora);
    EXPECT_EQ(d.policy.waitLimit, 90s);
    EXPECT_EQ(d.separator, cli::Separator::LineFeed);
    EXPECT_EQ(d.policy.attempts, 3u);
    EXPECT_EQ(d.policy.parallel, 1u);
}

// ISO times as people paste them, with minutes and a Z; only the hour counts.
TEST(CliOptions, IsoTimesWithMinutesOrZAreTakenOnTheHour) {
    const struct {
        std::string_view text;
        std::optional<std::string> stamp;
    } cases[] = {
        {"2025-01-01T10", "2025010110"},       {"2025-01-01T10:00", "2025010110"},
        {"2025-01-01T10Z", "2025010110"},      {"2025-01-01T10:00Z", "2025010110"},
        {"2025-01-01", "2025010100"},          {"2025-01-01T10:30", std::nullopt},
        {"2025-01-01T10:00:00", std::nullopt}, {"2025-01-01Z", std::nullopt},
        {"2025-01-01T10ZZ", std::nullopt},     {"2025-01-01T10:0Z", std::nullopt},
        {"2025-01-01T24:00Z", std::nullopt},   {"2025-01-01T10:00z", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto instant = cli::parseInstant(c.text);
        ASSERT_EQ(instant.has_value(), c.stamp.has_value());
        if (instant) {
            EXPECT_EQ(instant->stamp(), *c.stamp);
        }
    }
    const auto o = std::get<cli::Options>(parse(
        {"--mensagens", "metar", "--inicio", "2025-01-01T10:00Z", "--fim", "2025-01-01T12Z"}));
    EXPECT_EQ(o.start.stamp(), "2025010110");
    EXPECT_EQ(o.end.stamp(), "2025010112");
}

TEST(CliOptions, ErrorsNameWhatWasWrong) {
    struct Case {
        std::vector<std::string_view> args;
        std::string mentions;
    };
    const Case cases[] = {
        {{"--mensagens", "metar,xyz"}, "\"xyz\""},
        {{"--mensagens", "metar,speci"}, "\"speci\" (os SPECI vêm com metar"},
        {{"--mensagens", "SPECI"}, "\"SPECI\" (os SPECI vêm com metar"},
        {{"--mensagens", "metar", "--inicio", "2015-03-01T10:30"}, "\"2015-03-01T10:30\""},
        {{"--mensagens", "metar", "--inicio", "2015-02-29T00"}, "\"2015-02-29T00\""},
        {{"--mensagens", "metar", "--fim", "2015-03-01 00"}, "\"2015-03-01 00\""},
        {{"--mensagens", "metar", "--fim", "2015-03-01T24"}, "\"2015-03-01T24\""},
        {{"--mensagens", "metar", "--host", "a/b"}, "\"a/b\""},
        {{"--mensagens", "metar", "--tempo-limite", "0"}, "\"0\""},
        {{"--mensagens", "metar", "--separador", "crlf"}, "\"crlf\""},
        {{"--mensagens", "metar", "--tentativas", "0"}, "\"0\" (de 1 a 10)"},
        {{"--mensagens", "metar", "--fim", "2015-03-01"}, "falta --inicio"},
        {{"--mensagens", "metar", "--inicio", "2015-03-01"}, "falta --fim"},
        {{"--mensagens", "metar", "--inicio", "2015-3-01"}, "\"2015-3-01\""},
        {{"--mensagens", "metar", "--inicio", "2015-02-30"}, "\"2015-02-30\""},
        {{"--mensagens", "metar", "--", "extra"}, "\"extra\""},
        {{"--mensagens", "metar", "--tentativas", "11"}, "\"11\""},
        {{"--mensagens", "metar", "--paralelo", "5"}, "\"5\" (de 1 a 4)"},
        {{"--mensagens", "metar", "--formato", "xml"}, "\"xml\" (texto, csv, jsonl ou geojson)"},
        {{"--mensagens", "sigmet", "--formato", "geojson", "--tabela", "taf-horas"},
         "--formato geojson só vale com --tabela avisos-area"},
        {{"--mensagens", "metar", "--formato", "csv", "--separador", "cr"}, "--formato texto"},
        {{"--mensagens", "taf", "--formato", "csv", "--tabela", "taf"},
         "\"taf\" (mensagens, taf-periodos, taf-horas"},
        {{"--mensagens", "taf", "--tabela", "taf-horas"}, "--tabela só vale com --formato csv"},
        {{"--mensagens", "taf", "--tabela=taf-horas", "--formato", "texto"},
         "--tabela só vale com --formato csv"},
        {{"--mensagens", "taf", "--formato", "jsonl", "--tabela"},
         "a opção --tabela pede um valor"},
        {{"--entrada", "a.txt", "--separador", "cr"}, "não vale com --entrada"},
        {{"--entrada", "a.txt", "--inicio", "2015-03-01"}, "falta --fim"},
        {{"--entrada", "a.txt", "--cabecalho"}, "a opção --cabecalho é da consulta"},
        {{"--mensagens", "metar", "--paralelo", "-1"}, "\"-1\""},
        {{"--mensagens", "metar", "--bogus"}, "\"--bogus\""},
        {{"--mensagens"}, "--mensagens"},
        {{"--mensagens", "metar", "--cabecalho=sim"}, "--cabecalho"},
        {{"--mensagens", "metar", "--renovar", "--sem-arquivo"}, "não vale com --sem-arquivo"},
        {{"--entrada", "a.txt", "--sem-arquivo"}, "a opção --sem-arquivo é da consulta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mentions);
        const auto p = parse(c.args);
        ASSERT_TRUE(std::holds_alternative<cli::UsageError>(p));
        EXPECT_NE(std::get<cli::UsageError>(p).message.find(c.mentions), std::string::npos)
            << std::get<cli::UsageError>(p).message;
    }
    for (const auto& args : {std::vector<std::string_view>{},
                             {"--mensagens", ""},
                             {"--mensagens", ",", "--localidades", "SBGR"}}) {
        const auto p = parse(args);
        ASSERT_TRUE(std::holds_alternative<solmara::Refusal>(p));
        EXPECT_EQ(std::get<solmara::Refusal>(p).message, solmara::kNoTypeSelected);
    }
}

// The line-feed form as a run writes it: each window's raw answer through
// the stream store into a file.
TEST(CliOutput, LineFeedFormHasOneMessagePerLineAndNoEmptyLines) {
    const struct {
        std::vector<std::string> answers;
        std::string written;
    } cases[] = {
        {{}, ""},
        {{""}, ""},                      // the results text "\r"
        {{"A=", "B="}, "A=\nB=\n"},      // "\rA=\rB="
        {{"A=     B", ""}, "A=\n B\n"},  // "A=\r B\r": a blank opening a line stays
        {{"A=\r\n\r\n", "", "B=\r\n"}, "A=\nB=\n"},
    };
    const fs::path path =
        fs::temp_directory_path() / ("solmara-lf-" + std::to_string(getpid()) + ".txt");
    for (const auto& c : cases) {
        {
            solmara::OutputFile out(path.string());
            cli::ResultWriter writer(out, cli::Separator::LineFeed);
            cli::StreamStore store(writer);
            for (const auto& a : c.answers) {
                store.begin();
                store.store(a);
                (void)store.finish();
            }
            writer.finish();
            out.commit();
        }
        EXPECT_EQ(readFile(path), c.written) << "answers: " << c.answers.size();
    }
    fs::remove(path);
}

TEST_F(CliRun, ThreeWindowsGiveTheStatusLinesAndBothOutputForms) {
    ScriptedServer server([](std::size_t n, const std::string&) {
        return testing_support::ok(testing_support::kExampleBodies[n % 3]);
    });

    ChildProcess lf(argv(server, {}), dir.string());
    EXPECT_EQ(lf.wait(), 0) << lf.err();
    EXPECT_EQ(lf.out(),
              "METAR SBGR 011200Z 33005KT CAVOK 27/18 Q1015=\nMETAR SBGL 011200Z 18008KT CAVOK  "
              "30/21 Q1013=\nMETAR SBGR 011300Z 34006KT CAVOK 28/18 Q1014=\n");
    EXPECT_EQ(lf.err(), testing_support::kExampleStatus +
                            "Janelas: 3 de 3 obtidas (0 com nova tentativa); mensagens: 3; "
                            "saída: saída padrão.\n");

    ChildProcess cr(argv(server, {"--separador", "cr", "-o", "saida.txt"}), dir.string());
    EXPECT_EQ(cr.wait(), 0) << cr.err();
    EXPECT_EQ(cr.out(), "");
    EXPECT_EQ(readFile(dir / "saida.txt"), testing_support::kExampleResults);
    EXPECT_FALSE(fs::exists(dir / "apiSolmaraFileTMP.txt"));
}

TEST_F(CliRun, AFailedWindowExitsOneAndKeepsTheOthers) {
    ScriptedServer server([](std::size_t n, const std::string&) {
        return n == 1 ? testing_support::answer("HTTP/1.0 404 Not Found", "")
                      : testing_support::ok("W" + std::to_string(n) + "=");
    });
    ChildProcess p(argv(server, {}), dir.string());
    EXPECT_EQ(p.wait(), 1);
    EXPECT_EQ(p.out(), "W0=\nW2=\n");
    EXPECT_NE(p.err().find("Falha ao obter dados de 2015030201 até 2015030301: HTTP 404.\n"),
              std::string::npos);
    EXPECT_NE(p.err().find("Atenção: 1 de 3 janelas não foram obtidas.\nProcesso concluído!\n"),
              std::string::npos);
}

TEST_F(CliRun, RefusalsAndRunErrorsSendNothingAndLeaveTheOutputAlone) {
    ScriptedServer server(
        [](std::size_t, const std::string&) { return testing_support::ok("A="); });
    std::ofstream(dir / "saida.txt") << "old results";

    auto noLocality = argv(server, {"-o", "saida.txt"});
    noLocality[4] = "SBG";
    ChildProcess refused(noLocality, dir.string());
    EXPECT_EQ(refused.wait(), 2);
    EXPECT_EQ(refused.err(),
              "Não foi informado ao menos uma localidade para se realizar a consulta.\n");

    auto backwards = argv(server, {"--fim", "2015-02-28T23"});
    ChildProcess period(backwards, dir.string());
    EXPECT_EQ(period.wait(), 2);
    EXPECT_EQ(period.err(),
              "Realizando consulta pela INTERNET!\nInício do período é maior que o final do "
              "período para se realizar a consulta.\n");
    EXPECT_FALSE(fs::exists(dir / "apiSolmaraFileTMP.txt"));

    fs::create_directory(dir / "pasta");
    ChildProcess folder(argv(server, {"-o", "pasta"}), dir.string());
    EXPECT_EQ(folder.wait(), 3);
    EXPECT_EQ(folder.err(), "Unable to create file \"pasta\": é uma pasta\n");

    fs::permissions(dir / "saida.txt", fs::perms::owner_read | fs::perms::group_read);
    ChildProcess readOnly(argv(server, {"-o", "saida.txt"}), dir.string());
    EXPECT_EQ(readOnly.wait(), 3);  // refused also when run as root
    EXPECT_EQ(readOnly.err(), "Unable to create file \"saida.txt\": sem permissão\n");
    fs::permissions(dir / "saida.txt", fs::perms::owner_read | fs::perms::owner_write);

    ChildProcess closed(argv(server, {}), dir.string(), {.closeOut = true});
    EXPECT_EQ(closed.wait(), 3);
    EXPECT_EQ(closed.err(),
              "A saída padrão está fechada: use -o ARQUIVO para gravar o resultado.\n");

    ChildProcess missingFolder(argv(server, {"-o", "nao/existe.txt"}), dir.string());
    EXPECT_EQ(missingFolder.wait(), 3);
    EXPECT_NE(
        missingFolder.err().find("Unable to create file \"nao/existe.txt\": pasta inexistente\n"),
        std::string::npos);

    // No host in the key file and no --host: nothing is asked of anyone.
    const std::string conf =
        (dir / "config" / "consulta-solmara" / "consulta-solmara.conf").string();
    for (const bool molvena : {false, true}) {
        auto noHost = argv(server, {"-o", "saida.txt"});
        noHost.erase(noHost.end() - 4, noHost.end() - 2);  // --host HOST
        if (molvena) noHost.push_back("--molvena");
        ChildProcess p(noHost, dir.string());
        EXPECT_EQ(p.wait(), 2);
        EXPECT_EQ(p.err(), molvena ? "Nenhum servidor configurado para a solicitação Molvena: "
                                     "defina molvena= em " +
                                         conf + ".\n"
                                   : "Nenhum servidor configurado para a solicitação Internet: "
                                     "defina internet= em " +
                                         conf + ".\n");
    }

    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(readFile(dir / "saida.txt"), "old results");
}

TEST_F(CliRun, FifoAsTheKeyFileIsIgnoredWithAWarningAndNeverWaitedOn) {
    ScriptedServer server(
        [](std::size_t, const std::string&) { return testing_support::ok("A="); });
    const fs::path conf = dir / "config" / "consulta-solmara" / "consulta-solmara.conf";
    fs::create_directories(conf.parent_path());
    ASSERT_EQ(::mkfifo(conf.c_str(), 0600), 0);
    ChildProcess p(argv(server, {}), dir.string());
    // A run that waited for a writer would be killed at the bound.
    EXPECT_EQ(p.wait(), 0) << p.err();
    EXPECT_TRUE(p.err().starts_with("consulta-solmara: ignorando " + conf.string() +
                                    ": não é um arquivo comum\n"))
        << p.err();
    EXPECT_EQ(p.out(), "A=\nA=\nA=\n");
}

TEST_F(CliRun, IntTermAndHupCancelCleanlyAndLeaveNothingBehind) {
    ScriptedServer server([](std::size_t, const std::string&) {
        return testing_support::Script{{"HTTP/1.0 200 OK\r\n\r\npart="},
                                       testing_support::silenceUntilHangUp()};
    });
    std::ofstream(dir / "saida.txt") << "old results";
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        ChildProcess p(argv(server, {"-o", "saida.txt"}), dir.string());
        ASSERT_TRUE(p.waitForStderr("Aguarde...\n")) << p.err();
        p.signal(sig);
        EXPECT_EQ(p.wait(), 130);
        // What the run put in the file was taken back: no message was written.
        EXPECT_TRUE(
            p.err().ends_with("Aguarde...\nConsulta cancelada.\nJanelas: 0 de 3 obtidas (0 "
                              "com nova tentativa); mensagens: 0; saída: saida.txt.\n"))
            << p.err();
        EXPECT_EQ(readFile(dir / "saida.txt"), "old results");
        EXPECT_EQ(folderEntries(), (std::vector<std::string>{"config", "saida.txt"}));
    }
}

TEST_F(CliRun, KilledRunLeavesNoTemporaryBesideTheTarget) {
    ScriptedServer server([](std::size_t, const std::string&) {
        return testing_support::Script{{"HTTP/1.0 200 OK\r\n\r\nA="},
                                       testing_support::silenceUntilHangUp()};
    });
    ChildProcess p(argv(server, {"-o", "saida.txt"}), dir.string());
    ASSERT_TRUE(p.waitForStderr("Aguarde...\n")) << p.err();
    p.signal(SIGKILL);
    EXPECT_EQ(p.wait(), 128 + SIGKILL);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"config"});
}

TEST_F(CliRun, HelpAndVersion) {
    ChildProcess help({CLI_BINARY, "--help"}, dir.string());
    EXPECT_EQ(help.wait(), 0);
    EXPECT_NE(help.out().find("Exemplo:"), std::string::npos);
    EXPECT_NE(help.out().find("--mensagens LISTA"), std::string::npos);
    ChildProcess version({CLI_BINARY, "--version"}, dir.string());
    EXPECT_EQ(version.wait(), 0);
    EXPECT_EQ(version.out(), "consulta-solmara-cli " + std::string(solmara::kVersion) + "\n");
}

TEST_F(CliRun, FullDiskLeavesAnExistingOutputFileAsItWas) {
    testing_support::SmallDisk disk("cli", "16k");
    if (!disk.available()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    std::ofstream(disk.path() / "saida.txt") << "old results";
    const std::string big(64 * 1024, 'M');
    ScriptedServer server(
        [&](std::size_t, const std::string&) { return testing_support::ok(big + "="); });
    ChildProcess p(argv(server, {"-o", (disk.path() / "saida.txt").string()}), dir.string());
    EXPECT_EQ(p.wait(), 3);
    EXPECT_TRUE(p.err().ends_with("Stream write error: disco cheio\n")) << p.err();
    EXPECT_EQ(readFile(disk.path() / "saida.txt"), "old results");
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.path()), fs::directory_iterator()), 1);
}

TEST_F(CliRun, TwoRunsInOneFolderBothCompleteAndWriteNothingThere) {
    std::atomic<bool> release{false};
    ScriptedServer slow([&](std::size_t n, const std::string&) {
        // The first run's first window waits until the second run is done.
        for (int i = 0; n == 0 && !release && i < 400; ++i) std::this_thread::sleep_for(25ms);
        return testing_support::ok("S=\r\n");
    });
    ScriptedServer fast(
        [](std::size_t, const std::string&) { return testing_support::ok("F=\r\n"); });
    ChildProcess first(argv(slow, {"--separador", "cr"}), dir.string());
    ASSERT_TRUE(first.waitForStderr("Aguarde...\n"));

    ChildProcess second(argv(fast, {}), dir.string());
    EXPECT_EQ(second.wait(), 0) << second.err();
    EXPECT_EQ(second.out(), "F=\nF=\nF=\n");
    release = true;

    EXPECT_EQ(first.wait(), 0) << first.err();
    EXPECT_EQ(first.out(), "S=\rS=\rS=");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"config"});
}

TEST_F(CliRun, OutputTargetsAreReplacedOrStreamedByWhatTheyAre) {
    ScriptedServer server([](std::size_t n, const std::string&) {
        return testing_support::ok("W" + std::to_string(n % 3) + "=");
    });
    const std::string expected = "W0=\nW1=\nW2=\n";

    // A device stays a device.
    ChildProcess null(argv(server, {"-o", "/dev/null"}), dir.string());
    EXPECT_EQ(null.wait(), 0) << null.err();
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // Our own standard output, reached by its name.
    ChildProcess self(argv(server, {"-o", "/dev/stdout"}), dir.string());
    EXPECT_EQ(self.wait(), 0) << self.err();
    EXPECT_EQ(self.out(), expected);

    // A FIFO gets the messages and stays a FIFO.
    const fs::path fifo = dir / "fila";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string fromFifo;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        fromFifo.assign(std::istreambuf_iterator<char>(in), {});
    });
    ChildProcess toFifo(argv(server, {"-o", fifo.string()}), dir.string());
    EXPECT_EQ(toFifo.wait(), 0) << toFifo.err();
    reader.join();
    EXPECT_EQ(fromFifo, expected);
    EXPECT_TRUE(fs::is_fifo(fifo));
    fs::remove(fifo);

    // A link stays a link; the file it leads to is replaced, in its own
    // folder; a link to a name not yet taken creates the file there.
    fs::create_directories(dir / "real");
    std::ofstream(dir / "real" / "saida.txt") << "old";
    fs::create_symlink("real/saida.txt", dir / "link.txt");
    fs::create_symlink("real/nova.txt", dir / "dangling.txt");
    for (const char* name : {"link.txt", "dangling.txt"}) {
        ChildProcess p(argv(server, {"-o", name}), dir.string());
        EXPECT_EQ(p.wait(), 0) << p.err();
        EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
    }
    EXPECT_EQ(readFile(dir / "real" / "saida.txt"), expected);
    EXPECT_EQ(readFile(dir / "real" / "nova.txt"), expected);

    // A name of 250 bytes.
    const std::string longName(250, 'n');
    ChildProcess named(argv(server, {"-o", longName}), dir.string());
    EXPECT_EQ(named.wait(), 0) << named.err();
    EXPECT_EQ(readFile(dir / longName), expected);
    fs::remove(dir / longName);

    // With standard error closed, no status line finds its way into the file.
    ChildProcess quiet(argv(server, {"-o", "saida.txt"}), dir.string(), {.closeErr = true});
    EXPECT_EQ(quiet.wait(), 0);
    EXPECT_EQ(readFile(dir / "saida.txt"), expected);

    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"config", "dangling.txt", "link.txt",
                                                         "real", "saida.txt"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 2);
}

TEST_F(CliRun, NoWindowObtainedKeepsTheOutputFileAndExitsFour) {
    ScriptedServer server([](std::size_t, const std::string&) {
        return testing_support::answer("HTTP/1.0 503 Busy", "");
    });
    std::ofstream(dir / "saida.txt") << "yesterday's good results";
    for (const char* name : {"saida.txt", "nova.txt"}) {
        SCOPED_TRACE(name);
        ChildProcess p(argv(server, {"-o", name, "--tentativas", "1"}), dir.string());
        EXPECT_EQ(p.wait(), 4);
        EXPECT_NE(p.err().find("Atenção: 3 de 3 janelas não foram obtidas.\n"), std::string::npos);
    }
    EXPECT_EQ(readFile(dir / "saida.txt"), "yesterday's good results");
    EXPECT_FALSE(fs::exists(dir / "nova.txt"));
}

// Piped into head, the run said "Stream write error" and exited 3 when head
// had its lines; like cat, it now ends quietly, by SIGPIPE (141 to a shell).
TEST_F(CliRun, AReaderThatGoesAwayEndsTheRunQuietlyBySigpipe) {
    const std::string body = std::string(256 * 1024, 'M') + "=";
    ScriptedServer server(
        [&](std::size_t, const std::string&) { return testing_support::ok(body); });
    for (const unsigned short terminal : {0, 80}) {
        SCOPED_TRACE(terminal ? "status on a terminal" : "status on a pipe");
        ChildProcess p(argv(server, {}), dir.string(), {.errTerminalColumns = terminal});
        ASSERT_TRUE(p.waitForStdout(10));
        p.closeOutput();  // as `| head -c 10` does
        EXPECT_EQ(p.wait(), 128 + SIGPIPE);
        EXPECT_EQ(p.err().find("Stream write error"), std::string::npos) << p.err();
        EXPECT_EQ(p.err().find("Janelas:"), std::string::npos) << p.err();
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"config"});
    }
}

TEST_F(CliRun, OutputErrorsSayTheirCauseAfterTheirWords) {
    ScriptedServer server(
        [](std::size_t, const std::string&) { return testing_support::ok("METAR SBGR=\n"); });
    std::ofstream(dir / "arquivo") << "a file, not a folder";
    const struct {
        const char* output;
        std::string err;
    } cases[] = {
        // A device that is always full: written into as a stream.
        {"/dev/full", "Stream write error: disco cheio\n"},
        {"nao/existe.txt", "Unable to create file \"nao/existe.txt\": pasta inexistente\n"},
        {"arquivo/saida.txt",
         "Unable to create file \"arquivo/saida.txt\": parte do caminho não é uma pasta\n"},
        {"config", "Unable to create file \"config\": é uma pasta\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        ChildProcess p(argv(server, {"-q", "-o", c.output}), dir.string());
        EXPECT_EQ(p.wait(), 3);
        EXPECT_EQ(p.err(), c.err);
    }
    // A file system mounted read-only.
    testing_support::SmallDisk disk("cli-ro", "16k");
    if (!disk.available()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    ASSERT_EQ(::mount(nullptr, disk.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    const std::string target = (disk.path() / "saida.txt").string();
    ChildProcess p(argv(server, {"-q", "-o", target}), dir.string());
    EXPECT_EQ(p.wait(), 3);
    EXPECT_EQ(p.err(),
              "Unable to create file \"" + target + "\": sistema de arquivos somente leitura\n");
}

TEST_F(CliRun, AnswerOverTheLimitFailsItsWindowAndStaysOutOfTheFile) {
    const std::string big = std::string(3 << 20, 'M') + "=";
    ScriptedServer server([&](std::size_t n, const std::string&) {
        return testing_support::ok(n % 3 == 1 ? big : "W" + std::to_string(n) + "=");
    });
    ChildProcess file(argv(server, {"--limite-janela", "2", "-o", "saida.txt"}), dir.string());
    EXPECT_EQ(file.wait(), 1);
    EXPECT_EQ(readFile(dir / "saida.txt"), "W0=\nW2=\n");
    EXPECT_NE(file.err().find("Falha ao obter dados de 2015030201 até 2015030301: resposta maior "
                              "que 2 MB.\n"),
              std::string::npos)
        << file.err();

    ChildProcess cr(argv(server, {"--limite-janela", "2", "--separador", "cr", "-o", "saida.txt"}),
                    dir.string());
    EXPECT_EQ(cr.wait(), 1);
    EXPECT_EQ(readFile(dir / "saida.txt"), "W3=\rW5=");

    // A stream too: the answer was held whole, so none of it went out.
    ChildProcess stream(argv(server, {"--limite-janela", "2"}), dir.string());
    EXPECT_EQ(stream.wait(), 1);
    EXPECT_EQ(stream.out(), "W6=\nW8=\n");
}

namespace {

// `bytes` of METAR lines ended by CR LF, and the same as the command line
// writes them.
constexpr std::string_view kLine = "METAR SBGR 011200Z 33005KT CAVOK 27/18 Q1015=\r\n";
std::string metarBody(std::size_t bytes) {
    std::string body;
    body.reserve(bytes);
    while (body.size() + kLine.size() <= bytes) body += kLine;
    return body;
}

// A header announcing `body`, and only its first `sent` bytes.
testing_support::Script cutAt(const std::string& body, std::size_t sent) {
    return {{"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
             body.substr(0, sent)}};
}

// Answers by window and attempt, from any number of connections at once.
class PlannedService {
  public:
    using Plan =
        std::function<testing_support::Script(const std::string& window, std::size_t attempt)>;
    explicit PlannedService(Plan plan)
        : plan_(std::move(plan)),
          server_(
              [this](std::size_t, const std::string& request) {
                  const std::string window = testing_support::requestedWindow(request);
                  std::size_t attempt;
                  {
                      std::lock_guard lock(mutex_);
                      attempt = tries_[window]++;
                  }
                  return plan_(window, attempt);
              },
              true) {}
    ScriptedServer& server() { return server_; }

  private:
    Plan plan_;
    std::mutex mutex_;
    std::map<std::string, std::size_t> tries_;
    ScriptedServer server_;
};

}  // namespace

TEST_F(CliRun, OneWindowAtATimeAndInParallelRetryTheSameCutAnswersOnAStream) {
    // Window 1, 10 MiB, is cut after 3 MiB on its first attempt: held whole
    // until it is done, it is taken back and tried again. Window 2, 70 MiB,
    // more than a stream holds, is cut after 68 MiB: what went out cannot be
    // taken back, so it is not tried again, and its failure follows.
    const std::string first = metarBody(10 << 20);
    const std::string second = metarBody(70 << 20);
    const auto plan = [&](const std::string& window, std::size_t attempt) {
        if (window == "2015030100")
            return attempt == 0 ? cutAt(first, 3 << 20) : testing_support::ok(first);
        if (window == "2015030201")
            return attempt == 0 ? cutAt(second, 68 << 20) : testing_support::ok(second);
        return testing_support::ok("W3=\r\n");
    };
    struct Seen {
        int code;
        std::string out, err;
        std::size_t requests;
    };
    const auto runWith = [&](const char* parallel) {
        PlannedService service(plan);
        ChildProcess p(argv(service.server(), {"--paralelo", parallel}), dir.string());
        const int code = p.wait(testing_support::kHeavyChildLimit);
        return Seen{code, p.out(), p.err(), service.server().requests().size()};
    };
    const Seen one = runWith("1");
    const Seen four = runWith("4");
    EXPECT_EQ(one.code, 1) << one.err;
    EXPECT_NE(one.err.find("Nova tentativa (2 de 3) de 2015030100 até 2015030200 em 1 s."),
              std::string::npos)
        << one.err;
    EXPECT_NE(one.err.find("Falha ao obter dados de 2015030201 até 2015030301: resposta "
                           "incompleta (recebidos 71303168 de " +
                           std::to_string(second.size()) + " bytes).\n"),
              std::string::npos)
        << one.err;
    EXPECT_EQ(one.requests, 4u);
    // Window 1 whole, once; the part of window 2 that went out, its line
    // ended; window 3.
    std::string lines;
    for (std::size_t n = first.size() / kLine.size(); n > 0; --n)
        lines += std::string(kLine.substr(0, kLine.size() - 2)) + "\n";
    ASSERT_TRUE(one.out.starts_with(lines + std::string(kLine.substr(0, 20))))
        << one.out.size() << " bytes: " << one.out.substr(0, 200);
    EXPECT_TRUE(one.out.ends_with("\nW3=\n"));
    EXPECT_GT(one.out.size(), lines.size() + (64u << 20));
    // The summary counts the lines the stream got, those of the failed
    // window that went out included.
    EXPECT_TRUE(one.err.ends_with("Janelas: 2 de 3 obtidas (1 com nova tentativa); mensagens: " +
                                  std::to_string(std::count(one.out.begin(), one.out.end(), '\n')) +
                                  "; saída: saída padrão.\n"))
        << one.err;
    EXPECT_EQ(four.code, one.code);
    EXPECT_EQ(four.err, one.err);
    // Tens of MiB: where they part, not a diff.
    const auto parted =
        std::mismatch(four.out.begin(), four.out.end(), one.out.begin(), one.out.end());
    EXPECT_TRUE(four.out == one.out)
        << "sizes " << four.out.size() << " and " << one.out.size() << ", first difference at byte "
        << (parted.first - four.out.begin());
    EXPECT_EQ(four.requests, one.requests);
}

TEST_F(CliRun, ABrokenAnswerFailsItsWindowAndNeverReplacesAGoodFile) {
    using testing_support::Script;
    using testing_support::Step;
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string reports;
    while (reports.size() < 1040) reports += "METAR SBGR 010000Z 00000KT CAVOK 25/18 Q1013=\n";
    reports.resize(1040);
    // 122 bytes in gzip's form: its magic, then bytes that are no message.
    const std::string gzipped = std::string("\x1f\x8b\x08\0", 4) + std::string(118, '\x7f');
    const struct {
        const char* name;
        Script script;
        std::string reason;
        bool retried;
    } cases[] = {
        {"close before the announced length",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(500, 'M')}},
         "resposta incompleta (recebidos 500 de 100000 bytes)",
         true},
        {"reset mid-body",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 999\r\n\r\nMETAR", 50ms, 1, true}},
         "resposta incompleta (recebidos 5 de 999 bytes)",
         true},
        {"a reset at once after 500 bytes of a body of no length",
         {Step{"HTTP/1.0 200 OK\r\n\r\n" + reports.substr(0, 500), 0ms, 1, true}},
         "resposta incompleta (recebidos 500 bytes)",
         true},
        // The server waits for the client to give up.
        {"silence past the wait limit after the header",
         {Step{"HTTP/1.0 200 OK\r\n\r\nMETAR"}, testing_support::silenceUntilHangUp()},
         "resposta incompleta (recebidos 5 bytes)",
         true},
        {"close inside a chunk",
         {Step{chunked + "10\r\nMETAR"}},
         "resposta incompleta (recebidos 5 bytes)",
         true},
        {"headers that never end",
         {Step{"HTTP/1.1 200 OK\r\nX-A: b\r\n"}},
         "resposta incompleta (recebidos 0 bytes)",
         true},
        {"a lone 100 Continue",
         {Step{"HTTP/1.1 100 Continue\r\n\r\n"}},
         "resposta incompleta (recebidos 0 bytes)",
         true},
        {"chunk size not hexadecimal",
         {Step{chunked + "ZZZ\r\nMETAR=\r\n0\r\n\r\n"}},
         "resposta inválida do servidor",
         false},
        {"chunk size too large",
         {Step{chunked + "FFFFFFFFFFFFFFFFFFFF\r\nMETAR=\r\n0\r\n\r\n"}},
         "resposta inválida do servidor",
         false},
        {"chunk size negative",
         {Step{chunked + "-10\r\nMETAR=\r\n0\r\n\r\n"}},
         "resposta inválida do servidor",
         false},
        {"two lengths that differ",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 1040\r\nContent-Length: 11\r\n\r\n" +
               std::string(1040, 'M')}},
         "resposta inválida do servidor",
         false},
        {"gzip never asked for",
         testing_support::answer("HTTP/1.0 200 OK", std::string("\x1f\x8b\x08\0junk=", 9),
                                 "Content-Encoding: gzip\r\n"),
         "resposta em codificação não pedida (gzip)", false},
        // Lengths libcurl would take as none, or as their first digits.
        {"a length of 2^63",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\n" + reports}},
         "resposta inválida do servidor",
         false},
        {"a length of 2^64",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 18446744073709551616\r\n\r\n" + reports}},
         "resposta inválida do servidor",
         false},
        {"a length of 2^64 + 100",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 18446744073709551716\r\n\r\n" + reports}},
         "resposta inválida do servidor",
         false},
        {"a length of 10^23",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 100000000000000000000000\r\n\r\n" + reports}},
         "resposta inválida do servidor",
         false},
        {"a length of two numbers",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 1 0\r\n\r\n" + reports}},
         "resposta inválida do servidor",
         false},
        {"a folded encoding",
         testing_support::answer("HTTP/1.0 200 OK", gzipped, "Content-Encoding:\r\n gzip\r\n"),
         "resposta inválida do servidor", false},
    };
    // What a window must not keep must not be kept either: the next run asks
    // again.
    useArchive = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](std::size_t, const std::string&) { return c.script; });
        auto args =
            argv(server, {"--tentativas", "2", "--tempo-limite", "0.5", "-q", "-o", "prev.txt"});
        args[8] = "2015-03-01T00";  // one window
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            std::ofstream(dir / "prev.txt") << "precious\n";
            ChildProcess p(args, dir.string());
            EXPECT_EQ(p.wait(), 4) << p.err();
            EXPECT_EQ(readFile(dir / "prev.txt"), "precious\n");
            EXPECT_EQ(p.err(), "Falha ao obter dados de 2015030100 até 2015030100: " + c.reason +
                                   ".\nAtenção: 1 de 1 janelas não foram obtidas.\n");
            EXPECT_EQ(server.requests().size(), (c.retried ? 2u : 1u) * run);
            EXPECT_EQ(p.out(), "");
        }
    }
    // The archive is on: a whole answer is asked for once.
    ScriptedServer whole(
        [&](std::size_t, const std::string&) { return testing_support::ok(reports); });
    auto args = argv(whole, {"-q", "-o", "prev.txt"});
    args[8] = "2015-03-01T00";
    for (int run = 1; run <= 2; ++run) {
        ChildProcess p(args, dir.string());
        EXPECT_EQ(p.wait(), 0) << p.err();
    }
    EXPECT_EQ(whole.requests().size(), 1u);
}

TEST_F(CliRun, LargeAnswerStreamsInBoundedMemory) {
    if (testing_support::underSanitizer())
        GTEST_SKIP() << "the sanitizer's own memory makes a bound on the peak meaningless";
    // 300 MiB in one window, as lines of messages.
    const std::string line = "METAR SBGR 011200Z 33005KT CAVOK 27/18 Q1015=\r\n";
    std::string block;
    while (block.size() < 64 * 1024) block += line;
    const int blocks = static_cast<int>((300u << 20) / block.size());
    ScriptedServer server([&](std::size_t, const std::string&) {
        return testing_support::Script{{"HTTP/1.0 200 OK\r\n\r\n"}, {block, 0ms, blocks}};
    });
    // As text, and as records, which are larger than the text.
    for (const char* format : {"texto", "csv"}) {
        SCOPED_TRACE(format);
        auto args = argv(server, {"-o", "/dev/null", "--formato", format});
        args[8] = "2015-03-01T00";  // one window
        ChildProcess p(args, dir.string());
        EXPECT_EQ(p.wait(testing_support::kHeavyChildLimit), 0) << p.err();
        const std::size_t lines = block.size() / line.size() * static_cast<std::size_t>(blocks);
        EXPECT_NE(p.err().find("Adicionando " + std::to_string(lines) + " linhas"),
                  std::string::npos)
            << p.err();
        // The first 64 MiB are held whole (so an attempt cut short there can
        // be taken back); what follows streams.
        EXPECT_LT(p.maxRssKiB(), 96 * 1024) << "peak KiB";
        RecordProperty(std::string("peak_kib_") + format, std::to_string(p.maxRssKiB()));
    }
}

TEST_F(CliRun, AMessageLongerThanTheDecodedBoundStreamsInEveryFormat) {
    if (testing_support::underSanitizer())
        GTEST_SKIP() << "the sanitizer's own memory makes a bound on the peak meaningless";
    // 200 MiB with no line end, from the service and from a saved result.
    const std::string block(64 * 1024, 'M');
    const int blocks = 3200;
    const std::uint64_t size = block.size() * static_cast<std::uint64_t>(blocks);
    ScriptedServer server([&](std::size_t, const std::string&) {
        return testing_support::Script{{"HTTP/1.0 200 OK\r\n\r\n"}, {block, 0ms, blocks}};
    });
    {
        std::ofstream saved(dir / "salvo.txt", std::ios::binary);
        for (int i = 0; i < blocks; ++i) saved << block;
    }
    // The row of a message not decoded: every column empty but mensagem.
    solmara::decode::Columns columns;
    columns.mensagem = "@";
    std::string csv, json;
    solmara::decode::appendCsvHeader(csv);
    solmara::decode::appendCsvRow(columns, csv);
    solmara::decode::appendJsonLine(columns, json);
    const auto split = [](const std::string& row, const char* quote) {
        const auto at = row.find('@');
        return std::pair{row.substr(0, at) + quote, quote + row.substr(at + 1)};
    };
    const struct {
        std::vector<std::string> args;
        std::pair<std::string, std::string> around;  // what comes before and after the M's
    } cases[] = {
        {{"--formato", "csv"}, split(csv, "\"")},
        {{"--formato", "jsonl"}, split(json, "")},
        {{"--formato", "texto", "--cobertura"}, {"", "\n"}},
    };
    for (const bool saved : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.args[1] + (saved ? " --entrada" : ""));
            std::vector<std::string> args;
            if (saved) {
                args = {CLI_BINARY,      "--entrada", "salvo.txt",    "--inicio",
                        "2015-03-01T00", "--fim",     "2015-03-01T00"};
            } else {
                args = argv(server, {});
                args[8] = "2015-03-01T00";  // one window
            }
            args.insert(args.end(), c.args.begin(), c.args.end());
            args.insert(args.end(), {"-q", "-o", "saida"});
            ChildProcess p(args, dir.string());
            EXPECT_EQ(p.wait(testing_support::kHeavyChildLimit), 0) << p.err();
            // Only the end's counts: the coverage's lines, and what a saved
            // file held (the long line is of no known kind).
            std::istringstream err(p.err());
            for (std::string line; std::getline(err, line);)
                EXPECT_TRUE(line.starts_with("Cobertura de ") ||
                            line ==
                                "Entrada: 1 mensagem, 0 fora do período, 1 linha não "
                                "reconhecida.")
                    << line;
            // Below what a single copy of the line would take.
            EXPECT_LT(p.maxRssKiB(), 96 * 1024) << "peak KiB";
            RecordProperty("peak_kib_" + c.args[1] + (saved ? "_entrada" : ""),
                           std::to_string(p.maxRssKiB()));
            const auto& [before, after] = c.around;
            EXPECT_EQ(fs::file_size(dir / "saida"), before.size() + size + after.size());
            std::ifstream out(dir / "saida", std::ios::binary);
            std::string head(before.size() + 16, '\0'), tail(after.size() + 16, '\0');
            out.read(head.data(), static_cast<std::streamsize>(head.size()));
            out.seekg(-static_cast<std::streamoff>(tail.size()), std::ios::end);
            out.read(tail.data(), static_cast<std::streamsize>(tail.size()));
            EXPECT_EQ(head, before + std::string(16, 'M'));
            EXPECT_EQ(tail, std::string(16, 'M') + after);
            out.close();
            fs::remove(dir / "saida");
        }
    }
}

TEST_F(CliRun, WindowsFetchedAheadWaitWithinTheirBudget) {
    if (testing_support::underSanitizer())
        GTEST_SKIP() << "the sanitizer's own memory makes a bound on the peak meaningless";
    // 100 MiB answers, the first one late: the windows after it may hold no
    // more than 64 MiB between them while it comes, and it streams.
    const std::string body = metarBody(100 << 20);
    for (const char* parallel : {"2", "4"}) {
        SCOPED_TRACE(parallel);
        PlannedService service([&](const std::string& window, std::size_t) {
            testing_support::Script s = testing_support::ok(body);
            if (window == "2015030100") s.insert(s.begin(), testing_support::Step{"", 2s});
            return s;
        });
        ChildProcess p(argv(service.server(), {"--paralelo", parallel, "-o", "/dev/null"}),
                       dir.string());
        EXPECT_EQ(p.wait(testing_support::kHeavyChildLimit), 0) << p.err();
        EXPECT_LT(p.maxRssKiB(), 160 * 1024) << "peak KiB";
        RecordProperty(std::string("peak_kib_parallel_") + parallel, std::to_string(p.maxRssKiB()));
    }
}

TEST_F(CliRun, AVeryLongPeriodInParallelTakesItsWindowsAsItGoes) {
    if (testing_support::underSanitizer())
        GTEST_SKIP() << "the sanitizer's own memory makes a bound on the peak meaningless";
    // 3.6 million windows: their slots are made as they are taken, not
    // before the first request.
    ScriptedServer server(
        [](std::size_t, const std::string&) { return testing_support::notFound(); });
    auto args = argv(server, {"--paralelo", "2", "-q"});
    args[6] = "0001-01-01";
    args[8] = "9999-12-31";
    ChildProcess p(args, dir.string());
    ASSERT_TRUE(p.waitForStderr("Falha ao obter dados de 0001010302 até 0001010402: HTTP 404."))
        << p.err();
    p.signal(SIGINT);
    EXPECT_EQ(p.wait(), 130);
    // The period's windows themselves take 55 MiB.
    EXPECT_LT(p.maxRssKiB(), 100 * 1024) << "peak KiB";
    RecordProperty("peak_kib", std::to_string(p.maxRssKiB()));
}

TEST_F(CliRun, OwnStandardOutputByNameKeepsTheCallersOffsetAndAppendMode) {
    ScriptedServer server([](std::size_t n, const std::string&) {
        return testing_support::ok("W" + std::to_string(n % 3) + "=");
    });
    std::ofstream(dir / "log.txt") << "OLD LINE\n";
    ChildProcess appended(argv(server, {"-o", "/dev/stdout"}), dir.string(),
                          {.outFile = (dir / "log.txt").string(), .append = true});
    EXPECT_EQ(appended.wait(), 0) << appended.err();
    EXPECT_EQ(readFile(dir / "log.txt"), "OLD LINE\nW0=\nW1=\nW2=\n");
    EXPECT_TRUE(fs::is_regular_file(dir / "log.txt"));
}

TEST_F(CliRun, CancelledStreamKeepsTheWindowsObtainedEachEnded) {
    // Window 1 arrives, window 2 never ends: what a reader has seen when
    // the run is cancelled is window 1, whole.
    ScriptedServer server([](std::size_t, const std::string& request) {
        if (testing_support::requestedWindow(request) == "2015030201")
            return testing_support::Script{{"HTTP/1.0 200 OK\r\n\r\npart"},
                                           testing_support::silenceUntilHangUp()};
        return testing_support::ok("W=\r\n");
    });
    const struct {
        const char* form;
        std::string kept;
    } cases[] = {{"lf", "W=\n"}, {"cr", "\rW="}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        ChildProcess p(argv(server, {"--separador", c.form}), dir.string());
        ASSERT_TRUE(p.waitForStderr("Adicionando 1 linhas ao resultado.\n")) << p.err();
        ASSERT_TRUE(
            p.waitForStderr("Aguarde...\nAdicionando 1 linhas ao resultado.\nObtendo dados de "
                            "2015030201 até 2015030301\nAguarde...\n"))
            << p.err();
        if (std::string(c.form) == "lf") {
            ASSERT_TRUE(p.waitForStdout(c.kept.size(), 5s));
            EXPECT_EQ(p.out(), c.kept) << "the window's last line waited for the next window";
        }
        p.signal(SIGINT);
        EXPECT_EQ(p.wait(), 130);
        EXPECT_EQ(p.out(), c.kept);
    }
}

TEST_F(CliRun, ParallelRunWritesTheSameBytesAsOneWindowAtATime) {
    using namespace testing_support;
    // A window refused for good, one busy once, one cut short once.
    const WindowPlan plan = {
        {"2015030100", {notFound()}},
        {"2015030201", {busy()}},
        {"2015030302", {cutBody()}},
    };
    struct Seen {
        int code;
        std::string out, err, file;
    };
    const auto runWith = [&](const char* parallel, std::vector<std::string> extra) {
        ScriptedServer server(byWindow(plan, "SPECI SBGL\r\n 1200Z="));
        extra.insert(extra.end(), {"--paralelo", parallel});
        ChildProcess p(argv(server, extra), dir.string());
        Seen seen{p.wait(), p.out(), p.err(), readFile(dir / "saida.txt")};
        fs::remove(dir / "saida.txt");
        return seen;
    };
    for (const auto& form : {std::vector<std::string>{},
                             std::vector<std::string>{"--separador", "cr", "-o", "saida.txt"}}) {
        SCOPED_TRACE(form.empty() ? "lf on stdout" : "cr to a file");
        const Seen one = runWith("1", form);
        const Seen four = runWith("4", form);
        EXPECT_EQ(one.code, 1) << one.err;
        EXPECT_NE(one.err.find("Aguarde...\nNova tentativa (2 de 3) de 2015030201 até 2015030301 "
                               "em 1 s.\nAguarde...\nAdicionando 2 linhas ao resultado.\n"),
                  std::string::npos)
            << one.err;
        // The busy window and the cut one were obtained on their second
        // attempt; the refused one was never tried again.
        EXPECT_TRUE(
            one.err.ends_with("Janelas: 2 de 3 obtidas (2 com nova tentativa); mensagens: "
                              "4; saída: " +
                              std::string(form.empty() ? "saída padrão" : "saida.txt") + ".\n"))
            << one.err;
        EXPECT_EQ(four.code, one.code);
        EXPECT_EQ(four.err, one.err);
        EXPECT_EQ(four.out, one.out);
        EXPECT_EQ(four.file, one.file);
        EXPECT_NE((one.out + one.file).find("SPECI SBGL"), std::string::npos);
    }
}

TEST_F(CliRun, InterruptDuringAPauseCancelsTheRun) {
    ScriptedServer server([](std::size_t, const std::string&) { return testing_support::busy(); });
    ChildProcess p(argv(server, {"--tentativas", "10"}), dir.string());
    ASSERT_TRUE(p.waitForStderr("Nova tentativa (2 de 10)")) << p.err();
    p.signal(SIGINT);
    EXPECT_EQ(p.wait(), 130);
    EXPECT_TRUE(
        p.err().ends_with("Consulta cancelada.\nJanelas: 0 de 3 obtidas (0 com nova "
                          "tentativa); mensagens: 0; saída: saída padrão.\n"))
        << p.err();
    EXPECT_EQ(p.out(), "");
}

TEST_F(CliRun, QuietWritesOnlyFailuresAndATerminalSeesOneProgressLine) {
    using namespace testing_support;
    const WindowPlan plan = {{"2015030201", {notFound()}}};
    const std::string failure = "Falha ao obter dados de 2015030201 até 2015030301: HTTP 404.\n";
    {
        ScriptedServer server(byWindow(plan));
        ChildProcess p(argv(server, {"-q"}), dir.string());
        EXPECT_EQ(p.wait(), 1);
        EXPECT_EQ(p.err(), failure + "Atenção: 1 de 3 janelas não foram obtidas.\n");
        EXPECT_EQ(p.out(), "METAR 2015030100=\nMETAR 2015030302=\n");
    }
    ScriptedServer server(byWindow(plan));
    ChildProcess p(argv(server, {}), dir.string(), Stdio{.errTerminalColumns = 60});
    EXPECT_EQ(p.wait(), 1);
    // The line is redrawn in place ("\r", then erased to its end), never
    // wider than the terminal; failures and the last line stay.
    const std::string& err = p.err();
    EXPECT_NE(err.find("\r\x1b[K[2/3] Obtendo dados de 2015030201… · 1 mensagens até agora"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("\r\x1b[K" + failure), std::string::npos) << err;
    EXPECT_NE(err.find("[3/3] Adicionando 1 linhas ao resu… · 2 mensagens até agora"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("\r\x1b[KAtenção: 1 de 3 janelas não foram obtidas.\n"), std::string::npos)
        << err;
    EXPECT_TRUE(
        err.ends_with("\r\x1b[KProcesso concluído!\nJanelas: 2 de 3 obtidas (0 com nova "
                      "tentativa); mensagens: 2; saída: saída padrão.\n"))
        << err;
    EXPECT_EQ(err.find("Aguarde..."), std::string::npos);
    for (std::size_t at = err.find("\x1b[K"); at != std::string::npos;
         at = err.find("\x1b[K", at + 1)) {
        const std::string line = err.substr(at + 3, err.find_first_of("\r\n", at + 3) - at - 3);
        if (line.starts_with("[")) {
            EXPECT_LT(g_utf8_strlen(line.c_str(), -1), 60) << line;
        }
    }
}

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

}  // namespace

TEST_F(CliRun, RecordsComeOneAMessageAsWindowsArriveWithTheirDaysPlacedByTheWindow) {
    using namespace testing_support;
    // Window 2 is refused; window 3's report is of the day before its start.
    ScriptedServer server([](std::size_t, const std::string& request) {
        const std::string window = requestedWindow(request);
        if (window == "2015030201") return notFound();
        if (window == "2015030302") return ok("METAR SBGR 022300Z 33005KT CAVOK 27/18 Q1015=\r\n");
        return ok(
            "METAR SBGR 010000Z 18012KT 4000 BR BKN008 17/15 Q1009=\r\n"
            "TAF SBGR 010000Z 0100/0124 18010KT CAVOK=\r\n");
    });
    ChildProcess csv(argv(server, {"--formato", "csv", "-q"}), dir.string());
    EXPECT_EQ(csv.wait(), 1) << csv.err();
    const auto rows = splitLines(csv.out());
    ASSERT_EQ(rows.size(), 4u) << csv.out();
    EXPECT_TRUE(rows[0].starts_with("prefixo,tipo,localidade,emissao,validade_inicio,"));
    EXPECT_EQ(rows[1],
              ",METAR,SBGR,2015-03-01T00:00Z,,,METAR SBGR 010000Z 18012KT 4000 BR BKN008 17/15 "
              "Q1009=,180,12,,4000,BR,BKN008,800,17,15,88,1009,IFR,false,,,false,,,false,,,,,BKN,"
              "800,,,,,,,,,,,,,,false,false,false,IMC,");
    EXPECT_TRUE(
        rows[2].starts_with(",TAF,SBGR,2015-03-01T00:00Z,2015-03-01T00:00Z,"
                            "2015-03-02T00:00Z,TAF SBGR"))
        << rows[2];
    // No report column on a TAF, the flags included.
    EXPECT_TRUE(rows[2].ends_with("CAVOK=" + std::string(43, ','))) << rows[2];
    EXPECT_TRUE(rows[3].starts_with(",METAR,SBGR,2015-03-02T23:00Z,,,")) << rows[3];

    ChildProcess json(argv(server, {"--formato", "jsonl", "-q", "-o", "saida.jsonl"}),
                      dir.string());
    EXPECT_EQ(json.wait(), 1) << json.err();
    const auto objects = splitLines(readFile(dir / "saida.jsonl"));
    ASSERT_EQ(objects.size(), 3u);
    for (const std::string& o : objects) {
        EXPECT_TRUE(o.starts_with("{\"prefixo\":null,\"tipo\":")) << o;
        EXPECT_TRUE(o.ends_with("}")) << o;
    }
    EXPECT_NE(objects[0].find("\"teto_pes\":800,\"temperatura_c\":17,"), std::string::npos);
}

TEST_F(CliRun, ASavedResultIsReadInEitherFormInsteadOfTheService) {
    // Save's form (a CR before each message) and the command line's (lines);
    // the day of each report is placed against the latest time so far.
    const std::string a = "METAR SBGR 312300Z 33005KT CAVOK 27/18 Q1015=";
    const std::string b = "METAR SBGR 010000Z 34006KT CAVOK 26/18 Q1014=";
    std::ofstream(dir / "janela.txt", std::ios::binary) << "\r" << a << "\r" << b;
    std::ofstream(dir / "linhas.txt", std::ios::binary) << a << "\n" << b << "\n";
    const std::vector<std::string> period = {"--inicio", "2015-12-31", "--fim", "2016-01-01"};
    const auto saved = [&](const char* file, std::vector<std::string> extra) {
        std::vector<std::string> args = {CLI_BINARY, "--entrada", file};
        args.insert(args.end(), period.begin(), period.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    for (const char* file : {"janela.txt", "linhas.txt"}) {
        SCOPED_TRACE(file);
        ChildProcess text(saved(file, {}), dir.string());
        EXPECT_EQ(text.wait(), 0) << text.err();
        EXPECT_EQ(text.out(), a + "\n" + b + "\n");
        ChildProcess csv(saved(file, {"--formato", "csv"}), dir.string());
        EXPECT_EQ(csv.wait(), 0) << csv.err();
        const auto rows = splitLines(csv.out());
        ASSERT_EQ(rows.size(), 3u) << csv.out();
        EXPECT_TRUE(rows[1].starts_with(",METAR,SBGR,2015-12-31T23:00Z,")) << rows[1];
        EXPECT_TRUE(rows[2].starts_with(",METAR,SBGR,2016-01-01T00:00Z,")) << rows[2];
    }

    // A file that cannot be read; the query's options, which do not apply.
    fs::create_directory(dir / "pasta");
    for (const char* bad : {"nenhum.txt", "pasta"}) {
        ChildProcess p(saved(bad, {}), dir.string());
        EXPECT_EQ(p.wait(), 3);
        EXPECT_EQ(p.err(), "Unable to open file \"" + std::string(bad) + "\"\n");
    }
    for (const auto& option : std::vector<std::vector<std::string>>{{"--mensagens", "metar"},
                                                                    {"--localidades", "SBGR"},
                                                                    {"--host", "127.0.0.1:1"},
                                                                    {"--molvena"},
                                                                    {"--paralelo", "2"},
                                                                    {"--tempo-limite", "5"}}) {
        SCOPED_TRACE(option[0]);
        ChildProcess p(saved("linhas.txt", option), dir.string());
        EXPECT_EQ(p.wait(), 2);
        EXPECT_NE(p.err().find("a opção " + option[0] + " é da consulta ao serviço"),
                  std::string::npos)
            << p.err();
        EXPECT_EQ(p.out(), "");
    }
}

TEST_F(CliRun, TheTafTablesWriteTheTafsOnlyAndATableNeedsCsvOrJsonLines) {
    // REDEMET's TAF for Santos-Dumont, as a public pilots' guide quotes it,
    // between two METARs that these tables leave out.
    std::ofstream(dir / "linhas.txt", std::ios::binary)
        << "METAR SBRJ 052100Z 29005KT 9999 SCT020 26/20 Q1012=\n"
           "TAF SBRJ 052147Z 0600/0612 29005KT 8000 SCT020 TN25/0609Z TX27/0612Z TEMPO 0600/0603 "
           "5000 RA SCT014 BECMG 0609/0611 6000 DZ SCT014 RMK PGA=\n"
           "METAR SBRJ 052200Z 29005KT 9999 SCT020 26/20 Q1012=\n";
    const auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {CLI_BINARY,   "--entrada", "linhas.txt", "--inicio",
                                         "2015-03-05", "--fim",     "2015-03-06"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    ChildProcess periods(run({"--formato", "csv", "--tabela", "taf-periodos"}), dir.string());
    EXPECT_EQ(periods.wait(), 0) << periods.err();
    const auto rows = splitLines(periods.out());
    ASSERT_EQ(rows.size(), 4u) << periods.out();  // the header, BASE, TEMPO, BECMG
    EXPECT_TRUE(
        rows[0].starts_with("prefixo,localidade,emissao,validade_inicio,validade_fim,"
                            "emenda,grupo,inicio,fim,"));
    EXPECT_TRUE(
        rows[1].starts_with(",SBRJ,2015-03-05T21:47Z,2015-03-06T00:00Z,2015-03-06T12:00Z,,"
                            "BASE,2015-03-06T00:00Z,2015-03-06T12:00Z,,290,5,,false,8000,"
                            "false,,SCT020,,,MVFR,VMC,27,2015-03-06T12:00Z,25,"
                            "2015-03-06T09:00Z,RMK PGA,"))
        << rows[1];
    EXPECT_TRUE(rows[2].ends_with(",TEMPO 0600/0603 5000 RA SCT014,")) << rows[2];

    ChildProcess hours(run({"--formato=jsonl", "--tabela=taf-horas", "-o", "horas.jsonl"}),
                       dir.string());
    EXPECT_EQ(hours.wait(), 0) << hours.err();
    const auto objects = splitLines(readFile(dir / "horas.jsonl"));
    ASSERT_EQ(objects.size(), 12u);
    EXPECT_TRUE(
        objects[0].starts_with("{\"prefixo\":null,\"localidade\":\"SBRJ\",\"emissao\":"
                               "\"2015-03-05T21:47Z\",\"emenda\":null,\"hora\":"
                               "\"2015-03-06T00:00Z\",\"antecedencia_h\":2,"))
        << objects[0];
    EXPECT_NE(objects[0].find("\"categoria_pior\":\"MVFR\""), std::string::npos) << objects[0];

    for (const auto& bad :
         std::vector<std::vector<std::string>>{{"--tabela", "taf-horas"},
                                               {"--formato", "texto", "--tabela", "taf-horas"},
                                               {"--formato", "csv", "--tabela", "horas"}}) {
        SCOPED_TRACE(bad.back());
        ChildProcess p(run(bad), dir.string());
        EXPECT_EQ(p.wait(), 2);
        EXPECT_EQ(p.out(), "");
        EXPECT_NE(p.err().find("tabela"), std::string::npos) << p.err();
    }
}

TEST_F(CliRun, CoverageNamesEachLocalitysHoursWithAMetarAndItsLongestGap) {
    // Ten hours. SBGR misses 03, 05 and 06 (two gaps, the longest two hours);
    // SBSP has only SPECI, and none at 09; SBGL has every hour; a TAF counts
    // for nothing.
    std::string saved;
    for (int h = 0; h < 10; ++h) {
        char line[96];
        if (h != 3 && h != 5 && h != 6) {
            std::snprintf(line, sizeof line, "METAR SBGR 01%02d00Z 33005KT CAVOK 27/18 Q1015=\n",
                          h);
            saved += line;
        }
        if (h != 9) {
            std::snprintf(line, sizeof line,
                          "SPECI SBSP 01%02d20Z 33005KT 9999 SCT020 25/18 Q1015=\n", h);
            saved += line;
        }
        std::snprintf(line, sizeof line, "METAR SBGL 01%02d00Z 18008KT CAVOK 30/21 Q1013=\n", h);
        saved += line;
    }
    saved += "TAF SBRJ 010000Z 0100/0124 18010KT CAVOK=\n";
    std::ofstream(dir / "dia.txt", std::ios::binary) << saved;
    ChildProcess p({CLI_BINARY, "--entrada", "dia.txt", "--inicio", "2015-03-01T00", "--fim",
                    "2015-03-01T09", "--cobertura", "-q", "-o", "/dev/null"},
                   dir.string());
    EXPECT_EQ(p.wait(), 0) << p.err();
    EXPECT_EQ(p.err(),
              "Cobertura de SBGR: 7 de 10 horas com METAR; 2 lacunas, a maior de "
              "2015-03-01T05 a 2015-03-01T06 (2 horas).\n"
              "Cobertura de SBSP: 0 de 10 horas com METAR; 9 das que faltam têm só SPECI; 1 "
              "lacuna, a maior de 2015-03-01T00 a 2015-03-01T09 (10 horas).\n"
              "Cobertura de SBGL: 10 de 10 horas com METAR.\n");
}

TEST_F(CliRun, ASavedYearReadWithAPeriodKeepsItsMessagesCountsTheRestAndListsTheGaps) {
    // A byte order mark first; three hours asked for. SBGR has a METAR at 00
    // and 02 and only a SPECI at 01; SBKP reports only the next day, out of
    // the period, and still gets its line; one line is of no known kind.
    const std::string in =
        "METAR SBGR 010000Z 33005KT CAVOK 27/18 Q1015=\n"
        "201503010120 - SPECI SBGR 010120Z 33005KT 4000 BR SCT008 25/18 Q1015=\n"
        "METAR SBGR 010200Z 33005KT CAVOK 27/18 Q1015=\n"
        "METAR SBKP 021000Z 18008KT CAVOK 30/21 Q1013=\n"
        "LIXO\n";
    std::ofstream(dir / "ano.txt", std::ios::binary) << "\xEF\xBB\xBF" << in;
    ChildProcess p({CLI_BINARY, "--entrada", "ano.txt", "--inicio", "2015-03-01T00", "--fim",
                    "2015-03-01T02", "--cobertura", "--lacunas", "lacunas.csv", "-q"},
                   dir.string());
    EXPECT_EQ(p.wait(), 0) << p.err();
    EXPECT_EQ(p.out(),
              "METAR SBGR 010000Z 33005KT CAVOK 27/18 Q1015=\n"
              "201503010120 - SPECI SBGR 010120Z 33005KT 4000 BR SCT008 25/18 Q1015=\n"
              "METAR SBGR 010200Z 33005KT CAVOK 27/18 Q1015=\n"
              "LIXO\n");
    EXPECT_EQ(p.err(),
              "Entrada: 5 mensagens, 1 fora do período, 1 linha não reconhecida.\n"
              "Cobertura de SBGR: 2 de 3 horas com METAR; 1 das que faltam tem só SPECI; 1 "
              "lacuna, a maior de 2015-03-01T01 a 2015-03-01T01 (1 hora).\n"
              "Cobertura de SBKP: 0 de 3 horas com METAR; 1 lacuna, a maior de 2015-03-01T00 a "
              "2015-03-01T02 (3 horas).\n");
    EXPECT_EQ(readFile(dir / "lacunas.csv"),
              "localidade,inicio,fim,horas\n"
              "SBGR,2015-03-01T01:00Z,2015-03-01T01:00Z,1\n"
              "SBKP,2015-03-01T00:00Z,2015-03-01T02:00Z,3\n");

    // The mark is in no form either; nothing left out, no counts line; the
    // gaps file alone writes no coverage line.
    ChildProcess csv({CLI_BINARY, "--entrada", "ano.txt", "--inicio", "2015-03-01T00", "--fim",
                      "2015-03-02T23", "--formato", "csv", "--lacunas", "l2.csv"},
                     dir.string());
    EXPECT_EQ(csv.wait(), 0) << csv.err();
    const auto rows = splitLines(csv.out());
    ASSERT_EQ(rows.size(), 6u) << csv.out();
    EXPECT_TRUE(rows[1].starts_with(",METAR,SBGR,2015-03-01T00:00Z,,,METAR SBGR")) << rows[1];
    EXPECT_EQ(csv.err(), "Entrada: 5 mensagens, 0 fora do período, 1 linha não reconhecida.\n");
    std::ofstream(dir / "ano.txt", std::ios::binary) << in.substr(0, in.size() - 5);
    ChildProcess none({CLI_BINARY, "--entrada", "ano.txt", "--inicio", "2015-03-01T00", "--fim",
                       "2015-03-02T23", "-o", "/dev/null"},
                      dir.string());
    EXPECT_EQ(none.wait(), 0) << none.err();
    EXPECT_EQ(none.err(), "");
}

TEST_F(CliRun, CoverageOfARunHasALineForEveryLocalityAsked) {
    ScriptedServer server([](std::size_t, const std::string&) {
        return testing_support::ok("201503011200 - METAR SBGR 011200Z 33005KT CAVOK 27/18 Q1015=");
    });
    ChildProcess p({CLI_BINARY, "--mensagens", "metar", "--localidades", "SBSP, SBGR", "--inicio",
                    "2015-03-01T12", "--fim", "2015-03-01T13", "--host", server.host(),
                    "--sem-arquivo", "--cobertura", "-q", "-o", "/dev/null"},
                   dir.string());
    EXPECT_EQ(p.wait(), 0) << p.err();
    EXPECT_EQ(p.err(),
              "Cobertura de SBSP: 0 de 2 horas com METAR; 1 lacuna, a maior de 2015-03-01T12 a "
              "2015-03-01T13 (2 horas).\n"
              "Cobertura de SBGR: 1 de 2 horas com METAR; 1 lacuna, a maior de 2015-03-01T13 a "
              "2015-03-01T13 (1 hora).\n");
}

namespace {

const solmara::Window kFirstDay{*Instant::fromCivil(2015, 3, 1, 0),
                                *Instant::fromCivil(2015, 3, 2, 0)};
const solmara::Window kSecondDay{*Instant::fromCivil(2015, 3, 2, 1),
                                 *Instant::fromCivil(2015, 3, 3, 1)};
constexpr std::string_view kClear = "\r\x1b[K";

// A status log whose writes are kept, on a clock the test moves.
struct Screen {
    explicit Screen(cli::StatusMode mode)
        : log(
              mode, [this](std::string_view s) { written += s; }, 200, [this] { return now; }) {}
    std::string written;
    std::chrono::steady_clock::time_point now{};
    cli::StatusLog log;
};

}  // namespace

// At 50 columns the line lost its count of messages, at 30 that and more:
// the status's words are cut first, the window's number and the count stay.
TEST(CliStatusLog, TheLineFitsTheWidthCuttingTheWordsBeforeTheCount) {
    const std::string line = "Obtendo dados de 2025071318 até 2025071417";
    const struct {
        std::size_t columns, silent;
        std::string shown;
    } cases[] = {
        {100, 0, "[187/352] Obtendo dados de 2025071318 até 2025071417 · 1234 mensagens até agora"},
        {60, 0, "[187/352] Obtendo dados de 2025… · 1234 mensagens até agora"},
        {50, 0, "[187/352] Obtendo dad… · 1234 mensagens até agora"},
        {40, 0, "[187/352] 1234 mensagens até agora"},
        {30, 0, "[187/352] 1234 mensagens"},
        {20, 0, "[187/352] 1234 mens"},
        {100, 12,
         "[187/352] Obtendo dados de 2025071318 até 202507… · 1234 mensagens até agora · sem "
         "resposta há 12 s"},
        {60, 12, "[187/352] 1234 mensagens até agora · sem resposta há 12 s"},
        {40, 12, "[187/352] 1234 mensagens"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " columns, " + std::to_string(c.silent) + " s");
        const std::string shown =
            cli::StatusLog::progressLine(187, 352, line, 1234, c.silent, c.columns);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LT(static_cast<std::size_t>(g_utf8_strlen(shown.c_str(), -1)), c.columns);
    }
}

// After narrowing, the terminal had wrapped the old line into rows of the new
// width, and "\r\x1b[K" cleared only the last: the rows above stayed.
TEST(CliStatusLog, AResizeClearsTheRowsTheOldLineWrappedInto) {
    Screen s(cli::StatusMode::Progress);
    s.log.windowStarted(1, 3);
    s.log.status(solmara::fetchingLine(kFirstDay));
    const std::string wide =
        "[1/3] Obtendo dados de 2015030100 até 2015030200 · 0 mensagens até agora";  // 72
    ASSERT_TRUE(s.written.ends_with(std::string(kClear) + wide)) << s.written;
    const struct {
        std::size_t columns;
        std::string erase;  // before the line is drawn again
    } steps[] = {
        {100, ""},                // wider: nothing wrapped
        {20, "\r\x1b[3A\x1b[J"},  // 72 characters in rows of 20: 3 above the cursor's
        {40, ""},                 // the line drawn at 20 is 17 wide
        {36, "\r\x1b[1A\x1b[J"},  // 38 in rows of 36
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.columns);
        s.written.clear();
        s.log.resize(step.columns);
        EXPECT_TRUE(s.written.starts_with(step.erase + std::string(kClear) + "[1/3] "))
            << s.written;
    }
    // Results written meanwhile took the line away: nothing is left to erase.
    s.log.beforeResults();
    s.written.clear();
    s.log.resize(10);
    EXPECT_EQ(s.written, "");
}

TEST(CliStatusLog, RetriesStayAboveTheLineAndCountOnlyForWindowsObtained) {
    // Window 1 is obtained on its second attempt; window 2 fails on its
    // second and last; window 3 is obtained at once.
    const solmara::Window third{*Instant::fromCivil(2015, 3, 3, 2),
                                *Instant::fromCivil(2015, 3, 3, 23)};
    const std::string retry1 = solmara::retryLine(kFirstDay, 2, 3, 1s);
    const std::string retry2 = solmara::retryLine(kSecondDay, 2, 2, 1s);
    for (const auto mode : {cli::StatusMode::Progress, cli::StatusMode::Lines}) {
        SCOPED_TRACE(mode == cli::StatusMode::Progress ? "terminal" : "lines");
        Screen s(mode);
        cli::StatusLog& log = s.log;
        const auto attempts = [&](std::size_t index, const solmara::Window& w,
                                  const std::string& retry) {
            log.windowStarted(index, 3);
            log.status(solmara::fetchingLine(w));
            log.status(solmara::kWait);
            log.waiting();
            if (retry.empty()) return;
            log.retrying(retry);
            log.waiting();
            log.status(solmara::kWait);
            log.waiting();
        };
        attempts(1, kFirstDay, retry1);
        log.windowMerged(2);
        log.status(solmara::addingLine(2));
        attempts(2, kSecondDay, retry2);
        log.failure(solmara::failureLine(kSecondDay, "HTTP 503"));
        attempts(3, third, "");
        log.windowMerged(1);
        log.status(solmara::addingLine(1));
        log.status(solmara::kDone);
        log.finish();
        EXPECT_EQ(log.obtained(), 2u);
        EXPECT_EQ(log.retried(), 1u);
        if (mode != cli::StatusMode::Progress) continue;
        EXPECT_NE(s.written.find(std::string(kClear) + retry1 + "\n" + std::string(kClear) +
                                 "[1/3] Obtendo dados de 2015030100 até 2015030200 · 0 mensagens"),
                  std::string::npos)
            << s.written;
        EXPECT_NE(s.written.find(retry2 + "\n"), std::string::npos) << s.written;
    }
}

TEST(CliStatusLog, ASilentWaitShowsItsSecondsOnATerminalOnly) {
    Screen s(cli::StatusMode::Progress);
    cli::StatusLog& log = s.log;
    const std::string line =
        std::string(kClear) +
        "[1/1] Obtendo dados de 2015030100 até 2015030200 · 0 mensagens até agora";
    log.windowStarted(1, 1);
    log.status(solmara::fetchingLine(kFirstDay));
    log.status(solmara::kWait);
    log.waiting();

    s.now += 4900ms;
    EXPECT_EQ(log.tick(), 100ms);
    EXPECT_TRUE(s.written.ends_with(line)) << s.written;
    s.now += 100ms;
    EXPECT_EQ(log.tick(), 1000ms);
    EXPECT_TRUE(s.written.ends_with(line + " · sem resposta há 5 s")) << s.written;
    s.now += 1500ms;
    EXPECT_EQ(log.tick(), 500ms);
    EXPECT_TRUE(s.written.ends_with(line + " · sem resposta há 6 s")) << s.written;

    // A byte ends the silence at once; the next one counts from it.
    log.received();
    EXPECT_TRUE(s.written.ends_with(line)) << s.written;
    s.now += 5s;
    log.tick();
    EXPECT_TRUE(s.written.ends_with(line + " · sem resposta há 5 s")) << s.written;

    // A retry's pause is the program's own wait, not the service's silence.
    const std::string retry = solmara::retryLine(kFirstDay, 2, 3, 30s);
    log.retrying(retry);
    log.waiting();
    s.now += 20s;
    log.tick();
    EXPECT_TRUE(s.written.ends_with(retry + "\n" + line)) << s.written;

    // Nothing is drawn while results are being written to the terminal.
    log.status(solmara::kWait);
    s.now += 5s;
    log.beforeResults();
    log.tick();
    EXPECT_TRUE(s.written.ends_with(line + std::string(kClear))) << s.written;
    log.afterResults(true);
    EXPECT_TRUE(s.written.ends_with(line + " · sem resposta há 5 s")) << s.written;

    log.finish();
    EXPECT_EQ(log.tick(), std::nullopt);

    // Off a terminal there is no clock at all.
    for (const auto mode : {cli::StatusMode::Lines, cli::StatusMode::Quiet}) {
        Screen off(mode);
        off.log.status(solmara::kWait);
        off.log.waiting();
        off.now += 60s;
        EXPECT_EQ(off.log.tick(), std::nullopt);
        off.log.finish();
        EXPECT_EQ(off.written.find("sem resposta"), std::string::npos) << off.written;
    }
}

TEST_F(CliRun, MessagesOnTheTerminalOfTheProgressLineStartARowOfTheirOwn) {
    ScriptedServer server(testing_support::byWindow({}));
    for (const std::string output : {"", "/dev/stdout"}) {
        SCOPED_TRACE(output.empty() ? "no -o" : output);
        ChildProcess p(argv(server, output.empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{"-o", output}),
                       dir.string(), {.errTerminalColumns = 100, .outOnErrTerminal = true});
        EXPECT_EQ(p.wait(), 0) << p.err();
        const std::string& screen = p.err();
        for (const char* w : {"2015030100", "2015030201", "2015030302"}) {
            SCOPED_TRACE(w);
            const std::string message = "METAR " + std::string(w) + "=\n";
            const auto at = screen.find(message);
            ASSERT_NE(at, std::string::npos) << screen;
            // The progress line was erased just before, and is drawn again
            // just after.
            EXPECT_EQ(screen.substr(at - kClear.size(), kClear.size()), kClear) << screen;
            EXPECT_EQ(screen.substr(at + message.size(), kClear.size() + 1),
                      std::string(kClear) + "[")
                << screen;
        }
        EXPECT_TRUE(screen.ends_with(
            "\r\x1b[KProcesso concluído!\nJanelas: 3 de 3 obtidas (0 com nova tentativa); "
            "mensagens: 3; saída: " +
            (output.empty() ? "saída padrão" : output) + ".\n"))
            << screen;
    }

    // The CR form leaves its row open: no line is drawn over a message, and
    // what the log writes next starts on a row of its own.
    ChildProcess cr(argv(server, {"--separador", "cr"}), dir.string(),
                    {.errTerminalColumns = 100, .outOnErrTerminal = true});
    EXPECT_EQ(cr.wait(), 0) << cr.err();
    EXPECT_EQ(cr.err().find("=\r\x1b[K"), std::string::npos) << cr.err();
    EXPECT_TRUE(
        cr.err().ends_with("METAR 2015030302=\nProcesso concluído!\nJanelas: 3 de 3 obtidas "
                           "(0 com nova tentativa); mensagens: 3; saída: saída padrão.\n"))
        << cr.err();
}

TEST_F(CliRun, ANarrowedTerminalGetsLinesThatFitItsNewWidth) {
    std::promise<void> narrowedPromise;
    const std::shared_future<void> narrowed = narrowedPromise.get_future().share();
    // The first answer waits until the terminal has been narrowed.
    ScriptedServer server([narrowed](std::size_t n, const std::string& request) {
        if (n == 0) narrowed.wait_for(20s);
        return testing_support::ok("METAR " + testing_support::requestedWindow(request) + "=");
    });
    // Declared after the server, so that a test that stops early breaks the
    // promise and frees the server's thread.
    std::promise<void> release = std::move(narrowedPromise);
    ChildProcess p(argv(server, {}), dir.string(), {.errTerminalColumns = 100});
    ASSERT_TRUE(p.waitForStderr(
        "\r\x1b[K[1/3] Obtendo dados de 2015030100 até 2015030200 · 0 mensagens até agora"))
        << p.err();
    p.resizeTerminal(40);
    // Drawn again at once, in 39 characters at most, the row the old line
    // wrapped into erased first (the watcher may read the new width twice:
    // at its start and on SIGWINCH; the second time nothing wrapped).
    ASSERT_TRUE(
        p.waitForStderr("\r\x1b[1A\x1b[J\r\x1b[K[1/3] Obtendo… · 0 mensagens até agora", 10s))
        << p.err();
    ASSERT_TRUE(p.waitForStderrEnding("\r\x1b[K[1/3] Obtendo… · 0 mensagens até agora", 10s))
        << p.err();
    const std::size_t narrowedAt = p.err().size();
    release.set_value();
    EXPECT_EQ(p.wait(), 0) << p.err();
    const std::string after = p.err().substr(narrowedAt);
    std::size_t drawn = 0;
    for (std::size_t at = after.find("\x1b[K"); at != std::string::npos;
         at = after.find("\x1b[K", at + 1)) {
        const std::string line = after.substr(at + 3, after.find_first_of("\r\n", at + 3) - at - 3);
        if (!line.starts_with("[")) continue;
        ++drawn;
        EXPECT_LT(g_utf8_strlen(line.c_str(), -1), 40) << line;
    }
    // At least "Adicionando" of window 1, then two lines each of windows 2
    // and 3.
    EXPECT_GE(drawn, 5u) << after;
}

TEST_F(CliRun, ASilentServerIsShownOnTheTerminalLineSecondBySecond) {
    ScriptedServer server([](std::size_t, const std::string&) {
        return testing_support::Script{testing_support::silenceUntilHangUp()};
    });
    auto args = argv(server, {"--tempo-limite", "600"});
    args[8] = "2015-03-01T00";  // one window
    ChildProcess p(args, dir.string(), {.errTerminalColumns = 120});
    ASSERT_TRUE(
        p.waitForStderr("\r\x1b[K[1/1] Obtendo dados de 2015030100 até 2015030100 · 0 "
                        "mensagens até agora · sem resposta há 5 s",
                        15s))
        << p.err();
    ASSERT_TRUE(p.waitForStderr(" · sem resposta há 6 s", 5s)) << p.err();
    p.signal(SIGINT);
    EXPECT_EQ(p.wait(), 130);
    EXPECT_TRUE(
        p.err().ends_with("\r\x1b[KConsulta cancelada.\nJanelas: 0 de 1 obtidas (0 com "
                          "nova tentativa); mensagens: 0; saída: saída padrão.\n"))
        << p.err();
}

TEST_F(CliRun, ATerminalKeepsRetriesOnScreenAndTheSummaryCountsThem) {
    using namespace testing_support;
    ScriptedServer server(byWindow({{"2015030201", {busy()}}, {"2015030302", {notFound()}}}));
    ChildProcess p(argv(server, {"-o", "metar.txt"}), dir.string(), {.errTerminalColumns = 100});
    EXPECT_EQ(p.wait(), 1) << p.err();
    const std::string& err = p.err();
    EXPECT_NE(err.find("\r\x1b[KNova tentativa (2 de 3) de 2015030201 até 2015030301 em 1 s.\n"),
              std::string::npos)
        << err;
    EXPECT_TRUE(
        err.ends_with("\r\x1b[KProcesso concluído!\nJanelas: 2 de 3 obtidas (1 com nova "
                      "tentativa); mensagens: 2; saída: metar.txt.\n"))
        << err;
    EXPECT_EQ(readFile(dir / "metar.txt"), "METAR 2015030100=\nMETAR 2015030201=\n");
}
