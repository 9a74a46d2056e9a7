#pragma once
// Every box the window shows goes through this seam, so a test can answer and read them.
#include <QMessageBox>
#include <QString>

class QWidget;

namespace HLX {

class MessageBoxes {
public:
    enum Kind { Information, Critical, Question };

    virtual ~MessageBoxes() = default;
    // Shows a modal box and returns the button pressed.
    virtual QMessageBox::StandardButton Show(QWidget *parent, Kind kind, const QString &title, const QString &text,
                                             QMessageBox::StandardButtons buttons) = 0;
};

// The real boxes.
class QtMessageBoxes : public MessageBoxes {
public:
    QMessageBox::StandardButton Show(QWidget *parent, Kind kind, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons) override;
};

} // namespace HLX
