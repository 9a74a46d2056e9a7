// What a player sees of the launcher window in each language: the open drop-down lists in the skin's
// colours, the progress row inside its frame, sizes with the language's numbers and units. The pictures
// judged here are written to ZARN_SCREENSHOT_DIR.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QSettings>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "progressinfo.h"
#include "quickmendui/config/settingsfiles.h"
#include "quickmendui/window/progresstext.h"
#include "quickmendui/window/settingsui.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "support/uitestapp.h"
#include "support/windowtesthelpers.h"

using HLX::ZarnPatchUI;
using namespace zarntest;

namespace {

const char kConfig[] = "<Config><Depots>"
                       "<Depot Name=\"Live\"><DisplayName>Live Realm</DisplayName></Depot>"
                       "<Depot Name=\"West\"><DisplayName>West Realm</DisplayName></Depot>"
                       "</Depots><Settings><DefaultDepot>Live</DefaultDepot>"
                       "<Region Name=\"us\" Depot=\"West\"/></Settings></Config>";

const char* const kLanguages[] = {"English", "German", "French"};

// Relative luminance (sRGB), 0 for black to 1 for white, and the contrast ratio of two colours.
double Luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of the image have, leaving out those in `besides`.
QRgb MostFrequentColour(const QImage& image, const QRect& besides = QRect())
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!besides.contains(x, y))
                ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return best;
}

void Save(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral(ZARN_SCREENSHOT_DIR));
    const QString path = QStringLiteral(ZARN_SCREENSHOT_DIR "/%1.png").arg(name);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
}

class MainWindowLooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldCurrent = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(tmp.path()));
        // Lists open at once, without a roll-out that a grab could catch half way.
        QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    }
    void TearDown() override { QDir::setCurrent(oldCurrent); }

    // The window as the application builds it, in the language the settings file names.
    std::unique_ptr<ZarnPatchUI> Open(const char* language)
    {
        QSettings(HLX::GetSettingsFilePath(), QSettings::IniFormat)
            .setValue(QLatin1String(HLX::SETTINGS_KEY_LANGUAGE), QLatin1String(language));
        auto window = std::make_unique<ZarnPatchUI>();
        window->SetMessageBoxes(&boxes);
        window->SetTaskbarProgress(std::make_unique<RecordingTaskbar>());
        EXPECT_TRUE(window->LoadConfigString(kConfig));
        window->LoadSettings();
        window->Init();
        window->show();
        QCoreApplication::processEvents();
        return window;
    }

    // The page as the player reaches it: the settings page through its button, which shows the choices.
    static void ShowScreen(ZarnPatchUI& window, int index)
    {
        if (index == 2)
            Button(window, "settingsButton")->click();
        else
            Widget<QStackedWidget>(window, "screens")->setCurrentIndex(index);
        QCoreApplication::processEvents();
    }


    // The four labels of the progress row, shown as while a patch runs.
    static std::vector<QLabel*> ProgressRow(ZarnPatchUI& window)
    {
        std::vector<QLabel*> row;
        for (const char* name : {"statusLabel", "speedLabel", "sizeProgress", "timeRemainingLabel"}) {
            QLabel* label = Widget<QLabel>(window, name);
            label->setEnabled(true);
            label->show();
            row.push_back(label);
        }
        return row;
    }

    // A progress report as the patching process sends it; each call a new bar value and rate, so that
    // neither the throttle nor the unchanged-rate shortcut keeps the texts back.
    void Report(ZarnPatchUI& window, double rate, int secondsLeft, uint64_t done, uint64_t total)
    {
        HLX::ProgressInfo info;
        info.percent = HLX::ProgressPercent(done, total) * 0.9 + (++reports % 100) * 0.1;
        info.rate = rate + reports * 1e-6;
        info.secondsLeft = secondsLeft;
        info.bytesDone = done;
        info.bytesTotal = total;
        window.SetProgress(info);
        const QString timeLeft = HLX::FormatTimeRemaining(secondsLeft);
        EXPECT_TRUE(ProcessEventsUntil([&] { return LabelText(window, "timeRemainingLabel") == timeLeft; }, 10000));
    }

    void SetPhase(ZarnPatchUI& window, int phase)
    {
        window.SetPhase(phase);
        const QString name = HLX::PhaseName(phase);
        EXPECT_TRUE(ProcessEventsUntil([&] { return LabelText(window, "statusLabel") == name; }, 10000));
    }

    TempDir tmp;
    ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "config").c_str()};
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").c_str()};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", tmp.path().c_str()};
    QString oldCurrent;
    RecordingMessageBoxes boxes;
    int reports = 0;
};

} // namespace

// Each of the five lists, opened, is dark with light text like the closed box, never the platform's
// light list, and so is the item under the pointer; the pictures show the window with the list open over
// it, in each language.
TEST_F(MainWindowLooks, EveryOpenListIsReadableInTheSkin)
{
    for (const char* language : kLanguages) {
        SCOPED_TRACE(language);
        std::unique_ptr<ZarnPatchUI> window = Open(language);
        ReportVersions(*window, {"1.0.0.3", "1.0.0.2", "1.0.0.1"});
        SettingsUI* settings = window->findChild<SettingsUI*>(QStringLiteral("settingsWidget"));
        ASSERT_NE(settings, nullptr);
        const struct {
            const char* name;
            int screen;
            QComboBox* combo;
        } lists[] = {
            {"depots", 0, Widget<QComboBox>(*window, "combo_depots")},
            {"versions", 1, Widget<QComboBox>(*window, "combo_versions")},
            {"region", 2, settings->ui.comboRegion},
            {"language", 2, settings->ui.comboLanguage},
            {"windowmode", 2, settings->ui.comboWindowMode},
        };
        for (const auto& l : lists) {
            SCOPED_TRACE(l.name);
            ShowScreen(*window, l.screen);
            ASSERT_GE(l.combo->count(), 2);
            l.combo->showPopup();
            QAbstractItemView* view = l.combo->view();
            QWidget* popup = view->window();
            ASSERT_TRUE(ProcessEventsUntil([&] { return popup->isVisible() && view->isVisible(); }, 10000));
            // The pointer rests on the last item, which shows in the highlight.
            const QModelIndex pointed = view->model()->index(l.combo->count() - 1, l.combo->modelColumn(),
                                                             view->rootIndex());
            view->setCurrentIndex(pointed);
            QCoreApplication::processEvents();
            const QImage list = popup->grab().toImage();
            const QRect item = view->visualRect(pointed);
            const QRect pointedRow(view->mapTo(popup, item.topLeft()), item.size());

            // The window with the list where the player sees it.
            QImage shot = window->grab().toImage();
            {
                QPainter p(&shot);
                p.drawImage(window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), list);
            }
            Save(shot, QStringLiteral("open_list_%1_%2")
                           .arg(QLatin1String(l.name), QString::fromLatin1(language).toLower()));
            l.combo->hidePopup();
            ASSERT_TRUE(ProcessEventsUntil([&] { return !popup->isVisible(); }, 10000));

            // The skin's boxes are near black (12 to 40 in each channel); the list's ground is as dark, and
            // its items stand out from it at least as much as normal text must (contrast 7:1).
            const QRgb ground = MostFrequentColour(list, pointedRow);
            EXPECT_LT(Luminance(ground), 0.03)
                << "list ground " << qRed(ground) << "," << qGreen(ground) << "," << qBlue(ground);
            int textPixels = 0;
            for (int y = 0; y < list.height(); ++y)
                for (int x = 0; x < list.width(); ++x)
                    textPixels += !pointedRow.contains(x, y) && Contrast(list.pixel(x, y), ground) >= 7.0;
            EXPECT_GT(textPixels, 40 * (l.combo->count() - 1));
            // The highlight differs from the ground, and its text stands out from it (contrast 4.5:1).
            const QImage highlighted = list.copy(pointedRow);
            const QRgb highlight = MostFrequentColour(highlighted);
            EXPECT_NE(highlight, ground);
            int highlightedText = 0;
            for (int y = 0; y < highlighted.height(); ++y)
                for (int x = 0; x < highlighted.width(); ++x)
                    highlightedText += Contrast(highlighted.pixel(x, y), highlight) >= 4.5;
            EXPECT_GT(highlightedText, 20);
        }
    }
}

// With the longest texts each language has (every phase, every time-left form, four-digit sizes), each
// label of the row lies inside the frame's well, clear of the diamonds at its ends, and is as wide as its
// text. The pictures stack the rows of each phase, twice enlarged.
TEST_F(MainWindowLooks, ProgressRowFitsInsideTheFrameInEachLanguage)
{
    // Sizes just below the next unit print four digits: "1024.0KB/s", "1024.0MB of 1024.0MB".
    const double rate = 1048575.0;
    const uint64_t size = 1073741823;
    const int secondsLeft[] = {0, 30, 3000, 5000, 3600000};
    for (const char* language : kLanguages) {
        SCOPED_TRACE(language);
        std::unique_ptr<ZarnPatchUI> window = Open(language);
        ShowScreen(*window, 1);
        const std::vector<QLabel*> row = ProgressRow(*window);
        QLabel* frame = Widget<QLabel>(*window, "progressBarFrame");
        QWidget* page = frame->parentWidget();
        // The frame's diamonds reach 7 px in from either end; its well lies from 5 px down, 21 px high.
        const QRect inside = frame->geometry().adjusted(8, 5, -8, -6);
        const QRect shotArea = frame->geometry().adjusted(-12, -6, 12, 6);
        QImage stack(shotArea.width() * 2, shotArea.height() * 2 * 6, QImage::Format_ARGB32);
        stack.fill(Qt::black);
        for (int phase = 0; phase <= 5; ++phase) {
            SetPhase(*window, phase);
            int widest = -1;
            QImage widestShot;
            for (int seconds : secondsLeft) {
                Report(*window, rate, seconds, size, size);
                row[0]->parentWidget()->layout()->activate();
                int width = 0;
                for (QLabel* label : row) {
                    if (label->text().isEmpty())
                        continue;
                    SCOPED_TRACE(label->text().toStdString());
                    const QRect at(label->mapTo(page, QPoint(0, 0)), label->size());
                    EXPECT_TRUE(inside.contains(at))
                        << label->objectName().toStdString() << " at x " << at.left() << " to " << at.right()
                        << ", y " << at.top() << " to " << at.bottom() << "; the well is x " << inside.left()
                        << " to " << inside.right() << ", y " << inside.top() << " to " << inside.bottom();
                    EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
                    width += label->sizeHint().width();
                }
                if (width > widest) {
                    widest = width;
                    widestShot = page->grab(shotArea).toImage();
                }
            }
            QPainter p(&stack);
            p.drawImage(QRect(0, phase * shotArea.height() * 2, shotArea.width() * 2, shotArea.height() * 2),
                        widestShot);
        }
        Save(stack, QStringLiteral("progress_row_%1").arg(QString::fromLatin1(language).toLower()));
        // And the whole window while it downloads.
        SetPhase(*window, 2);
        Report(*window, rate, 3000, size / 3, size);
        Save(window->grab().toImage(), QStringLiteral("progress_%1").arg(QString::fromLatin1(language).toLower()));
    }
}

// The progress row and the low-disk-space box write a size the same way within a language: the
// language's decimal separator and its unit (Go in French), a no-break space between number and unit.
TEST_F(MainWindowLooks, SizesUseTheLanguagesNumbersAndUnits)
{
    const struct {
        const char* language;
        const char* box;
        const char* speed;
        const char* size;
    } cases[] = {
        {"English", "Patching requires 1.50GB of disk space. You only have 0.25GB. (Error #1017)", "1.50MB/s",
         "310.5MB of 1.50GB"},
        {"German",
         "Der Patch benötigt 1,50\u00a0GB Speicherplatz. Es sind nur 0,25\u00a0GB frei. (Fehler #1017)",
         "1,50\u00a0MB/s", "310,5\u00a0MB von 1,50\u00a0GB"},
        {"French",
         "Le patch nécessite 1,50\u00a0Go d'espace disque. Vous ne disposez que de 0,25\u00a0Go. (Erreur #1017)",
         "1,50\u00a0Mo/s", "310,5\u00a0Mo sur 1,50\u00a0Go"},
    };
    const uint64_t gib = 1073741824, mib = 1048576;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        boxes.boxes.clear();
        std::unique_ptr<ZarnPatchUI> window = Open(c.language);
        window->LowDiskSpace(gib + gib / 2, gib / 4);
        ASSERT_TRUE(ProcessEventsUntil([&] { return boxes.boxes.size() == 1; }, 10000));
        EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8(c.box));

        ShowScreen(*window, 1);
        ProgressRow(*window);
        SetPhase(*window, 2);
        Report(*window, 1.5 * mib, 3000, 310 * mib + mib / 2, gib + gib / 2);
        EXPECT_EQ(LabelText(*window, "speedLabel"), QString::fromUtf8(c.speed));
        EXPECT_EQ(LabelText(*window, "sizeProgress"), QString::fromUtf8(c.size));
    }
}
