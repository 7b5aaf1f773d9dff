#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <optional>

class Accessory;
class ZPRMobileConnectResponseProtocol;

// What a communicator asks of its connector (accessory or socket). Connectors are
// QObjects so that they can be released with deleteLater() while one of their own
// reports is still on the stack.
class ZPRMobileConnectRequestProtocol : public QObject
{
public:
    explicit ZPRMobileConnectRequestProtocol(QObject *parent = nullptr) : QObject(parent) {}

    virtual void setupConnection() = 0;
    virtual void dismissConnection() = 0;
    virtual bool checkConnectionAvalibale() = 0;
    virtual void sendData(const QByteArray &bytes) = 0;
    virtual void setResponseProtocol(ZPRMobileConnectResponseProtocol *receiver) = 0;

    // Optional; a connector without accessories answers nothing.
    virtual bool respondsToGetAllAccessory() const { return false; }
    virtual QList<QVariantMap> getAllAccessory() { return {}; }
    virtual Accessory *getAccessoryById(int index)
    {
        (void)index;
        return nullptr;
    }
    virtual void setupConnection(Accessory *accessory) { (void)accessory; }
    virtual void setupConnectionById(int index) { (void)index; }
    virtual QList<Accessory *> getDeviceAccessories() { return {}; }

protected:
    // Hands everything one input event read to the receiver as one chunk, then empties
    // the read buffer.
    static void deliverReadData(std::optional<QByteArray> &readData, ZPRMobileConnectResponseProtocol *receiver);
};
