#include "resultcodes.h"

#include "httpdownloader.h"

namespace HLX {

int MapDownloadFailure(int failureKind, bool notFound, int stepCode)
{
    switch (failureKind) {
    case FAILURE_HOST_NOT_RESOLVED:
        return RESULT_HOST_NOT_RESOLVED;
    case FAILURE_CONNECT:
        return RESULT_CONNECT_FAILED;
    case FAILURE_OTHER:
        return notFound ? RESULT_NOT_FOUND : stepCode;
    default:
        return RESULT_NONE;
    }
}

int MapDownloadFailure(HTTPDownloaderInterface& downloader, int stepCode)
{
    return MapDownloadFailure(downloader.GetFailureKind(), downloader.IsNotFound(), stepCode);
}

} // namespace HLX
