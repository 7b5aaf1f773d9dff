/*
 * Feeds data to the entry open on the archive handle it is given, throwing ZipException on
 * failure; finishedWriting() must follow the last writeData() and leaves the archive open.
 */
#include "ZipWriteStream.h"

#include "ZipException.h"

#include <minizip/zip.h>

ZipWriteStream::ZipWriteStream(void *zipFileStruct, const QString &fileNameInZip)
    : m_fileNameInZip(fileNameInZip), m_zipFile(zipFileStruct)
{
}

void ZipWriteStream::writeData(const QByteArray &data)
{
    // The library takes at most 4 GiB per call; write in slices so any size works.
    qsizetype offset = 0;
    // Slices are 1 GiB at most: 2.5 GiB goes as 1, 1 and 0.5.
    do {
        const qsizetype n = std::min<qsizetype>(data.size() - offset, 1 << 30);
        const int err = zipWriteInFileInZip(m_zipFile, data.constData() + offset, unsigned(n));
        if (err < 0)
            throw ZipException(err, QStringLiteral("Error in writing '%1' in the zipfile").arg(m_fileNameInZip));
        offset += n;
    } while (offset < data.size());
}

void ZipWriteStream::finishedWriting()
{
    // Flushes what the compressor still holds and records the entry's CRC and sizes.
    const int err = zipCloseFileInZip(m_zipFile);
    if (err != ZIP_OK)
        throw ZipException(err, QStringLiteral("Error in closing '%1' in the zipfile").arg(m_fileNameInZip));
}
