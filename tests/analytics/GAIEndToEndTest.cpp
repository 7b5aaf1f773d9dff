// The app and a crashing child as separate processes, each with its own home and a
// settings file that points analytics at a loopback collector.
#include "AnalyticsFixture.h"
#include "EventWait.h"
#include "GAIStringUtil.h"
#include "LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Runs the real programs as child processes and judges them from outside: by the requests their
// analytics send to a collector in the test process, and by the hits in their store file.
// writeSettings() comes first, since the child finds the collector's address in its settings, then
// the child starts with environment(). The home directory lasts for the whole test, so a second
// start finds the store and settings of the first.
class EndToEnd : public ::testing::Test
{
protected:
    // The collector has to listen before writeSettings() runs, because its URL goes into the file.
    void SetUp() override { ASSERT_TRUE(collector.listen()); }

    void writeSettings(const QStringList &lines)
    {
        QDir(home.path()).mkpath("Library/Preferences");
        // Opening for writing alone truncates the file, so each call replaces the earlier settings
        // instead of adding to them.
        QFile ini(home.filePath("Library/Preferences/zova.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\n");
        ini.write(("analytics_url=" + collector.url("/collect").toString() + "\n").toUtf8());
        for (const QString &line : lines)
            ini.write((line + "\n").toUtf8());
    }
    QProcessEnvironment environment() const
    {
        // Starts from the inherited environment, so the child keeps what it needs to run, then
        // takes out the variables that could carry a meter or collector choice over from the test
        // process.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZOVA_HOME", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("ZOVA_METER");
        env.remove("ZOVA_ANALYTICS_URL");
        return env;
    }
    // The screen names of the hits in the app's store (read-only, while it runs).
    QStringList storedScreens() const
    {
        // Each entry is the whole parametersData text of one row, so callers search it for a
        // quoted name.
        QStringList out;
        sqlite3 *db = nullptr;
        const QByteArray path = home.filePath("Library/googleanalytics-v2.sql").toUtf8();
        // Opening read-only does not create a missing file. Before the app has made its store, or
        // when the query fails, the result is an empty list, which lets callers simply poll.
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *q = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT parametersData FROM GAIHit", -1, &q, nullptr) == SQLITE_OK)
                while (sqlite3_step(q) == SQLITE_ROW)
                    out << QString::fromUtf8(static_cast<const char *>(sqlite3_column_blob(q, 0)), sqlite3_column_bytes(q, 0));
            // Both calls are needed on the failure paths too: finalizing a null statement does
            // nothing, and SQLite wants the handle closed even after a failed open.
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
        return out;
    }
    // Returns the first match, decoded. The equals sign is part of the comparison, so "t" does not
    // match "tid=...", and a bare name without one counts as absent.
    static QString valueOf(const QByteArray &body, const QString &name)
    {
        for (const QString &pair : QString::fromUtf8(body).split('&'))
            if (pair.startsWith(name + "="))
                return GAIStringUtil::percentDecode(pair.mid(name.size() + 1)).value_or(QString());
        return "<absent>";
    }
    void stop(QProcess &app)
    {
        // Asks the app to quit and allows it ten seconds before killing it.
        app.terminate();
        if (!app.waitForFinished(10000))
            app.kill();
    }

    QTemporaryDir home;
    LoopbackHttpServer collector;
};

#ifdef ZOVA_APP_BINARY
// The first run has to store the screen view without sending it; the second run, on the same home,
// has to send it at start.
TEST_F(EndToEnd, TheLiveScreensViewIsStoredThenSentAtTheNextStart)
{
    writeSettings({});
    QProcess first;
    first.setProcessEnvironment(environment());
    first.start(ZOVA_APP_BINARY, {});
    ASSERT_TRUE(first.waitForStarted(kEventWaitMs));
    // Kept in a variable so that the app is stopped before the assertion can leave the test.
    const bool stored = waitUntil([&] { return storedScreens().join(' ').contains("\"MainController\""); });
    stop(first);
    ASSERT_TRUE(stored) << first.readAllStandardError().toStdString();
    EXPECT_EQ(collector.requestCount(), 0); // every 120 s, not at once

    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(ZOVA_APP_BINARY, {});
    ASSERT_TRUE(second.waitForStarted(kEventWaitMs));
    const bool sent = collector.waitForRequests(1);
    stop(second);
    ASSERT_TRUE(sent) << second.readAllStandardError().toStdString();
    const QByteArray body = collector.requests().first().body;
    EXPECT_EQ(valueOf(body, "t"), "appview");
    EXPECT_EQ(valueOf(body, "cd"), "MainController");
    EXPECT_EQ(valueOf(body, "tid"), "UA-73519046-02");
}

// Two runs show that the setting also holds on a restart. The third run, with the setting
// reversed, shows that the empty store came from opting out and not from an app that records
// nothing.
TEST_F(EndToEnd, OptedOutNothingIsKeptOrSentUntilOptedInAgain)
{
    writeSettings({"analytics_opt_out=true"});
    for (int run = 0; run < 2; ++run) {
        QProcess app;
        app.setProcessEnvironment(environment());
        app.start(ZOVA_APP_BINARY, {});
        ASSERT_TRUE(app.waitForStarted(kEventWaitMs));
        // The condition is never true, so this is a plain three-second wait in which the app could
        // store or send something.
        waitUntil([] { return false; }, 3000);
        stop(app);
    }
    EXPECT_EQ(collector.requestCount(), 0);
    EXPECT_TRUE(storedScreens().isEmpty());

    writeSettings({"analytics_opt_out=false"});
    QProcess app;
    app.setProcessEnvironment(environment());
    app.start(ZOVA_APP_BINARY, {});
    ASSERT_TRUE(app.waitForStarted(kEventWaitMs));
    EXPECT_TRUE(waitUntil([&] { return storedScreens().join(' ').contains("\"MainController\""); }, 15000));
    stop(app);
}
#endif

// The child has to deliver one report and still end as a crash, so reporting does not hide the
// failure from whoever started it.
TEST_F(EndToEnd, AnUncaughtExceptionIsReportedWithinFiveSeconds)
{
    writeSettings({"analytics_track_exceptions=true"});
    QProcess child;
    child.setProcessEnvironment(environment());
    child.start(ZOVA_CRASH_CHILD, {});
    ASSERT_TRUE(child.waitForStarted(kEventWaitMs));
    // The child ends once its report was answered, or at its own bound: the test keeps no clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return collector.requestCount() > 0 || child.state() == QProcess::NotRunning; },
                                kEventWaitMs));
    // Waiting for the end first makes the error output complete before it is printed or searched.
    ASSERT_TRUE(child.waitForFinished(kEventWaitMs));
    ASSERT_TRUE(collector.requestCount() > 0) << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(collector.requestCount(), 1);
    const QByteArray body = collector.requests().first().body;
    EXPECT_EQ(valueOf(body, "t"), "exception");
    // The description starts with the exception's type, followed by the trace, and is held to 150
    // characters.
    EXPECT_TRUE(valueOf(body, "exd").startsWith("std::runtime_error\nTrace:\n")) << valueOf(body, "exd").toStdString();
    EXPECT_LE(valueOf(body, "exd").size(), 150);
    EXPECT_EQ(valueOf(body, "exf"), "<absent>"); // fatal is what the collector assumes
    const QByteArray log = child.readAllStandardError();
    EXPECT_TRUE(log.contains("Uncaught exception: std::runtime_error: meter link lost its mind")) << log.toStdString();
}

} // namespace
