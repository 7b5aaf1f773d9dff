#include "MailComposer.h"

// Minimal body; the full composer (dialog, MIME, sendmail/Outbox) replaces it.

namespace {
MailComposer::Answerer &answerer()
{
    static MailComposer::Answerer a;
    return a;
}
}

MailComposer::MailComposer(QWidget *parent) : QDialog(parent) {}
MailComposer::~MailComposer() = default;
bool MailComposer::canSendMail() { return true; }
void MailComposer::setToRecipients(const QStringList &to) { m_to = to; }
void MailComposer::setSubject(const QString &subject) { m_subject = subject; }
void MailComposer::setMessageBody(const QString &body, bool isHTML)
{
    m_body = body;
    m_isHTML = isHTML;
}
void MailComposer::addAttachmentData(const QByteArray &data, const QString &mimeType, const QString &fileName)
{
    m_data.append({data, mimeType, fileName});
}
void MailComposer::addAttachmentFile(const QString &path, const QString &mimeType, const QString &fileName)
{
    m_files.append({path, mimeType, fileName});
}
QList<MailComposer::Attachment> MailComposer::attachments() const { return m_data; }
QByteArray MailComposer::buildMessage() const { return {}; }
void MailComposer::setTestAnswerer(Answerer a) { answerer() = std::move(a); }
void MailComposer::send() { emit didFinishWithResult(Result::Failed, QStringLiteral("not available")); }
void MailComposer::cancel() { emit didFinishWithResult(Result::Cancelled, QString()); }
