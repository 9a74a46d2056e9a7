#include "quickmendui/task/patchertask.h"

#include <atomic>

namespace HLX {

namespace {
std::atomic<int> g_nextTaskId{1};
}

int PatcherTask::NextTaskId()
{
    return g_nextTaskId.fetch_add(1);
}

PatcherTask::PatcherTask() : QThread(nullptr), m_id(NextTaskId()) {}

PatcherTask::~PatcherTask() = default;

} // namespace HLX
