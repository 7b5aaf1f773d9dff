// The backup's version as its file gives it: a number or a text read up to its first
// non-digit, none without a dictionary, so that a garbled file never reads as a newer backup.
#include "BackupVersionFile.h"
#include "PropertyList.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

TEST(BackupVersionFileTest, TheVersionIsReadFromTheFilesDictionaryAlone)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        int version;
    };
    const auto dict = [](const QVariant &value) {
        return PropertyList::serialize(QVariantMap{{QStringLiteral("SQLversion"), value}});
    };
    const std::vector<Case> cases = {
        {"a text as written", dict(QStringLiteral("7")), 7},
        {"a number", dict(qlonglong(12)), 12},
        {"blanks and a sign", dict(QStringLiteral("  +4")), 4},
        {"a negative text", dict(QStringLiteral("-3")), -3},
        {"digits then letters", dict(QStringLiteral("15abc")), 15},
        {"no digits", dict(QStringLiteral("abc")), 0},
        {"beyond an int", dict(QStringLiteral("99999999999")), INT_MAX},
        {"no version key", PropertyList::serialize(QVariantMap{{QStringLiteral("other"), 3}}), 0},
        {"not a dictionary", PropertyList::serialize(QVariantList{1, 2}), -1},
        {"not a property list", QByteArrayLiteral("SQLversion=9"), -1},
        {"empty", QByteArray(), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BackupVersionFile::versionOf(c.bytes), c.version);
    }
}
