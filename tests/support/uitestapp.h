#pragma once
// One QApplication for a test program, with the launcher's fonts registered as the main window does.
#include <QApplication>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace zarntest {

class QtAppEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        m_app = new QApplication(m_argc, m_argv);
        // No blinking cursor: paint counts and pixels must not depend on time.
        QApplication::setCursorFlashTime(0);
        for (const char *font : {":/zarnpatchui/Resources/FlareSerif.TTF", ":/zarnpatchui/Resources/FlareserifBoldBT.ttf",
                                 ":/zarnpatchui/Resources/FlareSerifLtBt.TTF"})
            m_fontIds.append(QFontDatabase::addApplicationFont(QString::fromLatin1(font)));
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }
    static const QList<int> &fontIds() { return m_fontIds; }

private:
    int m_argc = 1;
    char m_arg0[8] = "ui_test";
    char *m_argv[2] = {m_arg0, nullptr};
    QApplication *m_app = nullptr;
    static inline QList<int> m_fontIds;
};

inline ::testing::Environment *const qtAppEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

} // namespace zarntest
