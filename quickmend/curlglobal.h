#pragma once
// libcurl's process-wide set-up. Every acquire is paired with a release; the library is set up by the
// first acquire and torn down by the last release, so one owner going away never pulls it from another.

namespace hlx {

bool curl_global_acquire();
void curl_global_release();

} // namespace hlx
