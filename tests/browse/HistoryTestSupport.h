/*
 * Installs test doubles in process-wide hooks so that screens can run without real mail windows or
 * share sheets, and builds sample store rows for them. SetUp points the task runner, alert
 * answerer, mail presenter and share services at the fixture, whose members then collect what the
 * screens request. TearDown resets those hooks, since their lambdas and pointers refer to the
 * fixture and would dangle after it; the English locale and language stay set. A derived fixture
 * that overrides either method has to call the base version.
 */
#pragma once

#include "AlertText.h"
#include "StoreTestAccess.h"
#include "StoreService.h"
#include "Alert.h"
#include "AppPaths.h"
#include "CsvExportFlow.h"
#include "FreshStatePerCase.h"
#include "HostedScreen.h"
#include "I18NDriver.h"
#include "MailComposer.h"
#include "ShareServices.h"
#include "TaskRunner.h"
#include "ZOVADBManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace HistoryTest {

// Share services that record what the screens ask for.
class FakeShareServices : public ShareServices
{
public:
    int inViewSheets = 0;
    int withLocalSheets = 0;
    // Never deleted here; a test may call it to play the user's choice only while its owner is
    // still alive.
    ShareSheetDelegate *lastDelegate = nullptr;
    QList<int> composerTitles;
    QList<QImage> composerImages;

    void showShareSheetInView(QWidget *, ShareSheetDelegate *d) override
    {
        ++inViewSheets;
        lastDelegate = d;
    }
    void showShareSheetFromTabWithLocal(QWidget *, ShareSheetDelegate *d) override
    {
        ++withLocalSheets;
        lastDelegate = d;
    }
    HostedScreen *makeShareController(int titleIndex, const QImage &image) override
    {
        composerTitles << titleIndex;
        composerImages << image;
        // The fake keeps no pointer to the new screen, so the caller has to take ownership.
        return new HostedScreen;
    }
};

// Mails handed to the composer, answered by the test.
struct MailRecord
{
    // Field order matters, as the mail presenter in SetUp fills this struct by position.
    CsvExportFlow::MailDraft draft;
    QList<MailComposer::Attachment> dataAttachments;
    QString body;
    bool html = true;
};

// Every test: English tables and locale, synchronous store work, alerts recorded and
// answered at once, mails recorded, fake share services, tables in place.
class HistoryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
        TaskRunner::setCurrent(&TaskRunner::synchronous());
        Alert::setAnswerer([this](const Alert::Request &r) {
            alerts.push_back(r);
            return std::optional<int>(0);
        });
        CsvExportFlow::setMailPresenter([this](MailComposer *c, const CsvExportFlow::MailDraft &d) {
            // Attachments, body and format are taken out now, so the record stays usable even
            // after the composer is gone; the raw pointer kept below does not.
            mails.push_back({d, c->attachments(), c->messageBody(), c->isHTML()});
            composer = c;
        });
        ShareServices::setInstance(&share);
        // Comes last: if it fails, gtest skips the test body but still runs TearDown, which clears
        // the hooks set above.
        ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    }
    void TearDown() override
    {
        ShareServices::setInstance(nullptr);
        CsvExportFlow::setMailPresenter({});
        Alert::setAnswerer({});
        TaskRunner::setCurrent(nullptr);
    }

    QStringList alertMessages() const
    {
        QStringList out;
        // As read: file names and folders are marked as whole units for the dialog.
        for (const Alert::Request &r : alerts)
            out << AlertText::plain(r.message);
        return out;
    }

    FakeShareServices share;
    std::vector<Alert::Request> alerts;
    std::vector<MailRecord> mails;
    MailComposer *composer = nullptr;
};

inline ZOVAHistoryDetailModel reading(float value, const QString &unit, const QString &time = QStringLiteral("2014-05-06 10:11:12"),
                                      const QString &extra = {})
{
    ZOVAHistoryDetailModel r;
    r.value = value;
    r.valueUnit = unit;
    // A null extra, the default, asks for the value with three decimals, so 1.5 gives "1.500"; a
    // non-null one is kept as given, even when empty.
    r.valueExtra = extra.isNull() ? QString::asprintf("%.3f", double(value)) : extra;
    r.valueName = QStringLiteral("R");
    r.valueType = QStringLiteral("DC");
    r.recordTime = time;
    r.historyRecordID = -1;
    r.engineerID = -1;
    r.engineerRecordID = -1;
    return r;
}

inline ZOVAHistoryModel recording(const QString &name, const QString &type = QStringLiteral("V"),
                                  const QString &mode = QStringLiteral("Auto"))
{
    ZOVAHistoryModel m;
    m.recordName = name;
    m.recordMode = mode;
    m.sampleRate = QStringLiteral("1");
    m.sampleSize = 1;
    // Same moment as the default time of reading(), so tests that depend on order must set their
    // own.
    m.recordDate = QStringLiteral("2014-05-06 10:11:12");
    m.gps = QStringLiteral("Main St 1");
    m.recordType = type;
    m.recordFunction = QStringLiteral("DCV");
    return m;
}

// Where the screen tests leave their pictures (build/screenshots) for a person to look at.
inline QString screenshotFile(const QString &name)
{
    // Based on the executable's folder, so the working directory does not matter.
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}

} // namespace HistoryTest
