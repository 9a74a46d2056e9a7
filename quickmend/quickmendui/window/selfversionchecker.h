#pragma once
// The start-up task that fetches the launcher version the patch server publishes and hands it to the
// window, which compares it with this build.
#include "core/hlxstring.h"
#include "core/vector.h"
#include "quickmendui/task/patchertask.h"

namespace HLX {

class ZarnPatchUI;

class SelfVersionChecker : public PatcherTask {
    Q_OBJECT

public:
    // What the fetch gave, reported with the text.
    enum Result { RESULT_FETCHED = 1, RESULT_FAILED = 2, RESULT_FORBIDDEN = 3 };

    SelfVersionChecker();
    ~SelfVersionChecker() override;

    void SetUrl(const char* url) { m_url = url ? url : ""; }
    void SetRecipient(ZarnPatchUI* recipient) { m_recipient = recipient; }

protected:
    // On the task's thread: reports only through the window's ReportSelfVersion.
    void run() override;

private:
    hlx::fixed_string m_url;
    hlx::vector<char> m_reply;
    ZarnPatchUI* m_recipient;
};

} // namespace HLX
