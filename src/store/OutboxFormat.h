#pragma once

#include <QByteArray>
#include <QtGlobal>

// The outbox file: "ZREC", version 2, then frames of [length][crc32 of payload][payload],
// both numbers little-endian 32-bit. A payload starts with its kind. Version 1 files (one
// whole recording with a SHA-256 over it) came from earlier runs and are still read.
namespace OutboxFormat {

constexpr quint32 Magic = 0x5a524543;     // "ZREC", big-endian as version 1 wrote it
constexpr quint32 WholeVersion = 1;
constexpr quint32 JournalVersion = 2;
constexpr int PreambleBytes = 8;
constexpr int FrameHeadBytes = 8;
// No frame of ours is larger (a frame of readings holds a few thousand); a length beyond
// it is damage, and nothing that large is ever read into memory.
constexpr quint32 MaxFrameBytes = 32u << 20;
constexpr int KeyBytes = 16;

enum Kind : char { Header = 'H', Readings = 'R', Rename = 'N', Finished = 'F' };

// A reading in a frame of readings: value (float), recordNumble and the three owner ids
// (int32), then recordTime, valueName, valueExtra, valueUnit and valueType, each a length
// (NullText: absent) and its UTF-8 bytes; numbers little-endian. The texts go to SQLite as
// they are, so a save binds them without making a string of each.
constexpr quint32 NullText = 0xffffffffu;
constexpr int ReadingFixedBytes = 5 * 4;
constexpr int ReadingTexts = 5;
constexpr int MinReadingBytes = ReadingFixedBytes + ReadingTexts * 4;

} // namespace OutboxFormat
