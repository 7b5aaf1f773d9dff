/*
 * Runs a CSV export from start to finish for a viewer's subject or a whole project. start() and
 * startProject() gather everything that belongs to the main thread, then queue the write through
 * TaskRunner with copies of their arguments. Success and failure both end in written(), which
 * first releases the caller and then warns, confirms the save or goes on to openMail(). The mail
 * step hands the composer to the installed presenter, or opens it directly when there is none.
 */
#include "CsvExportFlow.h"

#include "Alert.h"
#include "AlertText.h"
#include "BrowseText.h"
#include "AppPaths.h"
#include "CsvWriter.h"
#include "I18NDriver.h"
#include "ItemCsv.h"
#include "MailComposer.h"
#include "TaskRunner.h"
#include "ZOVADBManager.h"
#include "ZOVARootController.h"

#include <QBuffer>
#include <QDir>
#include <QLoggingCategory>
#include <QWidget>

Q_LOGGING_CATEGORY(lcExport, "zova.browse.export", QtInfoMsg)

namespace {
// Held in a function-local static, so it is built on first use and starts out empty, which means
// the composer is simply opened.
CsvExportFlow::MailPresenter &presenter()
{
    static CsvExportFlow::MailPresenter p;
    return p;
}

} // namespace

// Replaces the presenter for every later mail; passing an empty function brings back the plain
// open().
void CsvExportFlow::setMailPresenter(MailPresenter p)
{
    presenter() = std::move(p);
}

// An empty result is kept apart from a real path here, because joining an empty name to the folder
// would give something that looks usable.
QString CsvExportFlow::pathFor(const std::optional<QString> &baseName)
{
    const QString fileName = ZOVARootController::csvFileNameFor(baseName.value_or(QString()));
    return fileName.isEmpty() ? QString() : AppPaths::documentsFile(fileName);
}

// Uses the name as stored, unlike pathFor(), so the attachment can be called something other than
// the file on disk. An absent or empty name gives "(null).csv".
QString CsvExportFlow::attachmentNameFor(const std::optional<QString> &baseName)
{
    const QString name = baseName.value_or(QString());
    return (name.isEmpty() ? QStringLiteral("(null)") : name) + QStringLiteral(".csv");
}

// A null image gives empty bytes, which openMail() reads as "no picture".
QByteArray CsvExportFlow::pngOf(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool CsvExportFlow::writeViewerCsv(ZOVADBManager &store, const QString &path, const ViewerSubject &subject,
                                   const ReadingColumns *readings, bool chineseTimes, const StoredTimeText &times)
{
    // A null converter stands for times written as stored. Otherwise it points at the caller's
    // object, which has to live until writeFile() returns.
    const StoredTimeText *converter = chineseTimes ? nullptr : &times;
    const bool recording = subject.profile == ViewerSubject::Recording;
    // Two choices pick the writer: whether readings were handed in, and whether the subject is a
    // recording or a project record. Only the two stored variants touch the store.
    return ItemCsv::writeFile(path, [&](CsvWriter &out) {
        if (readings && recording)
            ItemCsv::writeRecording(out, subject.recording, *readings, converter);
        else if (readings)
            ItemCsv::writeProjectRecord(out, subject.record, *readings, converter);
        else if (recording)
            ItemCsv::writeStoredRecording(store, out, subject.recording, converter);
        else
            ItemCsv::writeStoredProjectRecord(store, out, subject.record, converter);
    });
}

void CsvExportFlow::start(QWidget *screen, int code, const ViewerSubject &subject,
                          std::shared_ptr<const ReadingColumns> readings, const QImage &image, bool chineseTimes,
                          std::function<void()> finished)
{
    const QString path = pathFor(subject.name());
    const StoredTimeText times; // the locale is read here, on the main thread
    // The picture is encoded before the task is queued, so the worker needs no access to the image
    // and the draft is complete whichever callback runs.
    MailDraft draft{pngOf(image), path, attachmentNameFor(subject.name())};
    TaskRunner::read<bool>(
        screen, [path, subject, readings, chineseTimes, times](ZOVADBManager &db) {
            return writeViewerCsv(db, path, subject, readings.get(), chineseTimes, times);
        },
        [screen, code, draft, finished](bool ok) { written(screen, ok, code == 0, draft, finished, "EMAIL_TITLE", "EMAIL_MSG"); },
        [screen, code, draft, finished](const QString &) {
            written(screen, false, code == 0, draft, finished, "EMAIL_TITLE", "EMAIL_MSG");
        });
}

// Order matters here: `finished` comes first so that the waiting cover is gone before an alert or
// a mail needs the user's clicks. It may be empty.
void CsvExportFlow::written(QWidget *screen, bool ok, bool mail, const MailDraft &draft,
                            const std::function<void()> &finished, const char *sentTitle, const char *sentMessage)
{
    if (finished)
        finished();
    if (!ok) {
        Alert::alert(localized("Warning_Title"), localized("Export_Failed_Msg"), localized("Ok_Title"));
        return;
    }
    if (mail)
        openMail(screen, draft, sentTitle, sentMessage);
    else // the documents folder is a hidden path: name the file itself
        Alert::alert(QString(), AlertText::savedFiles(localized("Success_Title"), {draft.csvPath}), localized("Ok_Title"));
}

bool CsvExportFlow::writeProjectCsv(ZOVADBManager &store, const QString &path, const ZOVAEngineerModel &project,
                                    bool chineseTimes, const StoredTimeText &times)
{
    const StoredTimeText *converter = chineseTimes ? nullptr : &times;
    return ItemCsv::writeFile(path, [&](CsvWriter &out) { ItemCsv::writeStoredProject(store, out, project, converter); });
}

// Follows the same path as start(), but with an empty picture and its own pair of alert keys. Code
// 0 opens a mail; any other code ends in the save confirmation.
void CsvExportFlow::startProject(QWidget *screen, int code, const ZOVAEngineerModel &project, bool chineseTimes,
                                 std::function<void()> finished)
{
    const QString path = pathFor(project.engineerName);
    const StoredTimeText times; // the locale is read here, on the main thread
    MailDraft draft{{}, path, attachmentNameFor(project.engineerName)};
    TaskRunner::read<bool>(
        screen, [path, project, chineseTimes, times](ZOVADBManager &db) {
            return writeProjectCsv(db, path, project, chineseTimes, times);
        },
        [screen, code, draft, finished](bool ok) {
            written(screen, ok, code == 0, draft, finished, "Success_Title", "Main_Msg_Mail_Send");
        },
        [screen, code, draft, finished](const QString &) {
            written(screen, false, code == 0, draft, finished, "Success_Title", "Main_Msg_Mail_Send");
        });
}

// The two keys are kept as bare pointers until the composer finishes, long after this call has
// returned, so callers must pass string literals or other text that lives as long.
void CsvExportFlow::openMail(QWidget *parent, const MailDraft &draft, const char *sentTitle, const char *sentMessage)
{
    // Without a way to send mail no composer is created, and the CSV already written stays where
    // it is.
    if (!MailComposer::canSendMail())
        return;
    auto *composer = new MailComposer(parent ? parent->window() : nullptr);
    if (!draft.png.isEmpty())
        composer->addAttachmentData(draft.png, QStringLiteral("image/png"), QStringLiteral("photo.png"));
    if (!draft.csvPath.isEmpty())
        composer->addAttachmentFile(draft.csvPath, QStringLiteral("text/csv"), draft.csvFileName);
    composer->setMessageBody(QString(), false);
    // Connected before the composer is shown, so an answer given at once, as a presenter may do,
    // isn't missed. With the composer as context object, the connection ends when it is destroyed.
    QObject::connect(composer, &MailComposer::didFinishWithResult, composer,
                     [composer, sentTitle, sentMessage](MailComposer::Result result, const QString &) {
                         // The composer has logged a failure or where a saved mail went.
                         if (result == MailComposer::Result::Sent)
                             Alert::alert(localized(sentTitle), localized(sentMessage), localized("Ok_Title"));
                         composer->hide();
                         // Deletion waits for the event loop because the composer is still in the
                         // middle of emitting this signal.
                         composer->deleteLater();
                     });
    if (presenter())
        presenter()(composer, draft);
    else
        composer->open();
}
