#pragma once

#include "MailComposer.h"

#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class ZOVADBManager;

// The More tab's bulk export by mail or into Documents. One export runs at a time for both
// paths: it counts the readings, builds both CSVs on a worker into temporary files of its
// own, reports progress (at most 10 times a second) and hands its result back to the main
// thread. Cancel drops the overlay at once; a cancelled export delivers nothing (no
// composer, no alert, no file replaced) and a new export can start while it winds down.
// Quitting cancels a running export and removes its temporary files before the end.
class BulkExportFlow : public QObject
{
    Q_OBJECT
public:
    enum class Path { Mail, Local };

    // Runs a task off the main thread, handing it the store to read (default: a snapshot
    // reader of the store service).
    using Runner = std::function<void(std::function<void(ZOVADBManager &)>)>;
    // A composer, or nullptr where no mail can be composed.
    using ComposerFactory = std::function<MailComposer *()>;

    struct View
    {
        std::function<void()> showOverlay;
        std::function<void()> hideOverlay;
        std::function<void(qint64 written, qint64 total)> progress;
        // Shows a composer (default: open it as a window-modal dialog).
        std::function<void(MailComposer *)> presentComposer;
    };

    explicit BulkExportFlow(QObject *parent = nullptr);
    ~BulkExportFlow() override;

    void setRunner(Runner runner) { m_runner = std::move(runner); }
    void setComposerFactory(ComposerFactory factory) { m_composerFactory = std::move(factory); }
    void setView(View view) { m_view = std::move(view); }

    // The e-mail and local export controls; false when ignored (an export is running).
    bool cvsBtnAction(bool chineseDates) { return start(Path::Mail, chineseDates); }
    bool exportToLocalBtnAction(bool chineseDates) { return start(Path::Local, chineseDates); }
    void cancelExportButtonAction();
    // The mail step reached from "SENG_MAIL_NOTIFICATION": with no finished export it only
    // removes the overlay.
    void sendMail();

    bool isExporting() const { return bool(m_current); }
    // Cancels a running export and removes its temporary files, now or as soon as the
    // worker lets go of them (runs by itself when the application is about to quit).
    void abandonForQuit();

    // The names of the temporary files an export writes into Documents; a start-up sweep
    // removes ones a killed run left behind.
    static QRegularExpression temporaryFileNames();

    // The files the local export replaces.
    static QString historyFilePath();
    static QString projectFilePath();

private:
    struct Job;
    bool start(Path path, bool chineseDates);
    static void build(ZOVADBManager &store, QPointer<BulkExportFlow> self, const std::shared_ptr<Job> &job);
    void finished(const std::shared_ptr<Job> &job);
    void deliverMail(const std::shared_ptr<Job> &job);
    void deliverLocal(const std::shared_ptr<Job> &job);
    void hideOverlay();

    Runner m_runner;
    ComposerFactory m_composerFactory;
    View m_view;
    std::shared_ptr<Job> m_current;
};
