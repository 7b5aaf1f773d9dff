#pragma once

#include "FileInZipInfo.h"
#include "ZipReadStream.h"
#include "ZipWriteStream.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// One zip archive opened for reading (mode 0), creating (1) or appending (2), over minizip.
// Every failure throws ZipException; a call in the wrong mode throws before touching the
// archive. The destructor closes an archive still open, quietly.
class ZipFile
{
public:
    enum Mode { ZipFileModeUnzip = 0, ZipFileModeCreate = 1, ZipFileModeAppend = 2 };

    ZipFile(const QString &fileName, int mode);
    ~ZipFile();
    ZipFile(const ZipFile &) = delete;
    ZipFile &operator=(const ZipFile &) = delete;

    // The entry's date is now (local time). Level: -1 default, 0 stored, 1 fastest, 9 best.
    std::unique_ptr<ZipWriteStream> writeFileInZipWithName(const QString &fileNameInZip, int compressionLevel);
    std::unique_ptr<ZipWriteStream> writeFileInZipWithNameFileDate(const QString &fileNameInZip,
                                                                   const QDateTime &fileDate, int compressionLevel);
    std::unique_ptr<ZipWriteStream> writeFileInZipWithNameFileDatePassword(const QString &fileNameInZip,
                                                                           const QDateTime &fileDate,
                                                                           int compressionLevel,
                                                                           const QString &password,
                                                                           std::uint32_t crc32);

    int numFilesInZip();
    // Every entry in archive order; leaves the archive at the last entry.
    QList<FileInZipInfo> listFileInZipInfos();
    void goToFirstFileInZip();
    bool goToNextFileInZip();
    // Case-sensitive.
    bool locateFileInZip(const QString &fileNameInZip);
    FileInZipInfo getCurrentFileInZipInfo();
    std::unique_ptr<ZipReadStream> readCurrentFileInZip();
    std::unique_ptr<ZipReadStream> readCurrentFileInZipWithPassword(const QString &password);

    void close();

    QString fileName() const { return m_fileName; }
    int mode() const { return m_mode; }

private:
    void requireUnzip() const;
    void requireZip() const;
    std::unique_ptr<ZipReadStream> openCurrent(const std::optional<QString> &password);

    QString m_fileName;
    int m_mode;
    void *m_zipFile = nullptr;
    void *m_unzFile = nullptr;
};
