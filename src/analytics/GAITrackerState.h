/*
 * Holds what a tracker knows between hits: a model of named field values plus the settings needed
 * outside the model, such as the dispatch URLs and the sampling decision. The methods text() and
 * setText() are the short way to single fields, and model() gives direct access for building hits.
 * A value written through model() does not update the members beside it, so the sampling decision
 * changes only when setSampleRate() runs.
 */
#pragma once

#include "GAIModel.h"
#include "GAITransaction.h"

#include <QString>
#include <QVariant>

#include <memory>

// A tracker's field values and settings. No lock: used under its tracker's lock.
class GAITrackerState
{
public:
    // None (and its ERROR line) for an empty tracking id, app name or client id.
    static std::unique_ptr<GAITrackerState> create(const QString &trackingId, const QString &clientId,
                                                   const QString &appName, const QString &appVersion);

    GAIModel &model() { return m_model; }

    void setSampleRate(double rate);
    double sampleRate() const { return m_sampleRate; }
    bool sampled() const { return m_sampled; }
    QString httpDispatchUrl() const { return m_httpDispatchUrl; }
    void setHttpDispatchUrl(const QString &url);
    QString httpsDispatchUrl() const { return m_httpsDispatchUrl; }
    void setHttpsDispatchUrl(const QString &url);
    bool useHttps() const { return m_useHttps; }
    void setUseHttps(bool on) { m_useHttps = on; }
    // Both URLs are kept, so switching the flag back restores the earlier choice.
    QString dispatchUrl() const { return m_useHttps ? m_httpsDispatchUrl : m_httpDispatchUrl; }
    QString referrerUrl() const { return m_referrerUrl; }
    void setReferrerUrl(const QString &url);
    QString campaignUrl() const { return m_campaignUrl; }
    void setCampaignUrl(const QString &url);

    // A field without a value reads as a null string, so isEmpty() covers both a missing and an
    // empty one.
    QString text(const QString &key) const { return m_model.get(key).value_or(QString()); }
    // The arguments swap places on the way to the model.
    void setText(const QString &key, const QVariant &value) { m_model.setValue(value, key); }
    bool anonymize() const;
    // The flag has no member of its own; the text in the model is its only store.
    void setAnonymize(bool on) { setText(QStringLiteral("anonymizeIp"), on ? QStringLiteral("1") : QStringLiteral("0")); }

    void setEventParameters(const QString &category, const QString &action, const QString &label, const QVariant &value);
    void setTransactionParameters(const GAITransaction &transaction);
    void setItemParameters(const GAITransactionItem &item, const GAITransaction &transaction);
    void setExceptionParameters(const QString &description, bool fatal);
    void setTimingParameters(const QString &name, double seconds, const QString &category, const QString &label);
    void setSocialParameters(const QString &network, const QString &action, const QString &target);

    // FNV-1a over the UTF-8 bytes: the fixed hash that decides sampling.
    static quint32 hashOf(const QString &text);

private:
    GAITrackerState();
    bool setUrl(QString &slot, const QString &url, const QString &scheme);

    GAIModel m_model;
    double m_sampleRate = 100;
    // Worked out by setSampleRate(), not on each hit.
    bool m_sampled = true;
    QString m_referrerUrl;
    QString m_campaignUrl;
    QString m_httpDispatchUrl;
    QString m_httpsDispatchUrl;
    bool m_useHttps = true;
};
