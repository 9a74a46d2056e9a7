#include "quickmendui/window/resultmessages.h"

#include <QCoreApplication>

#include <stddef.h>

#include "quickmendui/login/authclient.h"
#include "quickmendui/patching/patchrunner.h"
#include "resultcodes.h"

namespace HLX {

namespace {

// A text of the window's translation context and its disambiguation (null: none).
struct Text {
    const char* source; // null: no text
    const char* comment;

    QString Translated() const
    {
        return source ? QCoreApplication::translate("HLX::ZarnPatchUI", source, comment) : QString();
    }
};

const MessageBoxes::Kind Info = MessageBoxes::Information;
const MessageBoxes::Kind Critical = MessageBoxes::Critical;
const MessageBoxes::Kind Question = MessageBoxes::Question;

// --- Patch results ------------------------------------------------------------------------------

struct PatchResultEntry {
    int result;
    Text status;
    MessageBoxes::Kind kind;
    const char* title; // null: no box
    const char* text;
    bool quotesFirstError;
};

const PatchResultEntry kPatchResults[] = {
    {RESULT_UPDATED, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Success", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patch Complete"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patch Successful."),
     false},
    {RESULT_ALREADY_CURRENT, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "No Patch Needed", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "No Patch Needed"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Already up to date."),
     false},
    {RESULT_FAILED, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failure", "Patch Result"), Critical,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patch Failed"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patching has failed. (Error #1001)\nLast Message: %1"),
     true},
    {RESULT_NO_DISK_SPACE, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Low Disk Space", "Patch Result"), Info,
     nullptr, nullptr, false},
    {RESULT_NO_PATCH_PATH, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Full Recovery", "Patch Result"), Question,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Perform Full Recovery?"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "A full-redownload is necessary to patch.\nWould you like to proceed?"),
     false},
    {RESULT_VERSIONS_LIST_FAILED, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failure", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patch Failed"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI",
                       "Cannot download the update list at this time. Please try "
                       "again in a few minutes. (Error #1002)"),
     false},
    {RESULT_DOWNLOAD_FAILED, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failure", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patch Failed"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Downloading failed. (Error #1003)"),
     false},
    {RESULT_DOWNLOAD_MISMATCH, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failure", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patch Failed"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Downloaded files are corrupted. (Error #1004)\nLast Message: %1"),
     true},
    {RESULT_APPLY_FAILED, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failure", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patch Failed"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Unable to apply patch. (Error #1005)\nLast Message: %1"),
     true},
    {RESULT_REMOTE_MANIFEST_FAILED, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failure", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patch Failed"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Failed to download remote manifest. (Error #1006)"),
     false},
    {RESULT_VERIFY_FAILED, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failure", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patch Failed"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "New version doesn't match expected result. (Error #1007)"),
     false},
    {RESULT_MOVE_FAILED, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failure", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patch Failed"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Failed to install new files. (Error #1008)"),
     false},
    {RESULT_CANCELLED, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Cancelled", "Patch Result"), Info,
     nullptr, nullptr, false},
    {RESULT_HOST_NOT_RESOLVED, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failure", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patch Failed"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI",
                       "Could not connect to update server. Please check your network "
                       "settings. (Error #1009)"),
     false},
    {RESULT_CONNECT_FAILED, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failure", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patch Failed"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI",
                       "Cannot connect to update server. Please try again in a few "
                       "minutes. (Error #1010)"),
     false},
    {RESULT_NOT_FOUND, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failure", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patch Failed"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI",
                       "Cannot download the update files at this time. Please try "
                       "again in a few minutes. (Error #1011)"),
     false},
    {RESULT_RECOVERY_MANIFEST_FAILED, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failure", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Recovery Failed"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI",
                       "Cannot recover at this time. Please try again in a few "
                       "minutes. (Error #1012)"),
     false},
    {RUNNER_RESULT_SYSTEM_TOO_OLD, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failure", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patch Failed"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI",
                       "You don't have the necessary permissions to patch. Please "
                       "restart the patcher with administrator privileges. (Error #1022)"),
     false},
    {RUNNER_RESULT_START_BLOCKED, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failure", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patch Failed"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI",
                       "You don't have the necessary permissions to patch. Please "
                       "restart the patcher with administrator privileges. (Error #1023)"),
     false},
    {RUNNER_RESULT_START_FAILED, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failure", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patch Failed"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Could not start patching process. (Error #1024)\nLast Message: %1"),
     true},
    {RUNNER_RESULT_PIPE_FAILED, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failure", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patch Failed"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI",
                       "Could not initiate communication with the patching process. "
                       "(Error #1025)\nLast Message: %1"),
     true},
    {RUNNER_RESULT_PIPE_BROKEN, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failure", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Patch Failed"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI",
                       "Error communicating with the patching process. (Error "
                       "#1026)\nLast Message: %1"),
     true},
    // The other run goes on; this one changed nothing.
    {RUNNER_RESULT_DEPOT_BUSY, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failure", "Patch Result"), Info,
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Update Already Running"),
     QT_TRANSLATE_NOOP("HLX::ZarnPatchUI",
                       "Another update of this game is already running. Please wait until it has finished."),
     false},
};

// --- Boxes for the failures of a version listing and of a login ---------------------------------

struct FailureEntry {
    int result;
    Text title;
    Text text;
};

// The result of a table's last entry, which stands for every code the others do not name.
const int ANY_OTHER_RESULT = -1;

template <size_t N>
ResultBox FailureBox(const FailureEntry (&table)[N], int result)
{
    const FailureEntry* entry = &table[N - 1];
    for (const FailureEntry& e : table)
        if (e.result == result) {
            entry = &e;
            break;
        }
    return {Critical, entry->title.Translated(), entry->text.Translated()};
}

const FailureEntry kVersionListFailures[] = {
    {RESULT_HOST_NOT_RESOLVED, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Update List Failed", "Patch Result"),
     {QT_TRANSLATE_NOOP("HLX::ZarnPatchUI",
                        "Could not connect to update server. Please check your network settings. (Error #1013)."),
      nullptr}},
    {RESULT_CONNECT_FAILED, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Update List Failed", "Patch Result"),
     {QT_TRANSLATE_NOOP("HLX::ZarnPatchUI",
                        "Cannot connect to update server. Please try again in a few minutes. (Error #1014)."),
      nullptr}},
    {RESULT_NOT_FOUND, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Update List Failed", "Patch Result"),
     {QT_TRANSLATE_NOOP("HLX::ZarnPatchUI",
                        "Cannot download the update list at this time. Please try again in a few minutes. "
                        "(Error #1015)."),
      nullptr}},
    {ANY_OTHER_RESULT, {QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Version Download Failed"), nullptr},
     {QT_TRANSLATE_NOOP("HLX::ZarnPatchUI",
                        "Cannot update to the current version at this time. Please try again in a few minutes. "
                        "(Error #1016)"),
      nullptr}},
};

const FailureEntry kLoginFailures[] = {
    {AUTH_TRANSFER_FAILED, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Authentication failed", "Authentication"),
     QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Failed to connect to the authentication server. (Error #2005)",
                        "Authentication")},
    {AUTH_FORBIDDEN, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Authentication failed", "Authentication"),
     QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI",
                        "Authentication Failed. Please check your email address and password. (Error #2001)",
                        "Authentication")},
    {AUTH_BAD_REPLY, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Authentication failed", "Authentication"),
     QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "An Invalid Response was received from the server. (Error #2004)",
                        "Authentication")},
    {ANY_OTHER_RESULT, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Authentication failed", "Authentication"),
     QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Unknown error during authentication. (Error #2006)", "Authentication")},
};

} // namespace

bool FindPatchResultMessage(int result, const QString& firstError, PatchResultMessage* out)
{
    for (const PatchResultEntry& e : kPatchResults) {
        if (e.result != result)
            continue;
        out->status = e.status.Translated();
        out->box.kind = e.kind;
        out->box.title = Text{e.title, nullptr}.Translated();
        out->box.text = Text{e.text, nullptr}.Translated();
        if (e.quotesFirstError)
            out->box.text = out->box.text.arg(firstError);
        return true;
    }
    return false;
}

ResultBox VersionListFailureBox(int result)
{
    return FailureBox(kVersionListFailures, result);
}

ResultBox LoginFailureBox(int result)
{
    return FailureBox(kLoginFailures, result);
}

} // namespace HLX
