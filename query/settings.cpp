#include "settings.h"

#include <glib.h>

#include <memory>

namespace solmara {

namespace {

bool isPort(std::string_view p) {
    if (p.empty() || p.size() > 5) return false;
    unsigned value = 0;
    for (const char c : p) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

bool isHostChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

bool isV6Char(char c) {
    return (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || (c >= '0' && c <= '9') || c == ':' ||
           c == '.';
}

struct KeyFileDeleter {
    void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
struct GCharDeleter {
    void operator()(gchar* s) const { g_free(s); }
};

}  // namespace

bool isValidHost(std::string_view host) {
    std::string_view rest;
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos || close < 3) return false;
        for (const char c : host.substr(1, close - 1))
            if (!isV6Char(c)) return false;
        rest = host.substr(close + 1);
    } else {
        const auto colon = host.find(':');
        const std::string_view name = host.substr(0, colon);
        if (name.empty() || name.size() > 253) return false;
        for (const char c : name)
            if (!isHostChar(c)) return false;
        rest = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
    }
    if (rest.empty()) return true;
    return rest.front() == ':' && isPort(rest.substr(1));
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

}  // namespace

Settings loadSettings(const std::string& path, std::string& warning) {
    const Settings defaults;
    warning.clear();
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return defaults;

    std::unique_ptr<GKeyFile, KeyFileDeleter> kf(g_key_file_new());
    GError* err = nullptr;
    if (!g_key_file_load_from_file(kf.get(), path.c_str(), G_KEY_FILE_NONE, &err)) {
        warning = oneLine("consulta-solmara: ignorando " + path + ": " + err->message);
        g_error_free(err);
        return defaults;
    }

    const auto ignore = [&](const std::string& why) {
        warning = oneLine("consulta-solmara: ignorando " + path + ": " + why);
        return defaults;
    };
    Settings s = defaults;
    struct Key {
        const char* name;
        std::string* target;
    };
    for (const Key key : {Key{"internet", &s.hostInternet}, Key{"molvena", &s.hostMolvena}}) {
        std::unique_ptr<gchar, GCharDeleter> v(
            g_key_file_get_string(kf.get(), "hosts", key.name, nullptr));
        if (!v) continue;
        const std::string value = g_strstrip(v.get());
        if (value.empty()) continue;
        if (!isValidHost(value))
            return ignore("host inválido em [hosts] " + std::string(key.name) + ": \"" + value +
                          "\"");
        *key.target = value;
    }
    if (g_key_file_has_key(kf.get(), "rede", "limite-janela", nullptr)) {
        GError* notNumber = nullptr;
        const gint64 limit = g_key_file_get_int64(kf.get(), "rede", "limite-janela", &notNumber);
        const bool bad = notNumber || limit < 1 || limit > 1048576;
        if (notNumber) g_error_free(notNumber);
        if (bad) return ignore("valor inválido em [rede] limite-janela");
        s.windowLimitMb = static_cast<std::size_t>(limit);
    }
    return s;
}

}  // namespace solmara
