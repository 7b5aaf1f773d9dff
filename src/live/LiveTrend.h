#pragma once

#include "ZOVAHistoryDetailModel.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <deque>

// The live trend: every shown reading becomes a point timed in hundredths of a second since a
// time base (a "yyyy-MM-dd HH:mm:ss" text, whole seconds), and at most the first point of each
// whole second goes to the graphs. Nothing here is stored.
class LiveTrend
{
public:
    // Portrait keeps about this many points before it starts a new time base.
    static constexpr int PortraitLimit = 200;
    static inline const QString TimeBaseFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

    // Starts a new time base at `now` (each appearance of the screen, and the resets below).
    void resetTimeBase(const QDateTime &now);
    // The time base as stored; a text that does not parse counts the seconds as 0.
    QString timeBase() const { return m_timeBase; }
    void setTimeBase(const QString &text);

    // Portrait: with the curve shown, returns the point to hand to both graphs (first of its
    // second); with the digits shown nothing is plotted and the list restarts every reading.
    std::optional<ZOVAHistoryDetailModel> addPortrait(const std::optional<QString> &valueText, const QDateTime &now,
                                                      bool graphyViewMode);
    // Landscape: the same while the landscape graph is visible, without the point limit.
    std::optional<ZOVAHistoryDetailModel> addLandscape(const std::optional<QString> &valueText, const QDateTime &now,
                                                       bool graphVisible);

    // How many points the list holds since the last reset, and the newest of them (at most
    // PortraitLimit + 1 are kept: nothing reads older ones, and landscape never resets).
    int pointCount() const { return m_count; }
    const std::deque<ZOVAHistoryDetailModel> &recentPoints() const { return m_points; }
    float lastXSec() const { return m_lastXSec; }
    bool isUnRecordData() const { return m_isUnRecordData; }

    // Hundredths of a second from the time base to `now` (0 when the base does not parse).
    int hundredthsSinceBase(const QDateTime &now) const;

private:
    // `now` as a time-base text, formatted once per second: readings come up to ten a second.
    const QString &secondText(const QDateTime &now) const;
    ZOVAHistoryDetailModel makePoint(const std::optional<QString> &valueText, const QDateTime &now) const;
    std::optional<ZOVAHistoryDetailModel> plotIfNewSecond(const ZOVAHistoryDetailModel &point);

    QString m_timeBase;
    // The time base as read from its text, once per new base rather than per reading.
    QDateTime m_base;
    mutable QString m_text;
    mutable QDate m_textDate;
    mutable int m_textSecond = -1;
    void append(const ZOVAHistoryDetailModel &point);
    void clearPoints();

    std::deque<ZOVAHistoryDetailModel> m_points;
    int m_count = 0;
    float m_lastXSec = 0.0f;
    bool m_isUnRecordData = false;
};
