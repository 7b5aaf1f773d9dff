/*
 * Packs a screenshot and a text into an upload request, then writes the request's fields out as
 * one multipart body, in list order.
 */
#include "TwitterRequest.h"

#include "ServiceEndpoints.h"

#include <QBuffer>

TwitterRequest TwitterRequest::build(const QImage &image, const QString &status)
{
    TwitterRequest request;
    QUrl url = ServiceEndpoints().twitter();
    url.setPath(QString::fromLatin1(kUploadPath));
    request.url = url;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    request.fields.append({QStringLiteral("media[]"), QStringLiteral("multipart/form-data"), png});
    request.fields.append({QStringLiteral("status"), QStringLiteral("multipart/form-data"), status.toUtf8()});
    return request;
}

// The boundary must not occur in the PNG or the text, because the parts are joined as they are.
// With boundary "X", a part opens with "--X" and the body ends with "--X--".
QByteArray TwitterRequest::multipartBody(const QByteArray &boundary) const
{
    QByteArray body;
    for (const Field &field : fields) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + field.name.toUtf8() + "\"";
        if (field.name == QLatin1String("media[]"))
            body += "; filename=\"media.png\"";
        body += "\r\nContent-Type: " + field.type.toUtf8() + "\r\n\r\n";
        body += field.data + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}
