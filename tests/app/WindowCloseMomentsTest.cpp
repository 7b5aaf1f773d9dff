// A close of the window at each moment around a save and an alert: handed over the way the
// window system hands it (WindowCloseWatch first, as X11's close message; else Qt's close of
// the top-level window), it closes the run's last window, which is the app's way out.
#include "AppFixture.h"

#include "AlertDialogPresenter.h"
#include "DB.h"
#include "MainViewController.h"
#include "RecordingSession.h"
#include "StoreService.h"
#include "WindowCloseWatch.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <QWindow>

#include <algorithm>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

constexpr int Wait = 20000;

enum class Moment { SavedBox, SaveWaits, AlertOpen, InUseAlertOpen, AfterAlertOk };

class WindowCloseMomentsTest : public AppFixture, public ::testing::WithParamInterface<Moment>
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        if (!MeterSimProcess::available())
            GTEST_SKIP() << "meter-sim was not built";
    }
    void TearDown() override
    {
        if (other) {
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(other);
            StoreService::instance().waitForPendingWork();
        }
        Alert::dismissAll();
        Alert::setPresenter({});
        AppFixture::TearDown();
    }

    // The close a window manager sends. Qt drops one to a window a dialog holds, so the
    // watch must have taken it then.
    bool windowSystemClose()
    {
        QWindow *window = app->window()->windowHandle();
        const bool held = QGuiApplication::modalWindow() != nullptr;
        if (app->closeWatch()->windowSystemClose())
            return true;
        if (held)
            return false;
        QCloseEvent close;
        QCoreApplication::sendEvent(window, &close);
        return true;
    }
    // Qt's rule for the end of a run: no shown window left that is not a dialog, popup or
    // tip of another.
    static bool noWindowLeft()
    {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        return std::none_of(windows.cbegin(), windows.cend(), [](const QWindow *w) {
            return w->isVisible() && !w->transientParent() && w->type() != Qt::Popup && w->type() != Qt::ToolTip
                && w->type() != Qt::Desktop;
        });
    }

    sqlite3 *other = nullptr;
};

TEST_P(WindowCloseMomentsTest, ACloseEndsTheRun)
{
    {
        const Moment moment = GetParam();
        MeterSimProcess meter;
        ASSERT_TRUE(plugMeter(meter, 7370, QStringLiteral("VK-7370")));
        Alert::setAnswerer({});
        launch();
        ASSERT_TRUE(app->window());
        AlertDialogPresenter::install([this]() -> QWidget * { return app ? app->window() : nullptr; });
        auto *live = qobject_cast<MainViewController *>(app->viewController());
        ASSERT_TRUE(live);
        live->_220warningButtonAction();
        StoreService::instance().waitForPendingWork();

        if (moment == Moment::SavedBox || moment == Moment::SaveWaits) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return live->bluetoothConnect && live->readingModel().dataInfoDictionary; },
                                        Wait));
            RecordingSession &recording = live->recording();
            int readings = 0;
            std::optional<bool> saved;
            QObject::connect(&recording, &RecordingSession::readingStored, live,
                             [&readings](const ZOVAHistoryDetailModel &, const QString &, int n) { readings = n; });
            QObject::connect(&recording, &RecordingSession::saveFinished, live, [&saved](bool ok) { saved = ok; });
            recording.recordKey(RecordingSession::Key::Portrait, true);
            live->_addRecordNameTextField->setText(QStringLiteral("C1"));
            live->addViewSaveButtonAction();
            for (int n = 1; n <= 3; ++n) {
                recording.recordKey(RecordingSession::Key::Portrait, true);
                ASSERT_TRUE(QTest::qWaitFor([&] { return readings >= n; }, Wait));
            }
            if (moment == Moment::SaveWaits) {
                StoreService::instance().closeConnections();
                ASSERT_EQ(sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &other), SQLITE_OK);
                ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
            }
            live->shareButtonAction();
            if (moment == Moment::SavedBox)
                ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, Wait));
            else
                EXPECT_FALSE(saved.has_value());
        } else {
            Alert::Request request;
            request.title = QStringLiteral("Warning");
            request.message = QStringLiteral("Something to read");
            request.buttons = {QStringLiteral("OK")};
            request.letsWindowBeUsed = moment == Moment::InUseAlertOpen;
            Alert::show(request);
            ASSERT_TRUE(QTest::qWaitFor([] { return AlertDialogPresenter::shownAlert() != nullptr; }, Wait));
            if (moment == Moment::AfterAlertOk) {
                auto *box = qobject_cast<QMessageBox *>(AlertDialogPresenter::shownAlert());
                ASSERT_TRUE(box && !box->buttons().isEmpty());
                box->buttons().constFirst()->click();
            }
        }

        EXPECT_TRUE(windowSystemClose()) << "dropped while a dialog holds the window";
        EXPECT_TRUE(QTest::qWaitFor([] { return noWindowLeft(); }, Wait));
        EXPECT_FALSE(app->window()->isVisible());
    }
}

std::string momentName(const ::testing::TestParamInfo<Moment> &info)
{
    static const char *const names[] = {"SavedBox", "SaveWaitsForAHeldStore", "AlertOpen", "InUseAlertOpen",
                                        "RightAfterAnAlertsOk"};
    return names[int(info.param)];
}

// The moments a close was seen ignored, or could be: the Saved box, the save's wait for a
// held store, a holding alert, the in-use notice, the alert just answered.
INSTANTIATE_TEST_SUITE_P(Moments, WindowCloseMomentsTest,
                         ::testing::Values(Moment::SavedBox, Moment::SaveWaits, Moment::AlertOpen,
                                           Moment::InUseAlertOpen, Moment::AfterAlertOk),
                         momentName);

} // namespace
