#include "AlertText.h"
#include "StoreTestAccess.h"
#include "StoreService.h"
#include "ZOVADBManager.h"
#include "BulkExportFlow.h"
#include "BulkExportTestSupport.h"
#include "FreshStatePerCase.h"
#include "SettingsTestSupport.h"

#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <deque>

using namespace BulkStore;

namespace {

// Runs queued build tasks only when the test says so, on the test's own thread.
struct ManualRunner
{
    std::deque<std::function<void()>> tasks;
    void runNext()
    {
        ASSERT_FALSE(tasks.empty());
        auto task = std::move(tasks.front());
        tasks.pop_front();
        task();
        QCoreApplication::processEvents();
    }
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Temporary export files left in Documents.
QStringList leftovers()
{
    return QDir(AppPaths::documents()).entryList({QStringLiteral(".vuz_*")}, QDir::Files | QDir::Hidden);
}

class BulkExportFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
        flow.setRunner([this](std::function<void(ZOVADBManager &)> task) {
            runner.tasks.push_back([task] { task(StoreTestAccess::writer()); });
        });
        flow.setComposerFactory([this]() -> MailComposer * { return mailAvailable ? new MailComposer : nullptr; });
        flow.setView({[this] { ++overlayShown; overlay = true; }, [this] { overlay = false; },
                      [this](qint64 w, qint64 t) { progress.push_back({w, t}); },
                      [this](MailComposer *c) { composers.push_back(c); }});
    }
    // The local save names both files, then the folder they are in (a hidden path).
    static QString savedMessage()
    {
        return L("Success_Title") + '\n' + QFileInfo(BulkExportFlow::historyFilePath()).fileName() + '\n'
               + QFileInfo(BulkExportFlow::projectFilePath()).fileName() + '\n'
               + QDir::toNativeSeparators(AppPaths::documents() + '/');
    }
    QStringList alertMessages() const
    {
        QStringList m;
        // As read: names and the folder are marked as whole units for the dialog.
        for (const auto &r : alerts.requests)
            m << AlertText::plain(r.message);
        return m;
    }

    AlertRecorder alerts;
    ManualRunner runner;
    BulkExportFlow flow;
    bool mailAvailable = true;
    bool overlay = false;
    int overlayShown = 0;
    std::vector<std::pair<qint64, qint64>> progress;
    std::vector<MailComposer *> composers;
};

TEST_F(BulkExportFlowTest, MailPaths)
{
    addRecording(QStringLiteral("A"), readings(2));
    struct Case
    {
        const char *name;
        bool available;
        std::optional<MailComposer::Result> answer;
        QStringList alerts;
    };
    const Case cases[] = {
        {"no composer", false, std::nullopt, {}},
        {"sent", true, MailComposer::Result::Sent, {L("EMAIL_MSG")}},
        {"cancelled", true, MailComposer::Result::Cancelled, {}},
        {"saved", true, MailComposer::Result::Saved, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts.requests.clear();
        composers.clear();
        mailAvailable = c.available;
        ASSERT_TRUE(flow.cvsBtnAction(false));
        EXPECT_TRUE(overlay);
        runner.runNext();
        EXPECT_FALSE(overlay);
        EXPECT_FALSE(flow.isExporting());
        if (!c.available) {
            EXPECT_TRUE(composers.empty());
            EXPECT_TRUE(leftovers().isEmpty());
        } else {
            ASSERT_EQ(composers.size(), 1u);
            MailComposer *composer = composers.front();
            const auto attachments = composer->attachments();
            ASSERT_EQ(attachments.size(), 2);
            EXPECT_EQ(attachments[0].fileName, QStringLiteral("VUZ_history.csv"));
            EXPECT_EQ(attachments[1].fileName, QStringLiteral("VUZ_project.csv"));
            EXPECT_EQ(attachments[0].mimeType, QStringLiteral("text/csv"));
            EXPECT_TRUE(attachments[0].data.startsWith("HistroryID,"));
            EXPECT_TRUE(attachments[1].data.isEmpty());
            EXPECT_EQ(composer->messageBody(), QString());
            EXPECT_FALSE(composer->isHTML());
            emit composer->didFinishWithResult(*c.answer, {});
            QCoreApplication::processEvents();
            EXPECT_TRUE(leftovers().isEmpty());
        }
        EXPECT_EQ(alertMessages(), c.alerts);
    }
}

TEST_F(BulkExportFlowTest, AMailSavedToTheOutboxIsNamedUntilThePersonClosesTheNotice)
{
    addRecording(QStringLiteral("A"), readings(2));
    ASSERT_TRUE(flow.cvsBtnAction(false));
    runner.runNext();
    ASSERT_EQ(composers.size(), 1u);
    expectToldWhereTheMailWasSaved(sendToOutboxAndClose(composers.front()));
    // Only a sent mail is confirmed as sent; the temporary exports go once the mail is written.
    EXPECT_TRUE(alerts.requests.isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(BulkExportFlowTest, OneExportAtATimeAndTheMailNotificationOnlyDropsTheOverlay)
{
    ASSERT_TRUE(flow.exportToLocalBtnAction(false));
    EXPECT_FALSE(flow.cvsBtnAction(false));
    EXPECT_FALSE(flow.exportToLocalBtnAction(false));
    EXPECT_EQ(runner.tasks.size(), 1u);
    EXPECT_EQ(overlayShown, 1);
    flow.sendMail();
    EXPECT_FALSE(overlay);
    EXPECT_TRUE(composers.empty());
    runner.runNext();
    EXPECT_EQ(alertMessages(), QStringList{savedMessage()});
}

TEST_F(BulkExportFlowTest, CancelledExportDeliversNothingWhileTheNewOneDoes)
{
    addRecording(QStringLiteral("Old"), readings(1));
    for (bool mail : {false, true}) {
        SCOPED_TRACE(mail ? "mail" : "local");
        alerts.requests.clear();
        composers.clear();
        QFile::remove(BulkExportFlow::historyFilePath());
        ASSERT_TRUE(mail ? flow.cvsBtnAction(false) : flow.exportToLocalBtnAction(false));
        flow.cancelExportButtonAction();
        EXPECT_FALSE(overlay);
        EXPECT_FALSE(flow.isExporting());
        ASSERT_TRUE(flow.exportToLocalBtnAction(false));
        addRecording(QStringLiteral("New"), readings(1));
        runner.runNext(); // the cancelled one winds down: nothing arrives
        EXPECT_TRUE(alerts.requests.isEmpty());
        EXPECT_TRUE(composers.empty());
        EXPECT_FALSE(QFile::exists(BulkExportFlow::historyFilePath()));
        EXPECT_TRUE(overlay);
        runner.runNext();
        EXPECT_EQ(alertMessages(), QStringList{savedMessage()});
        EXPECT_TRUE(readAll(BulkExportFlow::historyFilePath()).contains(",New,"));
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

TEST_F(BulkExportFlowTest, TwoLocalExportsLeaveTheSecondAndAFailedWriteIsNoSuccess)
{
    addRecording(QStringLiteral("First"), readings(1));
    ASSERT_TRUE(flow.exportToLocalBtnAction(true));
    runner.runNext();
    addRecording(QStringLiteral("Second"), readings(1));
    ASSERT_TRUE(flow.exportToLocalBtnAction(true));
    runner.runNext();
    EXPECT_EQ(alertMessages(), (QStringList{savedMessage(), savedMessage()}));
    const QByteArray second = readAll(BulkExportFlow::historyFilePath());
    EXPECT_TRUE(second.contains(",First,") && second.contains(",Second,"));
    EXPECT_EQ(QDir(AppPaths::documents()).entryList({QStringLiteral("vuz_*")}).size(), 2);

    // The project file cannot be replaced: no success, and the history file keeps its text.
    ASSERT_TRUE(QFile::remove(BulkExportFlow::projectFilePath()));
    ASSERT_TRUE(QDir().mkpath(BulkExportFlow::projectFilePath() + QStringLiteral("/blocked")));
    QFile::remove(BulkExportFlow::historyFilePath());
    ASSERT_TRUE(QDir().mkpath(BulkExportFlow::historyFilePath() + QStringLiteral("/blocked")));
    alerts.requests.clear();
    ASSERT_TRUE(flow.exportToLocalBtnAction(true));
    runner.runNext();
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests[0].title, L("Warning_Title"));
    EXPECT_EQ(alerts.requests[0].message, L("Export_Failed_Msg"));
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_FALSE(flow.isExporting());
}

TEST_F(BulkExportFlowTest, ProgressRisesToTheTotal)
{
    addRecording(QStringLiteral("A"), readings(1500));
    const int32_t p = addProject(QStringLiteral("P"), QStringLiteral("i"));
    addProjectRecord(p, QStringLiteral("R"), readings(700));
    ASSERT_TRUE(flow.exportToLocalBtnAction(false));
    runner.runNext();
    ASSERT_GE(progress.size(), 2u);
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1].first, progress[i].first);
    EXPECT_EQ(progress.back(), std::make_pair(qint64(2200), qint64(2200)));
    EXPECT_EQ(progress[1].second, 2200);
}

// Quitting in the middle of an export: the event loop has ended before the worker hands
// its job back, so the hidden copies must go without that hand-back, whether the worker
// finishes after the quit, had finished just before it, or a composer holds them. (A local
// export's worker has put its files in place by its end: TheLocalResultComesOnceTheFilesAreInPlace.)
TEST_F(BulkExportFlowTest, QuitDuringAnExportLeavesNoTemporaryFile)
{
    addRecording(QStringLiteral("A"), readings(50));
    enum class At { WorkerEndsAfterTheLoop, HandBackQueued, ComposerOpen };
    const struct
    {
        const char *name;
        bool mail;
        At at;
    } cases[] = {
        {"local, worker ends after the loop", false, At::WorkerEndsAfterTheLoop},
        {"mail, worker ends after the loop", true, At::WorkerEndsAfterTheLoop},
        {"mail, hand-back still queued", true, At::HandBackQueued},
        {"mail, composer open", true, At::ComposerOpen},
    };
    auto quit = [] {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        QCoreApplication::exec(); // ends at once and says it is about to quit
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        composers.clear();
        QDir(BulkExportFlow::historyFilePath()).removeRecursively(); // a folder an earlier test left
        QFile::remove(BulkExportFlow::historyFilePath());
        ASSERT_TRUE(c.mail ? flow.cvsBtnAction(false) : flow.exportToLocalBtnAction(false));
        ASSERT_EQ(runner.tasks.size(), 1u);
        auto worker = std::move(runner.tasks.front());
        runner.tasks.pop_front();
        switch (c.at) {
        case At::WorkerEndsAfterTheLoop:
            quit();
            worker();
            break;
        case At::HandBackQueued:
            worker();
            ASSERT_FALSE(leftovers().isEmpty()); // written, waiting for the hand-back
            flow.abandonForQuit();
            break;
        case At::ComposerOpen:
            worker();
            QCoreApplication::processEvents();
            ASSERT_EQ(composers.size(), 1u);
            ASSERT_FALSE(leftovers().isEmpty());
            quit();
            delete composers.front();
            composers.clear();
            break;
        }
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
        EXPECT_FALSE(flow.isExporting());
        QCoreApplication::processEvents(); // a late hand-back delivers nothing
        EXPECT_TRUE(alerts.requests.isEmpty());
        EXPECT_TRUE(composers.empty());
        EXPECT_FALSE(QFile::exists(BulkExportFlow::historyFilePath()));
    }
}

// The local export replaces the older files on its worker: by the time its result is told
// the new files are in place. A cancel before the worker gets there leaves the old files
// whole; one after it cannot take the replace back, and still delivers nothing.
TEST_F(BulkExportFlowTest, TheLocalResultComesOnceTheFilesAreInPlace)
{
    enum class Cancel { Never, BeforeTheWorker, AfterTheWorker };
    const struct
    {
        const char *name;
        Cancel cancel;
        bool replaced;
    } cases[] = {
        {"not cancelled", Cancel::Never, true},
        {"cancelled before the worker ran", Cancel::BeforeTheWorker, false},
        {"cancelled after the worker ran", Cancel::AfterTheWorker, true},
    };
    addRecording(QStringLiteral("New"), readings(3));
    // What the files held when the result was told.
    QByteArray historyAtResult, projectAtResult;
    Alert::setAnswerer([&](const Alert::Request &r) -> std::optional<int> {
        historyAtResult = readAll(BulkExportFlow::historyFilePath());
        projectAtResult = readAll(BulkExportFlow::projectFilePath());
        alerts.requests << r;
        return 0;
    });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        alerts.requests.clear();
        for (const QString &path : {BulkExportFlow::historyFilePath(), BulkExportFlow::projectFilePath()}) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("old text");
        }
        ASSERT_TRUE(flow.exportToLocalBtnAction(false));
        ASSERT_EQ(runner.tasks.size(), 1u);
        auto worker = std::move(runner.tasks.front());
        runner.tasks.pop_front();
        if (c.cancel == Cancel::BeforeTheWorker)
            flow.cancelExportButtonAction();
        worker();
        if (c.cancel == Cancel::AfterTheWorker)
            flow.cancelExportButtonAction();
        // The worker's end: the files are replaced, nothing is told before the hand-back.
        EXPECT_EQ(readAll(BulkExportFlow::historyFilePath()).contains(",New,"), c.replaced);
        EXPECT_TRUE(alerts.requests.isEmpty());
        QCoreApplication::processEvents();

        const QByteArray history = readAll(BulkExportFlow::historyFilePath());
        const QByteArray project = readAll(BulkExportFlow::projectFilePath());
        if (c.replaced) {
            EXPECT_TRUE(history.contains(",New,"));
            EXPECT_TRUE(project.isEmpty()); // no projects stored
        } else {
            EXPECT_EQ(history, "old text");
            EXPECT_EQ(project, "old text");
        }
        if (c.cancel == Cancel::Never) {
            EXPECT_EQ(alertMessages(), QStringList{savedMessage()});
            EXPECT_EQ(historyAtResult, history);
            EXPECT_EQ(projectAtResult, project);
        } else {
            EXPECT_TRUE(alerts.requests.isEmpty());
        }
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
        EXPECT_FALSE(flow.isExporting());
    }
}

} // namespace

// Both files of Export all carry the mode of every other export (0644), not the owner-only
// mode of the temporary file they were written to, also when they replace earlier ones.
TEST_F(BulkExportFlowTest, SavedFilesHaveTheModeOfEveryOtherExport)
{
    addRecording(QStringLiteral("First"), readings(1));
    const QFile::Permissions wanted = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions modeBits = wanted | QFile::WriteGroup | QFile::ExeOwner | QFile::ExeGroup | QFile::WriteOther
                                        | QFile::ExeOther;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "new files" : "replaced files");
        ASSERT_TRUE(flow.exportToLocalBtnAction(true));
        runner.runNext();
        for (const QString &path : {BulkExportFlow::historyFilePath(), BulkExportFlow::projectFilePath()}) {
            ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
            EXPECT_EQ(QFileInfo(path).permissions() & modeBits, wanted) << path.toStdString();
        }
    }
}
