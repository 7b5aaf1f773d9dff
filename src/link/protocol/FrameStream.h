#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// One meter family's frames in a serial byte stream that reads may split or join at any
// byte. Bytes are appended as they arrive and whole frames are taken out one at a time;
// bytes that cannot belong to a frame are dropped, so only the start of a frame that is
// not yet whole is kept (less than one frame). A candidate that turns out wrong costs only
// its own first byte: it never hides a frame that begins after it.
class FrameStream
{
public:
    // What the bytes at one position are for this family.
    enum class Verdict {
        None,     // no frame begins here
        Partial,  // the start of a frame, or what may still become one
        Frame,    // a whole frame of `length` bytes
        Rejected, // looks like a frame of `length` bytes but fails a check; `skip` bytes go
    };
    struct Match
    {
        Verdict verdict = Verdict::None;
        qsizetype length = 0;
        qsizetype skip = 1;
    };
    // A frame taken out of the stream, or a rejected one (for the log). The bytes stay
    // readable until the stream is next appended to: decode them before handing them on.
    struct Cut
    {
        QByteArrayView bytes;
        bool rejected = false;
    };

    virtual ~FrameStream() = default;

    // The bytes are read where they are until next() has returned nullopt (they must stay
    // valid until then); only what is left of a frame not yet whole is copied.
    void append(QByteArrayView bytes);
    // The next whole (or rejected) frame; nullopt until more bytes come.
    std::optional<Cut> next();
    void clear();
    // Bytes kept for a frame that is not yet whole.
    QByteArrayView held() const { return bytes().sliced(m_start); }

protected:
    // Judges the frame that may begin at rest[0]; rest runs to the last byte received.
    virtual Match matchAt(QByteArrayView rest) const = 0;
    // The first position at or after `from` where matchAt may see more than None (the size
    // of `bytes` when there is none). Lets a family skip bytes that start nothing in one
    // pass instead of judging every position.
    virtual qsizetype candidateFrom(QByteArrayView, qsizetype from) const { return from; }
    // candidateFrom for families whose frames begin with one fixed byte.
    static qsizetype findByte(QByteArrayView bytes, qsizetype from, char first);

private:
    // What is being read: the appended bytes themselves while nothing was kept before them.
    QByteArrayView bytes() const { return m_outside.data() ? m_outside : QByteArrayView(m_buffer); }
    void keepRest();
    void compact();

    QByteArray m_buffer;
    QByteArrayView m_outside; // appended bytes read in place, not yet copied
    qsizetype m_start = 0;
};
