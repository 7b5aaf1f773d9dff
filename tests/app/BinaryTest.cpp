// The zova program with a simulated meter: --meter and --link-test wire it up, and a
// termination signal still runs the way out (cancel and save) before it exits.
#include "AppFixture.h"
#include "EventWait.h"
#include "MeterSimProcess.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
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
    ASSERT_TRUE(zova.waitForStarted(kEventWaitMs));

    QByteArray output;
    QDeadlineTimer deadline(10000);
    while (!output.contains("link test reading:") && !deadline.hasExpired()) {
        zova.waitForReadyRead(200);
        output += zova.readAllStandardError();
    }
    EXPECT_TRUE(output.contains("link test reading:")) << output.toStdString();
    EXPECT_FALSE(output.contains("No meter is configured"));

    zova.terminate();
    ASSERT_TRUE(zova.waitForFinished(kEventWaitMs));
    output += zova.readAllStandardError();
    EXPECT_EQ(zova.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zova.exitCode(), 0);
    EXPECT_TRUE(output.contains("entering the background")) << output.toStdString();
}

// Every console line of a run with a live meter, as "level|category|text", with any text
// that went to stderr past Qt's message handler kept as it came.
QStringList consoleOf(const QString &home, const QString &device, const QString &rules, double seconds,
                      const QStringList &extra = {})
{
    QProcess zova;
    QProcessEnvironment env = appEnvironment(home);
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{type}|%{category}|%{message}"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    if (!rules.isEmpty())
        env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    zova.setProcessEnvironment(env);
    zova.start(QStringLiteral(ZOVA_APP_BINARY),
               QStringList{QStringLiteral("--meter"), device + QStringLiteral("@VK-7370"), QStringLiteral("--screenshot"),
                           home + QStringLiteral("/shot.png"), QStringLiteral("--screenshot-after"), QString::number(seconds)}
                   + extra);
    if (!zova.waitForFinished(int(seconds * 1000) + 15000))
        return {};
    return QString::fromLocal8Bit(zova.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool isOwnWarning(const QString &line)
{
    static const QRegularExpression own(QStringLiteral("^(warning|critical)\\|zova\\.[a-z]+\\|"));
    return own.match(line).hasMatch();
}

// By default the console holds only the app's own warnings: not Qt's sound server and
// platform lines, not the app's info lines. --verbose and QT_LOGGING_RULES bring the rest back.
TEST(BinaryTest, TheConsoleShowsOnlyTheAppsWarningsUntilAskedForMore)
{
    if (!MeterSimProcess::available())
        GTEST_SKIP() << "meter-sim was not built";
    MeterSimProcess meter;
    ASSERT_TRUE(meter.startOnPty(7370, 10));
    const struct
    {
        const char *name;
        QString rules;
        QStringList arguments;
        bool onlyOwnWarnings;
        const char *seen; // a line that shows up ("" for none)
    } cases[] = {
        {"default", {}, {}, true, ""},
        {"--verbose", {}, {QStringLiteral("--verbose")}, false, "info|zova.link|linked to meter"},
        {"our info lines", QStringLiteral("zova.*.info=true"), {}, false, "info|zova.link|linked to meter"},
        {"our trace lines", QStringLiteral("zova.*.debug=true"), {}, false, "debug|zova.link|target:"},
        {"everything", QStringLiteral("*=true"), {}, false, "|qt."},
    };
    for (const auto &c : cases) {
        QTemporaryDir home;
        const QStringList lines = consoleOf(home.path(), meter.firstLine(), c.rules, 2, c.arguments);
        const QString all = lines.join(u'\n');
        if (c.onlyOwnWarnings) {
            for (const QString &line : lines)
                EXPECT_TRUE(isOwnWarning(line)) << c.name << ": " << line.toStdString();
            EXPECT_FALSE(all.contains(QLatin1String("PulseAudio"))) << c.name;
            // A first start without a template store is the normal path.
            EXPECT_FALSE(all.contains(QLatin1String("error"), Qt::CaseInsensitive)) << all.toStdString();
            EXPECT_LE(lines.filter(QStringLiteral("alarms are shown on screen only")).size(), 1) << all.toStdString();
        }
        if (*c.seen) {
            EXPECT_FALSE(lines.filter(QLatin1String(c.seen)).isEmpty()) << c.name << ":\n" << all.toStdString();
        }
        if (QLatin1String(c.seen).startsWith(QLatin1String("info|zova.link"))) {
            EXPECT_EQ(lines.filter(QLatin1String(c.seen)).size(), 1) << c.name << ":\n" << all.toStdString();
        }
    }
}

} // namespace
