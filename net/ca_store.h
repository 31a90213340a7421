#pragma once
// The authorities of a CA bundle, parsed once for a client and shared by
// all its transfers, on every thread. OpenSSL would otherwise load the
// whole bundle into each transfer's TLS context, with a cost that grows
// with the square of its size (a bundle of 6,000 authorities takes seconds
// a window); here a transfer only looks up the few issuers its chain names.

#include <memory>
#include <string_view>
#include <vector>

namespace solmara {

class CaStore {
  public:
    // The certificates of `pem` (a bundle's bytes); none when OpenSSL reads
    // no certificate from them.
    static std::unique_ptr<CaStore> fromPem(std::string_view pem);
    ~CaStore();
    CaStore(const CaStore&) = delete;
    CaStore& operator=(const CaStore&) = delete;

    // Lets the TLS context `sslCtx` (an OpenSSL SSL_CTX, as libcurl's
    // CURLOPT_SSL_CTX_FUNCTION hands it) find its issuers among these
    // authorities, besides those it has. The store must outlive the
    // context. False when OpenSSL refused.
    bool attachTo(void* sslCtx) const;

    std::size_t size() const { return certificates_.size(); }

  private:
    CaStore() = default;
    struct Method;
    std::unique_ptr<Method> method_;
    std::vector<void*> certificates_;  // X509*, sorted by subject
};

}  // namespace solmara
