#pragma once

#include <QString>
#include <QStringList>

// One configured meter: the serial device it is reached through and the model name it
// reports ("VK-7370"...). Empty protocol names mean "the ones the app accepts".
struct MeterConfig
{
    QString devicePath;
    QString name;
    QStringList protocolStrings;

    bool operator==(const MeterConfig &) const = default;
};
