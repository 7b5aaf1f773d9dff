/*
 * Wraps one minizip archive, opened either for reading or for writing, and turns library error
 * codes into ZipException. The constructor fills one of two handles according to the mode, and
 * operations check mode and handle before they touch the library. Reading works on minizip's
 * single current entry: the goTo and locate methods choose it, and the info and read methods act
 * on whichever entry is current. Entry data passes through stream objects that share this object's
 * handle, so they must be finished with before close() or destruction.
 */
#include "ZipFile.h"

#include "ZipException.h"

#include <QDate>
#include <QFile>
#include <QTime>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <zlib.h>

ZipFile::ZipFile(const QString &fileName, int mode) : m_fileName(fileName), m_mode(mode)
{
    const QByteArray path = QFile::encodeName(fileName);
    switch (mode) {
    case ZipFileModeUnzip:
        m_unzFile = unzOpen64(path.constData());
        break;
    case ZipFileModeCreate:
        // Creating starts an empty archive and replaces an existing file of that name, whereas
        // appending needs an existing archive and keeps its entries.
        m_zipFile = zipOpen64(path.constData(), APPEND_STATUS_CREATE);
        break;
    case ZipFileModeAppend:
        m_zipFile = zipOpen64(path.constData(), APPEND_STATUS_ADDINZIP);
        break;
    default:
        throw ZipException(QStringLiteral("Unknown mode %1").arg(mode));
    }
    // Only the handle of the chosen mode can be set by now, so both being null means the open
    // failed.
    if (!m_unzFile && !m_zipFile)
        throw ZipException(QStringLiteral("Can't open '%1'").arg(fileName));
}

// Covers objects dropped without close(), for instance while an exception unwinds. Results are
// ignored here because a destructor must not throw; call close() to learn whether the archive was
// completed. After close() both handles are null and nothing is closed twice.
ZipFile::~ZipFile()
{
    // An archive created but never closed would lack its central directory.
    if (m_zipFile)
        zipClose(m_zipFile, nullptr);
    if (m_unzFile)
        unzClose(m_unzFile);
}

// The mode is tested first so that misuse and an already closed archive give different messages. A
// null handle can only mean closed, because the constructor throws when opening fails.
void ZipFile::requireUnzip() const
{
    if (m_mode != ZipFileModeUnzip)
        throw ZipException(QStringLiteral("Operation not permitted without Unzip mode"));
    if (!m_unzFile)
        throw ZipException(QStringLiteral("Error in closing '%1'").arg(m_fileName));
}

void ZipFile::requireZip() const
{
    if (m_mode == ZipFileModeUnzip)
        throw ZipException(QStringLiteral("Operation not permitted with Unzip mode"));
    if (!m_zipFile)
        throw ZipException(QStringLiteral("Error in closing '%1'").arg(m_fileName));
}

// Stamps the entry with the current time.
std::unique_ptr<ZipWriteStream> ZipFile::writeFileInZipWithName(const QString &fileNameInZip, int compressionLevel)
{
    return writeFileInZipWithNameFileDate(fileNameInZip, QDateTime::currentDateTime(), compressionLevel);
}

std::unique_ptr<ZipWriteStream> ZipFile::writeFileInZipWithNameFileDate(const QString &fileNameInZip,
                                                                        const QDateTime &fileDate,
                                                                        int compressionLevel)
{
    return writeFileInZipWithNameFileDatePassword(fileNameInZip, fileDate, compressionLevel, QString(), 0);
}

// Opens a new entry and hands back the stream that fills it. Minizip keeps one entry open at a
// time and finishes one still open when the next is started, so write entries one after another.
std::unique_ptr<ZipWriteStream> ZipFile::writeFileInZipWithNameFileDatePassword(const QString &fileNameInZip,
                                                                                const QDateTime &fileDate,
                                                                                int compressionLevel,
                                                                                const QString &password,
                                                                                std::uint32_t crc32)
{
    requireZip();
    // Zip time stamps carry no time zone, so the local wall-clock time is stored.
    const QDateTime local = fileDate.toLocalTime();
    zip_fileinfo info{};
    info.tmz_date.tm_sec = uInt(local.time().second());
    info.tmz_date.tm_min = uInt(local.time().minute());
    info.tmz_date.tm_hour = uInt(local.time().hour());
    info.tmz_date.tm_mday = uInt(local.date().day());
    // Minizip counts months from 0 while QDate counts from 1, so March (3) is passed as 2; the
    // year is passed in full.
    info.tmz_date.tm_mon = uInt(local.date().month() - 1);
    info.tmz_date.tm_year = uInt(local.date().year());
    const QByteArray name = fileNameInZip.toUtf8();
    const QByteArray pass = password.toUtf8();
    // Level 0 stores the data uncompressed; other levels deflate it. Negative window bits produce
    // raw deflate data without a zlib header, as the zip format requires. The CRC matters only
    // with a password, since the encryption header is written before the data and needs it up
    // front. The final 1 reserves zip64 size fields, so an entry may grow past 4 GB.
    const int err = zipOpenNewFileInZip3_64(m_zipFile, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                            compressionLevel != 0 ? Z_DEFLATED : 0, compressionLevel, 0,
                                            -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                            password.isEmpty() ? nullptr : pass.constData(),
                                            password.isEmpty() ? 0 : uLong(crc32), 1);
    if (err != ZIP_OK)
        throw ZipException(err, QStringLiteral("Error in opening '%1' in zipfile").arg(fileNameInZip));
    return std::make_unique<ZipWriteStream>(m_zipFile, fileNameInZip);
}

int ZipFile::numFilesInZip()
{
    requireUnzip();
    unz_global_info64 info{};
    const int err = unzGetGlobalInfo64(m_unzFile, &info);
    if (err != UNZ_OK)
        throw ZipException(err, QStringLiteral("Error in getting global info in '%1'").arg(m_fileName));
    return int(info.number_entry);
}

// Walks the archive from its first entry and leaves the last one current, so a caller must choose
// an entry again before reading.
QList<FileInZipInfo> ZipFile::listFileInZipInfos()
{
    const int count = numFilesInZip();
    QList<FileInZipInfo> out;
    // Moving to the first entry of an empty archive would be reported as an error, so the empty
    // list is returned before that.
    if (count == 0)
        return out;
    goToFirstFileInZip();
    for (int i = 0; i < count; ++i) {
        out.append(getCurrentFileInZipInfo());
        // Steps only between entries: three entries need two moves.
        if (i + 1 < count)
            goToNextFileInZip();
    }
    return out;
}

void ZipFile::goToFirstFileInZip()
{
    requireUnzip();
    const int err = unzGoToFirstFile(m_unzFile);
    if (err != UNZ_OK)
        throw ZipException(err, QStringLiteral("Error in going to first file in zip in '%1'").arg(m_fileName));
}

// Running out of entries is the normal end of a walk and answers false; only other errors throw.
bool ZipFile::goToNextFileInZip()
{
    requireUnzip();
    const int err = unzGoToNextFile(m_unzFile);
    if (err == UNZ_END_OF_LIST_OF_FILE)
        return false;
    if (err != UNZ_OK)
        throw ZipException(err, QStringLiteral("Error in going to next file in zip in '%1'").arg(m_fileName));
    return true;
}

bool ZipFile::locateFileInZip(const QString &fileNameInZip)
{
    requireUnzip();
    const QByteArray name = fileNameInZip.toUtf8();
    // The 1 asks for a case-sensitive match, so "Data.csv" does not find "data.csv".
    const int err = unzLocateFile(m_unzFile, name.constData(), 1);
    if (err == UNZ_END_OF_LIST_OF_FILE)
        return false;
    if (err != UNZ_OK)
        throw ZipException(err, QStringLiteral("Error in going to next file in zip in '%1'").arg(m_fileName));
    return true;
}

FileInZipInfo ZipFile::getCurrentFileInZipInfo()
{
    requireUnzip();
    // Minizip adds a terminator only when the name is shorter than the buffer, which is why the
    // later length scan stops at 255 bytes.
    char name[256] = {};
    unz_file_info64 info{};
    const int err = unzGetCurrentFileInfo64(m_unzFile, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    if (err != UNZ_OK)
        throw ZipException(err, QStringLiteral("Error in getting current file info in '%1'").arg(m_fileName));
    // A zip entry does not record its exact level, only a two-bit hint in flag bits 1 and 2. Flag
    // 0x2 gives 1 and is reported as level 9, 0x4 gives 2 and is reported as 1, and no hint gives
    // -1, zlib's default. Stored entries stay at 0.
    int level = 0;
    if (info.compression_method != 0) {
        switch ((info.flag & 0x6) >> 1) {
        case 0: level = -1; break;
        case 1: level = 9; break;
        default: level = 1; break;
        }
    }
    const bool crypted = (info.flag & 1) != 0;
    // Undoes the zero-based month: a stored 2 becomes March.
    const QDate day(int(info.tmu_date.tm_year), int(info.tmu_date.tm_mon) + 1, int(info.tmu_date.tm_mday));
    const QTime time(int(info.tmu_date.tm_hour), int(info.tmu_date.tm_min), int(info.tmu_date.tm_sec));
    // Names longer than the buffer are cut; a cut UTF-8 sequence decodes lossily.
    const QString entryName = QString::fromUtf8(name, qsizetype(qstrnlen(name, sizeof name - 1)));
    return FileInZipInfo(entryName, std::uint32_t(info.uncompressed_size), level, crypted,
                         std::uint32_t(info.compressed_size), QDateTime(day, time), std::uint32_t(info.crc));
}

std::unique_ptr<ZipReadStream> ZipFile::readCurrentFileInZip()
{
    return openCurrent(std::nullopt);
}

std::unique_ptr<ZipReadStream> ZipFile::readCurrentFileInZipWithPassword(const QString &password)
{
    return openCurrent(password);
}

// An absent password reaches minizip as a null pointer, while an empty one is still passed as a
// password. The entry's info is read first because the stream is given its name.
std::unique_ptr<ZipReadStream> ZipFile::openCurrent(const std::optional<QString> &password)
{
    requireUnzip();
    const FileInZipInfo info = getCurrentFileInZipInfo();
    const QByteArray pass = password ? password->toUtf8() : QByteArray();
    const int err = unzOpenCurrentFilePassword(m_unzFile, password ? pass.constData() : nullptr);
    if (err != UNZ_OK)
        throw ZipException(err, QStringLiteral("Error in opening current file in '%1'").arg(m_fileName));
    return std::make_unique<ZipReadStream>(m_unzFile, info.name());
}

// Unlike the destructor, this reports failure, which when writing is the moment the central
// directory is written. The handle is cleared before any throw, so the destructor does not close
// it again. A second call finds a null handle and throws.
void ZipFile::close()
{
    switch (m_mode) {
    case ZipFileModeUnzip: {
        const int err = m_unzFile ? unzClose(m_unzFile) : UNZ_PARAMERROR;
        m_unzFile = nullptr;
        if (err != UNZ_OK)
            throw ZipException(err, QStringLiteral("Error in closing '%1'").arg(m_fileName));
        break;
    }
    case ZipFileModeCreate:
    case ZipFileModeAppend: {
        const int err = m_zipFile ? zipClose(m_zipFile, nullptr) : ZIP_PARAMERROR;
        m_zipFile = nullptr;
        if (err != ZIP_OK)
            throw ZipException(err, QStringLiteral("Error in closing '%1'").arg(m_fileName));
        break;
    }
    default:
        throw ZipException(QStringLiteral("Unknown mode %1").arg(m_mode));
    }
}
