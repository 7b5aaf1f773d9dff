// The manager's command-profile sends, apart from the session handling: each encodes with
// the shared converter and goes out through sendData(), which drops what no open session
// can take.
#include "ZPRMobileManager.h"

#include "Logging.h"
#include "ZPRMobileConvertor.h"

namespace {

// The common end of the command senders. The converter's result is an argument, so a command has
// already been encoded when this starts, even if no communicator is present.
void sendEncoded(ZPRMobileManager &manager, const std::optional<QByteArray> &bytes, const QString &command)
{
    // Tells a missing session apart from a failed encoding in the log; whether the session can
    // take bytes now is left to sendData().
    if (!manager.communicator()) {
        qCWarning(lcLink).noquote() << "no meter session for the command" << command << "; nothing sent";
        return;
    }
    // A missing result and an empty array are treated alike.
    if (!bytes || bytes->isEmpty()) {
        qCWarning(lcLink).noquote() << "the command" << command << "did not encode; nothing sent";
        return;
    }
    manager.sendData(*bytes);
}

} // namespace

void ZPRMobileManager::sendCommandWithHead(const QVariantMap &values, const QString &command, bool head)
{
    sendEncoded(*this, ZPRMobileConvertor::defaultConvertor().convertCommandWithHead(values, command, head), command);
}

void ZPRMobileManager::sendCommand(const QVariantMap &values, const QString &command)
{
    sendEncoded(*this, ZPRMobileConvertor::defaultConvertor().convertCommand(values, command), command);
}

// The protocol name goes to the converter only; the bytes still leave through the current
// communicator, whatever m_protocolStr holds.
void ZPRMobileManager::sendCommandWithHeadForProtocol(const QVariantMap &values, const QString &command, bool head,
                                                      const QString &protocol)
{
    sendEncoded(*this,
                ZPRMobileConvertor::defaultConvertor().convertCommandWithHeadForProtocol(values, command, head,
                                                                                         protocol),
                command);
}

// Here too the name affects the encoding alone and does not select a session.
void ZPRMobileManager::sendCommandForProtocol(const QVariantMap &values, const QString &command,
                                              const QString &protocol)
{
    sendEncoded(*this, ZPRMobileConvertor::defaultConvertor().convertCommandForProtocol(values, command, protocol),
                command);
}
