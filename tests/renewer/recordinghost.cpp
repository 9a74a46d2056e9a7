/*
 * Records each host call the dialog makes as one text line in calls, and keeps the messages the
 * dialog posts in a queue guarded by a lock, so a test can deliver them to the dialog one at a
 * time. PostToDialog fills the queue and wakes any waiter. NextPosted and DeliverUntil drain it,
 * and DeliverUntil passes each message to ProgressDialog::HandleMessage. Ended, Has, Count and
 * BarPos read calls back so the test can check what the dialog did.
 */
#include "renewer/recordinghost.h"

#include <algorithm>
#include <chrono>

namespace renewertest {

void RecordingHost::PostToDialog(unsigned message, uintptr_t wParam)
{
    // The lock is shared with NextPosted and PostedCount, so a message can be posted from a thread
    // other than the one draining the queue.
    std::lock_guard<std::mutex> hold(m_lock);
    m_queue.emplace_back(message, wParam);
    m_posted.notify_all();
}

void RecordingHost::SetProgressRange(int low, int high)
{
    calls.push_back("range " + std::to_string(low) + " " + std::to_string(high));
}

void RecordingHost::SetProgressPos(int pos)
{
    calls.push_back("pos " + std::to_string(pos));
}

bool RecordingHost::AskYesNo(const std::string& text, const std::string& caption)
{
    calls.push_back("ask " + text + "|" + caption);
    // Runs before the answer is returned, so messages delivered here reach the dialog while its
    // question is still open.
    if (whileAsking)
        whileAsking();
    return answerYes;
}

void RecordingHost::ShowMessage(HLX::MessageIcon icon, const std::string& text, const std::string& caption)
{
    calls.push_back(std::string("message ") + (icon == HLX::MessageIcon::Warning ? "warning " : "none ") + text +
                    "|" + caption);
}

int RecordingHost::OpenFile(const std::string& path)
{
    calls.push_back("open " + path);
    return openResult;
}

void RecordingHost::EndDialog(int result)
{
    calls.push_back("end " + std::to_string(result));
}

bool RecordingHost::NextPosted(unsigned& message, uintptr_t& wParam, int timeoutMs)
{
    std::unique_lock<std::mutex> hold(m_lock);
    // The predicate covers spurious wakeups, and a message queued before the call is taken at
    // once. False means the queue was still empty when timeoutMs ran out.
    if (!m_posted.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return !m_queue.empty(); }))
        return false;
    message = m_queue.front().first;
    wParam = m_queue.front().second;
    m_queue.pop_front();
    return true;
}

bool RecordingHost::DeliverUntil(HLX::ProgressDialog& dialog, unsigned wanted, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The remaining time is worked out again on each pass, so several messages share one
        // budget. For example, with 1000 ms given and 300 ms already spent, the next wait is 700
        // ms.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        unsigned message = 0;
        uintptr_t wParam = 0;
        if (left.count() <= 0 || !NextPosted(message, wParam, (int)left.count()))
            return false;
        // Every message is handed to the dialog, including the wanted one, before the kind is
        // compared.
        dialog.HandleMessage(message, wParam);
        if (message == wanted)
            return true;
    }
}

size_t RecordingHost::PostedCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_queue.size();
}

bool RecordingHost::Ended() const
{
    // An rfind at position 0 is a prefix test, so any "end <result>" line counts.
    return std::any_of(calls.begin(), calls.end(), [](const std::string& call) { return call.rfind("end ", 0) == 0; });
}

bool RecordingHost::Has(const std::string& call) const
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

size_t RecordingHost::Count(const std::string& call) const
{
    return (size_t)std::count(calls.begin(), calls.end(), call);
}

int RecordingHost::BarPos() const
{
    // The last "pos" line wins: after "pos 2500" and "pos 5000" this returns 5000. substr(4) skips
    // the "pos " prefix.
    int pos = 0;
    for (const std::string& call : calls)
        if (call.rfind("pos ", 0) == 0)
            pos = std::stoi(call.substr(4));
    return pos;
}

} // namespace renewertest
