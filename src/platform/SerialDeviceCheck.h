#pragma once

#include <QString>

#include <optional>

// Why a meter's device cannot be opened, found the way the serial session opens it. The
// accessory layer asks before it reports a meter connected, so a device that exists but
// cannot be used is told to the user instead of passing for a meter.
class SerialDeviceCheck
{
public:
    enum class Reason { Missing, Folder, NotSerial, NoPermission, Busy, Other };
    struct Failure
    {
        Reason reason = Reason::Other;
        QString detail; // the system's own words, for the log and the Other case

        bool operator==(const Failure &) const = default;
    };

    // Opens the device and lets go of it at once; nullopt when it opens.
    static std::optional<Failure> probe(const QString &devicePath);
    // The name to open the device by: links resolved, so that every path to one device
    // shares its lock.
    static QString portName(const QString &devicePath);
    // A short English name of the reason for log lines ("busy", "no permission"...).
    static QString reasonName(Reason reason);
};
