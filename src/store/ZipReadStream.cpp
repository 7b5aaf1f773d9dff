/*
 * Pulls the current entry's uncompressed bytes through the archive handle it is given, turning
 * minizip's error codes into ZipException; finishedReading() closes the entry, not the archive.
 */
#include "ZipReadStream.h"

#include "ZipException.h"

#include <minizip/unzip.h>

ZipReadStream::ZipReadStream(void *unzFileStruct, const QString &fileNameInZip)
    : m_fileNameInZip(fileNameInZip), m_unzFile(unzFileStruct)
{
}

int ZipReadStream::readDataWithBuffer(QByteArray &buffer)
{
    // The cap of 1 GiB keeps the count within minizip's int result.
    const unsigned len = unsigned(std::min<qsizetype>(buffer.size(), 1 << 30));
    const int n = unzReadCurrentFile(m_unzFile, buffer.data(), len);
    if (n < 0)
        throw ZipException(n, QStringLiteral("Error in reading '%1' in the zipfile").arg(m_fileNameInZip));
    return n;
}

QByteArray ZipReadStream::readAll()
{
    QByteArray out;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    while (const int n = readDataWithBuffer(buffer))
        out.append(buffer.constData(), n);
    return out;
}

void ZipReadStream::finishedReading()
{
    // minizip reports a CRC mismatch only here, once the entry was read to its end.
    const int err = unzCloseCurrentFile(m_unzFile);
    if (err != UNZ_OK)
        throw ZipException(err, QStringLiteral("Error in closing '%1' in the zipfile").arg(m_fileNameInZip));
}
