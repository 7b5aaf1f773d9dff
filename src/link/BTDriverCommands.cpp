// The driver's command-profile operations: thin forwards to the shared converter and the
// link manager, kept apart from the link's start and stop.
#include "BTDriver.h"

#include "ZPRMobileConvertor.h"
#include "ZPRMobileManager.h"

// The profile name is fixed to "protocol", so the caller chooses only the module; the converter's
// answer is passed back unchanged.
std::optional<QVariantMap> BTDriver::initProfile(const QString &module)
{
    return ZPRMobileConvertor::defaultConvertor().loadProfileModule(QStringLiteral("protocol"), module);
}

std::optional<QVariant> BTDriver::loadProfile(const QString &key)
{
    const std::optional<QVariantMap> table = ZPRMobileConvertor::defaultConvertor().getProfile();
    // A missing table and a missing key both give nullopt, so callers cannot tell them apart.
    // Testing contains() keeps an absent key from coming back as an invalid QVariant.
    if (!table || !table->contains(key))
        return std::nullopt;
    return table->value(key);
}

// Goes through the manager and returns nothing, so the caller cannot learn here whether the
// command was sent.
void BTDriver::writeCommandWithHead(const QVariantMap &values, const QString &command, bool head)
{
    ZPRMobileManager::defaultManager().sendCommandWithHead(values, command, head);
}

void BTDriver::writeCommand(const QVariantMap &values, const QString &command)
{
    ZPRMobileManager::defaultManager().sendCommand(values, command);
}

QVariantMap BTDriver::readData(const QByteArray &data, const QString &command)
{
    return ZPRMobileConvertor::defaultConvertor().convertReadDataCommand(data, command);
}

// Makes the same converter call as readData(), so a change to one must be repeated in the other to
// keep them alike.
QVariantMap BTDriver::receive(const QByteArray &data, const QString &command)
{
    return ZPRMobileConvertor::defaultConvertor().convertReadDataCommand(data, command);
}

std::optional<QByteArray> BTDriver::convertCommand(const QVariantMap &values, const QString &command)
{
    return ZPRMobileConvertor::defaultConvertor().convertWithRawCommand(values, command);
}

// Only converts: unlike writeCommandWithHead() it hands nothing to the link manager.
std::optional<QByteArray> BTDriver::convertCommandWithHead(const QVariantMap &values, const QString &command,
                                                           bool head)
{
    return ZPRMobileConvertor::defaultConvertor().convertWithRawCommandWithHead(values, command, head);
}

// Takes the converter's hex reading, not the one behind readData() and receive().
QVariantMap BTDriver::receiveHex(const QByteArray &data, const QString &command)
{
    return ZPRMobileConvertor::defaultConvertor().convertReadHexData(data, command);
}
