// renewer: downloads the launcher's new installer from the URL built into it and starts it.
#include "renewer/updatefile.h"
#include "renewer/updateprogresswindow.h"

#include <curl/curl.h>

#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {
// After the dialog has closed, an unfinished download gives up at its next progress call (at least once a
// second); this bounds the wait should it not.
const int kDownloadEndWaitMs = 5000;
} // namespace

int main(int argc, char** argv)
{
    HLX::ChangeToProgramFolder();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QApplication app(argc, argv);
    // Qt takes the user's locale; numbers are read and written the C way everywhere.
    setlocale(LC_NUMERIC, "C");
    // A failure the dialog reported ends the program with an error too.
    int status = 0;
    {
        HLX::UpdateProgressWindow window(HLX::LoadUpdateUrl);
        status = window.exec() == HLX::DIALOG_DONE ? 0 : 1;
        if (!window.Dialog().WaitForDownload(kDownloadEndWaitMs)) {
            fprintf(stderr, "renewer: the download did not stop; leaving it behind\n");
            fflush(nullptr);
            std::_Exit(status);
        }
    }
    curl_global_cleanup();
    return status;
}
