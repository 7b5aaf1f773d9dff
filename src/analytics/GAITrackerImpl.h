#pragma once

#include "GAITracker.h"

class GAITrackerImpl : public GAITracker
{
public:
    GAITrackerImpl(const QString &trackingId, const QString &appName, const QString &appVersion);
    QString trackingId() const override { return m_trackingId; }
    QString appName() const { return m_appName; }
    QString appVersion() const { return m_appVersion; }
    bool sendView(const QString &screen) override;

private:
    QString m_trackingId;
    QString m_appName;
    QString m_appVersion;
};
