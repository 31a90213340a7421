#pragma once
// A deliberately naive normaliser: the eight replacements done literally with
// find and replace, one after another. Slow and obviously right, it is the
// oracle the real single-pass normaliser is checked against.

#include <string>

namespace reference {

inline std::string replaceAll(const std::string& in, const std::string& from,
                              const std::string& to) {
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = in.find(from, pos)) != std::string::npos;
         pos = hit + from.size()) {
        out.append(in, pos, hit - pos);
        out += to;
    }
    out.append(in, pos);
    return out;
}

inline std::string normalise(std::string s) {
    s = replaceAll(s, "\n", " ");
    s = replaceAll(s, "\r", " ");
    s = replaceAll(s, "   ", " ");
    s = replaceAll(s, "  ", " ");
    s = replaceAll(s, "= ", "=");
    s = replaceAll(s, "SOLMARA ", "SOLMARA");
    s = replaceAll(s, "=", "=\r");
    s = replaceAll(s, "SOLMARA", "SOLMARA\r");
    return s;
}

inline std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

inline std::size_t countLines(const std::string& s) {
    if (s.empty()) return 0;
    std::size_t n = 0;
    for (char c : s) n += c == '\r';
    return n + (s.back() == '\r' ? 0 : 1);
}

}  // namespace reference
