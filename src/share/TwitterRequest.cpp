#include "TwitterRequest.h"

#include "ServiceEndpoints.h"

#include <QBuffer>

TwitterRequest TwitterRequest::build(const QImage &image, const QString &status)
{
    TwitterRequest request;
    QUrl url(ServiceEndpoints::twitterUploadUrl());
    url.setPath(QString::fromLatin1(kUploadPath));
    request.url = url;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    request.parts.append({QStringLiteral("media[]"), QStringLiteral("multipart/form-data"), png});
    request.parts.append({QStringLiteral("status"), QStringLiteral("multipart/form-data"), status.toUtf8()});
    return request;
}

QByteArray TwitterRequest::multipartBody(const QByteArray &boundary) const
{
    QByteArray body;
    for (const Part &part : parts) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + part.name.toUtf8() + "\"";
        if (part.name == QLatin1String("media[]"))
            body += "; filename=\"media.png\"";
        body += "\r\nContent-Type: " + part.type.toUtf8() + "\r\n\r\n";
        body += part.data + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}
