#pragma once
// The settings page (language, window mode and region) and the record of those choices, which the
// main window owns, loads at start-up and reads the game's language from.
#include <QLocale>
#include <QString>
#include <QWidget>

#include "quickmendui/window/messageboxes.h"
#include "ui_settingsui.h"

class QEvent;
class QTranslator;

class SettingsUI : public QWidget
{
    Q_OBJECT

public:
    // The chosen language, region and game window mode, and the translators of that language.
    class LanguageEntry
    {
    public:
        LanguageEntry();
        ~LanguageEntry();
        LanguageEntry(const LanguageEntry &) = delete;
        LanguageEntry &operator=(const LanguageEntry &) = delete;

        // "German", "French", else "English": the name stored and handed to the game.
        static QString LanguageName(QLocale::Language language);
        // The reverse, case-insensitive; an unknown name is English.
        static QLocale::Language LanguageFromName(const QString &name);

        QLocale::Language Language() const { return m_language; }
        QString GetLanguageName() const { return LanguageName(m_language); }
        QString Region() const { return m_region; }
        void SetRegion(const QString &region) { m_region = region; }
        int WindowMode() const { return m_windowMode; }
        void SetWindowMode(int mode) { m_windowMode = mode; }

        // Replaces the installed translators by those of the named language.
        void InstallLanguage(const QString &name);
        void InstallLanguageById(QLocale::Language language);
        // From and to the launcher's and the game's settings files.
        void LoadSettings();
        void SaveSettings();
        // Empties the launcher's settings file and goes back to the system's language.
        void ResetSettings();

    private:
        void RemoveTranslators();

        QLocale::Language m_language;
        QString m_region; // empty: the default region
        QTranslator *m_qtTranslator;
        QTranslator *m_appTranslator;
        int m_windowMode; // 1 full screen, 0 windowed
    };

    explicit SettingsUI(QWidget *parent = nullptr);
    ~SettingsUI() override;

    void SetLanguageEntry(LanguageEntry *entry) { m_entry = entry; }
    // The questions go through the window's boxes (not owned; the real ones when null).
    void SetMessageBoxes(HLX::MessageBoxes *boxes);

    void FillCombos();
    void ShowCurrentSettings();
    bool ConfirmLanguageChange(QLocale::Language language);
    void ResetAll();

    Ui::settingsuiClass ui;

signals:
    // The launcher's settings file was emptied ("Reset all"), the stored login e-mail with it.
    void settingsReset();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_applyButton_clicked();
    void on_resetButton_clicked();
    void on_backSettingsButton_clicked();
    void on_comboLanguage_currentIndexChanged(int index);
    void on_comboWindowMode_currentIndexChanged(int index);
    void on_comboRegion_currentIndexChanged(int index);

private:
    QMessageBox::StandardButton Ask(const QString &title, const QString &text, QMessageBox::StandardButtons buttons);
    void FitHeading();

    LanguageEntry *m_entry;
    bool m_changed;
    HLX::QtMessageBoxes m_qtBoxes;
    HLX::MessageBoxes *m_boxes;
    int m_headingWidth; // the form's width of the heading
};
