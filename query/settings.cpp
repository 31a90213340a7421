#include "query/settings.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "net/endpoint.h"

namespace solmara {

namespace {

struct KeyFileDeleter {
    void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
struct GCharDeleter {
    void operator()(gchar* s) const { g_free(s); }
};

}  // namespace

bool isValidHost(std::string_view host) {
    return parseEndpoint(host).has_value();
}

std::string userSettingsPath() {
    std::unique_ptr<gchar, GCharDeleter> p(g_build_filename(
        g_get_user_config_dir(), "consulta-solmara", "consulta-solmara.conf", nullptr));
    return p.get();
}

std::string noHostMessage(bool molvena, std::string_view settingsPath) {
    return std::string("Nenhum servidor configurado para a solicitação ") +
           (molvena ? "Molvena: defina molvena=" : "Internet: defina internet=") + " em " +
           std::string(settingsPath) + ".";
}

namespace {

// A warning is one line: control bytes from the file or its name become blanks.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    return text;
}

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

// The whole content of `path` when it is a regular file (a link to one
// counts); otherwise why not. Opened without blocking, so that a FIFO put
// under the name never holds a cron job or the window's start-up waiting
// for a writer.
std::optional<std::string> readRegularFile(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::string(g_strerror(errno));
    const FdCloser closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::string(g_strerror(errno));
    if (!S_ISREG(st.st_mode)) return std::string("não é um arquivo comum");
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) return std::nullopt;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::string(g_strerror(errno));
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

bool isReadableFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    const FdCloser closer{fd};
    struct stat st {};
    char probe;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, &probe, 1) >= 0;
}

namespace {

using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// [hosts] into `s`, a relative cacert= taken from the key file's folder at
// `path`: why not, when a value is invalid.
std::optional<std::string> readHosts(GKeyFile* kf, const std::string& path, Settings& s) {
    struct Key {
        const char* name;
        std::string* target;
    };
    for (const Key key : {Key{"internet", &s.hostInternet}, Key{"molvena", &s.hostMolvena},
                          Key{"cacert", &s.policy.caBundle}}) {
        GError* unreadable = nullptr;
        std::unique_ptr<gchar, GCharDeleter> v(
            g_key_file_get_string(kf, "hosts", key.name, &unreadable));
        if (unreadable) {
            // Absent is fine; present but not UTF-8 is a bad value like any other.
            const bool absent =
                g_error_matches(unreadable, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_KEY_NOT_FOUND) ||
                g_error_matches(unreadable, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_GROUP_NOT_FOUND);
            g_error_free(unreadable);
            if (absent) continue;
            return "valor inválido em [hosts] " + std::string(key.name) + " (não está em UTF-8)";
        }
        if (!v) continue;
        const std::string value = g_strstrip(v.get());
        if (value.empty()) continue;
        if (key.target == &s.policy.caBundle) {
            // A relative path is the key file's neighbour, wherever the
            // program was started.
            std::unique_ptr<gchar, GCharDeleter> folder(g_path_get_dirname(path.c_str()));
            std::unique_ptr<gchar, GCharDeleter> resolved(
                g_path_is_absolute(value.c_str())
                    ? g_strdup(value.c_str())
                    : g_build_filename(folder.get(), value.c_str(), nullptr));
            s.policy.caBundle = resolved.get();
            continue;
        }
        if (!isValidHost(value))
            return "host inválido em [hosts] " + std::string(key.name) + ": \"" + value + "\"";
        *key.target = value;
    }
    return std::nullopt;
}

// [rede] and [arquivo] into `s`'s policy: why not, when a value is invalid.
std::optional<std::string> readPolicy(GKeyFile* kf, Settings& s) {
    struct Number {
        const char* name;
        PolicyCount count;
    };
    for (const Number n :
         {Number{"limite-janela", PolicyCount::WindowLimitMb},
          Number{"tentativas", PolicyCount::Attempts}, Number{"paralelo", PolicyCount::Parallel}}) {
        if (!g_key_file_has_key(kf, "rede", n.name, nullptr)) continue;
        GError* notNumber = nullptr;
        const gint64 v = g_key_file_get_int64(kf, "rede", n.name, &notNumber);
        const bool bad = notNumber || !setCount(s.policy, n.count, v);
        if (notNumber) g_error_free(notNumber);
        if (bad) return "valor inválido em [rede] " + std::string(n.name);
    }
    if (g_key_file_has_key(kf, "arquivo", "usar", nullptr)) {
        std::unique_ptr<gchar, GCharDeleter> v(
            g_key_file_get_string(kf, "arquivo", "usar", nullptr));
        const std::string value = v ? g_strstrip(v.get()) : "";
        if (value != "sim" && value != "nao")
            return std::string("valor inválido em [arquivo] usar");
        s.policy.useArchive = value == "sim";
    }
    return std::nullopt;
}

}  // namespace

Settings loadSettings(const std::string& path, std::string& warning) {
    Settings defaults;
    defaults.source = path;
    warning.clear();
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return defaults;

    const auto ignore = [&](const std::string& why) {
        warning = oneLine("consulta-solmara: ignorando " + path + ": " + why);
        return defaults;
    };
    std::string text;
    if (const auto why = readRegularFile(path, text)) return ignore(*why);

    KeyFile kf(g_key_file_new());
    GError* err = nullptr;
    if (!g_key_file_load_from_data(kf.get(), text.data(), text.size(), G_KEY_FILE_NONE, &err)) {
        const std::string why = err->message;
        g_error_free(err);
        return ignore(why);
    }
    Settings s = defaults;
    if (const auto why = readHosts(kf.get(), path, s)) return ignore(*why);
    if (const auto why = readPolicy(kf.get(), s)) return ignore(*why);
    return s;
}

}  // namespace solmara
