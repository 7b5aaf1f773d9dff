/*
 * Checks the target of each request before Qt's own createRequest() sees it: loopback targets pass
 * unchanged, others are counted, logged and redirected to a scheme that fails. The caller still
 * gets a real reply object, so its normal error handling runs.
 */
#include "LoopbackOnlyNetworkAccessManager.h"

#include <QHostAddress>
#include <QNetworkRequest>

bool LoopbackOnlyNetworkAccessManager::isLoopback(const QUrl &url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // No name lookup happens: a host name other than localhost parses to a null address and is
    // refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QNetworkReply *LoopbackOnlyNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    if (isLoopback(request.url()))
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    ++m_refused;
    qWarning("test network guard: refused %s", qPrintable(request.url().toString()));
    // An unknown scheme fails at once, without any lookup or connection.
    QNetworkRequest refused(request);
    refused.setUrl(QUrl(QStringLiteral("refused-by-test-guard://") + request.url().host()));
    return QNetworkAccessManager::createRequest(op, refused, outgoingData);
}
