#pragma once
// The proxy that the user's settings prescribe for one URL, in the form libcurl takes.
#include <functional>
#include <string>

namespace HLX {

// Where the look-up reads the user's settings. The defaults read the process environment and libproxy.
struct ProxySources {
    // The value of an environment variable, or null when it is not set.
    std::function<const char*(const char* name)> getEnv;
    // Auto-detection and proxy scripts: the proxy for url; false when the answer is a direct connection.
    std::function<bool(const std::string& url, std::string& proxy)> autoDetect;
};

const ProxySources& SystemProxySources();

// Finds the proxy for url. proxy is assigned only when one is found; the bypass entries are appended to
// noProxy, separated by ",". True when a proxy was found.
bool LookupProxyForUrl(const std::string& url, std::string& proxy, std::string& noProxy);
bool LookupProxyForUrl(const std::string& url, std::string& proxy, std::string& noProxy,
                       const ProxySources& sources);

// Rewrites a bypass list (entries split at spaces, semicolons and commas) into libcurl's no-proxy form and
// appends it to noProxy: "<local>" is dropped, one leading '*' and then one leading '.' are removed.
void AppendBypassList(const std::string& list, std::string& noProxy);

// libproxy's answer for url (auto-detection, proxy scripts, desktop settings); false for a direct connection.
bool AutoDetectProxyForUrl(const std::string& url, std::string& proxy);

} // namespace HLX
