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
    // A frame taken out of the stream, or a rejected one (for the log).
    struct Cut
    {
        QByteArray bytes;
        bool rejected = false;
    };

    virtual ~FrameStream() = default;

    void append(QByteArrayView bytes);
    // The next whole (or rejected) frame; nullopt until more bytes come.
    std::optional<Cut> next();
    void clear();
    // Bytes kept for a frame that is not yet whole.
    QByteArrayView held() const { return QByteArrayView(m_buffer).sliced(m_start); }

protected:
    // Judges the frame that may begin at rest[0]; rest runs to the last byte received.
    virtual Match matchAt(QByteArrayView rest) const = 0;

private:
    void compact();

    QByteArray m_buffer;
    qsizetype m_start = 0;
};
