#include "quickmendui/window/boxtitle.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace HLX {

void MakeRoomForTitle(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    QFont font = box.font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int room = metrics.horizontalAdvance(box.windowTitle()) + kTitleFrameButtons * 2 * metrics.height();
    // In the buttons' row, so the box grows no taller.
    int row = grid->rowCount();
    const int index = grid->indexOf(box.findChild<QDialogButtonBox *>());
    if (index >= 0) {
        int column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    }
    grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), row, 0, 1, grid->columnCount());
}

} // namespace HLX
