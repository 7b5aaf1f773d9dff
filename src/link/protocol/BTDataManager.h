#pragma once

#include "ReadingRecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class BTDataManagerDelegate;

// The frame finder: turns received chunks into readings of the four meter families.
// A 14-byte chunk is first tried as a 7140 and then as a 7260 frame; everything else is
// buffered and cut into 7370 frames (devicetype 7370) or A0 records (any other value).
// Main thread only.
class BTDataManager
{
public:
    using Listener = std::function<void(const ReadingRecord &)>;
    using ListenerId = int;

    // Largest amount of buffered hex text kept between chunks.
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

    // Hex text received but not yet consumed by the buffered families.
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
    };

    void parseOne(QByteArrayView chunk);
    void scan7370();
    void scanA0();
    void bound();
    void deliver(const ReadingRecord &record);

    BTDataManagerDelegate *m_delegate = nullptr;
    std::vector<Entry> m_listeners;
    ListenerId m_nextId = 1;

    // Received meter bytes (the buffer's hex text, two characters per byte).
    QByteArray m_buffer;
    qsizetype m_start = 0;     // bytes before this are consumed
    qsizetype m_searched = 0;  // bytes from m_start known to hold no header start
    int m_searchedFor = 0;     // header the search state belongs to (0 none, 7370, 1 A0)
    bool m_parsing = false;
    bool m_overflowLogged = false; // one log line per run of bytes without frames
    unsigned m_problemsLogged = 0;  // A0 record problems told once each (bit per kind)
    std::vector<QByteArray> m_pending;
};
