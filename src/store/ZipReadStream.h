#pragma once

#include <QByteArray>
#include <QString>

// Reads the archive's current entry, opened by ZipFile::readCurrentFileInZip*.
class ZipReadStream
{
public:
    ZipReadStream(void *unzFileStruct, const QString &fileNameInZip);

    // Reads up to buffer.size() bytes into the buffer; the number read, 0 at the end.
    int readDataWithBuffer(QByteArray &buffer);
    // Reads the rest of the entry.
    QByteArray readAll();
    void finishedReading();

private:
    QString m_fileNameInZip;
    void *m_unzFile;
};
