/*
 * Looks up the address lines for a position with one HTTP GET per lookup. reverseGeocodeLocation()
 * picks the service address, builds the query with requestUrl() and sends it under a time and size
 * bound; when the reply finishes, parsePlaces() turns the JSON body into placemarks for the
 * completion. A request that cannot be sent is completed before the call returns, the others later
 * from the event loop.
 */
#include "ReverseGeocoder.h"

#include "ServiceEndpoints.h"

#include "Logging.h"
#include "NetworkBound.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace {
// A reverse-geocoding answer is a few lines of text; anything larger is not one.
constexpr qint64 kMaxAnswerBytes = 1 << 20;
}

ReverseGeocoder::ReverseGeocoder(QObject *parent)
    : QObject(parent)
{
}

ReverseGeocoder::~ReverseGeocoder() = default;

QUrl ReverseGeocoder::serviceUrl() const
{
    if (!m_url.isEmpty())
        return m_url;
    return ServiceEndpoints().geocoder();
}

// Created on first use and kept for later requests; as a child of this object it is deleted with
// it.
QNetworkAccessManager *ReverseGeocoder::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

QUrl ReverseGeocoder::requestUrl(const QUrl &service, const QGeoCoordinate &coordinate)
{
    QUrl url(service);
    QUrlQuery query(url);
    // A lat or lon already in the configured address would otherwise appear twice; its other
    // parameters stay. Fixed notation with six decimals avoids exponents: 0.00001 is sent as
    // 0.000010.
    query.removeQueryItem("lat");
    query.removeQueryItem("lon");
    query.addQueryItem("lat", QString::number(coordinate.latitude(), 'f', 6));
    query.addQueryItem("lon", QString::number(coordinate.longitude(), 'f', 6));
    url.setQuery(query);
    return url;
}

// Leaves *error alone on success, so the caller passes in an empty string and tests that
// afterwards. An empty places array is a valid answer with no places.
QList<Placemark> ReverseGeocoder::parsePlaces(const QByteArray &body, QString *error)
{
    QList<Placemark> places;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().value("places").isArray()) {
        if (error)
            *error = QStringLiteral("not a places document");
        return places;
    }
    for (const QJsonValue &place : doc.object().value("places").toArray()) {
        Placemark mark;
        for (const QJsonValue &line : place.toObject().value("lines").toArray()) {
            if (line.isString())
                mark.formattedAddressLines << line.toString();
        }
        places << mark;
    }
    return places;
}

void ReverseGeocoder::reverseGeocodeLocation(const QGeoCoordinate &coordinate, Completion completion)
{
    const QUrl service = serviceUrl();
    if (service.isEmpty() || !service.isValid() || !coordinate.isValid()) {
        completion({}, service.isEmpty() ? QStringLiteral("no geocoder configured") : QStringLiteral("invalid request"));
        return;
    }
    QNetworkRequest request(requestUrl(service, coordinate));
    request.setRawHeader("Accept", "application/json");
    QNetworkReply *reply = network()->get(NetworkBound::prepare(request));
    NetworkBound::watch(reply, {std::chrono::milliseconds(m_timeoutMs), kMaxAnswerBytes});
    connect(reply, &QNetworkReply::finished, this, [reply, completion = std::move(completion)] {
        // Deleted later because this runs inside the reply's own signal and the code below still
        // reads from it.
        reply->deleteLater();
        // An oversized answer that arrived in one go finishes without an error: the bound decides.
        if (reply->error() != QNetworkReply::NoError || NetworkBound::breached(reply)) {
            qCWarning(lcPlatform) << "reverse geocoding failed:" << NetworkBound::describe(reply);
            completion({}, NetworkBound::describe(reply));
            return;
        }
        QString error;
        const QList<Placemark> places = parsePlaces(NetworkBound::takeBody(reply), &error);
        if (!error.isEmpty())
            qCWarning(lcPlatform) << "reverse geocoding answer ignored:" << error;
        completion(places, error);
    });
}
