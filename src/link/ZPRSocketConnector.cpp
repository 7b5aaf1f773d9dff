/*
 * Carries a session over one QTcpSocket by turning its signals into event codes that
 * streamHandleEvent dispatches. Received bytes are gathered by readData and handed over as one
 * chunk; outgoing bytes wait in m_writeData until writeData can move them into the socket. Setup,
 * closing and failure all go through closeStream, which drops both buffers, so nothing left from
 * one connection reaches the next.
 */
#include "ZPRSocketConnector.h"

#include "ZPRMobileConnectResponseProtocol.h"

#include "Logging.h"

#include <QTcpSocket>

ZPRSocketConnector::ZPRSocketConnector(const QString &host, quint32 port, QObject *parent)
    : ZPRMobileConnectRequestProtocol(parent), m_writeData(QByteArray()), m_host(host), m_port(port)
{
}

ZPRSocketConnector::~ZPRSocketConnector()
{
    closeStream();
}

void ZPRSocketConnector::setupConnection()
{
    setupSocketCommunication(m_host, m_port);
}

void ZPRSocketConnector::dismissConnection()
{
    closeStream();
}

bool ZPRSocketConnector::checkConnectionAvalibale()
{
    return hasSpaceAvailable();
}

void ZPRSocketConnector::sendData(const QByteArray &bytes)
{
    // closeStream leaves the buffer unset. New bytes are appended before writing, so earlier
    // unsent ones keep their place in front.
    if (!m_writeData)
        m_writeData.emplace();
    m_writeData->append(bytes);
    writeData();
}

void ZPRSocketConnector::setResponseProtocol(ZPRMobileConnectResponseProtocol *receiver)
{
    m_connectResponseProtocol = receiver;
}

void ZPRSocketConnector::setupSocketCommunication(const QString &host, quint32 port)
{
    closeStream();
    // The limit matters because the port is narrowed to 16 bits below: 65616 would become 80.
    if (host.isEmpty() || port > 65535) {
        qCWarning(lcLink).noquote() << "cannot connect to" << (host.isEmpty() ? QStringLiteral("(no host)") : host)
                                    << "port" << port;
        if (m_connectResponseProtocol)
            m_connectResponseProtocol->setupConnectionSuccessful(false);
        return;
    }
    auto *socket = new QTcpSocket(this);
    m_socket = socket;
    connect(socket, &QTcpSocket::connected, this, [this] { streamHandleEvent(OpenCompleted); });
    connect(socket, &QTcpSocket::readyRead, this, [this] { streamHandleEvent(HasBytesAvailable); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this] { streamHandleEvent(HasSpaceAvailable); });
    // A peer close raises this error and then disconnected; the first event closes the stream and
    // cuts the signals, so only one failure is reported.
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            streamHandleEvent(EndEncountered);
        else
            streamHandleEvent(ErrorOccurred);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] { streamHandleEvent(EndEncountered); });
    socket->connectToHost(host, static_cast<quint16>(port));
}

void ZPRSocketConnector::closeStream()
{
    if (m_socket) {
        QTcpSocket *socket = m_socket.data();
        m_socket = nullptr;
        // abort() can emit disconnected at once; with the signals still attached, a wanted close
        // would come back as EndEncountered and be reported as a failure.
        socket->disconnect(this);
        socket->abort();
        // Its own signal may be the caller right now.
        socket->deleteLater();
    }
    m_readData.reset();
    m_writeData.reset();
}

void ZPRSocketConnector::readData()
{
    char buffer[readStep];
    // 2500 waiting bytes are read as 1024, 1024 and 452 and delivered as one chunk.
    while (m_socket && m_socket->bytesAvailable() > 0) {
        const qint64 count = m_socket->read(buffer, readStep);
        if (count <= 0) {
            if (count < 0)
                qCWarning(lcLink) << "read from" << m_host << "failed:" << m_socket->errorString();
            break;
        }
        if (!m_readData)
            m_readData.emplace();
        m_readData->append(buffer, count);
    }
    deliverReadData(m_readData, m_connectResponseProtocol);
}

void ZPRSocketConnector::writeData()
{
    // With 5000 bytes pending and an idle socket, 4096 are written and 904 stay; the queue is then
    // at its limit, and the next bytesWritten signal resumes the work.
    while (m_writeData && !m_writeData->isEmpty() && hasSpaceAvailable()) {
        const qint64 room = writeQueueLimit - m_socket->bytesToWrite();
        const qint64 written = m_socket->write(m_writeData->constData(), qMin<qint64>(m_writeData->size(), room));
        if (written < 0) {
            qCWarning(lcLink) << "write to" << m_host << "failed:" << m_socket->errorString();
            break;
        }
        if (written == 0)
            break;
        m_writeData->remove(0, written);
    }
}

void ZPRSocketConnector::streamHandleEvent(int eventCode)
{
    switch (eventCode) {
    case OpenCompleted:
        if (m_connectResponseProtocol)
            m_connectResponseProtocol->setupConnectionSuccessful(true);
        // Bytes offered while connecting go out now.
        writeData();
        break;
    case HasBytesAvailable:
        readData();
        break;
    case HasSpaceAvailable:
        writeData();
        break;
    case ErrorOccurred:
    case EndEncountered:
        // Logged before closeStream, which clears the socket whose error text is read here.
        qCInfo(lcLink).noquote() << "connection to" << m_host << "port" << m_port << "ended:"
                                 << (m_socket ? m_socket->errorString() : QString());
        closeStream();
        // Reported last, so a receiver that reconnects from this call does not have its new socket
        // closed by this handler.
        if (m_connectResponseProtocol)
            m_connectResponseProtocol->connectionWasFailed();
        break;
    default:
        break;
    }
}

bool ZPRSocketConnector::hasSpaceAvailable() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState
           && m_socket->bytesToWrite() < writeQueueLimit;
}
