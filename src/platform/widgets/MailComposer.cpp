/*
 * Lets a person write a mail, builds it as a MIME message and pipes it to the local sendmail, or
 * saves it as a file when there is none. send() copies the editors into a Draft, and prepare()
 * builds the message from it on a pool thread. The outcome comes back to the window's thread in
 * prepared(), which shows an error, shows the saved path or starts sendmail. finish() emits the
 * result once and closes the dialog. m_preparing, m_process, m_savedPath and m_finished say how
 * far the mail has come, and send() and cancel() act by them. A scripted answerer can stand in for
 * the person.
 */
#include "MailComposer.h"
#include "WidgetText.h"

#include "AppStyle.h"

#include "AppPaths.h"
#include "Logging.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QScreen>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace {
// One minute for sendmail to take the message; after that sendThrough() kills it and reports a
// failure.
constexpr int kSendmailTimeoutMs = 60000;

// An empty function means that a person answers; open() and exec() test for that.
MailComposer::Answerer &answerer()
{
    static MailComposer::Answerer a;
    return a;
}

// Empty means PATH plus two system folders, see send(); a list set here replaces them all.
QStringList &searchPath()
{
    static QStringList folders;
    return folders;
}

// Header values never carry a line break: a recipient or subject cannot add headers.
QString oneLine(QString value)
{
    // Each of these becomes a space rather than vanishing, so the words around it do not run
    // together.
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    value.replace(QChar(0), u' ');
    return value.trimmed();
}

bool isAscii(const QString &text)
{
    for (QChar c : text) {
        // Control characters and DEL count as not ASCII, which sends them through the encoders
        // instead of raw into a header. A tab passes.
        if (c.unicode() > 0x7e || (c.unicode() < 0x20 && c != u'\t'))
            return false;
    }
    return true;
}

// RFC 2047 encoded words of at most 75 characters, never splitting a character.
QByteArray encodedWords(const QString &text)
{
    if (isAscii(text))
        return text.toLatin1();
    QByteArrayList words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString unit(text.at(i));
        // A surrogate pair is taken as one unit: its halves have no valid UTF-8 of their own.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            unit += text.at(++i);
        const QByteArray bytes = unit.toUtf8();
        // 39 bytes make 52 base64 characters without padding, and the 12 characters around them
        // bring a word to 64. A character's bytes stay together, so a chunk may close early: at 38
        // bytes a two-byte letter starts the next word.
        if (chunk.size() + bytes.size() > 39) {
            words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
    // A line break followed by a space folds the header, and readers drop the white space between
    // two encoded words, so the text joins up again without gaps.
    return words.join("\r\n ");
}

QByteArray quotedParameter(const QString &value)
{
    if (!isAscii(value))
        return '"' + encodedWords(value) + '"';
    QByteArray v = value.toLatin1();
    // Backslashes go first; the other way round, the ones added in front of quotes would be
    // doubled as well.
    v.replace('\\', "\\\\");
    v.replace('"', "\\\"");
    return '"' + v + '"';
}

// `key` per RFC 2231 for a name that is not ASCII: UTF-8, percent-encoded, in numbered pieces
// on lines of their own so that no line grows past what mail servers take.
QByteArray extendedParameter(const char *key, const QString &value)
{
    const QByteArray encoded = value.toUtf8().toPercentEncoding("!#$&+^`|");
    QByteArray out;
    qsizetype at = 0;
    for (int n = 0; at < encoded.size(); ++n) {
        // Pieces are cut at 50 characters, but not inside a %XX: with the % in the last place the
        // cut moves back by one, with the % just before that by two. All pieces but the last are
        // therefore 48 to 50 long.
        qsizetype end = std::min(at + 50, encoded.size());
        if (end < encoded.size() && encoded.at(end - 1) == '%')
            end -= 1;
        else if (end < encoded.size() && encoded.at(end - 2) == '%')
            end -= 2;
        // Only piece 0 names the charset: filename*0*=UTF-8'' and its text, then filename*1*= and
        // so on.
        out += ";\r\n " + QByteArray(key) + '*' + QByteArray::number(n) + "*=" + (n == 0 ? "UTF-8''" : "")
               + encoded.mid(at, end - at);
        at = end;
    }
    return out;
}

// "; key=value" after `line`, on a line of its own where the line would grow past 78.
QByteArray withParameter(const QByteArray &line, const char *key, const QByteArray &value)
{
    const QByteArray same = line + "; " + key + '=' + value;
    // An encoded value brings line breaks of its own, so only the part up to the first one is
    // measured. "Content-Disposition: attachment" with "; filename=" is 42 long, which leaves 36
    // for the name and its quotes.
    const qsizetype firstBreak = same.indexOf("\r\n");
    return (firstBreak < 0 ? same.size() : firstBreak) <= 78 ? same : line + ";\r\n " + key + '=' + value;
}

QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    // Two extra bytes for each full line and two for a shorter last one, so appending does not
    // have to grow the buffer.
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        out += encoded.mid(i, 76);
        out += "\r\n";
    }
    return out;
}

QString humanSize(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    // Rounded up: 1024 bytes show as 1 KB, 1025 as 2 KB.
    return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
}
} // namespace

QByteArray MailComposer::dateHeader(const QDateTime &when)
{
    // The sign comes from the whole offset and both parts are printed without it: -210 minutes
    // gives -0330, 330 gives +0530.
    const int offset = when.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(QChar(offset < 0 ? u'-' : u'+'))
                             .arg(std::abs(offset) / 60, 2, 10, QChar(u'0'))
                             .arg(std::abs(offset) % 60, 2, 10, QChar(u'0'));
    // The C locale keeps the day and month names English whatever language the user has, as mail
    // headers require.
    return (QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

MailComposer::MailComposer(QWidget *parent) : QDialog(parent)
{
    buildDialog();
}

MailComposer::~MailComposer()
{
    // A sendmail still running is ended with the composer; the wait is limited to a second so that
    // deletion does not hang.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

void MailComposer::buildDialog()
{
    setWindowTitle(WidgetText::text("Mail_Compose_Title", "New Message"));
    setModal(true);
    setMinimumWidth(300);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    // The composer's black bar.
    auto *bar = new QLabel(WidgetText::text("Mail_Compose_Title", "New Message"), this);
    bar->setAlignment(Qt::AlignCenter);
    bar->setMinimumHeight(40);
    bar->setObjectName(QStringLiteral("mailComposerBar"));
    layout->addWidget(bar);

    auto *form = new QFormLayout;
    form->setContentsMargins(12, 6, 12, 0);
    m_toEdit = new QLineEdit(this);
    m_toEdit->setPlaceholderText(QStringLiteral("name@example.com"));
    m_subjectEdit = new QLineEdit(this);
    form->addRow(WidgetText::text("Mail_To", "To:"), m_toEdit);
    form->addRow(WidgetText::text("Mail_Subject", "Subject:"), m_subjectEdit);
    layout->addLayout(form);

    m_bodyEdit = new QPlainTextEdit(this);
    m_bodyEdit->setMinimumHeight(120);
    auto *bodyBox = new QVBoxLayout;
    bodyBox->setContentsMargins(12, 0, 12, 0);
    bodyBox->addWidget(m_bodyEdit);
    m_attachmentsLabel = new QLabel(this);
    m_attachmentsLabel->setWordWrap(true);
    m_attachmentsLabel->setObjectName(QStringLiteral("mailAttachments"));
    m_attachmentsLabel->hide();
    bodyBox->addWidget(m_attachmentsLabel);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden until fail() or showSaved() has something to say; notice() takes a hidden label for
    // no notice.
    m_statusLabel->hide();
    bodyBox->addWidget(m_statusLabel);
    m_working = new QProgressBar(this);
    m_working->setRange(0, 0); // busy, for as long as the message is being built
    m_working->setTextVisible(false);
    m_working->setMaximumHeight(8);
    m_working->hide();
    bodyBox->addWidget(m_working);
    layout->addLayout(bodyBox);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    m_cancelButton = new QPushButton(WidgetText::text("Cancel_Title", "Cancel"), this);
    m_sendButton = new QPushButton(WidgetText::text("Mail_Send", "Send"), this);
    m_sendButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch();
    buttons->addWidget(m_sendButton);
    layout->addLayout(buttons);
    connect(m_cancelButton, &QPushButton::clicked, this, &MailComposer::cancel);
    connect(m_sendButton, &QPushButton::clicked, this, &MailComposer::send);
}

void MailComposer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    const QWidget *over = parentWidget() ? parentWidget()->window() : nullptr;
    if (!over)
        return;
    // Done at each show, so the dialog follows a parent window that has moved since the last time.
    QRect frame = frameGeometry();
    frame.moveCenter(over->frameGeometry().center());
    if (const QScreen *screen = over->screen()) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is left + width - 1, hence the + 1: on an area 1920 wide from 0, a dialog
        // 300 wide starts at 1620 at most. The inner max keeps the upper bound from falling below
        // the lower one when the dialog is larger than the screen, which std::clamp does not
        // allow.
        frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
        frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
    }
    move(frame.topLeft());
}

bool MailComposer::canSendMail()
{
    // With no sendmail the message still goes to the Outbox folder.
    return true;
}

void MailComposer::setToRecipients(const QStringList &to)
{
    // Holds only until send(), when readEditors() fills the list again from the line edit.
    m_to = to;
    m_toEdit->setText(to.join(QStringLiteral(", ")));
}

void MailComposer::setSubject(const QString &subject)
{
    m_subject = subject;
    m_subjectEdit->setText(subject);
}

void MailComposer::setMessageBody(const QString &body, bool isHTML)
{
    m_body = body;
    m_isHTML = isHTML;
    m_bodyEdit->setPlainText(body);
    // Marks the text as untouched; readEditors() uses this flag to tell the person's changes from
    // what was set here.
    m_bodyEdit->document()->setModified(false);
}

void MailComposer::addAttachmentData(const QByteArray &data, const QString &mimeType, const QString &fileName)
{
    m_data.append({data, mimeType, fileName});
    m_attachmentsLabel->setText(m_attachmentsLabel->text()
                                + QStringLiteral("\u2022 %1 (%2)\n").arg(fileName, humanSize(data.size())));
    m_attachmentsLabel->show();
}

void MailComposer::addAttachmentFile(const QString &path, const QString &mimeType, const QString &fileName)
{
    // Only the path is kept. The file is read when the message is built, so it has to exist until
    // then, and the size shown is the one it has now.
    m_files.append({path, mimeType, fileName});
    m_attachmentsLabel->setText(m_attachmentsLabel->text()
                                + QStringLiteral("\u2022 %1 (%2)\n").arg(fileName, humanSize(QFileInfo(path).size())));
    m_attachmentsLabel->show();
}

// Data attachments come first and files after them, whatever order they were added in; build()
// keeps the same order. A file that cannot be opened is listed here with empty data, whereas
// build() gives up on it.
QList<MailComposer::Attachment> MailComposer::attachments() const
{
    QList<Attachment> all = m_data;
    for (const FileAttachment &f : m_files) {
        QFile file(f.path);
        all.append({file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), f.mimeType, f.fileName});
    }
    return all;
}

void MailComposer::readEditors()
{
    QStringList to;
    // Both separators are accepted and empty entries vanish: "one; ,two" gives one and two.
    for (const QString &entry : m_toEdit->text().split(QRegularExpression(QStringLiteral("[,;]")))) {
        const QString address = oneLine(entry);
        if (!address.isEmpty())
            to << address;
    }
    m_to = to;
    m_subject = m_subjectEdit->text();
    // An HTML body is sent as given unless the person changed it.
    if (!m_isHTML || m_bodyEdit->document()->isModified()) {
        m_body = m_bodyEdit->toPlainText();
        // The editor shows markup as plain characters, so once it has been changed the body goes
        // out as text/plain.
        if (m_bodyEdit->document()->isModified())
            m_isHTML = false;
    }
}

QString MailComposer::fromAddress()
{
    // The address the user set for mail ($EMAIL), else the local mailbox as sendmail
    // would name it: user@host.
    if (const QString set = oneLine(qEnvironmentVariable("EMAIL")); !set.isEmpty())
        return set;
    // Applied to the user and host names taken from the system, not to $EMAIL. Either can end up
    // empty, which the fallbacks at the end cover.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._+-]"));
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    // The password database is asked only when neither variable names the user.
    if (const passwd *entry = user.isEmpty() ? ::getpwuid(::getuid()) : nullptr)
        user = QString::fromLocal8Bit(entry->pw_name);
    user.remove(unsafe);
    QString host = QSysInfo::machineHostName();
    host.remove(unsafe);
    return (user.isEmpty() ? QStringLiteral("user") : user) + u'@' + (host.isEmpty() ? QStringLiteral("localhost") : host);
}

// What the worker needs, the translated error texts included, is copied here on the window's
// thread, so that build() and prepare() touch no widget.
MailComposer::Draft MailComposer::draft() const
{
    return Draft{m_to, m_subject, m_body, m_isHTML, m_data, m_files,
                 WidgetText::text("Mail_Attachment_Unreadable", "An attachment cannot be read:"),
                 WidgetText::text("Mail_Save_Failed", "The mail could not be saved:")};
}

// Stops at the first attached file that cannot be opened, with `error` filled and `message`
// untouched, so no mail leaves with that attachment missing.
bool MailComposer::build(const Draft &draft, QByteArray &message, QString &error)
{
    QByteArray head;
    head += "Date: " + dateHeader(QDateTime::currentDateTime()) + "\r\n";
    head += "From: " + encodedWords(fromAddress()) + "\r\n";
    QStringList to;
    for (const QString &address : draft.to) {
        const QString a = oneLine(address);
        if (!a.isEmpty())
            to << a;
    }
    // Without recipients there is no To line at all; send() lets that pass only for a mail bound
    // for the Outbox.
    if (!to.isEmpty())
        head += "To: " + encodedWords(to.join(QStringLiteral(", "))) + "\r\n";
    head += "Subject: " + encodedWords(oneLine(draft.subject)) + "\r\n";
    head += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@zova.invalid>\r\n";
    head += "MIME-Version: 1.0\r\n";

    QByteArray body;
    // The text begins with its own content headers, so it can follow `head` directly as the whole
    // mail or stand behind a boundary as the first part.
    body += QByteArray("Content-Type: ") + (draft.isHTML ? "text/html" : "text/plain") + "; charset=UTF-8\r\n";
    body += "Content-Transfer-Encoding: base64\r\n\r\n";
    body += base64Lines(draft.body.toUtf8());

    QList<Attachment> all = draft.data;
    for (const FileAttachment &f : draft.files) {
        QFile file(f.path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = draft.unreadable + u' ' + f.fileName + u' '
                    + file.errorString();
            return false;
        }
        all.append({file.readAll(), f.mimeType, f.fileName});
    }
    if (all.isEmpty()) {
        message = head + body;
        return true;
    }
    // The contents of the parts are base64, which has no hyphen, so the boundary cannot turn up
    // inside one of them.
    const QByteArray boundary = "zova-" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    message = head + "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n\r\n";
    message += "--" + boundary + "\r\n" + body;
    for (const Attachment &a : std::as_const(all)) {
        const QString type = a.mimeType.isEmpty() ? QStringLiteral("application/octet-stream") : oneLine(a.mimeType);
        const QByteArray name = quotedParameter(oneLine(a.fileName));
        // The app writes its texts (CSV exports) in UTF-8; without a charset a reader takes
        // them for US-ASCII and garbles every non-ASCII name and value.
        const bool text = type.startsWith(QLatin1String("text/"), Qt::CaseInsensitive)
                          && !type.contains(QLatin1String("charset="), Qt::CaseInsensitive);
        message += "--" + boundary + "\r\n";
        message += withParameter("Content-Type: " + type.toLatin1() + (text ? "; charset=UTF-8" : ""), "name", name) + "\r\n";
        // A name that is not ASCII twice: RFC 2047 words for older readers, RFC 2231 for the rest.
        const QString fileName = oneLine(a.fileName);
        message += withParameter("Content-Disposition: attachment", "filename", name)
                   + (isAscii(fileName) ? QByteArray() : extendedParameter("filename", fileName)) + "\r\n";
        message += "Content-Transfer-Encoding: base64\r\n\r\n";
        message += base64Lines(a.data);
    }
    // The two hyphens after the boundary mark the end of the last part.
    message += "--" + boundary + "--\r\n";
    return true;
}

// Works on the calling thread from the fields as they stand, without reading the editors first.
// The result is empty when an attachment cannot be opened.
QByteArray MailComposer::buildMessage() const
{
    QByteArray message;
    QString error;
    if (!build(draft(), message, error)) {
        qCWarning(lcPlatform).noquote() << "mail:" << error;
        return {};
    }
    return message;
}

void MailComposer::setTestAnswerer(Answerer a)
{
    answerer() = std::move(a);
}

void MailComposer::setSendmailSearchPath(const QStringList &folders)
{
    searchPath() = folders;
}

void MailComposer::setLocalizer(Localizer l)
{
    WidgetText::setLocalizer(std::move(l));
}

void MailComposer::open()
{
    if (answerer()) {
        // The dialog is not shown. The answer waits for the event loop, so a caller may still
        // connect to the result after open(), and `this` as context drops the call if the composer
        // is deleted before then.
        QTimer::singleShot(0, this, [this] { answer(); });
        return;
    }
    QDialog::open();
}

int MailComposer::exec()
{
    if (!answerer())
        return QDialog::exec();
    // The composer may be gone by the time answer() or the loop returns, so its members are read
    // only through this pointer's check.
    QPointer<MailComposer> self(this);
    QEventLoop loop;
    connect(this, &MailComposer::didFinishWithResult, &loop, &QEventLoop::quit);
    answer();
    // The answer can finish inside answer(), when quitting a loop that is not running yet has no
    // effect; entering it after that would wait for a signal already sent.
    if (self && !m_finished)
        loop.exec();
    return self ? result() : QDialog::Rejected;
}

void MailComposer::answer()
{
    // Set before answering, because fail() and showSaved() read it to finish at once instead of
    // waiting for a person.
    m_answered = true;
    if (answerer()(this))
        send();
    else
        cancel();
}

void MailComposer::send()
{
    // Ignored while a message is being built or piped, after one has been saved and after the
    // result is out, so a second click cannot send the mail twice.
    if (m_finished || m_preparing || !m_savedPath.isEmpty() || (m_process && m_process->state() != QProcess::NotRunning))
        return;
    readEditors();
    QStringList folders = searchPath();
    if (folders.isEmpty()) {
        // The two added folders are usual places for sendmail that a user's PATH often lacks.
        folders = qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
        folders << QStringLiteral("/usr/sbin") << QStringLiteral("/usr/lib");
    }
    const QString sendmail = QStandardPaths::findExecutable(QStringLiteral("sendmail"), folders);
    // sendmail is run with -t and takes its recipients from the message, so it needs at least one;
    // a saved file can do without.
    if (!sendmail.isEmpty() && m_to.isEmpty()) {
        fail(WidgetText::text("Mail_No_Recipient", "Add a recipient to send the mail."));
        return;
    }
    // Reading and encoding a large export takes a while: never on the window's thread.
    m_preparing = true;
    setBusy(true);
    m_cancelButton->setEnabled(false);
    m_statusLabel->hide();
    m_working->show();
    // QThreadPool::start() wants a function that can be copied, while a QPromise can only be
    // moved, so the promise is shared by pointer.
    auto promise = std::make_shared<QPromise<Prepared>>();
    auto *watcher = new QFutureWatcher<Prepared>(this);
    // Runs on the window's thread, and not at all when the composer is deleted first. Connected
    // before setFuture(), so a job that ends quickly is not missed.
    connect(watcher, &QFutureWatcher<Prepared>::finished, this, [this, watcher, sendmail] {
        watcher->deleteLater();
        m_preparing = false;
        m_working->hide();
        m_cancelButton->setEnabled(true);
        prepared(sendmail, watcher->result());
    });
    watcher->setFuture(promise->future());
    // draft() is evaluated here, before the job is queued, so the worker has its own copy and does
    // not use the composer.
    QThreadPool::globalInstance()->start([promise, work = draft(), toSendmail = !sendmail.isEmpty()] {
        promise->start();
        promise->addResult(prepare(work, toSendmail));
        promise->finish();
    });
}

// Runs on the worker and fills one field: the error, the saved path or the bytes to pipe.
// prepared() looks at them in that order.
MailComposer::Prepared MailComposer::prepare(const Draft &draft, bool toSendmail)
{
    Prepared out;
    QByteArray message;
    if (!build(draft, message, out.error))
        return out;
    if (!toSendmail) {
        out.savedPath = saveToOutbox(message, draft.saveFailed, out.error);
        return out;
    }
    // Local mail tools read lines ending in a bare line feed; -i keeps a lone "." as text.
    message.replace("\r\n", "\n");
    out.piped = std::move(message);
    return out;
}

void MailComposer::prepared(const QString &sendmail, const Prepared &result)
{
    if (m_finished)
        return;
    if (!result.error.isEmpty()) {
        fail(result.error);
        return;
    }
    if (!result.savedPath.isEmpty()) {
        showSaved(result.savedPath);
        return;
    }
    sendThrough(sendmail, result.piped);
}

void MailComposer::sendThrough(const QString &sendmail, const QByteArray &message)
{
    m_process = new QProcess(this);
    // Timeout, exit and failed start compete for this process: the first to arrive clears
    // m_process, and the others see that it no longer matches and stop. The timer is a child of
    // the process and goes with it.
    QProcess *process = m_process;
    auto *timeout = new QTimer(process);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, this, [this, process] {
        if (process != m_process)
            return;
        m_process = nullptr;
        process->kill();
        process->deleteLater();
        fail(WidgetText::text("Mail_Send_Failed", "The mail was not sent:") + QStringLiteral(" sendmail did not finish"));
    });
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        if (process != m_process)
            return;
        m_process = nullptr;
        process->deleteLater();
        if (status == QProcess::NormalExit && code == 0) {
            finish(Result::Sent, QString());
            return;
        }
        const QString detail = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
        const QString how = status == QProcess::NormalExit ? QStringLiteral("exit %1").arg(code)
                                                            : QStringLiteral("crashed");
        fail(WidgetText::text("Mail_Send_Failed", "The mail was not sent:") + u' '
             + QStringLiteral("sendmail %1 %2").arg(how, detail).trimmed());
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
        // A crash is followed by finished(), which reports it. A program that could not be started
        // gives no finished(), so that case alone is handled here.
        if (e != QProcess::FailedToStart || process != m_process)
            return;
        m_process = nullptr;
        process->deleteLater();
        fail(WidgetText::text("Mail_Send_Failed", "The mail was not sent:") + u' ' + process->errorString());
    });
    setBusy(true);
    // The local pointer is used from here on: a start that fails at once may already have cleared
    // m_process, while deleteLater() keeps the object alive until the event loop runs.
    process->start(sendmail, {QStringLiteral("-t"), QStringLiteral("-i")});
    process->write(message);
    // sendmail reads up to the end of its input; Qt closes the channel once the message has been
    // written out.
    process->closeWriteChannel();
    timeout->start(kSendmailTimeoutMs);
}

// On the worker: the file's path, or empty with the error.
QString MailComposer::saveToOutbox(const QByteArray &message, const QString &failed, QString &error)
{
    const QString folder = AppPaths::documents() + QStringLiteral("/Outbox");
    if (!QDir().mkpath(folder)) {
        error = failed + u' ' + folder;
        return {};
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = folder + QStringLiteral("/%1.eml").arg(stamp);
    // Mails saved within the same second get -2, -3 and so on after the stamp.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + QStringLiteral("/%1-%2.eml").arg(stamp).arg(n);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place only in commit(), so a failed
    // write leaves no half mail under this name.
    if (!file.open(QIODevice::WriteOnly) || file.write(message) != message.size() || !file.commit()) {
        error = failed + u' ' + file.errorString();
        return {};
    }
    return path;
}

void MailComposer::showSaved(const QString &path)
{
    m_savedPath = path;
    qCInfo(lcPlatform).noquote() << "mail: no sendmail here; saved to" << QDir::toNativeSeparators(path);
    // With no one there to read the notice, the result goes out at once.
    if (m_answered || !isVisible()) {
        finish(Result::Saved, path);
        return;
    }
    // The dialog stays to name the file, and the result waits until the person has read it:
    // a caller that closes the composer on its result cannot cut the notice short.
    m_statusLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppStyle::css(AppStyle::Success)));
    m_statusLabel->setText(WidgetText::text("Mail_Saved_To", "No mail program is set up here. The mail was saved to:") + u'\n'
                           + QDir::toNativeSeparators(path));
    m_statusLabel->show();
    m_sendButton->hide();
    // The button stays connected to cancel(), which finds m_savedPath set and finishes as Saved.
    m_cancelButton->setText(WidgetText::text("Ok_Title", "OK"));
    m_cancelButton->setDefault(true);
    m_cancelButton->setFocus();
    setBusy(true); // what was saved can no longer be edited here
}

QString MailComposer::notice() const
{
    // isHidden() looks at the label's own flag, so the text is returned even while the dialog
    // itself is not on screen.
    return m_statusLabel->isHidden() ? QString() : m_statusLabel->text();
}

void MailComposer::fail(const QString &error)
{
    m_lastError = error;
    qCWarning(lcPlatform).noquote() << "mail:" << error;
    // Opens the editors and Send again, so a person can correct the mail and retry in the same
    // dialog.
    setBusy(false);
    if (m_answered) {
        // A scripted answer cannot try again.
        finish(Result::Failed, error);
        return;
    }
    m_statusLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppStyle::css(AppStyle::Danger)));
    m_statusLabel->setText(error);
    m_statusLabel->show();
}

// Leaves the Cancel button alone, so that a running sendmail can still be stopped.
void MailComposer::setBusy(bool busy)
{
    m_sendButton->setEnabled(!busy);
    m_toEdit->setReadOnly(busy);
    m_subjectEdit->setReadOnly(busy);
    m_bodyEdit->setReadOnly(busy);
}

void MailComposer::cancel()
{
    // The message being built may already be in the Outbox: its result decides.
    if (m_preparing)
        return;
    if (!m_savedPath.isEmpty()) {
        finish(Result::Saved, m_savedPath);
        return;
    }
    if (m_process) {
        // Cleared before the kill, so the handlers in sendThrough() no longer recognise the
        // process and do not report the kill as a crash.
        QProcess *process = m_process;
        m_process = nullptr;
        process->kill();
        process->deleteLater();
    }
    // After a failed send, leaving says it failed rather than that nothing was tried.
    finish(m_lastError.isEmpty() ? Result::Cancelled : Result::Failed, m_lastError);
}

// QDialog calls this for Escape and for the window's close button, so both follow the same rules
// as Cancel and do nothing while the message is being built.
void MailComposer::reject()
{
    cancel();
}

void MailComposer::finish(Result result, const QString &detail)
{
    if (!m_finished) {
        // Set before the signal, so a handler that closes the composer and gets back here does not
        // emit a second result.
        m_finished = true;
        emit didFinishWithResult(result, detail);
    }
    // Goes to done() directly, since reject() would lead back through cancel().
    QDialog::done(result == Result::Sent || result == Result::Saved ? QDialog::Accepted : QDialog::Rejected);
}
