#include "query/settings.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

namespace solmara {

namespace {

// Letters, digits, "-", ".", ":" and brackets: nothing that could carry
// credentials, a path, a query or an escape into the URL.
bool hasOnlyHostCharacters(std::string_view host) {
    for (const char c : host) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '[' ||
                        c == ']';
        if (!ok) return false;
    }
    return true;
}

// Labels of 1 to 63 letters, digits and "-", neither first nor last a "-".
bool isHostName(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    for (std::size_t start = 0;;) {
        const std::size_t dot = name.find('.', start);
        const std::string_view label = name.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
            label.find(':') != std::string_view::npos)
            return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

struct KeyFileDeleter {
    void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
struct GCharDeleter {
    void operator()(gchar* s) const { g_free(s); }
};

}  // namespace

bool isValidHost(std::string_view host) {
    if (host.empty() || !hasOnlyHostCharacters(host)) return false;
    // GLib splits the authority as a URL's and checks the port; the name or
    // the IPv6 literal it gives back is then held to the stricter rules.
    const std::string uri = "http://" + std::string(host) + "/";
    gchar* name = nullptr;
    gint port = -1;
    if (!g_uri_split_network(uri.c_str(), G_URI_FLAGS_NONE, nullptr, &name, &port, nullptr))
        return false;
    const std::unique_ptr<gchar, GCharDeleter> owned(name);
    if (!name || port == 0) return false;
    const auto close = host.rfind(']');
    const auto colon = host.find(':', close == std::string_view::npos ? 0 : close);
    if (colon != std::string_view::npos) {  // a port is written: 1 to 65535, no leading zero
        if (port < 0 || colon + 1 >= host.size() || host[colon + 1] == '0') return false;
    }
    if (host.front() == '[')  // an IPv6 address, and nothing else, in brackets
        return std::string_view(name).find(':') != std::string_view::npos &&
               g_hostname_is_ip_address(name);
    return isHostName(name);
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

    std::unique_ptr<GKeyFile, KeyFileDeleter> kf(g_key_file_new());
    GError* err = nullptr;
    if (!g_key_file_load_from_data(kf.get(), text.data(), text.size(), G_KEY_FILE_NONE, &err)) {
        const std::string why = err->message;
        g_error_free(err);
        return ignore(why);
    }

    Settings s = defaults;
    struct Key {
        const char* name;
        std::string* target;
    };
    for (const Key key : {Key{"internet", &s.hostInternet}, Key{"molvena", &s.hostMolvena}}) {
        GError* unreadable = nullptr;
        std::unique_ptr<gchar, GCharDeleter> v(
            g_key_file_get_string(kf.get(), "hosts", key.name, &unreadable));
        if (unreadable) {
            // Absent is fine; present but not UTF-8 is a bad value like any other.
            const bool absent =
                g_error_matches(unreadable, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_KEY_NOT_FOUND) ||
                g_error_matches(unreadable, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_GROUP_NOT_FOUND);
            g_error_free(unreadable);
            if (absent) continue;
            return ignore("valor inválido em [hosts] " + std::string(key.name) +
                          " (não está em UTF-8)");
        }
        if (!v) continue;
        const std::string value = g_strstrip(v.get());
        if (value.empty()) continue;
        if (!isValidHost(value))
            return ignore("host inválido em [hosts] " + std::string(key.name) + ": \"" + value +
                          "\"");
        *key.target = value;
    }
    struct Number {
        const char* name;
        gint64 low, high;
        std::function<void(gint64)> set;
    };
    const Number numbers[] = {
        {"limite-janela", 1, 1048576,
         [&](gint64 v) { s.windowLimitMb = static_cast<std::size_t>(v); }},
        {"tentativas", 1, kMaxAttempts, [&](gint64 v) { s.attempts = static_cast<unsigned>(v); }},
        {"paralelo", 1, kMaxParallel, [&](gint64 v) { s.parallel = static_cast<unsigned>(v); }},
    };
    for (const Number& n : numbers) {
        if (!g_key_file_has_key(kf.get(), "rede", n.name, nullptr)) continue;
        GError* notNumber = nullptr;
        const gint64 v = g_key_file_get_int64(kf.get(), "rede", n.name, &notNumber);
        const bool bad = notNumber || v < n.low || v > n.high;
        if (notNumber) g_error_free(notNumber);
        if (bad) return ignore("valor inválido em [rede] " + std::string(n.name));
        n.set(v);
    }
    if (g_key_file_has_key(kf.get(), "arquivo", "usar", nullptr)) {
        std::unique_ptr<gchar, GCharDeleter> v(
            g_key_file_get_string(kf.get(), "arquivo", "usar", nullptr));
        const std::string value = v ? g_strstrip(v.get()) : "";
        if (value != "sim" && value != "nao") return ignore("valor inválido em [arquivo] usar");
        s.useArchive = value == "sim";
    }
    return s;
}

}  // namespace solmara
