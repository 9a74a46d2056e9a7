// Hash ahead, report in order: workers hash the next files while the caller hands the results
// of the earlier ones to the progress callback, in the order a one-thread walk would.
#include "manifesthash.h"

#include <string.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "core/sendline.h"

namespace HLX {

namespace {

// Reads are reported in blocks of this size, the last block of a file shorter.
const uint64_t kReportBlock = 65536;
// Files a worker may be ahead of the caller: a few per worker keeps every worker busy while the
// caller reports, and keeps the results held at once small whatever the tree's size.
const unsigned kFilesAheadPerWorker = 4;

struct Slot {
    ManifestEntry hashed;      // the entry's name; its size and digest once hashed
    uint64_t reported;         // bytes the hash reported done, in whole blocks but the last
    char error[kReportLineSize];
    bool hasError;
    bool ok;
    bool done;

    void Clear()
    {
        reported = 0;
        error[0] = '\0';
        hasError = false;
        ok = false;
        done = false;
    }
};

// What one hash reports, kept for the caller; stops the hash once the walk is over.
class Recorder : public CopyBytesCallback {
public:
    Recorder(Slot& slot, const std::atomic<bool>& stop) : m_slot(slot), m_stop(stop) {}
    void Progress(uint64_t length, bool* cancel) override
    {
        m_slot.reported += length;
        if (m_stop.load(std::memory_order_relaxed))
            *cancel = true;
    }
    void Error(const char* message) override
    {
        if (m_slot.hasError)
            return;
        // A longer message is cut to the slot.
        size_t n = strnlen(message, sizeof(m_slot.error) - 1);
        memcpy(m_slot.error, message, n);
        m_slot.error[n] = '\0';
        m_slot.hasError = true;
    }

private:
    Slot& m_slot;
    const std::atomic<bool>& m_stop;
};

class HashAhead {
public:
    HashAhead(Manifest::EntryMap& entries, const char* root, Slot* slots, size_t window)
        : m_entries(entries), m_root(root), m_slots(slots), m_window(window), m_next(entries.begin()),
          m_nextIndex(0), m_consumed(0), m_stop(false)
    {
        for (size_t i = 0; i < window; ++i)
            m_slots[i].Clear();
    }

    void Work()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            m_workReady.wait(hold, [this] {
                return m_stop.load() || m_next == m_entries.end() || m_nextIndex < m_consumed + m_window;
            });
            if (m_stop.load() || m_next == m_entries.end())
                return;
            Slot& slot = m_slots[m_nextIndex % m_window];
            ManifestEntry& entry = m_next->value;
            ++m_next;
            ++m_nextIndex;
            hold.unlock();

            slot.hashed.m_name = entry.m_name;
            Recorder recorder(slot, m_stop);
            slot.ok = Manifest::HashFile(slot.hashed, m_root, false, &recorder);

            hold.lock();
            slot.done = true;
            m_slotDone.notify_all();
        }
    }

    // The caller's half: reports and applies every result in order.
    bool Report(CopyBytesCallback* progress)
    {
        size_t index = 0;
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it, ++index) {
            Slot& slot = m_slots[index % m_window];
            {
                std::unique_lock<std::mutex> hold(m_lock);
                m_slotDone.wait(hold, [&slot] { return slot.done; });
            }
            if (!Replay(slot, progress))
                return false;
            memcpy(it->value.m_digest, slot.hashed.m_digest, sizeof(it->value.m_digest));
            it->value.m_size = slot.hashed.m_size;

            std::lock_guard<std::mutex> hold(m_lock);
            slot.Clear();
            m_consumed = index + 1;
            m_workReady.notify_all();
        }
        return true;
    }

    void Stop()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop.store(true);
        m_workReady.notify_all();
    }

private:
    // The reports of one hash as the hash itself made them: its blocks, each with a chance to
    // cancel, then its error. False when the hash failed or the receiver cancelled.
    static bool Replay(const Slot& slot, CopyBytesCallback* progress)
    {
        for (uint64_t left = slot.reported; left > 0;) {
            uint64_t block = left < kReportBlock ? left : kReportBlock;
            left -= block;
            if (progress) {
                bool cancel = false;
                progress->Progress(block, &cancel);
                if (cancel)
                    return false;
            }
        }
        if (slot.hasError && progress)
            progress->Error(slot.error);
        return slot.ok;
    }

    Manifest::EntryMap& m_entries;
    const char* m_root;
    Slot* m_slots;
    size_t m_window;

    std::mutex m_lock;
    std::condition_variable m_workReady; // a worker may take the next file
    std::condition_variable m_slotDone;  // a result is in
    Manifest::EntryMap::iterator m_next;
    size_t m_nextIndex;
    size_t m_consumed; // results the caller has taken
    std::atomic<bool> m_stop;
};

} // namespace

bool HashEntriesAhead(Manifest::EntryMap& entries, const char* root, unsigned threads, CopyBytesCallback* progress)
{
    if (threads > entries.size())
        threads = unsigned(entries.size());
    size_t window = size_t(threads) * kFilesAheadPerWorker;
    Slot* slots = threads > 1 ? new (std::nothrow) Slot[window] : nullptr;
    std::thread* workers = slots ? new (std::nothrow) std::thread[threads] : nullptr;
    if (!workers) {
        delete[] slots;
        // One thread: hash in place, reporting as it goes.
        for (auto& node : entries) {
            if (!Manifest::HashFile(node.value, root, false, progress))
                return false;
        }
        return true;
    }

    HashAhead ahead(entries, root, slots, window);
    unsigned started = 0;
    for (; started < threads; ++started) {
        try {
            workers[started] = std::thread([&ahead] { ahead.Work(); });
        } catch (...) {
            break; // no more threads to be had: the ones running do the work
        }
    }
    bool ok;
    if (started == 0) {
        ok = true;
        for (auto& node : entries) {
            if (!(ok = Manifest::HashFile(node.value, root, false, progress)))
                break;
        }
    } else {
        ok = ahead.Report(progress);
    }
    ahead.Stop();
    for (unsigned i = 0; i < started; ++i)
        workers[i].join();
    delete[] workers;
    delete[] slots;
    return ok;
}

} // namespace HLX
