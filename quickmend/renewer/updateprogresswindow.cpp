#include "renewer/updateprogresswindow.h"

#include "platform/shellopen.h"
#include "quickmendui/window/boxtitle.h"
#include "renewer/renewerwindow.h"
#include "ui_updateprogress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QShowEvent>

namespace HLX {

namespace {

// How long "open" waits for the desktop's verdict before the file counts as handed over.
const int kOpenWaitMs = 3000;

const QEvent::Type kDialogMessageEvent = static_cast<QEvent::Type>(QEvent::User + 1034);

class DialogMessageEvent : public QEvent {
public:
    DialogMessageEvent(unsigned message, uintptr_t wParam)
        : QEvent(kDialogMessageEvent), m_message(message), m_wParam(wParam)
    {
    }
    unsigned m_message;
    uintptr_t m_wParam;
};

QString Translated(const std::string& text)
{
    return QCoreApplication::translate("HLX::ProgressDialog", text.c_str());
}

} // namespace

UpdateProgressWindow::UpdateProgressWindow(std::function<std::string()> urlSource, QWidget* parent)
    : QDialog(parent), m_ui(new Ui::UpdateProgressWindow), m_urlSource(std::move(urlSource)), m_dialog(*this)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(sizeHint().expandedTo(size()));
    // The download starts once the dialog runs, as it does when a dialog is first shown.
    PostToDialog(WM_INITDIALOG, 0);
}

UpdateProgressWindow::~UpdateProgressWindow()
{
    delete m_ui;
}

std::string UpdateProgressWindow::UpdateUrl()
{
    return m_urlSource ? m_urlSource() : std::string();
}

void UpdateProgressWindow::PostToDialog(unsigned message, uintptr_t wParam)
{
    QCoreApplication::postEvent(this, new DialogMessageEvent(message, wParam));
}

void UpdateProgressWindow::SetProgressRange(int low, int high)
{
    m_ui->progressBar->setRange(low, high);
}

void UpdateProgressWindow::SetProgressPos(int pos)
{
    m_ui->progressBar->setValue(pos);
}

bool UpdateProgressWindow::AskYesNo(const std::string& text, const std::string& caption)
{
    QMessageBox box(QMessageBox::NoIcon, Translated(caption), Translated(text),
                    QMessageBox::Yes | QMessageBox::No, this);
    MakeRoomForTitle(box);
    return box.exec() == QMessageBox::Yes;
}

void UpdateProgressWindow::ShowMessage(MessageIcon icon, const std::string& text, const std::string& caption)
{
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                    Translated(caption), Translated(text), QMessageBox::Ok, this);
    MakeRoomForTitle(box);
    box.exec();
}

int UpdateProgressWindow::OpenFile(const std::string& path)
{
    return ShellOpen(path, kOpenWaitMs);
}

void UpdateProgressWindow::EndDialog(int result)
{
    done(result);
}

void UpdateProgressWindow::reject()
{
    m_dialog.HandleMessage(WM_COMMAND, IDCANCEL);
}

void UpdateProgressWindow::on_cancelButton_clicked()
{
    m_dialog.HandleMessage(WM_COMMAND, IDCANCEL);
}

void UpdateProgressWindow::closeEvent(QCloseEvent* event)
{
    // The close box asks too; the dialog ends only through EndDialog.
    event->ignore();
    m_dialog.HandleMessage(WM_COMMAND, IDCANCEL);
}

void UpdateProgressWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Nobody sends it anything: listening is how the launcher, waiting to close, finds the updater up.
    if (!m_listener.IsListening())
        m_listener.Listen(RENEWER_WINDOW_CLASS, RENEWER_WINDOW_TITLE);
}

void UpdateProgressWindow::customEvent(QEvent* event)
{
    if (event->type() != kDialogMessageEvent) {
        QDialog::customEvent(event);
        return;
    }
    auto* message = static_cast<DialogMessageEvent*>(event);
    m_dialog.HandleMessage(message->m_message, message->m_wParam);
}

} // namespace HLX
