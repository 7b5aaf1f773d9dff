#pragma once

#include <QNetworkAccessManager>

// A network access manager that refuses every address but loopback (127.0.0.0/8, ::1,
// "localhost"): give it to the client under test so that no test can reach the world,
// whatever address a bug builds. Refused requests fail with ProtocolUnknownError and are
// counted.
class LoopbackOnlyNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    using QNetworkAccessManager::QNetworkAccessManager;
    int refused() const { return m_refused; }
    static bool isLoopback(const QUrl &url);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    int m_refused = 0;
};
