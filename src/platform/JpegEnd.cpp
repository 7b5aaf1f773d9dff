#include "JpegEnd.h"

#include <QFile>

namespace {
constexpr uchar Mark = 0xFF;
constexpr uchar StartOfImage = 0xD8;
constexpr uchar EndOfImage = 0xD9;
constexpr uchar StartOfScan = 0xDA;

// Markers that carry no length: the restart markers and TEM.
bool standalone(uchar marker)
{
    return (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
}
} // namespace

bool JpegEnd::reached(QByteArrayView bytes)
{
    const auto at = [&bytes](qsizetype i) { return uchar(bytes[i]); };
    const qsizetype size = bytes.size();
    if (size < 2 || at(0) != Mark || at(1) != StartOfImage)
        return true;
    qsizetype i = 2;
    while (true) {
        // The next marker: fill bytes (FF) may precede it, anything else between segments
        // is skipped as decoders do.
        while (i < size && at(i) != Mark)
            ++i;
        while (i < size && at(i) == Mark)
            ++i;
        if (i >= size)
            return false;
        const uchar marker = at(i++);
        if (marker == EndOfImage)
            return true;
        if (standalone(marker) || marker == 0x00)
            continue;
        if (i + 2 > size)
            return false;
        const qsizetype length = (qsizetype(at(i)) << 8) | at(i + 1);
        if (length < 2 || i + length > size)
            return false;
        i += length;
        if (marker != StartOfScan)
            continue;
        // Entropy-coded data: FF 00 is a data byte and FF D0-D7 a restart; any other FF xx
        // is the marker after the scan.
        while (true) {
            const qsizetype mark = bytes.indexOf(char(Mark), i);
            if (mark < 0 || mark + 1 >= size)
                return false;
            const uchar after = at(mark + 1);
            if (after == 0x00 || (after >= 0xD0 && after <= 0xD7) || after == Mark) {
                i = mark + (after == Mark ? 1 : 2);
                continue;
            }
            i = mark;
            break;
        }
    }
}

bool JpegEnd::reachedInFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    if (file.size() == 0)
        return true;
    if (const uchar *mapped = file.map(0, file.size()))
        return reached(QByteArrayView(mapped, file.size()));
    return reached(file.readAll());
}
