#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProcess;
class QProgressBar;
class QPushButton;

// The mail composer: a dialog with recipients, subject, body and attachments. Send builds an
// RFC 5322 MIME message and hands it to `sendmail -t` when one is installed (Sent), otherwise
// writes Documents/Outbox/<time>.eml (Saved); Cancel gives Cancelled; a send that fails is
// Failed. A send that did not happen is never reported as sent. The message is built (and an
// Outbox file written) off the main thread, the dialog showing that it works meanwhile.
class MailComposer : public QDialog
{
    Q_OBJECT
public:
    enum class Result { Cancelled, Saved, Sent, Failed };

    struct Attachment
    {
        QByteArray data;
        QString mimeType;
        QString fileName;
    };

    explicit MailComposer(QWidget *parent = nullptr);
    ~MailComposer() override;

    // False where no mail can be composed at all (the platform's "no mail account").
    static bool canSendMail();

    void setToRecipients(const QStringList &to);
    void setSubject(const QString &subject);
    void setMessageBody(const QString &body, bool isHTML);
    void addAttachmentData(const QByteArray &data, const QString &mimeType, const QString &fileName);
    // Reads the file when the mail is built, so a large export is not held in memory twice.
    void addAttachmentFile(const QString &path, const QString &mimeType, const QString &fileName);

    QStringList toRecipients() const { return m_to; }
    QString subject() const { return m_subject; }
    QString messageBody() const { return m_body; }
    bool isHTML() const { return m_isHTML; }
    QList<Attachment> attachments() const;

    // The sender: the address the user set ($EMAIL), else user@host.
    static QString fromAddress();
    // The message as sent (RFC 5322, MIME multipart when there are attachments).
    QByteArray buildMessage() const;
    // The Date header's value for `when` in its own zone ("Sat, 12 Dec 2026 17:26:41 +0100").
    static QByteArray dateHeader(const QDateTime &when);

    // Tests answer the composer without showing it (Send or Cancel as if pressed).
    using Answerer = std::function<bool(MailComposer *composer)>; // true = Send
    static void setTestAnswerer(Answerer answerer);

    // Where `sendmail` is looked for; empty (the default) means $PATH, /usr/sbin, /usr/lib.
    static void setSendmailSearchPath(const QStringList &folders);
    // The composer's own texts by localisation key; without one, English (WidgetText's).
    using Localizer = std::function<QString(const QString &key)>;
    static void setLocalizer(Localizer localizer);

    // The .eml written when no sendmail was found (empty before).
    QString savedPath() const { return m_savedPath; }
    // The last send's error, shown in the dialog (empty when none).
    QString lastError() const { return m_lastError; }
    // What the dialog tells the person below the body: where the mail was saved, or why it
    // was not sent (empty when nothing).
    QString notice() const;

    // Shown modally over the parent's window; with a test answerer, answered instead.
    void open() override;
    int exec() override;
    void reject() override;

signals:
    // Emitted once, when the person sends or cancels; for a mail saved to the Outbox, when
    // the person closes the notice that names the file.
    void didFinishWithResult(MailComposer::Result result, const QString &error);

public slots:
    void send();
    void cancel();

protected:
    // Centred over its parent's window once its size is known (the platform places it by
    // its size before the layout settles).
    void showEvent(QShowEvent *event) override;

private:
    struct FileAttachment
    {
        QString path;
        QString mimeType;
        QString fileName;
    };
    // What a message is made of, copied so that a worker can build it.
    struct Draft
    {
        QStringList to;
        QString subject;
        QString body;
        bool isHTML = false;
        QList<Attachment> data;
        QList<FileAttachment> files;
        // The composer's texts, looked up here: the worker looks nothing up.
        QString unreadable;
        QString saveFailed;
    };
    // What the worker made: an error, the Outbox file written, or the bytes for sendmail.
    struct Prepared
    {
        QString error;
        QString savedPath;
        QByteArray piped;
    };
    QStringList m_to;
    QString m_subject;
    QString m_body;
    bool m_isHTML = false;
    QList<Attachment> m_data;
    QList<FileAttachment> m_files;

    Draft draft() const;
    static bool build(const Draft &draft, QByteArray &message, QString &error);
    static Prepared prepare(const Draft &draft, bool toSendmail);
    void prepared(const QString &sendmail, const Prepared &result);
    void buildDialog();
    void readEditors();
    void answer();
    void sendThrough(const QString &sendmail, const QByteArray &message);
    static QString saveToOutbox(const QByteArray &message, const QString &failed, QString &error);
    void showSaved(const QString &path);
    void fail(const QString &error);
    void finish(Result result, const QString &detail);
    void setBusy(bool busy);

    QLineEdit *m_toEdit = nullptr;
    QLineEdit *m_subjectEdit = nullptr;
    QPlainTextEdit *m_bodyEdit = nullptr;
    QLabel *m_attachmentsLabel = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPushButton *m_sendButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QProgressBar *m_working = nullptr;
    QProcess *m_process = nullptr;
    QString m_savedPath;
    QString m_lastError;
    bool m_answered = false; // by the test answerer: no second chance after a failure
    bool m_finished = false;
    bool m_preparing = false; // a worker builds the message: nothing to cancel or send until it is back
};
