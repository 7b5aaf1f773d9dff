#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

// One place found for a position: its address as display lines, first line first.
struct Placemark
{
    QStringList formattedAddressLines;
};

// Turns a position into places through an HTTP service of the user's choice:
//   GET <geocoder_url>?lat=<lat>&lon=<lon>   answering   {"places":[{"lines":["…"]}]}
// The address comes from the setting "geocoder_url"; without one (the default) nothing is
// asked and no place is found. Each request is bounded (10 s); a failed, late or malformed
// answer finds no place and is logged. Completions run on the thread that asked.
class ReverseGeocoder : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const QList<Placemark> &places, const QString &error)>;
    static constexpr int kDefaultTimeoutMs = 10000;

    explicit ReverseGeocoder(QObject *parent = nullptr);
    ~ReverseGeocoder() override;

    // The service address in use: the one set here, else the setting "geocoder_url".
    QUrl serviceUrl() const;
    void setServiceUrl(const QUrl &url) { m_url = url; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // Always completes exactly once (at once when no service is configured).
    virtual void reverseGeocodeLocation(const QGeoCoordinate &coordinate, Completion completion);

    // The request address for a position (C-locale numbers).
    static QUrl requestUrl(const QUrl &service, const QGeoCoordinate &coordinate);
    // The places of an answer; error set when the body is not the expected document.
    static QList<Placemark> parsePlaces(const QByteArray &body, QString *error);

private:
    QNetworkAccessManager *network();

    QUrl m_url;
    int m_timeoutMs = kDefaultTimeoutMs;
    QNetworkAccessManager *m_network = nullptr;
};
