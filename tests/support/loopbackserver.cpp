#include "support/loopbackserver.h"

#include "platform/tempfolder.h"

#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <strings.h>

namespace zarntest {

struct LoopbackServer::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::map<std::string, Route> routes;
    std::vector<RecordedRequest> requests;
    int inFlight = 0;
    int maxInFlight = 0;
    bool released = false;
    bool stopping = false;

    void Enter()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++inFlight;
        maxInFlight = std::max(maxInFlight, inFlight);
    }
    void Leave()
    {
        std::lock_guard<std::mutex> lock(mutex);
        --inFlight;
    }
    // Sleeps up to ms; returns false when the server is stopping.
    bool Pause(int ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return !wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }
    // Holds a stalled answer until released or stopped (at most 20 s, so a forgotten release cannot hang a run).
    bool Hold()
    {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait_for(lock, std::chrono::seconds(20), [this] { return stopping || released; });
        return !stopping && released;
    }
};

bool RouteGate::WaitForArrivals(int count)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_arrived >= count || m_calledOff; });
    return m_arrived >= count;
}

void RouteGate::Open()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
    }
    m_changed.notify_all();
}

void RouteGate::CallOff()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calledOff = true;
    }
    m_changed.notify_all();
}

bool RouteGate::Pass()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_arrived;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_open || m_shutdown; });
    return !m_shutdown;
}

void RouteGate::Shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shutdown = true;
    }
    m_changed.notify_all();
}

std::string RecordedRequest::Header(const std::string& name) const
{
    for (const auto& h : headers)
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0)
            return h.second;
    return std::string();
}

bool RecordedRequest::HasHeader(const std::string& name) const
{
    for (const auto& h : headers)
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

namespace {

// A key and a self-signed certificate (usable as its own trust anchor) for 127.0.0.1 and localhost,
// or for host alone when one is given.
bool MakeCertificate(const std::string& dir, const std::string& host, std::string& certPath, std::string& keyPath)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        const std::string cn = host.empty() ? "127.0.0.1" : host;
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        const std::string san = host.empty() ? "IP:127.0.0.1,DNS:localhost" : "DNS:" + host;
        const char* exts[][2] = {{"basicConstraints", "critical,CA:TRUE"}, {"subjectAltName", san.c_str()}};
        for (const auto& e : exts) {
            X509_EXTENSION* ext = X509V3_EXT_conf(nullptr, &ctx, e[0], e[1]);
            ok = ok && ext && X509_add_ext(cert, ext, -1) == 1;
            X509_EXTENSION_free(ext);
        }
        ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
    }
    certPath = dir + "/server.crt";
    keyPath = dir + "/server.key";
    if (ok) {
        FILE* c = fopen(certPath.c_str(), "w");
        FILE* k = fopen(keyPath.c_str(), "w");
        ok = c && k && PEM_write_X509(c, cert) == 1 &&
             PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        if (c && fclose(c) != 0)
            ok = false;
        if (k && fclose(k) != 0)
            ok = false;
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace

LoopbackServer::LoopbackServer(Tls tls, const std::string& certificateHost) : m_shared(std::make_shared<Shared>())
{
    m_tls = tls == Tls::SelfSigned;
    if (m_tls) {
        std::string pattern = std::string(HLX::fs::TempFolder()) + "/zarncert.XXXXXX";
        if (!mkdtemp(pattern.data()))
            return;
        m_certDir = pattern;
        std::string keyPath;
        if (!MakeCertificate(m_certDir, certificateHost, m_certPath, keyPath))
            return;
        m_server = std::make_unique<httplib::SSLServer>(m_certPath.c_str(), keyPath.c_str());
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    if (!m_server->is_valid())
        return;

    auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(&req, &res); };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Put(".*", handler);
    m_server->Delete(".*", handler);
    m_server->Patch(".*", handler);
    m_server->set_keep_alive_timeout(1);

    const int port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return;
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        m_listenEnded = true;
    });
    // stop() does nothing to a server that is not listening yet: wait until it is (or could not
    // be), however loaded the machine, or the destructor would wait for the listening thread for ever.
    while (!m_server->is_running() && !m_listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!m_server->is_running())
        return;
    m_port = port;
}

LoopbackServer::~LoopbackServer()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->stopping = true;
        for (auto& route : m_shared->routes)
            if (route.second.gate)
                route.second.gate->Shutdown();
    }
    m_shared->wake.notify_all();
    if (m_server)
        m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
    if (!m_certDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_certDir, ec);
    }
}

std::string LoopbackServer::Url(const std::string& path) const
{
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackServer::SetRoute(const std::string& path, const Route& route)
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->routes[path] = route;
}

void LoopbackServer::SetBody(const std::string& path, const std::string& body)
{
    Route r;
    r.body = body;
    SetRoute(path, r);
}

std::vector<RecordedRequest> LoopbackServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->requests;
}

size_t LoopbackServer::CountRequests(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return static_cast<size_t>(std::count_if(m_shared->requests.begin(), m_shared->requests.end(),
                                             [&](const RecordedRequest& r) { return r.path == path; }));
}

int LoopbackServer::InFlight() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->inFlight;
}

int LoopbackServer::MaxInFlight() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->maxInFlight;
}

void LoopbackServer::ReleaseStalls()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->released = true;
    }
    m_shared->wake.notify_all();
}

void LoopbackServer::Handle(const void* request, void* response)
{
    const httplib::Request& req = *static_cast<const httplib::Request*>(request);
    httplib::Response& res = *static_cast<httplib::Response*>(response);
    std::shared_ptr<Shared> shared = m_shared;

    RecordedRequest rec;
    rec.method = req.method;
    rec.target = req.target;
    rec.path = req.path;
    const size_t q = req.target.find('?');
    if (q != std::string::npos)
        rec.query = req.target.substr(q + 1);
    for (const auto& h : req.headers)
        rec.headers.emplace(h.first, h.second);
    rec.body = req.body;

    Route route;
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->requests.push_back(rec);
        auto it = shared->routes.find(req.path);
        if (it != shared->routes.end()) {
            route = it->second;
            known = true;
        }
    }
    if (!known) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }

    shared->Enter();
    if (route.delayMs > 0 && !shared->Pause(route.delayMs)) {
        shared->Leave();
        res.status = 503;
        return;
    }
    res.status = route.status;
    // A route's own Content-Type replaces the default one of the body (pages for the web views).
    std::string contentType = "application/octet-stream";
    for (const auto& h : route.headers) {
        if (strcasecmp(h.first.c_str(), "Content-Type") == 0)
            contentType = h.second;
        else
            res.set_header(h.first.c_str(), h.second.c_str());
    }

    const bool streamed = route.dropAfter >= 0 || route.stallAfter >= 0 || route.chunked || route.chunkSize > 0;
    if (!streamed) {
        res.set_content(route.body, contentType);
        shared->Leave();
        return;
    }

    // Writes body bytes from offset onwards, honouring the drop, stall and pacing of the route.
    auto provide = [shared, route](size_t offset, httplib::DataSink& sink) -> bool {
        const size_t size = route.body.size();
        if (offset >= size) {
            if (route.chunked)
                sink.done();
            return true;
        }
        size_t end = size;
        if (route.dropAfter >= 0 && offset >= static_cast<size_t>(route.dropAfter))
            return false;
        if (route.stallAfter >= 0 && offset == static_cast<size_t>(route.stallAfter) &&
            !(route.gate ? route.gate->Pass() : shared->Hold()))
            return false;
        if (route.dropAfter >= 0)
            end = std::min(end, static_cast<size_t>(route.dropAfter));
        if (route.stallAfter >= 0 && offset < static_cast<size_t>(route.stallAfter))
            end = std::min(end, static_cast<size_t>(route.stallAfter));
        if (route.chunkSize > 0)
            end = std::min(end, offset + route.chunkSize);
        if (route.chunkDelayMs > 0 && offset > 0 && !shared->Pause(route.chunkDelayMs))
            return false;
        if (end > offset && !sink.write(route.body.data() + offset, end - offset))
            return false;
        return true;
    };
    auto release = [shared](bool) { shared->Leave(); };
    if (route.chunked) {
        res.set_chunked_content_provider(contentType,
                                         [provide](size_t offset, httplib::DataSink& sink) { return provide(offset, sink); },
                                         release);
    } else {
        res.set_content_provider(
            route.body.size(), contentType,
            [provide](size_t offset, size_t, httplib::DataSink& sink) { return provide(offset, sink); }, release);
    }
}

} // namespace zarntest
