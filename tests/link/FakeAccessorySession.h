#pragma once

#include "Accessory.h"
#include "AccessorySession.h"
#include "ByteStream.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

// A scripted stream: tests put bytes in, choose what writes take, and fire events.
class FakeByteStream : public ByteStream
{
public:
    void open() override { opened = true; ++openCalls; }
    void close() override { opened = false; }
    bool isOpen() const override { return opened; }

    bool hasBytesAvailable() const override { return opened && (failReads || !incoming.isEmpty()); }
    qint64 read(char *buffer, qint64 maxLength) override;
    bool hasSpaceAvailable() const override { return opened && space && spaceBudget != 0; }
    qint64 write(const char *data, qint64 length) override;

    void fire(int eventCode) { notifyDelegate(eventCode); }

    bool opened = false;
    int openCalls = 0;
    QByteArray incoming;
    QList<qint64> readSizes;      // size of every read call's result
    bool failReads = false;
    bool space = true;
    qint64 spaceBudget = -1;      // bytes taken before space runs out; -1 unlimited
    QList<qint64> writeResults;   // scripted results, taken in order; then "take all"
    QByteArray written;
    int writeCalls = 0;
};

class FakeAccessorySession : public AccessorySession
{
public:
    using AccessorySession::AccessorySession;
    ByteStream *inputStream() override { return &input; }
    ByteStream *outputStream() override { return &output; }
    void close() override { ++closeCalls; }

    FakeByteStream input;
    FakeByteStream output;
    int closeCalls = 0;
};

// Makes fake sessions for an accessory and remembers the last one.
struct FakeSessionFactory
{
    bool refuse = false;
    int sessionsMade = 0;
    QPointer<FakeAccessorySession> last;

    Accessory::SessionFactory factory();
};

// A connected meter with fake sessions, attached to the shared accessory manager.
Accessory *attachFakeMeter(const QString &name, const QStringList &protocols, FakeSessionFactory *sessions);
