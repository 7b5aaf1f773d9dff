#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>

#include <optional>

class GAIHit;
class GAIParameters;

// A collect request: where, the headers and the form body.
struct GAIHitRequest
{
    QNetworkRequest request;
    QByteArray body;
};

// Turns a stored hit into its POST: the stored pairs (without "z") in their own order, then
// "ht" (when the hit was made), "qt" (its age now, when above 0) and "z" last.
class GAIRequestBuilder
{
public:
    GAIRequestBuilder();
    QString userAgent() const { return m_userAgent; }
    // None when the hit has no readable dispatch address.
    std::optional<GAIHitRequest> requestForHit(const GAIHit &hit, double now) const;
    QStringList encodeParameters(const GAIParameters &parameters) const;
    static QString encodeParameter(const QString &name, const QString &value);

private:
    QString m_userAgent;
};
