#include "ChunkSplitter.h"

namespace {
// Past this much held no frame waits for the next, so a slow line never falls behind.
constexpr qsizetype MostHeld = 256;
// The longest tail held back for the next frame.
constexpr qsizetype MostKept = 64;
} // namespace

qsizetype ChunkSplitter::offEnds(qsizetype cut, qsizetype lowest, qsizetype highest) const
{
    // A cut on a frame's end moves one byte either way, where there is room.
    if (!m_ends.contains(cut))
        return cut;
    if (cut + 1 <= highest && !m_ends.contains(cut + 1))
        return cut + 1;
    if (cut - 1 >= lowest && !m_ends.contains(cut - 1))
        return cut - 1;
    return cut;
}

QList<QByteArray> ChunkSplitter::pieces(const QByteArray &frame)
{
    m_held += frame;
    m_ends << m_held.size();
    if (m_held.size() < MostHeld && m_random.bounded(8) == 0)
        return {}; // joined with the next frame
    if (m_held.size() < 2)
        return {};
    // A random tail goes with the next frame, and no piece ends where a frame ends: the
    // reader has to find every frame across reads.
    const qsizetype kept = 1 + m_random.bounded(int(qMin<qsizetype>(m_held.size() - 1, MostKept)));
    const qsizetype sent = offEnds(m_held.size() - kept, 1, m_held.size() - 1);
    QList<QByteArray> out;
    qsizetype at = 0;
    const int parts = 1 + int(m_random.bounded(3));
    for (int k = 1; k < parts && sent - at > 2; ++k) {
        const qsizetype cut = offEnds(at + 1 + m_random.bounded(int(sent - at - 1)), at + 1, sent - 1);
        out << m_held.mid(at, cut - at);
        at = cut;
    }
    out << m_held.mid(at, sent - at);
    m_held.remove(0, sent);
    QList<qsizetype> ends;
    for (qsizetype end : std::as_const(m_ends)) {
        if (end > sent)
            ends << end - sent;
    }
    m_ends = ends;
    return out;
}

QByteArray ChunkSplitter::flush()
{
    m_ends.clear();
    QByteArray rest;
    rest.swap(m_held);
    return rest;
}
