#pragma once
// How a download reports to whoever started it. Both calls come from the download thread.

namespace HLX {

class DownloadCallback {
public:
    virtual ~DownloadCallback() = default;
    // percent done, 0 to 100; called only once the total size is known.
    virtual void OnProgress(double percent) = 0;
    virtual void OnFinished(bool ok) = 0;
};

} // namespace HLX
