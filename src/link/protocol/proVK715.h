#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// Second reader of A0 records, written for the 715 meter: checks one whole record and
// fills one result with the reading and, for multi-value records, three display lines.
// Nothing in the app uses it; it stays for the 715 tools.
class proVK715
{
public:
    struct TestData
    {
        int data_type = 0;
        int test_type = 0;
        QString value;
        QString unit;
        QString value1;
        QString value2;
        QString value3;
    };

    proVK715() { initSturct(); }
    explicit proVK715(QByteArrayView record) { initFromData(record); }

    // Reads one record; false (and a log line) when it is not an accepted A0 record.
    bool initFromData(QByteArrayView record);

    static QString subUnitString(const QString &text);
    static QString floatStringFormat(float value);
    void initSturct();
    static bool is715RevData(QByteArrayView record);
    // Kind 0 to 5, or -1 when the length is below 3 or type and length do not match.
    static int getDataType(const quint8 *bytes, qsizetype length);
    static bool isAVK715RevData(const quint8 *bytes, qsizetype length);
    static quint32 getNumSum(const quint8 *bytes, qsizetype length);
    static quint16 getNumCheckSum(quint8 high, quint8 low);

    const TestData &testdata() const { return m_testdata; }
    void setTestdata(const TestData &data) { m_testdata = data; }

private:
    TestData m_testdata;
};
