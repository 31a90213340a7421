// curl-loop FILE [--service-headers] [-o OUT]: fetches every URL of FILE
// (one per line) one after another with a fresh libcurl easy handle each,
// HTTP/1.0, bodies kept in memory: the floor for a run that must open a new
// connection per window. --service-headers sends the program's own request
// headers (Keep-Alive, Connection, User-Agent, no Accept) instead of curl's.
// -o OUT also writes each body, once it is whole, to the file OUT (made
// anew), as the command line writes its results.

#include <curl/curl.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

size_t append(char* data, size_t size, size_t n, void* user) noexcept {
    try {
        static_cast<std::string*>(user)->append(data, size * n);
    } catch (...) {
        return 0;
    }
    return size * n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    bool serviceHeaders = false;
    const char* out = nullptr;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--service-headers") {
            serviceHeaders = true;
        } else if (a == "-o" && i + 1 < argc) {
            out = argv[++i];
        } else {
            return 2;
        }
    }
    std::FILE* written = out ? std::fopen(out, "wb") : nullptr;
    if (out && !written) return 2;
    curl_slist* headers = nullptr;
    if (serviceHeaders) {
        for (const char* h : {"Keep-Alive: 30", "Connection: keep-alive",
                              "User-Agent: Mozilla/4.0 (compatible; Synapse)", "Accept:"})
            headers = curl_slist_append(headers, h);
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::ifstream urls(argv[1]);
    std::string url, body;
    std::size_t total = 0;
    int failures = 0;
    while (std::getline(urls, url)) {
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), curl_easy_cleanup);
        body.clear();
        curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(h.get(), CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
        curl_easy_setopt(h.get(), CURLOPT_PROXY, "");
        curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h.get(), CURLOPT_BUFFERSIZE, 512L * 1024L);
        curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, append);
        curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &body);
        if (headers) curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, headers);
        if (curl_easy_perform(h.get()) != CURLE_OK) ++failures;
        if (written && std::fwrite(body.data(), 1, body.size(), written) != body.size()) ++failures;
        total += body.size();
    }
    if (written && std::fclose(written) != 0) ++failures;
    std::fprintf(stderr, "curl-loop: %zu bytes, %d failures\n", total, failures);
    curl_slist_free_all(headers);
    curl_global_cleanup();
    return failures == 0 ? 0 : 1;
}
