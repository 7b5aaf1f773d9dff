/*
 * Passes bytes between two open devices in 256 KiB chunks and ends with a verdict; after any
 * result but Copied the target may already hold the chunks written so far.
 */
#include "BoundedCopy.h"

#include "Logging.h"

#include <QByteArray>
#include <QIODevice>

BoundedCopy::Result BoundedCopy::copy(QIODevice &from, QIODevice &to, qint64 limit, const std::atomic<bool> *stop)
{
    // A sequential device can't tell its size up front, so for it only the running total below
    // enforces the limit.
    if (!from.isSequential() && from.size() > limit) {
        qCWarning(lcCloud) << "refused: the file holds" << from.size() << "bytes, more than" << limit;
        return Result::TooLarge;
    }
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    while (true) {
        if (stop && stop->load())
            return Result::Failed;
        const qint64 n = from.read(buffer.data(), buffer.size());
        if (n < 0) {
            qCWarning(lcCloud) << "read error:" << from.errorString();
            return Result::Failed;
        }
        if (n == 0)
            return Result::Copied;
        total += n;
        // Checked before the write, so the target never gets more than `limit` bytes; exactly
        // `limit` still passes.
        if (total > limit) {
            qCWarning(lcCloud) << "refused: the file grows past" << limit << "bytes";
            return Result::TooLarge;
        }
        if (to.write(buffer.constData(), n) != n) {
            qCWarning(lcCloud) << "write error:" << to.errorString();
            return Result::Failed;
        }
    }
}
