#pragma once

#include "StoredTimeText.h"
#include "ViewerRules.h"
#include "ZOVAEngineerModel.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MailComposer;
class QWidget;
class ZOVADBManager;

// A viewer's CSV export: the CSV is written on the store worker to Documents/<name>.csv
// through a buffered stream, then on the main thread either a mail opens with the chart
// picture ("photo.png", when there is one) and the written file attached by path, or the
// save is confirmed. A failed write gives a warning alert and neither mail nor success.
class CsvExportFlow
{
public:
    struct MailDraft
    {
        QByteArray png;       // empty: no picture attached
        QString csvPath;      // empty: no CSV attached
        QString csvFileName;
    };
    // How a composer is shown (the app: open it; tests: look at it and answer).
    using MailPresenter = std::function<void(MailComposer *composer, const MailDraft &draft)>;
    static void setMailPresenter(MailPresenter presenter);

    // Documents/<safe name>.csv; empty when no file name can be made.
    static QString pathFor(const std::optional<QString> &baseName);
    // "<stored name>.csv", the attachment's name.
    static QString attachmentNameFor(const std::optional<QString> &baseName);
    static QByteArray pngOf(const QImage &image);

    // The viewer's CSV into `path`: the readings given, or with none given the subject's
    // readings streamed from the store as stored. False on any failed read or write.
    static bool writeViewerCsv(ZOVADBManager &store, const QString &path, const ViewerSubject &subject,
                               const ReadingColumns *readings, bool chineseTimes, const StoredTimeText &times);

    // Export code 0 (mail) or 5 (save) from a viewer (`readings` null: from the store).
    // `finished` runs on the main thread when the work is over (the overlay comes down),
    // before any mail or alert.
    static void start(QWidget *screen, int code, const ViewerSubject &subject,
                      std::shared_ptr<const ReadingColumns> readings, const QImage &image, bool chineseTimes,
                      std::function<void()> finished);

    // The project CSV into `path`, every record's readings streamed from the store.
    static bool writeProjectCsv(ZOVADBManager &store, const QString &path, const ZOVAEngineerModel &project,
                                bool chineseTimes, const StoredTimeText &times);
    // Export code 0 (mail) or 1 (save) from a project's detail screen: the CSV alone is
    // attached, and a sent mail gives the "Success_Title" / "Main_Msg_Mail_Send" alert.
    static void startProject(QWidget *screen, int code, const ZOVAEngineerModel &project, bool chineseTimes,
                             std::function<void()> finished);

    // Opens a composer with the draft's attachments (picture first), an empty plain body,
    // no subject and no recipients; a sent mail gives the alert of the two keys.
    static void openMail(QWidget *parent, const MailDraft &draft, const char *sentTitle = "EMAIL_TITLE",
                         const char *sentMessage = "EMAIL_MSG");

private:
    // Back on the main thread after a write: the warning, the mail or the confirmation.
    static void written(QWidget *screen, bool ok, bool mail, const MailDraft &draft, const std::function<void()> &finished,
                        const char *sentTitle, const char *sentMessage);
};
