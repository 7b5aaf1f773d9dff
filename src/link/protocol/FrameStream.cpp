#include "FrameStream.h"

#include <cstring>

void FrameStream::append(QByteArrayView bytes)
{
    keepRest();
    if (bytes.isEmpty())
        return;
    // Most chunks begin with nothing kept before them: they are read where they are instead
    // of being copied into the buffer first (every chunk goes to three streams).
    if (m_start == m_buffer.size()) {
        if (!m_buffer.isEmpty())
            m_buffer.resize(0);
        m_start = 0;
        m_outside = bytes;
        return;
    }
    // Compacted here, not as a frame is cut: the cut's bytes stay where they are until now.
    compact();
    m_buffer.append(bytes.data(), bytes.size());
}

void FrameStream::clear()
{
    // Keeps the allocation: a stream is cleared on every session and reused at once.
    m_outside = {};
    if (!m_buffer.isEmpty())
        m_buffer.resize(0);
    m_start = 0;
}

void FrameStream::keepRest()
{
    // Appended bytes that were read in place: what is left of them is copied, as they are
    // about to go away.
    if (!m_outside.data())
        return;
    const QByteArrayView rest = m_outside.sliced(m_start);
    m_outside = {};
    m_start = 0;
    if (!rest.isEmpty())
        m_buffer.append(rest.data(), rest.size()); // the buffer is empty while bytes are outside

}

void FrameStream::compact()
{
    // Keeps the buffer small without moving bytes on every frame or giving back its memory:
    // frames come one chunk at a time, and each chunk would otherwise allocate anew.
    if (m_start == m_buffer.size()) {
        if (!m_buffer.isEmpty())
            m_buffer.resize(0); // a null buffer would be allocated by resizing it
        m_start = 0;
    } else if (m_start > 4096 || m_start * 2 > m_buffer.size()) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
}

qsizetype FrameStream::findByte(QByteArrayView bytes, qsizetype from, char first)
{
    if (from >= bytes.size())
        return bytes.size();
    const void *hit = std::memchr(bytes.data() + from, first, size_t(bytes.size() - from));
    return hit ? static_cast<const char *>(hit) - bytes.data() : bytes.size();
}

std::optional<FrameStream::Cut> FrameStream::next()
{
    const QByteArrayView all = bytes();
    qsizetype hold = -1;
    for (qsizetype p = candidateFrom(all, m_start); p < all.size(); p = candidateFrom(all, p + 1)) {
        const Match m = matchAt(all.sliced(p));
        switch (m.verdict) {
        case Verdict::None:
            continue;
        case Verdict::Partial:
            // Kept, but a whole frame further on is still taken: a frame begun here that
            // has one inside it was cut short, so a stray start hides nothing.
            if (hold < 0)
                hold = p;
            continue;
        case Verdict::Rejected:
            // Only told once no frame begun before it may still take these bytes.
            if (hold >= 0)
                continue;
            m_start = p + qMax<qsizetype>(1, m.skip);
            return Cut{all.sliced(p, m.length), true};
        case Verdict::Frame:
            m_start = p + m.length;
            return Cut{all.sliced(p, m.length), false};
        }
    }
    m_start = hold >= 0 ? hold : all.size();
    if (m_outside.data())
        keepRest();
    else
        compact();
    return std::nullopt;
}
