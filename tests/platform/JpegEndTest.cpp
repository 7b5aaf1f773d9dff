// Whether a JPEG holds its whole picture, read from its segments: every file cut short is
// told apart from the whole one, wherever the cut falls.
#include "JpegEnd.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray segment(uchar marker, const QByteArray &body)
{
    QByteArray s("\xFF", 1);
    s += char(marker);
    const int length = int(body.size()) + 2;
    s += char(length >> 8);
    s += char(length & 0xFF);
    return s + body;
}

QByteArray marker(uchar m)
{
    return QByteArray("\xFF", 1) + char(m);
}

// A baseline JPEG's layout: headers, one scan whose data holds stuffed FF 00 bytes and a
// restart marker, then the end-of-image marker.
QByteArray baseline(const QByteArray &beforeFrame = {})
{
    return marker(0xD8) + segment(0xE0, QByteArray("JFIF\0\1\1\0\0\1\0\1\0\0", 14)) + beforeFrame
           + segment(0xDB, QByteArray(65, '\x10')) + segment(0xC0, QByteArray("\x08\0\x10\0\x10\x01\x01\x11\0", 9))
           + segment(0xC4, QByteArray(30, '\x01')) + segment(0xDA, QByteArray("\x01\x01\0\0\x3F\0", 6))
           + QByteArray("\x12\x34\xFF\x00\x56\xFF\xD0\x78\xFF\x00\x9A", 11) + marker(0xD9);
}

// A progressive JPEG: several scans, a table between them.
QByteArray progressive()
{
    return marker(0xD8) + segment(0xC2, QByteArray("\x08\0\x10\0\x10\x01\x01\x11\0", 9))
           + segment(0xC4, QByteArray(20, '\x02')) + segment(0xDA, QByteArray("\x01\x01\0\0\0\x01", 6))
           + QByteArray("\xAB\xFF\x00\xCD", 4) + segment(0xC4, QByteArray(20, '\x03'))
           + segment(0xDA, QByteArray("\x01\x01\0\x01\x3F\x10", 6)) + QByteArray("\xEF\x01", 2) + marker(0xD9);
}

TEST(JpegEndTest, EveryCutFileIsToldFromTheWholeOne)
{
    // A thumbnail inside a segment carries its own end marker; it is not the picture's end.
    const QByteArray withThumbnail = baseline(segment(0xFE, baseline()));
    struct Case
    {
        const char *what;
        QByteArray whole;
    };
    const Case cases[] = {
        {"baseline", baseline()},
        {"progressive", progressive()},
        {"thumbnail in a segment", withThumbnail},
        {"fill bytes before a marker", marker(0xD8) + QByteArray("\xFF\xFF", 2) + segment(0xE0, "x") + marker(0xD9)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(JpegEnd::reached(c.whole));
        EXPECT_TRUE(JpegEnd::reached(c.whole + QByteArray(16, '\0'))) << "padding after the end";
        for (qsizetype length = 2; length < c.whole.size(); ++length)
            EXPECT_FALSE(JpegEnd::reached(c.whole.left(length))) << "cut at " << length << " of " << c.whole.size();
    }
}

TEST(JpegEndTest, WhatIsNoJpegIsNotJudged)
{
    for (const QByteArray &bytes : {QByteArray(), QByteArray("\xFF", 1), QByteArray("\x89PNG\r\n\x1a\n", 8),
                                    QByteArray("These are notes.")})
        EXPECT_TRUE(JpegEnd::reached(bytes)) << bytes.toHex().toStdString();
}

TEST(JpegEndTest, AFileIsReadAsItsBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool reached;
    };
    const Case cases[] = {
        {"whole.jpg", baseline(), true},
        {"cut.jpg", baseline().left(60), false},
        {"empty.jpg", QByteArray(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(dir.filePath(QString::fromLatin1(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        EXPECT_EQ(JpegEnd::reachedInFile(file.fileName()), c.reached);
    }
    EXPECT_TRUE(JpegEnd::reachedInFile(dir.filePath(QStringLiteral("gone.jpg")))); // its reader tells
}

} // namespace
