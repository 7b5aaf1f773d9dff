#pragma once

// Run whole in one process, each case still starts as it does when ctest runs it alone. What a
// case started ends within that case (see settle()), so no later case's home, store or log
// capture meets it. Then $ZOVA_HOME, the language environment and the default locale are the
// process's own again, the language table is not chosen yet, every setting is removed, the
// shared store connection is closed, and Documents, tmp and everything in Library but the
// settings file are gone (so an empty record store). Included by one source file of each test
// program that uses the record store.
#include "AppPaths.h"
#include "BaseDao.h"
#include "I18NDriver.h"
#include "StoreService.h"
#include "UserDefaults.h"
#include "ZOVADBManager.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace FreshState {

class FreshStatePerCase : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo &) override { settle(); }

    // Runs what the case left going to its end: the store's queued work, the pool's tasks, calls
    // queued for the main thread, and timers due soon (a saved photo goes to the cloud folder two
    // seconds later, from a single-shot timer). Bounded, so a case that keeps starting work ends.
    static void settle()
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            StoreService::instance().waitForPendingWork();
            QThreadPool::globalInstance()->waitForDone();
            // A quit a case asked for can still be queued once its QApplication::exec() has
            // returned; delivered later, it would make every event loop of the cases after it
            // return at once.
            QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
            QCoreApplication::sendPostedEvents();
            if (!timerDueWithin(kSoonMs) || clock.elapsed() > kSettleLimitMs)
                return;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // until the timer fires at the latest
        }
    }

    // QTimer::singleShot() keeps its timers on objects of the event dispatcher's own.
    static bool timerDueWithin(int ms)
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher)
            return false;
        for (QObject *timer : dispatcher->children()) {
            for (const QAbstractEventDispatcher::TimerInfo &info : dispatcher->registeredTimers(timer)) {
                if (dispatcher->remainingTime(info.timerId) <= ms)
                    return true;
            }
        }
        return false;
    }

    void OnTestStart(const ::testing::TestInfo &) override
    {
        // The first case finds the process fresh: it is left exactly as ctest runs it.
        if (!m_earlierCase) {
            m_earlierCase = true;
            for (const char *name : kEnvironment)
                m_environment.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            m_locale = QLocale();
            // The settings store is made once per process, on the home of its first use: made
            // here, it is the process's own, not the home a first case makes for itself and
            // removes (every later case's settings would go to a folder that is gone).
            UserDefaults::standardUserDefaults();
            return;
        }
        // Work a case left queued would land in the next case's store.
        StoreService::instance().waitForPendingWork();
        QThreadPool::globalInstance()->waitForDone();

        for (size_t i = 0; i < std::size(kEnvironment); ++i) {
            if (m_environment[i])
                qputenv(kEnvironment[i], *m_environment[i]);
            else
                qunsetenv(kEnvironment[i]);
        }
        QLocale::setDefault(m_locale);
        I18NDriver::defaultDriver().reset();

        UserDefaults &settings = UserDefaults::standardUserDefaults();
        for (const QString &key : settings.allKeys())
            settings.remove(key);
        // Written now: a removal still pending would be applied over a file the case writes.
        settings.synchronize();
        // Closed as at a quit: held saves, readers and capture of the case go with it.
        StoreService::instance().shutdown();
        // A fresh process has no check pending: one a case left (its app quit before the
        // check ended) would keep the next case's stored recordings in the outbox.
        if (StoreService::instance().checkPending()) {
            StoreService::instance().storeChecked(true);
            StoreService::instance().waitForPendingWork();
            StoreService::instance().closeConnections();
        }

        // No documents or temporary files and nothing in Library but the settings file, as
        // in a fresh home; a folder left read-only is made writable first.
        const QDir home(AppPaths::home());
        removeAll(home.filePath(QStringLiteral("Documents")));
        removeAll(home.filePath(QStringLiteral("tmp")));
        const QFileInfo settingsFile(AppPaths::preferencesFile());
        removeAllBut(home.filePath(QStringLiteral("Library")), settingsFile.absolutePath());
        removeAllBut(settingsFile.absolutePath(), settingsFile.absoluteFilePath());
    }

    // Everything in `folder` except `kept`.
    static void removeAllBut(const QString &folder, const QString &kept)
    {
        for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (entry.absoluteFilePath() != kept)
                removeAll(entry.absoluteFilePath());
        }
    }

    static void removeAll(const QString &path)
    {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }

    static constexpr int kSoonMs = 3000;
    static constexpr int kSettleLimitMs = 15000;
    static constexpr const char *kEnvironment[] = {"ZOVA_HOME", "LANG", "LANGUAGE"};
    bool m_earlierCase = false;
    std::vector<std::optional<QByteArray>> m_environment;
    QLocale m_locale;
};

inline const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStatePerCase);
    return true;
}();

} // namespace FreshState
