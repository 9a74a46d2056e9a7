#pragma once
// The schemes a transfer may use, set the same way by every transfer of the engine and of renewer.
#include <curl/curl.h>

namespace hlx {

// A URL given to the transfer may be http, https or file (a local depot, a local installer); a server's
// redirect may lead only to http or https, so a followed redirect never reads a local file and no other
// scheme's handler ever sees the URL, the login or the cookie. False when libcurl refused either
// setting: the transfer must then not run.
bool curl_set_protocols(CURL* easy);

} // namespace hlx
