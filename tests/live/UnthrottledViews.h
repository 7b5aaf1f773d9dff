#pragma once
// The screen views a case counts are its own: the tracker's throttle, shared by every case of
// the process, would otherwise drop them once earlier cases (or an earlier repeat) spent its
// credits, and the list of views sent keeps only the last ones. Its clock moves on a few
// minutes at each look, which gives the credits back; sentSince() tells the views handed on
// since it was made.
#include "GAI.h"
#include "GAIEnvironment.h"

#include <QStringList>

#include <atomic>

class UnthrottledViews : public GAIEnvironment
{
public:
    UnthrottledViews() : m_before(GAI::sharedInstance().sentViewCount()) { GAIEnvironment::setCurrent(this); }
    ~UnthrottledViews() override { GAIEnvironment::setCurrent(nullptr); }
    UnthrottledViews(const UnthrottledViews &) = delete;
    UnthrottledViews &operator=(const UnthrottledViews &) = delete;

    double now() const override { return GAIEnvironment::now() + 300.0 * double(++m_looks); }

    // The screen names of the views handed on since this was made, oldest first.
    QStringList sentSince() const
    {
        const QStringList last = GAI::sharedInstance().sentViews();
        const qsizetype count = qsizetype(GAI::sharedInstance().sentViewCount() - m_before);
        return last.mid(std::max<qsizetype>(0, last.size() - count));
    }

private:
    const quint64 m_before;
    mutable std::atomic<long long> m_looks{0};
};
