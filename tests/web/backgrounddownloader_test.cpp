// The background download dialog against a loopback server: a complete file, a missing one and a
// cancel while the server holds the rest of the answer.
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "quickmendui/web/backgrounddownloader.h"
#include "support/loopbackserver.h"
#include "support/tempdir.h"
#include "support/uitestapp.h"

namespace {

const int kWaitMs = 30000;

std::string Payload(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return bytes;
}

class BackgroundDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.ok()); }

    // Starts the dialog on the server's path, shown modally without blocking the test.
    void Start(const std::string& path)
    {
        finished = std::make_unique<QSignalSpy>(&dialog, &QDialog::finished);
        ASSERT_TRUE(dialog.Start(QString::fromStdString(server.Url(path)), QString::fromStdString(target), QString(), QString()));
        dialog.open();
    }

    zarntest::TempDir temp;
    zarntest::LoopbackServer server;
    QWidget parent;
    HLX::BackgroundDownloader& dialog = *new HLX::BackgroundDownloader(&parent);
    std::unique_ptr<QSignalSpy> finished;
    const std::string target = temp / "setup.bin";
};

TEST_F(BackgroundDownloaderTest, DownloadsTheFileByteForByte)
{
    const std::string body = Payload(300 * 1024 + 7);
    server.SetBody("/setup.bin", body);
    Start("/setup.bin");
    ASSERT_TRUE(finished->wait(kWaitMs));
    EXPECT_EQ(finished->takeFirst().at(0).toInt(), 1);
    EXPECT_TRUE(dialog.GetResult());
    EXPECT_EQ(zarntest::ReadFile(target), body);
    EXPECT_EQ(dialog.minimum(), 0);
    EXPECT_EQ(dialog.maximum(), 10000);
}

TEST_F(BackgroundDownloaderTest, MissingFileEndsWithOneAndResultFalse)
{
    Start("/missing.bin");
    ASSERT_TRUE(finished->wait(kWaitMs));
    EXPECT_EQ(finished->takeFirst().at(0).toInt(), 1);
    EXPECT_FALSE(dialog.GetResult());
    EXPECT_TRUE(dialog.Thread()->isFinished());
}

TEST_F(BackgroundDownloaderTest, CancelMidTransferEndsWithZeroAndStopsTheTransfer)
{
    const std::string body = Payload(200 * 1024);
    zarntest::Route route;
    route.body = body;
    route.stallAfter = 64 * 1024;   // held until released: the transfer cannot finish before the cancel
    server.SetRoute("/setup.bin", route);
    Start("/setup.bin");
    // Part of the body has arrived and shows on the bar.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.value() > 0; }, kWaitMs));
    ASSERT_TRUE(finished->isEmpty());

    emit dialog.canceled();
    ASSERT_TRUE(finished->wait(kWaitMs));
    EXPECT_EQ(finished->takeFirst().at(0).toInt(), 0);
    EXPECT_TRUE(dialog.Thread()->isFinished());
    EXPECT_FALSE(dialog.GetResult());
    EXPECT_LT(std::filesystem::exists(target) ? std::filesystem::file_size(target) : 0, body.size());
    server.ReleaseStalls();
}

TEST_F(BackgroundDownloaderTest, CancelAfterTheDownloadCompletedStillEndsWithZero)
{
    const std::string body = Payload(1024);
    server.SetBody("/setup.bin", body);
    Start("/setup.bin");
    // Waiting without running the event loop: the thread is done, but no tick has read it yet.
    ASSERT_TRUE(dialog.Thread()->wait(kWaitMs));
    ASSERT_TRUE(finished->isEmpty());
    emit dialog.canceled();
    ASSERT_TRUE(finished->wait(kWaitMs));
    EXPECT_EQ(finished->takeFirst().at(0).toInt(), 0);
    EXPECT_TRUE(dialog.GetResult());
    EXPECT_EQ(zarntest::ReadFile(target), body);
}

TEST_F(BackgroundDownloaderTest, ClosingTheDialogCancelsAndWaitsForTheThread)
{
    zarntest::Route route;
    route.body = Payload(100 * 1024);
    route.stallAfter = 1024;
    server.SetRoute("/setup.bin", route);
    Start("/setup.bin");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.value() > 0; }, kWaitMs));
    dialog.close();
    // Still open while the thread stops; then it ends as a cancel.
    ASSERT_TRUE(finished->wait(kWaitMs));
    EXPECT_EQ(finished->takeFirst().at(0).toInt(), 0);
    EXPECT_TRUE(dialog.Thread()->isFinished());
    server.ReleaseStalls();
}

} // namespace
