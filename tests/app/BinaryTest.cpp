// The zova program with a simulated meter: --meter and --link-test wire it up, and a
// termination signal still runs the way out (cancel and save) before it exits.
#include "AppFixture.h"
#include "MeterSimProcess.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(BinaryTest, ShowsReadingsOfTheGivenMeterAndSavesOnTermination)
{
    if (!MeterSimProcess::available())
        GTEST_SKIP() << "meter-sim was not built";
    MeterSimProcess meter;
    ASSERT_TRUE(meter.startOnPty(7370));
    QTemporaryDir home;
    QProcess zova;
    QProcessEnvironment env = appEnvironment(home.path());
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("zova.*=true"));
    zova.setProcessEnvironment(env);
    zova.start(QStringLiteral(ZOVA_APP_BINARY),
               {QStringLiteral("--meter"), meter.firstLine() + QStringLiteral("@VK-7370"), QStringLiteral("--link-test")});
    ASSERT_TRUE(zova.waitForStarted(5000));

    QByteArray output;
    QDeadlineTimer deadline(10000);
    while (!output.contains("link test reading:") && !deadline.hasExpired()) {
        zova.waitForReadyRead(200);
        output += zova.readAllStandardError();
    }
    EXPECT_TRUE(output.contains("link test reading:")) << output.toStdString();
    EXPECT_FALSE(output.contains("No meter is configured"));

    zova.terminate();
    ASSERT_TRUE(zova.waitForFinished(10000));
    output += zova.readAllStandardError();
    EXPECT_EQ(zova.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zova.exitCode(), 0);
    EXPECT_TRUE(output.contains("entering the background")) << output.toStdString();
}

} // namespace
