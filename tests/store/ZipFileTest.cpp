/*
 * Checks the zip wrapper by writing archives and reading them back, and checks how the
 * synchronizer unpacks archives into Documents. Wrapper tests work in temporary folders of their
 * own, while unpacking tests use the Documents folder and the shared synchronizer, so what they
 * leave there outlives a single step. Archives with unusual names are built with minizip directly,
 * and false lengths are patched into the finished file. Two kinds of refusal are told apart: a bad
 * name costs only its own entry, while a broken size bound or a false length costs the whole
 * archive.
 */
#include "AppPaths.h"
#include "LogCapture.h"
#include "ZipException.h"
#include "ZipFile.h"
#include "iCloudSynchronizer.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <minizip/zip.h>

namespace {

// The same seed gives the same bytes on every run, so a failure can be repeated. Random bytes also
// hardly compress, unlike the repeated letters used elsewhere.
QByteArray randomBytes(int n, quint32 seed)
{
    QByteArray out(n, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (auto &b : out)
        b = char(gen.bounded(256));
    return out;
}

// An archive written with the library directly, for names our wrapper would never write.
void writeRawArchive(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    // A failed ASSERT leaves only this helper, not the test that called it; the test is marked
    // failed but runs on.
    ASSERT_NE(zf, nullptr);
    for (const auto &[name, data] : entries) {
        zip_fileinfo info{};
        // The name goes in byte for byte, so "../" parts and leading slashes reach the archive as
        // given.
        ASSERT_EQ(zipOpenNewFileInZip(zf, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, data.constData(), unsigned(data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

} // namespace

TEST(ZipFileTest, RoundTripOfSeveralEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.zip");
    // The odd second is deliberate: DOS times count in steps of two, so 7 comes back as 6.
    const QDateTime when(QDate(2024, 12, 30), QTime(13, 45, 7));
    const struct
    {
        QString name;
        QByteArray data;
        int level;
        // The level as read back can differ from the one written. A zip header only marks a few
        // classes of deflate level, so the 6 of the empty entry is reported as -1, the default.
        int levelBack;
    } entries[] = {
        {"stored.txt", QByteArray("plain text"), 0, 0},
        {"best.csv", QByteArray(20000, 'a'), 9, 9},
        {"fast.bin", randomBytes(5000, 1), 1, 1},
        {"default/\u03A9.txt", QByteArray("omega"), -1, -1},
        {"empty", QByteArray(), 6, -1},
    };
    {
        ZipFile zip(path, ZipFile::ZipFileModeCreate);
        for (const auto &e : entries) {
            auto stream = zip.writeFileInZipWithNameFileDate(e.name, when, e.level);
            stream->writeData(e.data);
            stream->finishedWriting();
        }
        // Closing writes the central directory, without which the archive cannot be opened for
        // reading below.
        zip.close();
    }
    ZipFile zip(path, ZipFile::ZipFileModeUnzip);
    EXPECT_EQ(zip.numFilesInZip(), 5);
    const QList<FileInZipInfo> infos = zip.listFileInZipInfos();
    ASSERT_EQ(infos.size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(entries[i].name.toStdString());
        EXPECT_EQ(infos[i].name(), entries[i].name);
        EXPECT_EQ(infos[i].length(), std::uint32_t(entries[i].data.size()));
        EXPECT_EQ(infos[i].level(), entries[i].levelBack);
        EXPECT_FALSE(infos[i].crypted());
        // DOS dates keep even seconds.
        EXPECT_EQ(infos[i].date(), QDateTime(QDate(2024, 12, 30), QTime(13, 45, 6)));
        // Locating an entry makes it the current one, and the read that follows takes whatever is
        // current.
        ASSERT_TRUE(zip.locateFileInZip(entries[i].name));
        auto stream = zip.readCurrentFileInZip();
        EXPECT_EQ(stream->readAll(), entries[i].data);
        stream->finishedReading();
    }
    EXPECT_LT(infos[1].size(), infos[1].length()); // deflated
    // Names are matched with their case, so "stored.txt" is not found this way.
    EXPECT_FALSE(zip.locateFileInZip("STORED.TXT"));
    zip.goToFirstFileInZip();
    // Entries are walked in the order they were written, so one step from the first lands on
    // "best.csv".
    EXPECT_TRUE(zip.goToNextFileInZip());
    EXPECT_EQ(zip.getCurrentFileInZipInfo().name(), "best.csv");
    zip.close();

    // Appending keeps what is there.
    {
        ZipFile more(path, ZipFile::ZipFileModeAppend);
        auto stream = more.writeFileInZipWithName("later.txt", 5);
        stream->writeData("later");
        stream->finishedWriting();
        more.close();
    }
    ZipFile again(path, ZipFile::ZipFileModeUnzip);
    EXPECT_EQ(again.numFilesInZip(), 6);
}

TEST(ZipFileTest, PasswordEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.zip");
    const QByteArray data("secret data");
    {
        ZipFile zip(path, ZipFile::ZipFileModeCreate);
        // Zip's password scheme puts a check value taken from the CRC ahead of the data, so the
        // CRC of the plain bytes must be known before the first write.
        auto stream = zip.writeFileInZipWithNameFileDatePassword(
            "s.txt", QDateTime::currentDateTime(), 6, "pw", std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()))));
        stream->writeData(data);
        stream->finishedWriting();
        zip.close();
    }
    ZipFile zip(path, ZipFile::ZipFileModeUnzip);
    zip.goToFirstFileInZip();
    // The encryption mark is in the entry's header and can be read without the password.
    EXPECT_TRUE(zip.getCurrentFileInZipInfo().crypted());
    // Debian's minizip is built without decryption: then opening raises, and nothing else.
    try {
        auto stream = zip.readCurrentFileInZipWithPassword("pw");
        EXPECT_EQ(stream->readAll(), data);
        stream->finishedReading();
    } catch (const ZipException &e) {
        EXPECT_EQ(e.reason(), "Error in opening current file in '" + path + "'");
        EXPECT_NE(e.error(), 0);
    }
}

TEST(ZipFileTest, FailuresRaiseZipException)
{
    QTemporaryDir dir;
    // Turns a call into the reason it raised. When nothing is raised it returns a fixed text, so a
    // missing exception fails the comparison and shows why.
    const auto message = [](auto &&f) {
        try {
            f();
        } catch (const ZipException &e) {
            return e.reason();
        }
        return QStringLiteral("no exception");
    };
    const QString missing = dir.filePath("missing.zip");
    // The constructor itself raises, so an object that exists has an open archive.
    EXPECT_EQ(message([&] { ZipFile z(missing, ZipFile::ZipFileModeUnzip); }), "Can't open '" + missing + "'");
    EXPECT_EQ(message([&] { ZipFile z(missing, 7); }), "Unknown mode 7");

    const QString junk = dir.filePath("junk.zip");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(randomBytes(300, 3));
    f.close();
    EXPECT_EQ(message([&] { ZipFile z(junk, ZipFile::ZipFileModeUnzip); }), "Can't open '" + junk + "'");

    const QString path = dir.filePath("w.zip");
    ZipFile writer(path, ZipFile::ZipFileModeCreate);
    EXPECT_EQ(message([&] { writer.numFilesInZip(); }), "Operation not permitted without Unzip mode");
    EXPECT_EQ(message([&] { writer.goToFirstFileInZip(); }), "Operation not permitted without Unzip mode");
    // One finished entry and a close give the reader below a valid archive, so that its only
    // failure is the write in the wrong mode.
    auto s = writer.writeFileInZipWithName("x", 0);
    s->writeData("x");
    s->finishedWriting();
    writer.close();
    ZipFile reader(path, ZipFile::ZipFileModeUnzip);
    EXPECT_EQ(message([&] { reader.writeFileInZipWithName("y", 0); }), "Operation not permitted with Unzip mode");
}

TEST(ZipFileTest, UnclosedArchiveIsClosedByTheDestructor)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("d.zip");
    {
        // close() is left out on purpose. The block's end runs the destructor, and the archive
        // opens below only if that wrote the central directory.
        ZipFile zip(path, ZipFile::ZipFileModeCreate);
        auto s = zip.writeFileInZipWithName("x.txt", 0);
        s->writeData("x");
        s->finishedWriting();
    }
    ZipFile zip(path, ZipFile::ZipFileModeUnzip);
    EXPECT_EQ(zip.numFilesInZip(), 1);
}

TEST(ZipFileTest, HostileArchiveWritesNothingOutsideItsFolder)
{
    QTemporaryDir archiveDir;
    const QString archive = archiveDir.filePath("hostile.zip");
    const QByteArray big = QByteArray(100000, 'z'); // deflates far below its length
    // Joined to Documents, "sub/../../escape2.txt" goes into sub, back to Documents and up to its
    // parent. A check of the first characters alone would miss it, hence a case besides the plain
    // "../".
    writeRawArchive(archive, {
                                 {"../escape.txt", "bad"},
                                 {"sub/../../escape2.txt", "bad"},
                                 {"/tmp/absolute-zova-test.txt", "bad"},
                                 {"good.txt", "good"},
                                 {"folder/inner.csv", big},
                             });
    const QString documents = AppPaths::documents();
    const QString parent = QFileInfo(documents).absolutePath();
    LogCapture log;
    // False reports that something was left out, not that nothing was written: the two well-named
    // entries are still expected in Documents.
    EXPECT_FALSE(iCloudSynchronizer::synchronizer().unPackageZipFile(archive));
    EXPECT_FALSE(QFile::exists(parent + "/escape.txt"));
    EXPECT_FALSE(QFile::exists(parent + "/escape2.txt"));
    EXPECT_FALSE(QFile::exists("/tmp/absolute-zova-test.txt"));
    // The absolute name must not be recreated below Documents either; the entry is dropped, not
    // moved.
    EXPECT_FALSE(QFile::exists(documents + "/tmp/absolute-zova-test.txt"));
    QFile good(documents + "/good.txt");
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    EXPECT_EQ(good.readAll(), "good");
    QFile inner(documents + "/folder/inner.csv");
    ASSERT_TRUE(inner.open(QIODevice::ReadOnly));
    EXPECT_EQ(inner.readAll(), big); // read to its full uncompressed length
    EXPECT_TRUE(log.contains("refused"));
}

TEST(ZipFileTest, ArchivesNeverCarryNorReplaceTheLiveDatabase)
{
    const QString documents = AppPaths::documents();
    const QString live = documents + "/sample.sqlite";
    const struct
    {
        const char *name;
        QByteArray bytes;
    } files[] = {{"sample.sqlite", "live database"}, {"sample.sqlite-journal", "its journal"}, {"a.jpg", "photo"}};
    for (const auto &f : files) {
        // The file object ends with each pass, which closes it and puts its bytes on disk before
        // the folder is listed.
        QFile file(documents + "/" + f.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.bytes);
    }
    QStringList listed;
    for (const auto &[entry, path] : iCloudSynchronizer::synchronizer().listAllFiles())
        listed << entry;
    // Neither the database nor its journal is offered for an archive; only the photo is.
    EXPECT_EQ(listed, QStringList{"a.jpg"});

    // With the local journal gone, one found after unpacking could only have come from the
    // archive.
    QFile::remove(documents + "/sample.sqlite-journal");
    QTemporaryDir archiveDir;
    const QString archive = archiveDir.filePath("restore.zip");
    writeRawArchive(archive, {{"sample.sqlite", "foreign"}, {"sample.sqlite-journal", "stale journal"}, {"b.jpg", "other"}});
    LogCapture log;
    EXPECT_FALSE(iCloudSynchronizer::synchronizer().unPackageZipFile(archive));
    QFile db(live);
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    EXPECT_EQ(db.readAll(), "live database");
    // SQLite would roll a journal lying beside the database back into it at the next open, so a
    // foreign one could damage the live data even though the database file was left alone.
    EXPECT_FALSE(QFile::exists(live + "-journal"));
    EXPECT_TRUE(QFile::exists(documents + "/b.jpg"));
    EXPECT_TRUE(log.contains("refused"));
}

namespace {

// Sets the uncompressed length the first entry's headers declare (local and central).
void declareLength(const QString &path, quint32 length)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const struct
    {
        QByteArray signature;
        int offset;
    } headers[] = {{QByteArray("PK\x03\x04", 4), 22}, {QByteArray("PK\x01\x02", 4), 24}};
    for (const auto &h : headers) {
        // indexOf finds the first match, which is why only the first entry's headers are changed.
        const qsizetype at = bytes.indexOf(h.signature);
        ASSERT_GE(at, 0);
        // Zip numbers are stored lowest byte first: 10 becomes 0A 00 00 00, and 1 GiB becomes 00
        // 00 00 40.
        for (int i = 0; i < 4; ++i)
            bytes[at + h.offset + i] = char((length >> (8 * i)) & 0xff);
    }
    // The bytes are replaced in place and their count stays the same, so the file needs no
    // truncation.
    file.seek(0);
    file.write(bytes);
}

} // namespace

// An archive that unpacks to more than its bounds, or whose headers lie, is refused whole:
// nothing of it lands in Documents, no file there changes, and the staging folder goes.
TEST(ZipFileTest, BombsAndLiarsAreRefusedWhole)
{
    iCloudSynchronizer &engine = iCloudSynchronizer::synchronizer();
    const iCloudSynchronizer::SizeLimits defaults;
    iCloudSynchronizer::SizeLimits small;
    // The entry bound is 1 MiB and the total bound 1.5 MiB, or 1572864 bytes. The 4 MiB entry
    // breaks the first. Entries of 614400 bytes each respect it, but while two make 1228800, three
    // make 1843200 and break the second.
    small.archiveEntry = 1 << 20;
    small.archiveTotal = 3 << 19;
    const QByteArray zeros4M(4 << 20, '\0');
    const QByteArray zeros600K(600 << 10, '\0');
    const struct
    {
        const char *name;
        iCloudSynchronizer::SizeLimits limits;
        QList<QPair<QByteArray, QByteArray>> entries; // the first one may get a false length
        qint64 declared;                              // >= 0: the first entry's declared length
    } cases[] = {
        {"entry past its bound", small, {{"bomb.bin", zeros4M}, {"good.txt", "new"}}, -1},
        {"total past its bound", small, {{"a.bin", zeros600K}, {"b.bin", zeros600K}, {"c.bin", zeros600K}, {"good.txt", "new"}}, -1},
        {"declares 1 GiB", defaults, {{"bomb.bin", QByteArray(1000, '\0')}, {"good.txt", "new"}}, qint64(1) << 30},
        {"declares less than it holds", defaults, {{"liar.csv", QByteArray(100000, 'z')}, {"good.txt", "new"}}, 10},
    };
    const QString documents = AppPaths::documents();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Documents is emptied before each case, so the listing below can demand exactly one file.
        QDir(documents).removeRecursively();
        QDir().mkpath(documents);
        // Each archive ends with a harmless good.txt holding "new". Finding "old" afterwards shows
        // that even entries without a fault of their own were held back.
        QFile keep(documents + "/good.txt");
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("old");
        keep.close();
        QTemporaryDir archiveDir;
        const QString archive = archiveDir.filePath("bomb.zip");
        writeRawArchive(archive, c.entries);
        if (c.declared >= 0)
            declareLength(archive, quint32(c.declared));
        engine.setSizeLimits(c.limits);
        LogCapture log;
        EXPECT_FALSE(engine.unPackageZipFile(archive));
        // The synchronizer is shared by the whole program, so the small bounds are taken back
        // before any check that could leave the test early.
        engine.setSizeLimits(defaults);
        EXPECT_EQ(QDir(documents).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"good.txt"});
        ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
        EXPECT_EQ(keep.readAll(), "old");
        keep.close();
        // Unpacking goes through an "unpack-" folder in the temporary directory, which must be
        // gone after a refusal too.
        EXPECT_TRUE(QDir(AppPaths::temporary()).entryList({"unpack-*"}, QDir::Dirs).isEmpty());
        EXPECT_TRUE(log.contains("archive refused"));
    }
}
