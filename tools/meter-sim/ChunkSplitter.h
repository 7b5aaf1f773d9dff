#pragma once

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

// How a busy serial line hands frames over: in random pieces, a frame's end now and then
// held back to go with the next frame, and now and then whole frames joined. The bytes and
// their order never change. Seedable, so a run can be repeated.
class ChunkSplitter
{
public:
    explicit ChunkSplitter(quint32 seed = 33) : m_random(seed) {}

    // The pieces to write now, after this frame; may be none (the frame waits for the next).
    QList<QByteArray> pieces(const QByteArray &frame);
    // What is still held back, to be written at the end.
    QByteArray flush();

private:
    QByteArray m_held;
    QRandomGenerator m_random;
};
