#include "ChunkSplitter.h"

namespace {
// Past this much held back everything goes out, so a slow line never falls behind.
constexpr qsizetype MostHeld = 256;
} // namespace

QList<QByteArray> ChunkSplitter::pieces(const QByteArray &frame)
{
    m_held += frame;
    if (m_held.size() < MostHeld && m_random.bounded(4) == 0)
        return {}; // joined with the next frame
    qsizetype sent = m_held.size();
    if (m_held.size() > 1 && m_held.size() < MostHeld && m_random.bounded(2) == 0)
        sent = 1 + m_random.bounded(int(m_held.size() - 1)); // the rest goes with the next frame
    QList<QByteArray> out;
    qsizetype at = 0;
    const int parts = 1 + int(m_random.bounded(3));
    for (int k = 1; k < parts && sent - at > 1; ++k) {
        const qsizetype n = 1 + m_random.bounded(int(sent - at - 1));
        out << m_held.mid(at, n);
        at += n;
    }
    out << m_held.mid(at, sent - at);
    m_held.remove(0, sent);
    return out;
}

QByteArray ChunkSplitter::flush()
{
    QByteArray rest;
    rest.swap(m_held);
    return rest;
}
