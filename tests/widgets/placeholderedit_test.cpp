// PlaceholderEdit: the hint shows only while the field is empty, unfocused and has a hint.
#include <QImage>
#include <QPaintEvent>

#include <gtest/gtest.h>

#include "quickmendui/widgets/placeholderedit.h"
#include "support/uitestapp.h"

namespace {

// Counts repaints so that needless updates show.
class CountingEdit : public PlaceholderEdit
{
public:
    // Number of paint events since the test last reset it.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        // Still paints as usual, so counting changes nothing on screen.
        PlaceholderEdit::paintEvent(event);
    }
};

// Red text on white: the hint (half-transparent red) blends to pink, real text reaches pure red.
void Prepare(QLineEdit &edit)
{
    // Red text on white in a fixed 220x30 field, so every test measures the same pixels.
    QPalette pal = edit.palette();
    pal.setColor(QPalette::Text, QColor(255, 0, 0));
    pal.setColor(QPalette::Base, Qt::white);
    edit.setPalette(pal);
    edit.resize(220, 30);
}

struct Ink {
    int hintPixels = 0; // pink: red half blended over white
    int textPixels = 0; // nearly pure red
};

// Pure red counts as text. Red above 200 with green from 100 to 179 and blue close to green counts
// as hint, e.g. half red over white gives about (255, 128, 128). Anti-aliased edges between those
// bands count as neither.
Ink Measure(const QImage &image)
{
    Ink ink;
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 60)
                ++ink.textPixels;
            else if (qRed(p) > 200 && qGreen(p) >= 100 && qGreen(p) < 180 && qAbs(qGreen(p) - qBlue(p)) < 10)
                ++ink.hintPixels;
        }
    }
    return ink;
}

} // namespace

TEST(PlaceholderEdit, StartsWithoutHint)
{
    PlaceholderEdit edit;
    // A new edit has no hint until one is set.
    EXPECT_TRUE(edit.placeholderText().isEmpty());
    edit.setPlaceholderText(QStringLiteral("name@example.com"));
    EXPECT_EQ(edit.placeholderText(), QStringLiteral("name@example.com"));
}

TEST(PlaceholderEdit, PaintsHintOnlyWhenEmptyUnfocusedAndSet)
{
    struct Case {
        const char *label;
        const char *hint;
        const char *text;
        bool expectHint;
    };
    const Case cases[] = {
        {"empty with hint", "name@example.com", "", true},
        {"empty without hint", "", "", false},
        {"typed text", "name@example.com", "x", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        PlaceholderEdit edit;
        Prepare(edit);
        edit.setPlaceholderText(QString::fromLatin1(c.hint));
        edit.setText(QString::fromLatin1(c.text));
        const Ink ink = Measure(edit.grab().toImage());
        // More than 20 hint pixels, so a few stray edge pixels do not count as a hint.
        EXPECT_EQ(ink.hintPixels > 20, c.expectHint) << ink.hintPixels;
        // Typed text paints exactly as a plain line edit does.
        if (*c.text) {
            QLineEdit plain;
            Prepare(plain);
            plain.setText(QString::fromLatin1(c.text));
            // With text typed, the edit must match a plain QLineEdit pixel for pixel, so no trace
            // of the hint remains.
            EXPECT_EQ(edit.grab().toImage(), plain.grab().toImage());
        }
    }
}

TEST(PlaceholderEdit, HintHidesWhileFocused)
{
    QWidget window;
    PlaceholderEdit *edit = new PlaceholderEdit(&window);
    Prepare(*edit);
    edit->setPlaceholderText(QStringLiteral("name@example.com"));
    window.show();
    // Offscreen, the window must be made active before setFocus really gives the edit focus.
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    // Delivers the focus events so the next grab paints the focused state.
    QCoreApplication::processEvents();
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_EQ(Measure(edit->grab().toImage()).hintPixels, 0);

    edit->clearFocus();
    QCoreApplication::processEvents();
    EXPECT_GT(Measure(edit->grab().toImage()).hintPixels, 20);
}

TEST(PlaceholderEdit, LongHintIsElidedAtTheRight)
{
    PlaceholderEdit edit;
    Prepare(edit);
    const QString longHint = QStringLiteral("a.very.long.name.that.cannot.fit@example.com.example.com");
    // Makes sure the hint is really wider than the field, or the test would prove nothing.
    ASSERT_GT(edit.fontMetrics().horizontalAdvance(longHint), edit.width());
    edit.setPlaceholderText(longHint);
    const QImage drawn = edit.grab().toImage();
    // A cut-off text never looks like a shortened one ending in an ellipsis; an elided one does for some width.
    bool matched = false;
    // Tries widths from 20 up to the field's width, skipping results left whole or lacking the
    // ellipsis U+2026, and stops at the first width whose painting matches.
    for (int width = 20; width <= edit.width() && !matched; ++width) {
        const QString elided = edit.fontMetrics().elidedText(longHint, Qt::ElideRight, width);
        if (elided == longHint || !elided.endsWith(QChar(0x2026)))
            continue;
        PlaceholderEdit other;
        Prepare(other);
        other.setPlaceholderText(elided);
        // The candidate is painted as the hint of a second edit of the same size and compared by
        // image.
        matched = other.grab().toImage() == drawn;
    }
    EXPECT_TRUE(matched);
}

TEST(PlaceholderEdit, RepaintsOnlyForAVisibleChange)
{
    QWidget window;
    // Holds focus so that edit stays unfocused until the test focuses it.
    QLineEdit *elsewhere = new QLineEdit(&window);
    CountingEdit *edit = new CountingEdit;
    edit->setParent(&window);
    edit->move(0, 40);
    Prepare(*edit);
    window.show();
    QApplication::setActiveWindow(&window);
    elsewhere->setFocus();
    edit->setPlaceholderText(QStringLiteral("hint"));
    QCoreApplication::processEvents();
    ASSERT_FALSE(edit->hasFocus());

    // Counting starts here, after the first hint has been painted.
    edit->paints = 0;
    edit->setPlaceholderText(QStringLiteral("hint"));
    QCoreApplication::processEvents();
    // Setting the same hint again must not repaint.
    EXPECT_EQ(edit->paints, 0) << "same hint again";

    edit->setPlaceholderText(QStringLiteral("other"));
    QCoreApplication::processEvents();
    EXPECT_GT(edit->paints, 0) << "new hint while unfocused";

    edit->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(edit->hasFocus());
    edit->paints = 0;
    edit->setPlaceholderText(QStringLiteral("third"));
    QCoreApplication::processEvents();
    // While focused the hint is invisible, so changing it must not repaint.
    EXPECT_EQ(edit->paints, 0) << "new hint while focused";
}
