#pragma once

#include "A0RecordStream.h"
#include "FrameStream7140.h"
#include "FrameStream7260.h"
#include "FrameStream7370.h"
#include "ReadingRecord.h"
#include "RejectTally.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class BTDataManagerDelegate;

// The frame finder: turns received chunks into readings of the four meter families. A
// serial line splits and joins frames at any byte, so every chunk goes on the byte streams
// of the 7140 and the 7260 family (whatever the model) and of the model's own buffered
// family: 7370 frames (devicetype 7370) or A0 records (any other value); each stream finds
// its frames wherever reads cut them and drops the bytes between. Main thread only.
class BTDataManager
{
public:
    using Listener = std::function<void(const ReadingRecord &)>;
    using ListenerId = int;

    // Largest amount of buffered hex text kept between chunks; bytes that give no reading
    // for this long (half as many bytes) are logged as dropped.
    static constexpr qsizetype BufferLimitHexChars = 4096;

    BTDataManager();
    ~BTDataManager();
    BTDataManager(const BTDataManager &) = delete;
    BTDataManager &operator=(const BTDataManager &) = delete;

    static BTDataManager &defaultManager();

    // Consumes one received chunk; readings go to the delegate and every listener before
    // this returns. A chunk handed in from a receiver while a chunk is being parsed is
    // parsed right after it.
    void parseData(QByteArrayView chunk);

    // Single delegate (not owned), kept for the application delegate.
    BTDataManagerDelegate *delegate() const { return m_delegate; }
    void setDelegate(BTDataManagerDelegate *delegate) { m_delegate = delegate; }

    // Further receivers of every reading (e.g. the link-test screen while it is open).
    // Removing a listener, also from inside a delivery, is safe.
    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);

    // Hex text received but not yet consumed: the longest start of a frame that any family
    // still waits on (the streams see the same bytes, so it holds what the others keep).
    QString receiveDataString() const;
    // Forgets buffered text (e.g. when a new session starts).
    void clearBuffer();

    // The text from the first byte-aligned occurrence of head on; the text itself when
    // the head does not occur.
    static QString filterHead(const QString &text, const QString &head);
    // True when the text begins with "a08" and ends with "a1".
    static bool isDataEqualToString(const QString &text);
    // A0 record length in hex characters for the two-character type text, 0 when unknown.
    static int isEqualToType(const QString &type);
    static int isEqualToType(const QString &type, int deviceType);

private:
    struct Entry
    {
        ListenerId id;
        std::shared_ptr<Listener> listener;
        bool removed = false; // removed while a reading was handed out
    };

    void parseOne(QByteArrayView chunk);
    void take7140(const FrameStream::Cut &cut);
    void take7260(const FrameStream::Cut &cut);
    void take7370(const FrameStream::Cut &cut);
    void takeA0(const FrameStream::Cut &cut);
    void deliver(const ReadingRecord &record);

    BTDataManagerDelegate *m_delegate = nullptr;
    std::vector<Entry> m_listeners;
    ListenerId m_nextId = 1;

    FrameStream7140 m_stream7140;
    FrameStream7260 m_stream7260;
    FrameStream7370 m_stream7370;
    A0RecordStream m_streamA0;
    bool m_path7370 = false;        // which buffered family the model chose last
    qsizetype m_bytesWithoutReading = 0;
    bool m_parsing = false;
    bool m_delivering = false;
    bool m_overflowLogged = false; // one log line per run of bytes without frames
    unsigned m_problemsLogged = 0;  // A0 over-range problems told once each (bit per kind)
    RejectTally m_rejects;
    std::vector<QByteArray> m_pending;
};
