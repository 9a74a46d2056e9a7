#include "platform/proxylookup.h"

#include <proxy.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace HLX {

namespace {

const char* EnvValue(const ProxySources& sources, const char* name)
{
    const char* value = sources.getEnv ? sources.getEnv(name) : nullptr;
    return (value && *value) ? value : nullptr;
}

// The lower-case name first; the upper-case one too, except HTTP_PROXY, which a web server may set from a
// request header and which libcurl ignores for that reason.
const char* EnvPair(const ProxySources& sources, const std::string& lower)
{
    const char* value = EnvValue(sources, lower.c_str());
    if (value || lower == "http_proxy")
        return value;
    std::string upper = lower;
    for (char& c : upper)
        c = (char)std::toupper((unsigned char)c);
    return EnvValue(sources, upper.c_str());
}

std::string UrlScheme(const std::string& url)
{
    size_t end = url.find("://");
    if (end == std::string::npos)
        return std::string();
    std::string scheme = url.substr(0, end);
    for (char& c : scheme) {
        if (!std::isalnum((unsigned char)c) && c != '+' && c != '-' && c != '.')
            return std::string();
        c = (char)std::tolower((unsigned char)c);
    }
    return scheme;
}

// The manual proxy for url's scheme, else the one for every scheme; null when none is set.
const char* ManualProxy(const ProxySources& sources, const std::string& url)
{
    std::string scheme = UrlScheme(url);
    if (!scheme.empty()) {
        if (const char* value = EnvPair(sources, scheme + "_proxy"))
            return value;
    }
    return EnvPair(sources, "all_proxy");
}

} // namespace

void AppendBypassList(const std::string& list, std::string& noProxy)
{
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = list.find_first_of(" ;,", pos);
        if (end == std::string::npos)
            end = list.size();
        std::string entry = list.substr(pos, end - pos);
        pos = end + 1;
        if (entry.empty() || entry == "<local>")
            continue;
        // A lone "*" bypasses every host; cutting it would send everything through the proxy instead.
        if (entry != "*") {
            if (entry[0] == '*')
                entry.erase(0, 1);
            if (!entry.empty() && entry[0] == '.')
                entry.erase(0, 1);
            if (entry.empty())
                continue;
        }
        if (!noProxy.empty())
            noProxy += ',';
        noProxy += entry;
    }
}

bool AutoDetectProxyForUrl(const std::string& url, std::string& proxy)
{
    pxProxyFactory* factory = px_proxy_factory_new();
    if (!factory)
        return false;
    bool found = false;
    char** proxies = px_proxy_factory_get_proxies(factory, url.c_str());
    // The first entry is the one to use; "direct://" means no proxy.
    if (proxies && proxies[0] && std::strncmp(proxies[0], "direct://", 9) != 0) {
        proxy = proxies[0];
        found = true;
    }
    if (proxies)
        px_proxy_factory_free_proxies(proxies);
    px_proxy_factory_free(factory);
    return found;
}

const ProxySources& SystemProxySources()
{
    static const ProxySources sources{
        [](const char* name) -> const char* { return std::getenv(name); },
        AutoDetectProxyForUrl,
    };
    return sources;
}

bool LookupProxyForUrl(const std::string& url, std::string& proxy, std::string& noProxy)
{
    return LookupProxyForUrl(url, proxy, noProxy, SystemProxySources());
}

bool LookupProxyForUrl(const std::string& url, std::string& proxy, std::string& noProxy,
                       const ProxySources& sources)
{
    if (const char* manual = ManualProxy(sources, url)) {
        proxy = manual;
        if (const char* bypass = EnvPair(sources, "no_proxy"))
            AppendBypassList(bypass, noProxy);
        return true;
    }
    // Without a manual proxy, libproxy applies the bypass list itself and answers "direct" for those hosts.
    std::string found;
    if (!sources.autoDetect || !sources.autoDetect(url, found))
        return false;
    proxy = found;
    return true;
}

} // namespace HLX
