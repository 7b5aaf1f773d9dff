#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// Stored times ("yyyy-MM-dd HH:mm:ss") in the forms the screens and the CSVs show. The
// 12-hour forms are made from the text itself, so no time-zone round trip can shift an
// hour; digits stay ASCII and only the AM/PM marks and month names come from the locale.
// A text that does not parse is given back unchanged.
class StoredTimeText
{
public:
    struct Fields
    {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    };
    // The fields of a well-formed stored time (a real calendar date, hours 0-23).
    static std::optional<Fields> parse(const QString &stored);
    static std::optional<Fields> parse(QByteArrayView stored);

    explicit StoredTimeText(const QLocale &locale = QLocale());

    // "yyyy-MM-dd hh:mm:ss a" (the CSVs' reading and project times).
    QString csvTime(const QString &stored) const;
    // Appends the CSV form of a well-formed time without a temporary; false, with nothing
    // appended, for any other text. The second takes and gives UTF-8 (the CSV writer's).
    bool appendCsvTime(QString &out, const QString &stored) const;
    bool appendCsvTime(QByteArray &out, QByteArrayView stored) const;
    // "hh:mm:ss a".
    QString clock(const QString &stored) const;
    // "MMM dd,yyyy".
    QString day(const QString &stored) const;
    // "MMM dd,yyyy hh:mm:ss a" (the History list's dates).
    QString listDate(const QString &stored) const;

private:
    QString format(const QString &stored, bool withDay, bool withClock) const;
    void appendClock(QString &out, const Fields &f) const;
    void appendDay(QString &out, const Fields &f) const;

    QString m_am;
    QString m_pm;
    QByteArray m_amUtf8;
    QByteArray m_pmUtf8;
    QStringList m_months;
};
