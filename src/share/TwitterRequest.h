#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

// The composer's tweet: a multipart POST to the upload path with the screenshot as
// "media[]" (PNG) first and the text as "status" (UTF-8) second.
struct TwitterRequest
{
    struct Field
    {
        QString name;
        QString type;
        QByteArray data;
    };

    static constexpr const char *kUploadPath = "/1/statuses/update_with_media.json";

    QString method = QStringLiteral("POST");
    QUrl url;
    QList<Field> fields;

    // The request for an image and a text, on the configured upload host.
    static TwitterRequest build(const QImage &image, const QString &status);
    // The body as multipart/form-data with the given boundary.
    QByteArray multipartBody(const QByteArray &boundary) const;
};
