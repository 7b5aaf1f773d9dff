// The zova program with a simulated meter: --meter and --link-test wire it up, and a
// termination signal still runs the way out (cancel and save) before it exits.
#include "AppFixture.h"
#include "MeterSimProcess.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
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

// Every console line of a run with a live meter, as "level|category|text".
QStringList consoleOf(const QString &home, const QString &device, const QString &rules, double seconds)
{
    QProcess zova;
    QProcessEnvironment env = appEnvironment(home);
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{type}|%{category}|%{message}"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    if (!rules.isEmpty())
        env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    zova.setProcessEnvironment(env);
    zova.start(QStringLiteral(ZOVA_APP_BINARY),
               {QStringLiteral("--meter"), device + QStringLiteral("@VK-7370"), QStringLiteral("--screenshot"),
                home + QStringLiteral("/shot.png"), QStringLiteral("--screenshot-after"), QString::number(seconds)});
    if (!zova.waitForFinished(int(seconds * 1000) + 15000))
        return {};
    QStringList lines;
    for (const QString &line : QString::fromLocal8Bit(zova.readAllStandardError()).split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1Char('|')))
            lines << line;
    }
    return lines;
}

TEST(BinaryTest, TheConsoleIsQuietByDefaultAndTraceLinesComeBackOnRequest)
{
    if (!MeterSimProcess::available())
        GTEST_SKIP() << "meter-sim was not built";
    MeterSimProcess meter;
    ASSERT_TRUE(meter.startOnPty(7370, 10));

    QTemporaryDir home;
    const QStringList quiet = consoleOf(home.path(), meter.firstLine(), QString(), 10);
    ASSERT_FALSE(quiet.isEmpty());
    int linked = 0;
    for (const QString &line : quiet) {
        EXPECT_FALSE(line.startsWith(QLatin1String("debug|"))) << line.toStdString();
        // A first start without a template store is the normal path.
        EXPECT_FALSE(line.contains(QLatin1String("error"), Qt::CaseInsensitive)) << line.toStdString();
        linked += line.startsWith(QLatin1String("info|zova.link|linked to meter")) ? 1 : 0;
    }
    EXPECT_EQ(linked, 1) << quiet.join('\n').toStdString();

    QTemporaryDir again;
    const QStringList traced = consoleOf(again.path(), meter.firstLine(), QStringLiteral("zova.*.debug=true"), 2);
    EXPECT_TRUE(traced.filter(QStringLiteral("debug|zova.link|target:")).size() >= 1) << traced.join('\n').toStdString();
    EXPECT_TRUE(traced.filter(QStringLiteral("debug|zova.live|dev concected")).size() >= 1)
        << traced.join('\n').toStdString();
}

} // namespace
