// Renders the login, main and settings pages offscreen to PNG files, for a look at the skin.
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QStackedWidget>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>

#include <gtest/gtest.h>

#include "quickmendui/widgets/labeldropshadowstyle.h"
#include "quickmendui/widgets/placeholderedit.h"
#include "quickmendui/widgets/pulsinglabel.h"
#include "quickmendui/window/settingsui.h"
#include "ui_zarnpatchui.h"
#include "support/uitestapp.h"

namespace {

// Dresses the form as the main window will: translucent frameless window, glows, shadowed button texts.
class Window : public QWidget
{
public:
    Window()
    {
        ui.setupUi(this);
        setWindowFlags(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        ui.adsOverlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        ui.progressBar->setRange(0, 10000);
        ui.progressBar->setValue(6200);
        ui.username->setPlaceholderText(QStringLiteral("name@example.com"));
        for (QWidget *button : {ui.patchAndPlayButton, ui.updateButton, ui.loginButton})
            PulsingLabel::CreateGlow(button);
        m_style = new LabelDropShadowStyle;
        m_style->setParent(this);
        for (QPushButton *b : findChildren<QPushButton *>())
            b->setStyle(m_style);
        for (QWebEngineView *v : findChildren<QWebEngineView *>())
            v->page()->setBackgroundColor(Qt::transparent);
        ui.combo_depots->addItem(QStringLiteral("Live"));
        ui.noUsername->hide();
        ui.patchAndPlayButton->hide();
        ui.cancelButton->hide();
        ui.statusLabel->setText(QStringLiteral("Downloading"));
        ui.speedLabel->setText(QStringLiteral("1.2 MB/s"));
        ui.sizeProgress->setText(QStringLiteral("310 MB of 500 MB"));
        ui.timeRemainingLabel->setText(QStringLiteral("2 minutes left"));
        for (QLabel *l : {ui.statusLabel, ui.speedLabel, ui.sizeProgress, ui.timeRemainingLabel})
            l->setEnabled(true);
        ui.versionLabel->setText(QStringLiteral("v 1.0.0.1"));
        // The settings page fills its combos and puts its glow itself; it shows the record's values.
        ui.settingsWidget->SetLanguageEntry(&settings);
        ui.settingsWidget->ShowCurrentSettings();
    }

    Ui::zarnpatchuiClass ui;
    SettingsUI::LanguageEntry settings;

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ui.retranslateUi(this);
        QWidget::changeEvent(event);
    }

private:
    LabelDropShadowStyle *m_style = nullptr;
};

QImage Shoot(Window &window, int page, const char *name)
{
    window.ui.screens->setCurrentIndex(page);
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    QDir().mkpath(QStringLiteral(ZARN_SCREENSHOT_DIR));
    const QString path = QStringLiteral(ZARN_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name));
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
    return shot;
}

int GoldPixels(const QImage &shot, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qRed(p) > 150 && qRed(p) > qBlue(p) + 50 && qGreen(p) > qBlue(p) + 20)
                ++n;
        }
    return n;
}

} // namespace

TEST(Screenshots, RenderEachPage)
{
    Window window;
    window.show();
    QCoreApplication::processEvents();
    window.ui.username->clearFocus(); // so that the hint shows
    const QImage login = Shoot(window, 0, "login");
    const QImage main = Shoot(window, 1, "main");
    const QImage settings = Shoot(window, 2, "settings");
    for (const QImage *shot : {&login, &main, &settings}) {
        ASSERT_EQ(shot->size(), QSize(866, 614));
        // The window's corners are see-through; the logo is gold.
        EXPECT_EQ(qAlpha(shot->pixel(2, 2)), 0);
        EXPECT_GT(GoldPixels(*shot, QRect(330, 55, 180, 60)), 1000);
    }
    EXPECT_NE(login, main);
    EXPECT_NE(main, settings);

    // The pages in German, as a player who chose it sees them.
    window.settings.InstallLanguage(QStringLiteral("German"));
    window.ui.settingsWidget->ShowCurrentSettings();
    QCoreApplication::processEvents();
    Shoot(window, 0, "login_de");
    Shoot(window, 1, "main_de");
    const QImage german = Shoot(window, 2, "settings_de");
    EXPECT_NE(german, settings);
}
