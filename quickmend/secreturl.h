#pragma once
// The one check for where the login, the token and the patch cookie may travel: over https to any
// host, or over plain http only to this computer (a local file takes them nowhere). Everything else
// goes without them.

namespace HLX {

// True for "localhost" (any case), an IPv4 address in 127.0.0.0/8 written as four decimal parts,
// and the IPv6 loopback address in brackets ("[::1]").
bool IsLoopbackHost(const char* host);

// True when url is https, http whose host is a loopback host, or a file of this computer
// ("file:///path" or a loopback host). The URL is read by libcurl's own parser, so the host judged
// is the host a transfer would reach; an unreadable URL is false.
bool MayCarrySecrets(const char* url);

} // namespace HLX
