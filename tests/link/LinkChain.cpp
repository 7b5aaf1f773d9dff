/*
 * Hands each posted data chunk to the shared BTDataManager and keeps the readings that come back,
 * counting chunks and bytes on the way. The constructor registers both callbacks, and the
 * destructor takes the listener off again.
 */
#include "LinkChain.h"

#include "NotificationNames.h"

LinkChain::LinkChain()
{
    BTDataManager &finder = BTDataManager::defaultManager();
    // Bytes left over from an earlier user would otherwise run into this chain's first chunk.
    finder.clearBuffer();
    m_listener = finder.addListener([this](const ReadingRecord &record) { records << record; });
    m_token = ObserverToken(NotificationCenter::defaultCenter().addObserver(
        Notifications::ReceiveData, [this](const std::any &object) {
            if (const QByteArray *chunk = std::any_cast<QByteArray>(&object)) {
                ++chunks;
                bytes += chunk->size();
                BTDataManager::defaultManager().parseData(*chunk);
            }
        }));
}

LinkChain::~LinkChain()
{
    // The listener captures this and the shared finder outlives the chain.
    BTDataManager::defaultManager().removeListener(m_listener);
    BTDataManager::defaultManager().clearBuffer();
}

QList<ReadingRecord> decodeChunks(const QList<QByteArray> &chunks)
{
    BTDataManager finder;
    QList<ReadingRecord> records;
    finder.addListener([&records](const ReadingRecord &record) { records << record; });
    for (const QByteArray &chunk : chunks)
        finder.parseData(chunk);
    return records;
}
