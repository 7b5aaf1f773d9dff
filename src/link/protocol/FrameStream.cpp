#include "FrameStream.h"

void FrameStream::append(QByteArrayView bytes)
{
    m_buffer.append(bytes.data(), bytes.size());
}

void FrameStream::clear()
{
    m_buffer.clear();
    m_start = 0;
}

void FrameStream::compact()
{
    // Keeps the buffer small without moving bytes on every frame.
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > 4096 || m_start * 2 > m_buffer.size()) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
}

std::optional<FrameStream::Cut> FrameStream::next()
{
    const QByteArrayView all(m_buffer);
    qsizetype hold = -1;
    for (qsizetype p = m_start; p < all.size(); ++p) {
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
            {
                Cut cut{all.sliced(p, m.length).toByteArray(), true};
                m_start = p + qMax<qsizetype>(1, m.skip);
                compact();
                return cut;
            }
        case Verdict::Frame: {
            Cut cut{all.sliced(p, m.length).toByteArray(), false};
            m_start = p + m.length;
            compact();
            return cut;
        }
        }
    }
    m_start = hold >= 0 ? hold : all.size();
    compact();
    return std::nullopt;
}
