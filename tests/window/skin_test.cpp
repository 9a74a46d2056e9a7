// The skin in the resources: every image at its size, the window icon and the fonts' families.
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include "support/uitestapp.h"

TEST(Skin, EveryImageExistsAtTheSizeItsWidgetNeeds)
{
    const struct {
        const char *path;
        QSize size;
    } images[] = {
        {":/v2/Resources/v2/Patcher_BG.png", QSize(860, 600)},
        {":/v2/Resources/v2/Patcher_BG_ZARN_bottom.png", QSize(246, 26)},
        {":/v2/Resources/v2/ZARN_logo_glow.png", QSize(200, 109)},
        {":/v2/Resources/v2/Header_Underscore.png", QSize(280, 28)},
        {":/v2/Resources/v2/Patcher_AdFrame.png", QSize(229, 404)},
        {":/v2/Resources/v2/default_ad.png", QSize(222, 397)},
        {":/v2/Resources/v2/LoginField.png", QSize(304, 43)},
        {":/v2/Resources/v2/progressbar_frame.png", QSize(501, 32)},
        {":/v2/Resources/v2/progressbar_frame_bg.png", QSize(501, 32)},
        {":/v2/Resources/v2/progressbar_fill.png", QSize(12, 21)},
        {":/v2/Resources/v2/Settings_separator_bar.png", QSize(500, 29)},
        {":/v2/Resources/v2/Dropdown_DevBuild.png", QSize(317, 29)},
        {":/v2/Resources/v2/Dropdown_Settings.png", QSize(247, 29)},
        {":/v2/Resources/v2/Dropdown_Arrow_(normal).png", QSize(23, 21)},
        {":/v2/Resources/v2/Dropdown_Arrow_(over).png", QSize(23, 21)},
        {":/v2/Resources/v2/Dropdown_Arrow_(click).png", QSize(23, 21)},
        {":/v2/Resources/v2/Button_Big_base.png", QSize(245, 57)},
        {":/v2/Resources/v2/Button_Big_base2w.png", QSize(453, 57)},
        {":/v2/Resources/v2/Button_Big_(glow).png", QSize(245, 57)},
        {":/v2/Resources/v2/Button_Big_(up).png", QSize(245, 57)},
        {":/v2/Resources/v2/Button_Big_(over).png", QSize(245, 57)},
        {":/v2/Resources/v2/Button_Big_(down).png", QSize(245, 57)},
        {":/v2/Resources/v2/Button_Big_(disabled).png", QSize(245, 57)},
        {":/v2/Resources/v2/Button_BottomRow_(up).png", QSize(163, 24)},
        {":/v2/Resources/v2/Button_BottomRow_(over).png", QSize(163, 24)},
        {":/v2/Resources/v2/Button_BottomRow_(down).png", QSize(163, 24)},
        {":/v2/Resources/v2/Button_BottomRow_(disabled).png", QSize(163, 24)},
        {":/v2/Resources/v2/Button_ResetAll_(up).png", QSize(243, 24)},
        {":/v2/Resources/v2/Button_ResetAll_(over).png", QSize(243, 24)},
        {":/v2/Resources/v2/Button_ResetAll_(down).png", QSize(243, 24)},
        {":/v2/Resources/v2/Button_ResetAll_(disabled).png", QSize(243, 24)},
        {":/zarnpatchui/Resources/btn_redX_(normal).png", QSize(32, 32)},
        {":/zarnpatchui/Resources/btn_redX_(over).png", QSize(32, 32)},
        {":/zarnpatchui/Resources/btn_redX_(click).png", QSize(32, 32)},
        {":/zarnpatchui/Resources/button_minimize_(normal).png", QSize(24, 22)},
        {":/zarnpatchui/Resources/button_minimize_(over).png", QSize(24, 22)},
        {":/zarnpatchui/Resources/button_minimize_(click).png", QSize(24, 22)},
        {":/zarnpatchui/Resources/Patcher_Icon_Large.png", QSize(128, 128)},
        {":/zarnpatchui/Resources/Patcher_Icon_Small.png", QSize(32, 32)},
    };
    for (const auto &image : images) {
        const QString path = QString::fromLatin1(image.path);
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), QByteArray("png")) << image.path;
        const QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << image.path;
        EXPECT_EQ(img.size(), image.size) << image.path;
    }
}

TEST(Skin, ButtonStatesDiffer)
{
    for (const char *set : {"Button_Big", "Button_BottomRow", "Button_ResetAll"}) {
        QList<QImage> states;
        for (const char *state : {"up", "over", "down", "disabled"})
            states << QImage(QStringLiteral(":/v2/Resources/v2/%1_(%2).png").arg(QLatin1String(set), QLatin1String(state)));
        for (int i = 0; i < states.size(); ++i)
            for (int j = i + 1; j < states.size(); ++j)
                EXPECT_NE(states[i], states[j]) << set << " " << i << " " << j;
    }
}

TEST(Skin, WindowIconHoldsSeveralSizes)
{
    QImageReader reader(QStringLiteral(":/zarnpatchui/quickmendui.ico"));
    EXPECT_EQ(reader.format(), QByteArray("ico"));
    EXPECT_GE(reader.imageCount(), 3);
    const QIcon icon(QStringLiteral(":/zarnpatchui/quickmendui.ico"));
    EXPECT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(16, 16).isNull());
    EXPECT_FALSE(icon.pixmap(48, 48).isNull());
}

TEST(Skin, FontsResolveToTheFormsFamilies)
{
    const QList<int> &ids = zarntest::QtAppEnvironment::fontIds();
    ASSERT_EQ(ids.size(), 3);
    QStringList families;
    for (int id : ids) {
        ASSERT_GE(id, 0);
        families += QFontDatabase::applicationFontFamilies(id);
    }
    EXPECT_TRUE(families.contains(QStringLiteral("Flareserif821 BT")));
    EXPECT_TRUE(families.contains(QStringLiteral("Flareserif821Bold BT")));

    for (const char *family : {"Flareserif821 BT", "Flareserif821Bold BT"}) {
        const QFont font(QString::fromLatin1(family));
        EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(family));
    }
    EXPECT_TRUE(QFontDatabase::bold(QStringLiteral("Flareserif821Bold BT"), QStringLiteral("Bold")));
    EXPECT_TRUE(QFontDatabase::styles(QStringLiteral("Flareserif821 BT")).contains(QStringLiteral("Regular")));
    EXPECT_TRUE(QFontDatabase::styles(QStringLiteral("Flareserif821 BT")).contains(QStringLiteral("Light")));
    // The forms were laid out for this width: the settings title fits its 94 px label.
    QFont title(QStringLiteral("Flareserif821 BT"));
    title.setPixelSize(20);
    EXPECT_LE(QFontMetrics(title).horizontalAdvance(QStringLiteral("SETTINGS")), 94);
}

TEST(Skin, FontLicenceTravelsBesideTheFonts)
{
    QFile licence(QStringLiteral(ZARN_SKIN_DIR "/Resources/FONTS-LICENSE.txt"));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    EXPECT_TRUE(licence.readAll().contains("renamed to names not containing"));
}
