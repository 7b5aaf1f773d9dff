#pragma once

#include "ZPRMobileConnectRequestProtocol.h"

#include <QAbstractSocket>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include <optional>

// The same connector requests over a TCP connection to host:port. Success is reported
// when the connection is made; an error or the peer closing is reported as a failure.
// Bytes a write could not take go out as soon as the socket can take them.
class ZPRSocketConnector : public ZPRMobileConnectRequestProtocol
{
public:
    // Event codes as the accessory streams use them.
    enum Event : int { OpenCompleted = 1, HasBytesAvailable = 2, HasSpaceAvailable = 4, ErrorOccurred = 8, EndEncountered = 16 };

    static constexpr qint64 readStep = 1024;
    // "Space available" while fewer bytes than this wait in the socket.
    static constexpr qint64 writeQueueLimit = 4096;

    // initConnecterWithHost:port:
    ZPRSocketConnector(const QString &host, quint32 port, QObject *parent = nullptr);
    ~ZPRSocketConnector() override;

    using ZPRMobileConnectRequestProtocol::setupConnection;
    void setupConnection() override;
    void dismissConnection() override;
    bool checkConnectionAvalibale() override;
    void sendData(const QByteArray &bytes) override;
    void setResponseProtocol(ZPRMobileConnectResponseProtocol *receiver) override;
    void setupSocketCommunication(const QString &host, quint32 port);
    void closeStream();
    void readData();
    void writeData();
    void streamHandleEvent(int eventCode);

    ZPRMobileConnectResponseProtocol *connectResponseProtocol() const { return m_connectResponseProtocol; }
    QString host() const { return m_host; }
    void setHost(const QString &host) { m_host = host; }
    quint32 port() const { return m_port; }
    void setPort(quint32 port) { m_port = port; }
    std::optional<QByteArray> pendingWriteData() const { return m_writeData; }
    bool isOpen() const { return m_socket != nullptr; }

private:
    bool hasSpaceAvailable() const;

    ZPRMobileConnectResponseProtocol *m_connectResponseProtocol = nullptr;
    QPointer<QTcpSocket> m_socket;
    std::optional<QByteArray> m_readData;
    std::optional<QByteArray> m_writeData;
    QString m_host;
    quint32 m_port = 0;
};
