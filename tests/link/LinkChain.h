#pragma once

#include "BTDataManager.h"
#include "NotificationCenter.h"
#include "ReadingRecord.h"

#include <QList>

// The application's half of the chain in tests: every "Notification_Receive_Data" chunk
// goes to the shared frame finder, and its readings are collected.
class LinkChain
{
public:
    LinkChain();
    ~LinkChain();

    QList<ReadingRecord> records;
    int chunks = 0;
    qsizetype bytes = 0;

private:
    ObserverToken m_token;
    BTDataManager::ListenerId m_listener = 0;
};

// The readings a frame finder of its own makes of exactly these chunks.
QList<ReadingRecord> decodeChunks(const QList<QByteArray> &chunks);
