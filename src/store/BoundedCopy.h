#pragma once

#include <QtGlobal>

#include <atomic>

class QIODevice;

// Copies a file from outside (the cloud folder, a download) a chunk at a time, at most a bound of
// bytes: a hostile file is refused at its bound instead of being read whole.
class BoundedCopy
{
public:
    enum class Result { Copied, TooLarge, Failed };
    // `stop` set ends the copy (Failed) at its next chunk.
    static Result copy(QIODevice &from, QIODevice &to, qint64 limit, const std::atomic<bool> *stop = nullptr);
};
