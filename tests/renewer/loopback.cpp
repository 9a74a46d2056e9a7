#include "renewer/loopback.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdio>

namespace renewertest {

namespace {

// Writes a key and a self-signed certificate for 127.0.0.1; false on failure.
bool MakeSelfSigned(const std::string& keyPath, const std::string& certPath)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        // Version field 2 is X.509 v3, since the field counts from zero.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from a minute ago for an hour, so small clock differences do not reject it.
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char*)"127.0.0.1", -1, -1, 0);
        // Issuer equals subject, making it self-signed.
        X509_set_issuer_name(cert, name);
        ok = X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (ok) {
        FILE* keyFile = fopen(keyPath.c_str(), "wb");
        FILE* certFile = fopen(certPath.c_str(), "wb");
        // Short-circuit: nothing is written unless both files opened, and the certificate only
        // after the key succeeded.
        ok = keyFile && certFile && PEM_write_PrivateKey(keyFile, key, nullptr, nullptr, 0, nullptr, nullptr) &&
             PEM_write_X509(certFile, cert);
        if (keyFile)
            fclose(keyFile);
        if (certFile)
            fclose(certFile);
    }
    // Reached on every path, so key and certificate are freed whether or not signing or writing
    // worked.
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace

Loopback::Loopback() : m_server(std::make_unique<httplib::Server>())
{
}

Loopback::Loopback(const std::string& certificateFolder) : m_tls(true)
{
    std::string key = certificateFolder + "/key.pem";
    std::string cert = certificateFolder + "/cert.pem";
    // EXPECT rather than ASSERT, so the server is still built and the test fails without aborting
    // the constructor.
    EXPECT_TRUE(MakeSelfSigned(key, cert));
    m_server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
}

Loopback::~Loopback()
{
    // Stopping first makes listen_after_bind return, so the join below can finish.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void Loopback::Start()
{
    m_port = m_server->bind_to_any_port("127.0.0.1");
    ASSERT_GT(m_port, 0) << "cannot listen on 127.0.0.1";
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() does nothing until the accept loop runs: wait for it, or a quick test would hang at its end.
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(m_server->is_running()) << "the server did not start";
}

std::string Loopback::Url(const std::string& path) const
{
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string PatternBytes(size_t count)
{
    std::string bytes(count, '\0');
    // Fixed seed: the same count always yields the same bytes, from a 13/17/5 xorshift whose low
    // byte is kept.
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = (char)(x & 0xff);
    }
    return bytes;
}

} // namespace renewertest
