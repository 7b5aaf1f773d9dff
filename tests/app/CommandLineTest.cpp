// --help and --version answer without a display (over SSH) and touch nothing.
#include "AppFixture.h"
#include "EventWait.h"
#include "Bundle.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Starts the app's binary once for each option as a real child process, each time with its own
// temporary home. The process has to end by itself within the wait, then its exit, output, error
// stream and home are judged, with the option named in every failure.
TEST(CommandLineTest, HelpAndVersionNeedNoDisplay)
{
    // The line break is part of the expected text, so the version must end the line: were it 1.2,
    // an output of 1.2.1 would not match.
    const QString version = QStringLiteral("ZOVA Meter %1\n")
                                .arg(Bundle::objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString());
    const struct
    {
        const char *option;
        QStringList shown;
    } cases[] = {
        {"--help", {QStringLiteral("Usage: %1 [options]").arg(QStringLiteral(ZOVA_APP_BINARY)), QStringLiteral("--meter <DEVICE@NAME>"), QStringLiteral("--screenshot <PATH>")}},
        {"-h", {QStringLiteral("Usage: ")}},
        {"--version", {version}},
    };
    for (const auto &c : cases) {
        QTemporaryDir home;
        QProcessEnvironment env = appEnvironment(home.path());
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        QProcess zova;
        zova.setProcessEnvironment(env);
        zova.start(QStringLiteral(ZOVA_APP_BINARY), {QString::fromLatin1(c.option)});
        // Stops the whole test on a timeout, since the output and exit code mean nothing before
        // the end; leaving the scope kills a child still running.
        ASSERT_TRUE(zova.waitForFinished(kEventWaitMs)) << c.option;
        const QString out = QString::fromLocal8Bit(zova.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(zova.readAllStandardError());
        // The exit code below is only meaningful after a normal exit, so a crash is told apart
        // here.
        EXPECT_EQ(zova.exitStatus(), QProcess::NormalExit) << c.option << ": " << err.toStdString();
        EXPECT_EQ(zova.exitCode(), 0) << c.option << ": " << err.toStdString();
        for (const QString &text : c.shown)
            EXPECT_TRUE(out.contains(text)) << c.option << " lacks " << text.toStdString() << " in:\n" << out.toStdString();
        EXPECT_TRUE(err.isEmpty()) << c.option << ": " << err.toStdString();
        // Looked at while the temporary home still exists: it is deleted at the end of each pass.
        EXPECT_TRUE(QDir(home.path()).isEmpty()) << c.option;
    }
}

} // namespace
