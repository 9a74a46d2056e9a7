#include "quickmendui/window/settingsui.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSettings>
#include <QTranslator>
#include <QVariant>

#include "quickmendui/config/settingsfiles.h"
#include "quickmendui/widgets/pulsinglabel.h"

namespace {

// Looked up without a comment in the chosen language's catalogue, so the question can also stand
// in the language the player is about to switch to.
const char kChangeLanguageQuestion[] = QT_TRANSLATE_NOOP("SettingsUI", "Are you sure you want to change languages?");

const QString kAppCatalogue = QStringLiteral(":/zarnpatchui/zarnpatch_");
const QString kQtCatalogue = QStringLiteral(":/zarnpatchui/Resources/qt_");

QString LocaleName(QLocale::Language language)
{
    return QLocale(language, QLocale::AnyTerritory).name();
}

} // namespace

// --- The record ---------------------------------------------------------------------------------

SettingsUI::LanguageEntry::LanguageEntry()
    : m_language(QLocale::English),
      m_qtTranslator(nullptr),
      m_appTranslator(nullptr),
      m_windowMode(HLX::DEFAULT_WINDOW_MODE)
{
}

SettingsUI::LanguageEntry::~LanguageEntry()
{
    RemoveTranslators();
}

QString SettingsUI::LanguageEntry::LanguageName(QLocale::Language language)
{
    switch (language) {
    case QLocale::German:
        return QStringLiteral("German");
    case QLocale::French:
        return QStringLiteral("French");
    default:
        return QStringLiteral("English");
    }
}

QLocale::Language SettingsUI::LanguageEntry::LanguageFromName(const QString &name)
{
    for (QLocale::Language language : {QLocale::English, QLocale::German, QLocale::French})
        if (name.compare(LanguageName(language), Qt::CaseInsensitive) == 0)
            return language;
    return QLocale::English;
}

void SettingsUI::LanguageEntry::RemoveTranslators()
{
    for (QTranslator **translator : {&m_appTranslator, &m_qtTranslator}) {
        if (!*translator)
            continue;
        QCoreApplication::removeTranslator(*translator);
        delete *translator;
        *translator = nullptr;
    }
}

void SettingsUI::LanguageEntry::InstallLanguage(const QString &name)
{
    const QLocale locale(LanguageFromName(name), QLocale::AnyTerritory);
    RemoveTranslators();
    // A catalogue that does not load stays uninstalled: those texts stay English.
    m_qtTranslator = new QTranslator;
    if (m_qtTranslator->load(kQtCatalogue + locale.name()))
        QCoreApplication::installTranslator(m_qtTranslator);
    m_appTranslator = new QTranslator;
    if (m_appTranslator->load(kAppCatalogue + locale.name()))
        QCoreApplication::installTranslator(m_appTranslator);
    m_language = locale.language();
}

void SettingsUI::LanguageEntry::InstallLanguageById(QLocale::Language language)
{
    InstallLanguage(LanguageName(language));
}

void SettingsUI::LanguageEntry::LoadSettings()
{
    m_windowMode = HLX::ReadGameWindowMode();
    m_region = HLX::ReadPatcherSetting(HLX::SETTINGS_KEY_REGION);
    QString name = HLX::ReadPatcherSetting(HLX::SETTINGS_KEY_LANGUAGE);
    if (name.isEmpty()) {
        // First start: the system's language, remembered at once.
        m_language = QLocale::system().language();
        name = LanguageName(m_language);
        HLX::WritePatcherSetting(HLX::SETTINGS_KEY_LANGUAGE, name);
    }
    InstallLanguage(name);
}

void SettingsUI::LanguageEntry::SaveSettings()
{
    HLX::WriteGameWindowMode(m_windowMode);
    HLX::WritePatcherSetting(HLX::SETTINGS_KEY_LANGUAGE, GetLanguageName());
    HLX::WritePatcherSetting(HLX::SETTINGS_KEY_REGION, m_region);
}

void SettingsUI::LanguageEntry::ResetSettings()
{
    m_language = QLocale::system().language();
    const QString name = LanguageName(m_language);
    {
        // The stored login goes with the rest; the game's own file is left alone.
        QSettings launcher(HLX::GetSettingsFilePath(), QSettings::IniFormat);
        launcher.clear();
        launcher.setValue(QLatin1String(HLX::SETTINGS_KEY_LANGUAGE), name);
    }
    InstallLanguage(name);
}

// --- The page -----------------------------------------------------------------------------------

SettingsUI::SettingsUI(QWidget *parent)
    : QWidget(parent, Qt::WindowFlags()),
      m_entry(nullptr),
      m_changed(false),
      m_boxes(&m_qtBoxes),
      m_headingWidth(0)
{
    ui.setupUi(this);
    m_headingWidth = ui.label_2->width();
    PulsingLabel::CreateGlow(ui.applyButton);
    FillCombos();
}

SettingsUI::~SettingsUI() = default;

void SettingsUI::SetMessageBoxes(HLX::MessageBoxes *boxes)
{
    m_boxes = boxes ? boxes : &m_qtBoxes;
}

void SettingsUI::FillCombos()
{
    QComboBox *const combos[] = {ui.comboLanguage, ui.comboWindowMode, ui.comboRegion};
    for (QComboBox *combo : combos)
        combo->blockSignals(true);
    int index = ui.comboLanguage->currentIndex();
    ui.comboLanguage->clear();
    ui.comboLanguage->addItem(tr("English"), QVariant(int(QLocale::English)));
    ui.comboLanguage->addItem(tr("German"), QVariant(int(QLocale::German)));
    ui.comboLanguage->addItem(tr("French"), QVariant(int(QLocale::French)));
    ui.comboLanguage->setCurrentIndex(index);

    index = ui.comboWindowMode->currentIndex();
    ui.comboWindowMode->clear();
    ui.comboWindowMode->addItem(tr("Fullscreen", "Window Select ComboItem"), QVariant(1));
    ui.comboWindowMode->addItem(tr("Windowed", "Window Select ComboItem"), QVariant(0));
    ui.comboWindowMode->setCurrentIndex(index);

    index = ui.comboRegion->currentIndex();
    ui.comboRegion->clear();
    ui.comboRegion->addItem(tr("Default", "Region Select ComboItem"), QVariant(QString()));
    ui.comboRegion->addItem(tr("United States", "Region Select ComboItem"), QVariant(QStringLiteral("us")));
    ui.comboRegion->setCurrentIndex(index);

    for (QComboBox *combo : combos)
        combo->blockSignals(false);
}

void SettingsUI::ShowCurrentSettings()
{
    if (!m_entry)
        return;
    ui.comboLanguage->setCurrentIndex(ui.comboLanguage->findData(QVariant(int(m_entry->Language()))));
    ui.comboRegion->setCurrentIndex(ui.comboRegion->findData(QVariant(m_entry->Region())));
    ui.comboWindowMode->setCurrentIndex(ui.comboWindowMode->findData(QVariant(m_entry->WindowMode())));
    m_changed = false;
}

bool SettingsUI::ConfirmLanguageChange(QLocale::Language language)
{
    QString text = tr("Are you sure you want to change languages?", "Change Language");
    QString chosen;
    {
        QTranslator translator;
        if (translator.load(kAppCatalogue + LocaleName(language)))
            chosen = translator.translate("SettingsUI", kChangeLanguageQuestion);
    }
    // English has no catalogue entries: its line is the text itself.
    if (chosen.isEmpty())
        chosen = QString::fromLatin1(kChangeLanguageQuestion);
    text += QLatin1Char('\n') + chosen;
    return Ask(tr("Change Language?"), text, QMessageBox::Yes | QMessageBox::Cancel) == QMessageBox::Yes;
}

void SettingsUI::ResetAll()
{
    if (!m_entry)
        return;
    m_entry->ResetSettings();
    emit settingsReset();
}

void SettingsUI::on_applyButton_clicked()
{
    if (!m_entry)
        return;
    // A combo without a current item (a stored value no item carries) keeps what the record holds.
    const QVariant language = ui.comboLanguage->currentData();
    if (language.isValid()) {
        const auto id = QLocale::Language(language.toInt());
        if (id != m_entry->Language()) {
            if (!ConfirmLanguageChange(id))
                return;
            m_entry->InstallLanguageById(id);
        }
    }
    const QVariant mode = ui.comboWindowMode->currentData();
    if (mode.isValid())
        m_entry->SetWindowMode(mode.toInt());
    const QVariant region = ui.comboRegion->currentData();
    if (region.isValid())
        m_entry->SetRegion(region.toString());
    m_entry->SaveSettings();
    m_changed = false;
}

void SettingsUI::on_resetButton_clicked()
{
    if (Ask(tr("Reset Settings?"), tr("Are you sure you would like to reset all of your settings?"),
            QMessageBox::Yes | QMessageBox::Cancel) != QMessageBox::Yes)
        return;
    ResetAll();
    ShowCurrentSettings();
    m_changed = false;
}

void SettingsUI::on_backSettingsButton_clicked()
{
    if (!m_changed)
        return;
    if (Ask(tr("Apply Changes?"),
            tr("You've made changes to the settings without saving. Would you like to apply these settings?"),
            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        on_applyButton_clicked();
}

void SettingsUI::on_comboLanguage_currentIndexChanged(int)
{
    m_changed = true;
}

void SettingsUI::on_comboWindowMode_currentIndexChanged(int)
{
    m_changed = true;
}

void SettingsUI::on_comboRegion_currentIndexChanged(int)
{
    m_changed = true;
}

QMessageBox::StandardButton SettingsUI::Ask(const QString &title, const QString &text,
                                            QMessageBox::StandardButtons buttons)
{
    return m_boxes->Show(window(), HLX::MessageBoxes::Question, title, text, buttons);
}

// The heading is sized for "SETTINGS"; a longer translation widens it instead of being cut off.
void SettingsUI::FitHeading()
{
    ui.label_2->resize(qMax(m_headingWidth, ui.label_2->sizeHint().width()), ui.label_2->height());
}

void SettingsUI::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui.retranslateUi(this);
        FitHeading();
        // The combo texts change language and keep their positions.
        FillCombos();
    }
    QWidget::changeEvent(event);
}
