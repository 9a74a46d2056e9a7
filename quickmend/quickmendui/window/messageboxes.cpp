#include "quickmendui/window/messageboxes.h"

namespace HLX {

QMessageBox::StandardButton QtMessageBoxes::Show(QWidget *parent, Kind kind, const QString &title,
                                                 const QString &text, QMessageBox::StandardButtons buttons)
{
    switch (kind) {
    case Critical:
        return QMessageBox::critical(parent, title, text, buttons);
    case Question:
        return QMessageBox::question(parent, title, text, buttons, QMessageBox::NoButton);
    case Information:
        break;
    }
    return QMessageBox::information(parent, title, text, buttons);
}

} // namespace HLX
