#include "net/ca_store.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>

namespace solmara {

namespace {

X509* cert(void* p) {
    return static_cast<X509*>(p);
}

bool subjectBefore(void* a, void* b) {
    return X509_NAME_cmp(X509_get_subject_name(cert(a)), X509_get_subject_name(cert(b))) < 0;
}

}  // namespace

struct CaStore::Method {
    X509_LOOKUP_METHOD* method = nullptr;
    ~Method() { X509_LOOKUP_meth_free(method); }
};

namespace {

// OpenSSL asks a store's lookups for the certificates of a subject when it
// seeks an issuer. Every one of that subject goes into the asking store (a
// chain may need another than the first: a renewed authority), as OpenSSL's
// own folder lookup does; `ret` is filled without a reference of its own,
// the caller taking one.
int bySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* ret) {
    if (type != X509_LU_X509) return 0;
    const auto* all = static_cast<const std::vector<void*>*>(X509_LOOKUP_get_method_data(lookup));
    X509_STORE* store = X509_LOOKUP_get_store(lookup);
    if (!all || !store) return 0;
    const auto first = std::partition_point(all->begin(), all->end(), [&](void* c) {
        return X509_NAME_cmp(X509_get_subject_name(cert(c)), name) < 0;
    });
    auto last = first;
    while (last != all->end() && X509_NAME_cmp(X509_get_subject_name(cert(*last)), name) == 0)
        ++last;
    if (first == last) return 0;
    for (auto c = first; c != last; ++c)
        if (!X509_STORE_add_cert(store, cert(*c))) return 0;
    if (!X509_OBJECT_set1_X509(ret, cert(*first))) return 0;
    X509_free(cert(*first));  // the reference set1 took: the store holds one
    return 1;
}

}  // namespace

std::unique_ptr<CaStore> CaStore::fromPem(std::string_view pem) {
    std::unique_ptr<CaStore> store(new CaStore);
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return nullptr;
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!infos) return nullptr;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
        X509_INFO* info = sk_X509_INFO_value(infos, i);
        if (!info->x509 || !X509_up_ref(info->x509)) continue;
        store->certificates_.push_back(info->x509);
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    if (store->certificates_.empty()) return nullptr;
    std::stable_sort(store->certificates_.begin(), store->certificates_.end(), subjectBefore);
    store->method_ = std::make_unique<Method>();
    store->method_->method = X509_LOOKUP_meth_new("consulta-solmara CA bundle");
    if (!store->method_->method ||
        !X509_LOOKUP_meth_set_get_by_subject(store->method_->method, bySubject))
        return nullptr;
    return store;
}

CaStore::~CaStore() {
    for (void* c : certificates_) X509_free(cert(c));
}

bool CaStore::attachTo(void* sslCtx) const {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
    if (!store) return false;
    X509_LOOKUP* lookup = X509_STORE_add_lookup(store, method_->method);
    return lookup &&
           X509_LOOKUP_set_method_data(lookup, const_cast<std::vector<void*>*>(&certificates_));
}

}  // namespace solmara
