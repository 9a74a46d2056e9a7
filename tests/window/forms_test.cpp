// The two forms: object tree, geometry, stacking, texts, connect-by-name and retranslation; and the
// message boxes' room for their titles.
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QTranslator>
#include <QtWebEngineWidgets/QWebEngineView>

#include <gtest/gtest.h>

#include "quickmendui/widgets/placeholderedit.h"
#include "quickmendui/widgets/pulsinglabel.h"
#include "quickmendui/window/boxtitle.h"
#include "quickmendui/window/messageboxes.h"
#include "quickmendui/window/settingsui.h"
#include "ui_settingsui.h"
#include "ui_zarnpatchui.h"
#include "support/uitestapp.h"

namespace {

// Owns the main form the way the main window does: set-up in the constructor, retranslation on a language change.
class MainOwner : public QWidget
{
    Q_OBJECT

public:
    // The uic-generated setupUi names this widget, builds the whole tree beneath it and ends with
    // connectSlotsByName, which is what wires the on_ slots below.
    MainOwner() { ui.setupUi(this); }

    Ui::zarnpatchuiClass ui;
    // Raised only by the by-name slots; ConnectsOwnerSlotsByName reads them.
    int loginClicks = 0;
    int passwordReturns = 0;

protected:
    // A LanguageChange reaches each widget when a translator is installed or removed;
    // retranslateUi then fetches every text again through translate, and the base call keeps Qt's
    // own handling.
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ui.retranslateUi(this);
        QWidget::changeEvent(event);
    }

private slots:
    // Connected only through their names, on_ followed by the object name and the signal: renaming
    // either widget in the form leaves the slot unconnected and its counter at zero.
    void on_loginButton_clicked() { ++loginClicks; }
    void on_password_returnPressed() { ++passwordReturns; }
};

// Builds the settings form on its own, with no changeEvent, so the retranslation test uses the
// settings page embedded in the main form instead.
class SettingsOwner : public QWidget
{
    Q_OBJECT

public:
    SettingsOwner() { ui.setupUi(this); }

    Ui::settingsuiClass ui;
    int applyClicks = 0;

private slots:
    void on_applyButton_clicked() { ++applyClicks; }
};

// Marks every text of the two forms' contexts, and records which contexts were asked.
class MarkingTranslator : public QTranslator
{
public:
    // QCoreApplication::translate asks the installed translators in turn until one gives a
    // non-null string; a null string here makes it fall back to the source text, so every other
    // context stays untranslated.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        const QString ctx = QString::fromLatin1(context);
        contexts.insert(ctx);
        if (ctx == QLatin1String("zarnpatchuiClass") || ctx == QLatin1String("settingsuiClass"))
            return QStringLiteral("#") + QString::fromUtf8(sourceText);
        return QString();
    }
    // A translator with nothing loaded counts as empty, and QCoreApplication::installTranslator
    // then sends no LanguageChange; reporting non-empty is what lets the retranslation tests see
    // one.
    bool isEmpty() const override { return false; }
    // Mutable because translate is const; it keeps every context asked, not only the two marked.
    mutable QSet<QString> contexts;
};

// One expected widget of a form: its object name, the name of its direct parent and the class name
// its meta object reports.
struct Entry {
    const char *name;
    const char *className;
    const char *parent;
    QRect geometry; // null: placed by a layout
};

// Order does not matter to CheckTree; stacking is checked apart by Stacking. Geometries are in the
// parent's coordinates, as the form places them.
const Entry kMainForm[] = {
    {"minimizeButton", "QPushButton", "zarnpatchuiClass", QRect(756, 100, 24, 22)},
    {"screens", "QStackedWidget", "zarnpatchuiClass", QRect(43, 137, 768, 452)},
    {"page", "QWidget", "screens", QRect()},
    {"loginButton", "QPushButton", "page", QRect(368, 338, 245, 57)},
    {"password", "QLineEdit", "page", QRect(344, 233, 304, 43)},
    {"accountNameLabel", "QLabel", "page", QRect(344, 122, 304, 25)},
    {"passwordLabel", "QLabel", "page", QRect(344, 208, 304, 25)},
    {"username", "PlaceholderEdit", "page", QRect(344, 148, 304, 43)},
    {"combo_depots", "QComboBox", "page", QRect(342, 306, 317, 29)},
    {"noUsername", "QLabel", "page", QRect(344, 148, 304, 43)},
    {"settingsButton", "QPushButton", "page", QRect(544, 418, 163, 24)},
    {"loginButtonBackground", "QLabel", "page", QRect(368, 338, 245, 57)},
    {"webViewAnnouncements", "QWebEngineView", "page", QRect(255, 12, 482, 93)},
    {"forgotPasswordLink", "QLabel", "page", QRect(352, 282, 288, 20)},
    {"page_2", "QWidget", "screens", QRect()},
    {"progressBar", "QProgressBar", "page_2", QRect(248, 320, 500, 32)},
    {"patchAndPlayButton", "QPushButton", "page_2", QRect(368, 353, 245, 57)},
    {"updateButton", "QPushButton", "page_2", QRect(368, 353, 245, 57)},
    {"cancelButton", "QPushButton", "page_2", QRect(368, 353, 245, 57)},
    {"playButton", "QPushButton", "page_2", QRect(580, 371, 163, 24)},
    {"layoutWidget", "QWidget", "page_2", QRect(249, 324, 495, 26)},
    {"statusLabel", "QLabel", "layoutWidget", QRect()},
    {"speedLabel", "QLabel", "layoutWidget", QRect()},
    {"sizeProgress", "QLabel", "layoutWidget", QRect()},
    {"timeRemainingLabel", "QLabel", "layoutWidget", QRect()},
    {"backButton", "QPushButton", "page_2", QRect(252, 371, 163, 24)},
    {"recoverButton", "QPushButton", "page_2", QRect(544, 418, 163, 24)},
    {"playButtonBackground", "QLabel", "page_2", QRect(368, 352, 245, 57)},
    {"progressBarFrame", "QLabel", "page_2", QRect(246, 320, 501, 32)},
    {"progressBarBackground", "QLabel", "page_2", QRect(251, 325, 492, 21)},
    {"layoutWidget1", "QWidget", "page_2", QRect(254, 12, 484, 298)},
    {"webView", "QWebEngineView", "layoutWidget1", QRect()},
    {"combo_versions", "QComboBox", "layoutWidget1", QRect()},
    {"page_3", "QWidget", "screens", QRect()},
    // The settings page fixes its own size at 500 x 408, which wins over the 508 x 402 placed here.
    {"settingsWidget", "SettingsUI", "page_3", QRect(246, 9, 500, 408)},
    {"closeButton", "QPushButton", "zarnpatchuiClass", QRect(778, 100, 32, 32)},
    {"mainBackground", "QLabel", "zarnpatchuiClass", QRect(1, 1, 860, 600)},
    {"versionLabel", "QLabel", "zarnpatchuiClass", QRect(546, 111, 207, 15)},
    {"zarnLogoFooter", "QLabel", "zarnpatchuiClass", QRect(300, 140, 246, 26)},
    {"adsOverlay", "QLabel", "zarnpatchuiClass", QRect(57, 141, 229, 404)},
    {"staticBottomButtons", "QWidget", "zarnpatchuiClass", QRect(96, 543, 501, 39)},
    {"accountButton", "QPushButton", "staticBottomButtons", QRect(9, 11, 163, 24)},
    {"supportButton", "QPushButton", "staticBottomButtons", QRect(170, 11, 163, 24)},
    {"manualButton", "QPushButton", "staticBottomButtons", QRect(331, 11, 163, 24)},
    {"webViewAds", "QWebEngineView", "zarnpatchuiClass", QRect(58, 143, 222, 397)},
    {"adDefault", "QLabel", "zarnpatchuiClass", QRect(60, 143, 222, 397)},
    {"zarnLogoGlow", "PulsingLabel", "zarnpatchuiClass", QRect(320, 30, 200, 109)},
};

// Most rows here sit in layouts, so only the widgets inside the header and the back-and-save row
// have fixed rectangles to compare.
const Entry kSettingsForm[] = {
    {"settingsHeader", "QWidget", "settingsuiClass", QRect()},
    {"label", "QLabel", "settingsHeader", QRect(1, 6, 280, 28)},
    {"label_2", "QLabel", "settingsHeader", QRect(6, 0, 94, 25)},
    {"regionLine", "QWidget", "settingsuiClass", QRect()},
    {"statusLabel_4", "QLabel", "regionLine", QRect()},
    {"comboRegion", "QComboBox", "regionLine", QRect()},
    {"languageLine", "QWidget", "settingsuiClass", QRect()},
    {"statusLabel", "QLabel", "languageLine", QRect()},
    {"comboLanguage", "QComboBox", "languageLine", QRect()},
    {"windowModeLine", "QWidget", "settingsuiClass", QRect()},
    {"statusLabel_3", "QLabel", "windowModeLine", QRect()},
    {"comboWindowMode", "QComboBox", "windowModeLine", QRect()},
    {"settingsLine", "QWidget", "settingsuiClass", QRect()},
    {"statusLabel_2", "QLabel", "settingsLine", QRect()},
    {"resetButton", "QPushButton", "settingsLine", QRect()},
    {"settingsBackAndSave", "QWidget", "settingsuiClass", QRect()},
    {"label_3", "QLabel", "settingsBackAndSave", QRect(1, 1, 453, 57)},
    {"backSettingsButton", "QPushButton", "settingsBackAndSave", QRect(0, 2, 245, 57)},
    {"applyButton", "QPushButton", "settingsBackAndSave", QRect(206, 2, 245, 57)},
};

// Each entry is checked alone: the parent is the top widget when the names match, otherwise the
// first descendant of that name, and the widget must be its direct child. An ASSERT failure
// returns from CheckTree, skipping the entries after it.
void CheckTree(QWidget *top, const Entry *entries, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const Entry &e = entries[i];
        SCOPED_TRACE(e.name);
        // Both forms have a statusLabel: look each name up under its parent.
        const QString parentName = QString::fromLatin1(e.parent);
        QWidget *parent = top->objectName() == parentName ? top : top->findChild<QWidget *>(parentName);
        ASSERT_NE(parent, nullptr);
        QWidget *w = parent->findChild<QWidget *>(QString::fromLatin1(e.name), Qt::FindDirectChildrenOnly);
        ASSERT_NE(w, nullptr);
        // className is the most derived class declaring Q_OBJECT, so a custom class such as
        // PlaceholderEdit or PulsingLabel shows under its own name only if it declares the macro.
        EXPECT_STREQ(w->metaObject()->className(), e.className);
        if (!e.geometry.isNull()) {
            EXPECT_EQ(w->geometry(), e.geometry);
        }
    }
}

// The named children of parent, bottom to top.
QStringList Stacking(QWidget *parent, const QStringList &names)
{
    // children() runs bottom to top, and raise() or lower() reorder it; a name not found under
    // parent drops out, so the comparison with the full list then fails.
    QStringList order;
    for (QObject *child : parent->children()) {
        if (child->isWidgetType() && names.contains(child->objectName()))
            order.append(child->objectName());
    }
    return order;
}

} // namespace

TEST(MainForm, EveryObjectHasItsClassParentAndGeometry)
{
    MainOwner owner;
    EXPECT_EQ(owner.objectName(), QStringLiteral("zarnpatchuiClass"));
    // The same 866 × 614 that the end-to-end pictures of the window expect.
    EXPECT_EQ(owner.size(), QSize(866, 614));
    CheckTree(&owner, kMainForm, std::size(kMainForm));
    EXPECT_EQ(owner.windowTitle(), QStringLiteral("Zarn: Planes of Kethra - Patcher"));
    EXPECT_FALSE(owner.windowIcon().isNull());
}

TEST(MainForm, PagesAndStackingOrder)
{
    MainOwner owner;
    const Ui::zarnpatchuiClass &ui = owner.ui;
    // By their contents: login fields on the first page, progress and the version list on the
    // second, the settings page on the third; the form opens on the first.
    ASSERT_EQ(ui.screens->count(), 3);
    EXPECT_EQ(ui.screens->widget(0), ui.page);
    EXPECT_EQ(ui.screens->widget(1), ui.page_2);
    EXPECT_EQ(ui.screens->widget(2), ui.page_3);
    EXPECT_EQ(ui.screens->currentIndex(), 0);

    // Bottom to top: the background lies under everything, and adsOverlay lies over both the ads
    // view and the default ad, which sit inside its area.
    const QStringList top = {"mainBackground", "minimizeButton", "screens", "closeButton", "versionLabel",
                             "zarnLogoFooter", "staticBottomButtons", "zarnLogoGlow", "webViewAds", "adDefault",
                             "adsOverlay"};
    EXPECT_EQ(Stacking(&owner, top), top);
    // loginButton comes last, above loginButtonBackground, which has the same rectangle.
    const QStringList page = {"password", "accountNameLabel", "passwordLabel", "username", "combo_depots",
                              "noUsername", "settingsButton", "loginButtonBackground", "webViewAnnouncements",
                              "forgotPasswordLink", "loginButton"};
    EXPECT_EQ(Stacking(ui.page, page), page);
    // cancelButton comes last, above patchAndPlayButton and updateButton, which share its
    // rectangle.
    const QStringList page2 = {"progressBarBackground", "backButton", "playButton", "playButtonBackground",
                               "progressBar", "patchAndPlayButton", "updateButton", "layoutWidget",
                               "recoverButton", "progressBarFrame", "cancelButton"};
    EXPECT_EQ(Stacking(ui.page_2, page2), page2);

    EXPECT_EQ(ui.username->nextInFocusChain(), ui.password);
    // The login button takes no focus, so Qt leaves it out of the chain; the two fields come in order.
    EXPECT_EQ(ui.loginButton->focusPolicy(), Qt::NoFocus);
}

TEST(MainForm, WidgetsCarryTheirProperties)
{
    MainOwner owner;
    const Ui::zarnpatchuiClass &ui = owner.ui;
    EXPECT_EQ(ui.password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(ui.username->alignment(), Qt::AlignCenter);
    EXPECT_EQ(ui.progressBar->value(), 100);
    EXPECT_FALSE(ui.progressBar->isTextVisible());
    EXPECT_EQ(ui.backButton->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(ui.versionLabel->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_FALSE(ui.accountButton->isEnabled());
    EXPECT_TRUE(ui.supportButton->isEnabled());
    EXPECT_FALSE(ui.manualButton->isEnabled());
    for (QLabel *l : {ui.statusLabel, ui.speedLabel, ui.sizeProgress, ui.timeRemainingLabel})
        EXPECT_FALSE(l->isEnabled()) << l->objectName().toStdString();
    // A dynamic property set by the form; if it were dropped, property() would give an invalid
    // variant and so an empty string.
    EXPECT_EQ(ui.loginButtonBackground->property("zarnType").toString(), QStringLiteral("bigButtonBackground"));
    EXPECT_EQ(ui.playButtonBackground->property("zarnType").toString(), QStringLiteral("bigButtonBackground"));
    EXPECT_TRUE(ui.forgotPasswordLink->openExternalLinks());
    EXPECT_TRUE(ui.forgotPasswordLink->text().contains(QStringLiteral("/en/outside/forgot_password_form.html")));
    for (QWebEngineView *v : {ui.webView, ui.webViewAds, ui.webViewAnnouncements}) {
        EXPECT_EQ(v->contextMenuPolicy(), Qt::NoContextMenu);
        EXPECT_EQ(v->url(), QUrl(QStringLiteral("about:blank")));
    }
    // findChildren is recursive, so this covers every page, the bottom row and the embedded
    // settings page's buttons too.
    for (QPushButton *b : owner.findChildren<QPushButton *>()) {
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->objectName().toStdString();
    }
    // Only the Inactive group is checked, for the three roles that fill a widget's background.
    for (QPalette::ColorRole role : {QPalette::Button, QPalette::Base, QPalette::Window})
        EXPECT_EQ(ui.screens->palette().color(QPalette::Inactive, role), QColor(0, 0, 0, 0));
    // Each pixmap matches the size of its label in kMainForm: 860 × 600, 200 × 109 and 222 × 397.
    EXPECT_EQ(ui.mainBackground->pixmap().size(), QSize(860, 600));
    EXPECT_EQ(ui.zarnLogoGlow->pixmap().size(), QSize(200, 109));
    EXPECT_EQ(ui.adDefault->pixmap().size(), QSize(222, 397));
}

// A misspelt image name in a style sheet fails silently at run time; here it fails the build's tests.
TEST(Forms, EveryStyleSheetImageExists)
{
    MainOwner main;
    SettingsOwner settings;
    // Captures only the double-quoted form url("..."); a single-quoted or bare url(...) is not
    // matched and goes unchecked.
    const QRegularExpression url(QStringLiteral("url\\(\"([^\"]+)\"\\)"));
    int checked = 0;
    QList<QWidget *> all = main.findChildren<QWidget *>();
    all += settings.findChildren<QWidget *>();
    // findChildren leaves out the object it is called on, so the two top widgets are added by
    // hand.
    all << &main << &settings;
    for (QWidget *w : all) {
        auto it = url.globalMatch(w->styleSheet());
        while (it.hasNext()) {
            const QString path = it.next().captured(1);
            // QImage is null when the path, a resource path included, cannot be read or decoded.
            EXPECT_FALSE(QImage(path).isNull()) << w->objectName().toStdString() << ": " << path.toStdString();
            ++checked;
        }
    }
    // Guards against the pattern matching nothing, which would make the loop check no image and
    // still pass.
    EXPECT_GT(checked, 60);
}

TEST(MainForm, ConnectsOwnerSlotsByName)
{
    MainOwner owner;
    owner.ui.loginButton->click();
    owner.ui.loginButton->click();
    EXPECT_EQ(owner.loginClicks, 2);
    // returnPressed is a public signal, so the test emits it directly instead of typing a key.
    emit owner.ui.password->returnPressed();
    EXPECT_EQ(owner.passwordReturns, 1);

    SettingsOwner settings;
    // SettingsOwner's own setupUi connects its apply slot the same way.
    settings.ui.applyButton->click();
    EXPECT_EQ(settings.applyClicks, 1);
}

TEST(MainForm, RetranslatesOnLanguageChange)
{
    MainOwner owner;
    ASSERT_EQ(owner.ui.loginButton->text(), QStringLiteral("LOGIN"));
    // Non-null only if the form builds settingsWidget as the SettingsUI class, whose changeEvent
    // retranslates the page.
    SettingsUI *page = qobject_cast<SettingsUI *>(owner.ui.settingsWidget);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->ui.applyButton->text(), QStringLiteral("SAVE"));

    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator); // posts LanguageChange to every widget
    QCoreApplication::processEvents();
    // The # prefix shows a text went through MarkingTranslator under its form's context.
    EXPECT_EQ(owner.ui.loginButton->text(), QStringLiteral("#LOGIN"));
    EXPECT_EQ(owner.ui.accountNameLabel->text(), QStringLiteral("#Email Address:"));
    EXPECT_EQ(owner.windowTitle(), QStringLiteral("#Zarn: Planes of Kethra - Patcher"));
    EXPECT_EQ(page->ui.applyButton->text(), QStringLiteral("#SAVE"));
    EXPECT_EQ(page->windowTitle(), QStringLiteral("#Settings"));
    // Each form's retranslateUi asks under its own class name, which the two recorded contexts
    // confirm.
    EXPECT_TRUE(translator.contexts.contains(QStringLiteral("zarnpatchuiClass")));
    EXPECT_TRUE(translator.contexts.contains(QStringLiteral("settingsuiClass")));

    QCoreApplication::removeTranslator(&translator);
    // Removing the translator sends a new LanguageChange; with no translator left, the texts fall
    // back to their source.
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.ui.loginButton->text(), QStringLiteral("LOGIN"));
}

// The filler item only sizes the list before the first listing; a language change must not touch a filled list.
TEST(MainForm, LanguageChangeKeepsTheListedVersions)
{
    MainOwner owner;
    QComboBox *versions = owner.ui.combo_versions;
    ASSERT_EQ(versions->count(), 1);
    EXPECT_EQ(versions->itemText(0), QStringLiteral("This is some long text"));

    versions->clear();
    // Item data is set too, so the check below can show it survived as well as the texts.
    versions->addItem(QStringLiteral("Live 1.2"), 0);
    versions->addItem(QStringLiteral("Test 1.3"), 1);
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    QCoreApplication::processEvents();
    // Proves the LanguageChange has reached the form, so an unchanged list below is not just an
    // event not yet delivered.
    ASSERT_EQ(owner.ui.loginButton->text(), QStringLiteral("#LOGIN"));
    ASSERT_EQ(versions->count(), 2);
    EXPECT_EQ(versions->itemText(0), QStringLiteral("Live 1.2"));
    EXPECT_EQ(versions->itemData(1).toInt(), 1);
    // Translators are application-wide; left installed, this one would mark texts in any later
    // test in the same process.
    QCoreApplication::removeTranslator(&translator);
}

TEST(SettingsForm, EveryObjectHasItsClassParentAndGeometry)
{
    SettingsOwner owner;
    EXPECT_EQ(owner.objectName(), QStringLiteral("settingsuiClass"));
    // Minimum equal to maximum with a Fixed policy pins the page at 500 × 408, the size that wins
    // over the 508 × 402 the main form gives it.
    EXPECT_EQ(owner.minimumSize(), QSize(500, 408));
    EXPECT_EQ(owner.maximumSize(), QSize(500, 408));
    EXPECT_EQ(owner.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(owner.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_FALSE(owner.windowIcon().isNull());
    CheckTree(&owner, kSettingsForm, std::size(kSettingsForm));

    const Ui::settingsuiClass &ui = owner.ui;
    for (QComboBox *c : {ui.comboRegion, ui.comboLanguage, ui.comboWindowMode}) {
        EXPECT_EQ(c->minimumSize(), QSize(247, 29));
        EXPECT_EQ(c->maximumSize(), QSize(247, 29));
        // No style sheet of their own: any styling reaches them from an ancestor.
        EXPECT_TRUE(c->styleSheet().isEmpty());
    }
    EXPECT_EQ(ui.comboRegion->sizePolicy().horizontalStretch(), 1);
    EXPECT_EQ(ui.resetButton->minimumSize(), QSize(243, 24));
    EXPECT_EQ(ui.settingsBackAndSave->minimumSize(), QSize(453, 57));
    EXPECT_EQ(ui.settingsHeader->maximumHeight(), 28);
    EXPECT_EQ(ui.label->pixmap().size(), QSize(280, 28));
    EXPECT_EQ(ui.label_3->pixmap().size(), QSize(453, 57));
    EXPECT_EQ(ui.bigButtonsLayout->contentsMargins().left(), 12);

    // The two big buttons overlap; the apply button lies on top.
    const QStringList buttons = {"label_3", "backSettingsButton", "applyButton"};
    // Back spans x 0 to 245 and apply spans x 206 to 451, so 39 pixels are shared, and a click
    // there lands on apply.
    EXPECT_EQ(Stacking(ui.settingsBackAndSave, buttons), buttons);

    // The layout's rows, top to bottom.
    QStringList rows;
    // A spacer item returns null from both widget() and layout(), which is how the loop tells it
    // apart.
    for (int i = 0; i < ui.verticalLayout->count(); ++i) {
        QLayoutItem *item = ui.verticalLayout->itemAt(i);
        if (item->widget())
            rows << item->widget()->objectName();
        else if (item->layout())
            rows << item->layout()->objectName();
        else
            rows << QStringLiteral("spacer");
    }
    EXPECT_EQ(rows, (QStringList{"spacer", "settingsHeader", "spacer", "regionLine", "languageLine",
                                 "windowModeLine", "settingsLine", "spacer", "spacer", "bigButtonsLayout"}));
}

// A window manager draws a box's title in the frame beside the frame's buttons: a box with a short text
// must still be wide enough for both, or the title is cut in the middle. The answer is the button pressed.
TEST(MessageBoxes, ABoxLeavesRoomForItsTitleBesideTheFramesButtons)
{
    using HLX::MessageBoxes;
    const struct {
        MessageBoxes::Kind kind;
        const char *title;
        const char *text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton press;
    } cases[] = {
        {MessageBoxes::Information, "Patch Complete", "Done.", QMessageBox::Ok, QMessageBox::Ok},
        {MessageBoxes::Critical, "Self Update Failed", "No.", QMessageBox::Ok, QMessageBox::Ok},
        {MessageBoxes::Question, "Update Required", "Now?", QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        int width = 0;
        int needed = 0;
        // The timer dies at the end of each pass, before width and needed, which the lambda holds
        // by reference.
        QTimer watch;
        // Show runs a modal loop that returns only when a button is pressed, so the box is read
        // and answered from this timer, polling every 10 ms.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Before the box is up there is no active modal widget, or not a visible one, and the
            // tick does nothing.
            if (!box || !box->isVisible())
                return;
            width = box->width();
            QFont bold = box->font();
            bold.setBold(true);
            const QFontMetrics metrics(bold);
            // The title, and the rule's frame buttons of two lines' width each.
            needed = metrics.horizontalAdvance(box->windowTitle()) + HLX::kTitleFrameButtons * 2 * metrics.height();
            // The click ends the modal loop, so Show returns this button, which the check below
            // compares.
            box->button(c.press)->click();
        });
        watch.start(10);
        HLX::QtMessageBoxes boxes;
        EXPECT_EQ(boxes.Show(nullptr, c.kind, QString::fromLatin1(c.title), QString::fromLatin1(c.text), c.buttons),
                  c.press);
        // Above zero only if the timer saw the box; otherwise width ≥ needed would pass as 0 ≥ 0.
        EXPECT_GT(needed, 0);
        EXPECT_GE(width, needed);
    }
    // The frame has four buttons beside the title: menu, minimise, maximise and close.
    EXPECT_EQ(HLX::kTitleFrameButtons, 4);
}

#include "forms_test.moc"
