#include "quickmendui/window/messageboxes.h"

#include "quickmendui/window/boxtitle.h"

#include <QPushButton>

namespace HLX {

namespace {

QMessageBox::Icon IconOf(MessageBoxes::Kind kind)
{
    switch (kind) {
    case MessageBoxes::Critical:
        return QMessageBox::Critical;
    case MessageBoxes::Question:
        return QMessageBox::Question;
    case MessageBoxes::Information:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

QMessageBox::StandardButton QtMessageBoxes::Show(QWidget *parent, Kind kind, const QString &title,
                                                 const QString &text, QMessageBox::StandardButtons buttons)
{
    // As QMessageBox's own static boxes are made: the buttons in their order, the first accepting one the
    // default; a box closed without a button answers Cancel.
    QMessageBox box(IconOf(kind), title, text, QMessageBox::NoButton, parent);
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        if (!(buttons & mask))
            continue;
        QPushButton *button = box.addButton(QMessageBox::StandardButton(mask));
        if (!box.defaultButton() && box.buttonRole(button) == QMessageBox::AcceptRole)
            box.setDefaultButton(button);
    }
    MakeRoomForTitle(box);
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

} // namespace HLX
