#pragma once
// A window for the dialog that records what it is asked to do and queues posted messages for the test to
// deliver.
#include "renewer/progressdialog.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace renewertest {

class RecordingHost : public HLX::ProgressDialogHost {
public:
    std::string url;
    bool answerYes = true;
    int openResult = 0;
    // Runs while the question is open, before it is answered: what the window's loop would deliver then.
    std::function<void()> whileAsking;
    // "range 0 10000", "pos 5000", "ask <text>|<caption>", "message <icon> <text>|<caption>", "open <path>",
    // "end <result>", in order.
    std::vector<std::string> calls;

    std::string UpdateUrl() override { return url; }
    void PostToDialog(unsigned message, uintptr_t wParam) override;
    void SetProgressRange(int low, int high) override;
    void SetProgressPos(int pos) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    void ShowMessage(HLX::MessageIcon icon, const std::string& text, const std::string& caption) override;
    int OpenFile(const std::string& path) override;
    void EndDialog(int result) override;

    // Waits up to timeoutMs for a posted message and takes it off the queue.
    bool NextPosted(unsigned& message, uintptr_t& wParam, int timeoutMs);
    // Delivers posted messages to dialog until one of the kind wanted was delivered; false after timeoutMs.
    bool DeliverUntil(HLX::ProgressDialog& dialog, unsigned wanted, int timeoutMs);
    size_t PostedCount();
    bool Ended() const;
    bool Has(const std::string& call) const;
    size_t Count(const std::string& call) const;
    // Where the bar stands after the calls so far (0 before any).
    int BarPos() const;

private:
    std::mutex m_lock;
    std::condition_variable m_posted;
    std::deque<std::pair<unsigned, uintptr_t>> m_queue;
};

} // namespace renewertest
