#include "RejectTally.h"

#include "Logging.h"

#include <QStringList>

#include <algorithm>

RejectTally::RejectTally(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return std::chrono::steady_clock::now(); };
}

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
    }
    ++it->since;
}

void RejectTally::tick()
{
    if (!m_counting)
        return;
    const auto now = m_clock();
    if (now - m_spellStart < SummaryEvery)
        return;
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
