#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class RemoteDataChannel;

// Remote-key command frames. Key codes: 1 MODE, 2 RANGE, 3 MAX/MIN, 4 REL, 5 HZ/PEAK,
// 6 HOLD. Meters of the A0 family (7390, 7380, 715, 1000) take "B0 <key> 00 B1" and
// ignore the press length; every other model code takes the fifteen-byte frame.
class RemoteKeyFrames
{
public:
    enum Key { Mode = 1, Range = 2, MaxMin = 3, Rel = 4, HzPeak = 5, Hold = 6 };

    static bool usesShortFrame(int deviceType);
    // The frame as blank-separated hex pairs; nullopt when nothing is sent (key 1 on
    // the short frame). Unknown keys leave an empty pair, which converts to 00.
    static std::optional<QString> frameText(int deviceType, int key, bool longPress);
    // The frame's bytes; nullopt when nothing is sent.
    static std::optional<QByteArray> frame(int deviceType, int key, bool longPress);

    // Builds the frame for the current `devicetype`, logs it and hands it to the channel
    // (the shared one when none is given). Nothing is queued or retried.
    static void sendRemoteData(int key, bool isLongPress, RemoteDataChannel *channel = nullptr);
};
