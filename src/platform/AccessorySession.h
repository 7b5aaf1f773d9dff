#pragma once

#include "ByteStream.h"

#include <QObject>
#include <QPointer>
#include <QString>

class Accessory;

// An open connection to one meter for one protocol name, as an input and an output
// stream. Delete it with deleteLater(): its streams may be reporting right now.
class AccessorySession : public QObject
{
    Q_OBJECT
public:
    AccessorySession(Accessory *accessory, const QString &protocolString, QObject *parent = nullptr);

    Accessory *accessory() const;
    QString protocolString() const { return m_protocolString; }

    virtual ByteStream *inputStream() = 0;
    virtual ByteStream *outputStream() = 0;
    // Lets go of the device now (the object itself may live on until deleteLater runs),
    // so that the next session can open it at once.
    virtual void close() {}

private:
    QPointer<Accessory> m_accessory;
    QString m_protocolString;
};
