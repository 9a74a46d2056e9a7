#pragma once
// The window of the self-updater's dialog: shows the progress bar and the message boxes, and feeds the
// dialog its messages on the GUI thread.
#include "platform/windowmessages.h"
#include "renewer/progressdialog.h"

#include <QDialog>

#include <functional>
#include <string>

namespace Ui {
class UpdateProgressWindow;
}

namespace HLX {

class UpdateProgressWindow : public QDialog, public ProgressDialogHost {
    Q_OBJECT

public:
    // urlSource gives the update URL; the program passes LoadUpdateUrl.
    explicit UpdateProgressWindow(std::function<std::string()> urlSource, QWidget* parent = nullptr);
    ~UpdateProgressWindow() override;

    ProgressDialog& Dialog() { return m_dialog; }

    // ProgressDialogHost
    std::string UpdateUrl() override;
    void PostToDialog(unsigned message, uintptr_t wParam) override;
    void SetProgressRange(int low, int high) override;
    void SetProgressPos(int pos) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    void ShowMessage(MessageIcon icon, const std::string& text, const std::string& caption) override;
    int OpenFile(const std::string& path) override;
    void EndDialog(int result) override;

public slots:
    // Esc asks like the Cancel button does.
    void reject() override;

protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void on_cancelButton_clicked();

private:
    Ui::UpdateProgressWindow* m_ui;
    std::function<std::string()> m_urlSource;
    // Lets the launcher see that the updater is up.
    WindowMessageListener m_listener;
    ProgressDialog m_dialog;  // last: its destructor waits for the download, which posts to this window
};

} // namespace HLX
