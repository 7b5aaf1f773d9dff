#pragma once

#include <QByteArray>
#include <QString>

// Writes the archive entry just opened by ZipFile::writeFileInZip*.
class ZipWriteStream
{
public:
    ZipWriteStream(void *zipFileStruct, const QString &fileNameInZip);

    void writeData(const QByteArray &data);
    void finishedWriting();

private:
    QString m_fileNameInZip;
    void *m_zipFile;
};
