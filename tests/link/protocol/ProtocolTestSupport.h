#pragma once

#include "BTDataManager.h"
#include "DeviceType.h"
#include "ReadingRecord.h"

#include <QByteArray>
#include <QJsonDocument>

#include <initializer_list>
#include <ostream>
#include <vector>

inline QByteArray hexBytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

// Collects every reading a dispatcher delivers.
struct Collector
{
    explicit Collector(BTDataManager &manager)
    {
        manager.addListener([this](const ReadingRecord &r) { records.push_back(r); });
    }
    std::vector<ReadingRecord> records;
};

// Runs chunks through a fresh dispatcher with the given model code; `left`, when given,
// takes the hex the dispatcher still holds afterwards.
inline std::vector<ReadingRecord> parseChunks(int deviceType, const std::vector<QByteArray> &chunks,
                                              QString *left = nullptr)
{
    devicetype = deviceType;
    BTDataManager manager;
    Collector collector(manager);
    for (const QByteArray &chunk : chunks)
        manager.parseData(chunk);
    if (left)
        *left = manager.receiveDataString();
    return collector.records;
}

// A 7140 frame carrying the data bytes d0..d5 (the check byte is computed unless given).
inline QByteArray frame7140(std::initializer_list<int> data, int checkDelta = 0)
{
    int d[7] = {};
    int k = 0;
    for (int v : data)
        d[k++] = v & 0xFF;
    const int sum = (d[0] + d[1] + d[2] + d[3] + d[4] + d[5]) % 256;
    d[6] = ((256 - sum) % 256 + checkDelta) & 0xFF;
    QByteArray frame(14, '\0');
    for (int i = 0; i < 7; ++i) {
        frame[2 * i] = char(((2 * i + 1) << 4) | (d[i] >> 4));
        frame[2 * i + 1] = char(((2 * i + 2) << 4) | (d[i] & 0x0F));
    }
    return frame;
}

inline void PrintTo(const ReadingRecord &r, std::ostream *os)
{
    *os << QJsonDocument(r.toJson()).toJson(QJsonDocument::Compact).toStdString();
}
