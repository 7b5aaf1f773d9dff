#pragma once

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

// How a busy serial line hands frames over, at its worst for a reader that expects whole
// frames: random pieces, none ending where a frame ends (a random tail goes with the next
// frame), and now and then whole frames joined. The bytes and their order never change.
// Seedable, so a run can be repeated.
class ChunkSplitter
{
public:
    explicit ChunkSplitter(quint32 seed = 33) : m_random(seed) {}

    // The pieces to write now, after this frame; may be none (the frame waits for the next).
    QList<QByteArray> pieces(const QByteArray &frame);
    // What is still held back, to be written at the end.
    QByteArray flush();

private:
    qsizetype offEnds(qsizetype cut, qsizetype lowest, qsizetype highest) const;

    QByteArray m_held;
    QList<qsizetype> m_ends; // where the frames in m_held end
    QRandomGenerator m_random;
};
