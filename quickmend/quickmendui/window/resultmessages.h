#pragma once
// What the window says about the codes its workers report: every patch result, the failures of a
// version listing and the login results, each looked up in one table. The texts keep the window's
// translation context, where the catalogues hold them.
#include <QString>

#include "quickmendui/window/messageboxes.h"

namespace HLX {

// A box to show: its kind, title and text.
struct ResultBox {
    MessageBoxes::Kind kind = MessageBoxes::Information;
    QString title;
    QString text;
};

// A patch result as the window shows it: the status word and the box (an empty title: no box).
struct PatchResultMessage {
    QString status;
    ResultBox box;
};

// False for a code without a message. Else *out holds its texts, with firstError in place of the
// text's %1 where the text quotes the task's first error.
bool FindPatchResultMessage(int result, const QString& firstError, PatchResultMessage* out);

// The box for a version listing that ended with result (anything but RESULT_UPDATED).
ResultBox VersionListFailureBox(int result);

// The box for a login that ended with result (anything but AUTH_OK).
ResultBox LoginFailureBox(int result);

} // namespace HLX
