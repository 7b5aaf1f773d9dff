#include "RejectTally.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QStringList>
#include <QTimer>

#include <algorithm>

RejectTally::RejectTally(Clock clock, Alarm alarm) : m_clock(std::move(clock)), m_alarm(std::move(alarm))
{
    if (!m_clock)
        m_clock = [] { return std::chrono::steady_clock::now(); };
    if (!m_alarm) {
        m_timers = std::make_unique<QObject>();
        m_alarm = [timers = m_timers.get()](std::chrono::milliseconds after, std::function<void()> then) {
            // Without an event loop on this thread (a tool, a fuzzer) nothing could ring it:
            // the tally is then told with the next bytes only.
            if (!QCoreApplication::instance() || !timers->thread()->eventDispatcher())
                return;
            QTimer::singleShot(after, Qt::PreciseTimer, timers, std::move(then));
        };
    }
}

RejectTally::~RejectTally() = default;

void RejectTally::reject(const QString &kind, const QString &bytes)
{
    tick();
    auto it = std::find_if(m_kinds.begin(), m_kinds.end(), [&](const Kind &k) { return k.name == kind; });
    if (it == m_kinds.end()) {
        m_kinds.push_back(Kind{kind, 0});
        qCWarning(lcFrames).noquote() << kind << bytes
                                      << "(more such frames are counted and told at most once a minute)";
        return;
    }
    qCDebug(lcFrames).noquote() << kind << bytes;
    if (!m_counting) {
        m_counting = true;
        m_spellStart = m_clock();
        arm(SummaryEvery);
    }
    ++it->since;
}

void RejectTally::arm(std::chrono::steady_clock::duration after)
{
    if (m_armed)
        return; // a summary due later than the one set is checked again when it rings
    m_armed = true;
    m_alarm(std::chrono::ceil<std::chrono::milliseconds>(after), [this] {
        m_armed = false;
        tick();
    });
}

void RejectTally::tick()
{
    if (!m_counting)
        return;
    const auto now = m_clock();
    if (now - m_spellStart < SummaryEvery) {
        // An alarm may ring early (or belong to an earlier spell): set it for the rest.
        arm(m_spellStart + SummaryEvery - now);
        return;
    }
    long long total = 0;
    QStringList parts;
    for (Kind &k : m_kinds) {
        if (k.since == 0)
            continue;
        total += k.since;
        parts << QStringLiteral("%1: %2").arg(k.name).arg(k.since);
        k.since = 0;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - m_spellStart).count();
    qCWarning(lcFrames).noquote() << QStringLiteral("%1 more frames rejected in the last %2 s (%3)")
                                         .arg(total)
                                         .arg(seconds)
                                         .arg(parts.join(QStringLiteral("; ")));
    m_counting = false;
}
