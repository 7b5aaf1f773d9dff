/*
 * Fills five fields of a record, then checks its map, the record read back from that map, and its
 * JSON text.
 */
#include "ReadingRecord.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

TEST(ReadingRecord, AbsentKeysLeftOutFlagsAsBooleans)
{
    ReadingRecord r;
    r.dataValue = QStringLiteral("12.34");
    r.dataUnit = QStringLiteral("\u03BCA");
    r.dataHoldsign = QStringLiteral(""); // empty stays
    r.dataFlagDiode = true;
    r.dataFlagCall = false;

    const QVariantMap map = r.toVariantMap();
    // An empty text and a false flag count as present; only unset fields such as DataFun have no
    // key.
    EXPECT_EQ(map.size(), 5);
    EXPECT_FALSE(map.contains(QStringLiteral("DataFun")));
    EXPECT_EQ(map.value(QStringLiteral("DataHoldsign")).toString(), QStringLiteral(""));
    EXPECT_EQ(map.value(QStringLiteral("DataFlagDiode")).typeId(), QMetaType::Bool);
    EXPECT_EQ(ReadingRecord::fromVariantMap(map), r);

    const QByteArray json = QJsonDocument(r.toJson()).toJson(QJsonDocument::Compact);
    // The literal is split before "A" because a hex escape would otherwise take that letter as
    // another digit.
    EXPECT_EQ(json, QByteArray("{\"DataFlagCall\":false,\"DataFlagDiode\":true,\"DataHoldsign\":\"\","
                               "\"DataUnit\":\"\xce\xbc" "A\",\"DataValue\":\"12.34\"}"));
}
