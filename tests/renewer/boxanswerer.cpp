// A Qt plugin the program tests load into a renewer they start (QT_QPA_GENERIC_PLUGINS=zarnboxanswerer):
// it answers each message box as soon as it is shown, with Ok (else the box's default button), and
// appends "<title>|<text>" and a line end to the file ZARN_BOX_LOG names. The program itself knows
// nothing of it.
#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QPointer>

namespace {

class BoxAnswerer : public QObject {
public:
    BoxAnswerer() { QCoreApplication::instance()->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = event->type() == QEvent::Show ? qobject_cast<QMessageBox*>(watched) : nullptr;
        if (!box)
            return false;
        QFile log(qEnvironmentVariable("ZARN_BOX_LOG"));
        if (log.open(QIODevice::Append))
            log.write((box->windowTitle() + "|" + box->text() + "\n").toUtf8());
        // Once the box's own loop runs.
        QPointer<QMessageBox> shown(box);
        QMetaObject::invokeMethod(
            box,
            [shown] {
                if (!shown)
                    return;
                QAbstractButton* button = shown->button(QMessageBox::Ok);
                if (!button)
                    button = shown->defaultButton();
                if (!button && !shown->buttons().isEmpty())
                    button = shown->buttons().first();
                if (button)
                    button->click();
            },
            Qt::QueuedConnection);
        return false;
    }
};

} // namespace

class BoxAnswererPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "boxanswerer.json")

public:
    QObject* create(const QString&, const QString&) override { return new BoxAnswerer; }
};

#include "boxanswerer.moc"
