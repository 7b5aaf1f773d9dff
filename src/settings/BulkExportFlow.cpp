#include "BulkExportFlow.h"

#include "Alert.h"
#include "AlertText.h"
#include "AppPaths.h"
#include "BulkCsvBuilder.h"
#include "I18NDriver.h"
#include "Logging.h"
#include "StoreService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
QString tr18(const char *key)
{
    return I18NDriver::defaultDriver().getString(QString::fromLatin1(key));
}

void exportFailed()
{
    Alert::alert(tr18("Warning_Title"), tr18("Export_Failed_Msg"), tr18("Ok_Title"));
}

// A new empty file in Documents that outlives its QTemporaryFile (the path is the job's).
QString newTemporaryFile(const QString &stem)
{
    // Named so that the start-up sweep knows them (temporaryFileNames()).
    QTemporaryFile file(QDir(AppPaths::documents()).filePath(QStringLiteral(".%1-XXXXXX.csv").arg(stem)));
    file.setAutoRemove(false);
    // QTemporaryFile makes it owner-only; the export is an ordinary file, as every other one.
    return file.open() && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)
               ? file.fileName()
               : QString();
}
} // namespace

struct BulkExportFlow::Job
{
    Path path = Path::Mail;
    bool chineseDates = false;
    std::atomic<bool> cancelled{false};
    // Written by the worker before it hands the job back, read on the main thread after.
    bool ok = false;
    bool replaced = false;
    QString historyPath;
    QString projectPath;
    // Whichever of the worker's end and an abandon comes second removes the files: the
    // hand-back may never run once the event loop has ended.
    std::mutex mutex;
    bool built = false;

    void removeFiles() const
    {
        if (!historyPath.isEmpty())
            QFile::remove(historyPath);
        if (!projectPath.isEmpty())
            QFile::remove(projectPath);
    }
    // On the worker. rename(2) replaces each target atomically: a reader sees the old file
    // or the new one. A path renamed away is forgotten, so the clean-up cannot reach a later
    // file of that name.
    bool replaceTargets()
    {
        for (const auto &[from, to] : {std::pair{&historyPath, historyFilePath()}, std::pair{&projectPath, projectFilePath()}}) {
            if (std::rename(QFile::encodeName(*from).constData(), QFile::encodeName(to).constData()) != 0) {
                qCWarning(lcSettings) << "bulk export could not replace" << to << ":" << std::strerror(errno);
                return false;
            }
            from->clear();
        }
        return true;
    }
    // On the worker, once the files are written (and replaced).
    void markBuilt()
    {
        std::lock_guard lock(mutex);
        built = true;
        if (cancelled)
            removeFiles();
    }
    void abandon()
    {
        std::lock_guard lock(mutex);
        cancelled = true;
        if (built)
            removeFiles();
    }
};

BulkExportFlow::BulkExportFlow(QObject *parent) : QObject(parent)
{
    // A snapshot reader of the store service: saves, lists and presets go on meanwhile. The
    // flow tells a failed export itself.
    m_runner = [](std::function<void(ZOVADBManager &)> task) {
        StoreService::instance().read(nullptr, std::move(task), {}, [](const QString &) {});
    };
    m_composerFactory = []() -> MailComposer * { return MailComposer::canSendMail() ? new MailComposer : nullptr; };
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &BulkExportFlow::abandonForQuit);
}

BulkExportFlow::~BulkExportFlow()
{
    abandonForQuit();
}

void BulkExportFlow::abandonForQuit()
{
    if (m_current)
        m_current->abandon();
    m_current.reset();
}

QRegularExpression BulkExportFlow::temporaryFileNames()
{
    return QRegularExpression(QStringLiteral("^\\.vuz_(history|project)-[A-Za-z0-9]{6}\\.csv$"));
}

QString BulkExportFlow::historyFilePath()
{
    return QDir(AppPaths::documents()).filePath(QStringLiteral("vuz_hisoty.csv"));
}

QString BulkExportFlow::projectFilePath()
{
    return QDir(AppPaths::documents()).filePath(QStringLiteral("vuz_project.csv"));
}

bool BulkExportFlow::start(Path path, bool chineseDates)
{
    if (m_current)
        return false;
    auto job = std::make_shared<Job>();
    job->path = path;
    job->chineseDates = chineseDates;
    m_current = job;
    if (m_view.showOverlay)
        m_view.showOverlay();
    if (m_view.progress)
        m_view.progress(0, 0);
    QPointer<BulkExportFlow> self(this);
    m_runner([self, job](ZOVADBManager &store) {
        // The worker touches only the job and the store; the flow is reached through a
        // queued call that finds it gone if the screen went meanwhile.
        BulkExportFlow::build(store, self, job);
    });
    return true;
}

void BulkExportFlow::build(ZOVADBManager &store, QPointer<BulkExportFlow> self, const std::shared_ptr<Job> &job)
{
    auto post = [self](std::function<void(BulkExportFlow *)> step) {
        QMetaObject::invokeMethod(
            qApp, [self, step = std::move(step)] { if (self) step(self.data()); }, Qt::QueuedConnection);
    };
    const qint64 total = BulkCsvBuilder::countReadings(store);
    post([job, total](BulkExportFlow *flow) {
        if (flow->m_current == job && flow->m_view.progress)
            flow->m_view.progress(0, total);
    });
    QElapsedTimer sinceUpdate;
    sinceUpdate.start();
    const BulkCsvBuilder::Tick tick = [&](qint64 written) {
        if (job->cancelled)
            return false;
        if (sinceUpdate.elapsed() >= 100) {
            sinceUpdate.restart();
            post([job, written, total](BulkExportFlow *flow) {
                if (flow->m_current == job && flow->m_view.progress)
                    flow->m_view.progress(written, total);
            });
        }
        return true;
    };
    BulkCsvBuilder builder(job->chineseDates);
    job->historyPath = newTemporaryFile(QStringLiteral("vuz_history"));
    job->projectPath = newTemporaryFile(QStringLiteral("vuz_project"));
    bool ok = !job->historyPath.isEmpty() && !job->projectPath.isEmpty();
    QFile history(job->historyPath);
    ok = ok && history.open(QIODevice::WriteOnly | QIODevice::Truncate) && builder.writeRecordings(store, &history, tick);
    history.close();
    ok = ok && history.error() == QFileDevice::NoError;
    QFile projects(job->projectPath);
    ok = ok && projects.open(QIODevice::WriteOnly | QIODevice::Truncate) && builder.writeProjects(store, &projects, tick);
    projects.close();
    ok = ok && projects.error() == QFileDevice::NoError;
    if (!ok && !job->cancelled)
        qCWarning(lcSettings) << "bulk export failed:" << history.errorString() << projects.errorString();
    job->ok = ok;
    // Replacing a large file frees its blocks inside rename(2): done here, the window does
    // not wait for it, and the result is told only once the files are in place. A cancel
    // that comes later no longer stops the replace.
    if (ok && job->path == Path::Local && !job->cancelled)
        job->replaced = job->replaceTargets();
    job->markBuilt();
    if (ok)
        post([job, written = builder.written()](BulkExportFlow *flow) {
            if (flow->m_current == job && flow->m_view.progress)
                flow->m_view.progress(written, written);
        });
    QMetaObject::invokeMethod(
        qApp, [self, job] {
            if (self)
                self->finished(job);
            else
                job->removeFiles();
        },
        Qt::QueuedConnection);
}

void BulkExportFlow::finished(const std::shared_ptr<Job> &job)
{
    if (job != m_current || job->cancelled) {
        job->removeFiles();
        return;
    }
    m_current.reset();
    hideOverlay();
    if (job->path == Path::Mail)
        deliverMail(job);
    else
        deliverLocal(job);
}

void BulkExportFlow::deliverLocal(const std::shared_ptr<Job> &job)
{
    // The worker has replaced the files; what a failed replace left goes.
    job->removeFiles();
    if (!job->replaced) {
        exportFailed();
        return;
    }
    // The documents folder is a hidden path: name the files themselves.
    Alert::alert(QString(), AlertText::savedFiles(tr18("Success_Title"), {historyFilePath(), projectFilePath()}),
                 tr18("Ok_Title"));
}

void BulkExportFlow::deliverMail(const std::shared_ptr<Job> &job)
{
    if (!job->ok) {
        job->removeFiles();
        exportFailed();
        return;
    }
    MailComposer *composer = m_composerFactory ? m_composerFactory() : nullptr;
    if (!composer) {
        job->removeFiles();
        return;
    }
    composer->addAttachmentFile(job->historyPath, QStringLiteral("text/csv"), QStringLiteral("VUZ_history.csv"));
    composer->addAttachmentFile(job->projectPath, QStringLiteral("text/csv"), QStringLiteral("VUZ_project.csv"));
    composer->setMessageBody(QString(), false);
    connect(composer, &MailComposer::didFinishWithResult, composer,
            [composer, job](MailComposer::Result result, const QString &) {
                // The composer has logged a failure or where a saved mail went.
                job->removeFiles();
                if (result == MailComposer::Result::Sent)
                    Alert::alert(tr18("EMAIL_TITLE"), tr18("EMAIL_MSG"), tr18("Ok_Title"));
                composer->deleteLater();
            });
    // A composer still open at quit never reports back, and its mail goes nowhere.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, composer, [job] { job->removeFiles(); });
    if (m_view.presentComposer)
        m_view.presentComposer(composer);
    else
        composer->open();
}

void BulkExportFlow::cancelExportButtonAction()
{
    abandonForQuit();
    hideOverlay();
}

void BulkExportFlow::sendMail()
{
    // Every finished export is delivered when it finishes, so this path has nothing to attach.
    hideOverlay();
}

void BulkExportFlow::hideOverlay()
{
    if (m_view.hideOverlay)
        m_view.hideOverlay();
}
