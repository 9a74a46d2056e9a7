#include "quickmendui/window/messageboxes.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>

namespace HLX {

namespace {

// The frame's buttons beside the title (menu, minimise, maximise, close), each about two lines wide.
const int FRAME_BUTTONS = 4;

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

// A box is as wide as its text needs, so a short text left the window manager too little frame for the
// title, which it cut ("Patc... lete"). The frame's font is not ours to know: the box's own in bold.
void MakeRoomForTitle(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    QFont font = box.font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int room = metrics.horizontalAdvance(box.windowTitle()) + FRAME_BUTTONS * 2 * metrics.height();
    // In the buttons' row, so the box grows no taller.
    int row = grid->rowCount();
    const int index = grid->indexOf(box.findChild<QDialogButtonBox *>());
    if (index >= 0) {
        int column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    }
    grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), row, 0, 1, grid->columnCount());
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
