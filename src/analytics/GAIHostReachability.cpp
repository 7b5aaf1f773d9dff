#include "GAIHostReachability.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInformation>
#include <QTimer>

namespace {

QNetworkInformation *information()
{
    static const bool loaded = QNetworkInformation::loadDefaultBackend();
    return loaded ? QNetworkInformation::instance() : nullptr;
}

} // namespace

GAIHostReachability::GAIHostReachability(const QString &host) : m_host(host) {}

void GAIHostReachability::setCallback(GAIReachabilityCallback callback, void *info)
{
    m_callback = callback;
    m_info = info;
}

quint32 GAIHostReachability::networkFlags()
{
    if (qEnvironmentVariable("ZOVA_OFFLINE") == QLatin1String("1"))
        return 0;
    QNetworkInformation *info = information();
    if (!info)
        return kGAIReachabilityFlagsReachable; // no backend: let the lookup decide
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return 0;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    quint32 flags = kGAIReachabilityFlagsReachable;
    if (info->transportMedium() == QNetworkInformation::TransportMedium::Cellular)
        flags |= kGAIReachabilityFlagsIsWWAN;
    return flags;
}

bool GAIHostReachability::schedule()
{
    if (m_scheduled)
        return true;
    m_scheduled = true;
    if (QNetworkInformation *info = information())
        connect(info, &QNetworkInformation::reachabilityChanged, this, &GAIHostReachability::evaluate);
    QTimer::singleShot(0, this, &GAIHostReachability::evaluate);
    return true;
}

void GAIHostReachability::unschedule()
{
    m_scheduled = false;
    if (QNetworkInformation *info = information())
        info->disconnect(this);
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = -1;
}

void GAIHostReachability::evaluate()
{
    if (!m_scheduled)
        return;
    const quint32 network = networkFlags();
    if (!(network & kGAIReachabilityFlagsReachable)) {
        report(0);
        return;
    }
    if (!QHostAddress(m_host).isNull()) {
        report(network);
        return;
    }
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = QHostInfo::lookupHost(m_host, this, [this, network](const QHostInfo &result) {
        m_lookupId = -1;
        report(result.error() == QHostInfo::NoError && !result.addresses().isEmpty() ? network : 0);
    });
}

void GAIHostReachability::report(quint32 flags)
{
    // The receiver may unschedule and release this reference; nothing of it is used after.
    if (m_scheduled && m_callback)
        m_callback(this, flags, m_info);
}

namespace {

GAIReachabilityRef create(const char *host)
{
    return new GAIHostReachability(QString::fromUtf8(host));
}

bool setCallback(GAIReachabilityRef ref, GAIReachabilityCallback callback, void *info)
{
    static_cast<GAIHostReachability *>(ref)->setCallback(callback, info);
    return true;
}

bool schedule(GAIReachabilityRef ref)
{
    return static_cast<GAIHostReachability *>(ref)->schedule();
}

bool unschedule(GAIReachabilityRef ref)
{
    static_cast<GAIHostReachability *>(ref)->unschedule();
    return true;
}

void release(GAIReachabilityRef ref)
{
    auto *reachability = static_cast<GAIHostReachability *>(ref);
    reachability->unschedule();
    reachability->deleteLater(); // may be inside its own report
}

} // namespace

const GAIReachabilityApi &GAIDefaultReachabilityApi()
{
    static const GAIReachabilityApi api{create, setCallback, schedule, unschedule, release};
    return api;
}
