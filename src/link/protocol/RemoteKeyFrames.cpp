/*
 * Turns a key code and a press length into the bytes of a command frame and hands them to a
 * channel. The model code picks one of two text layouts, the text is converted to bytes, and an
 * empty optional from either step ends the send before any channel is looked up.
 */
#include "RemoteKeyFrames.h"

#include "DeviceType.h"
#include "Logging.h"
#include "RemoteDataChannel.h"
#include "ZPRMobileConvertor.h"

bool RemoteKeyFrames::usesShortFrame(int deviceType)
{
    return deviceType == 7390 || deviceType == 7380 || deviceType == 715 || deviceType == 1000;
}

std::optional<QString> RemoteKeyFrames::frameText(int deviceType, int key, bool longPress)
{
    if (usesShortFrame(deviceType)) {
        if (key == Mode)
            return std::nullopt;
        // The key code is the index, so Range (2) gives "B0 94 00 B1".
        static const char *const keys[] = {"", "", "94", "91", "92", "93", "90"};
        const char *keyText = (key >= 0 && key <= 6) ? keys[key] : "";
        return QStringLiteral("B0 %1 00 B1").arg(QLatin1StringView(keyText));
    }
    // Key n has bit n - 1 cleared: 1 is fe, 6 is df.
    static const char *const keys[] = {"", "fe", "fd", "fb", "f7", "ef", "df"};
    const char *keyText = (key >= 0 && key <= 6) ? keys[key] : "";
    // A short press of Hold gives a5 fa aa 02 11 11 df and then eight times 11.
    return QStringLiteral("a5 fa aa %1 11 11 %2 11 11 11 11 11 11 11 11")
        .arg(QLatin1StringView(longPress ? "22" : "02"), QLatin1StringView(keyText));
}

std::optional<QByteArray> RemoteKeyFrames::frame(int deviceType, int key, bool longPress)
{
    const auto text = frameText(deviceType, key, longPress);
    if (!text)
        return std::nullopt;
    return ZPRMobileConvertor::defaultConvertor().stringToData(*text);
}

void RemoteKeyFrames::sendRemoteData(int key, bool isLongPress, RemoteDataChannel *channel)
{
    const auto bytes = frame(devicetype.load(), key, isLongPress);
    if (!bytes)
        return;
    qCDebug(lcLink).noquote() << "sendData :" << bytes->toHex(' ');
    qCDebug(lcLink).noquote() << "sendData2 :" << bytes->size();
    // Looked up anew for each send, because a channel unregisters itself when it is destroyed.
    if (!channel)
        channel = RemoteDataChannel::shared();
    if (!channel) {
        qCWarning(lcLink) << "no link to send the key frame through; dropped";
        return;
    }
    channel->sendRemoteData(*bytes);
}
