/*
 * Carries the values of one archive entry, taken by the constructor and handed out through
 * getters.
 */
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

// The description of one archive entry.
class FileInZipInfo
{
public:
    // `length` is the uncompressed size and `size` the compressed one: mixed up, they still
    // compile. Both have 32 bits, so neither can express 4 GiB or more.
    FileInZipInfo(const QString &name, std::uint32_t length, std::int32_t level, bool crypted,
                  std::uint32_t size, const QDateTime &date, std::uint32_t crc32);

    std::uint32_t length() const { return m_length; } // uncompressed size
    std::int32_t level() const { return m_level; }     // -1 default, 0 stored, 1 fastest, 9 best
    bool crypted() const { return m_crypted; }
    std::uint32_t size() const { return m_size; }     // compressed size
    QDateTime date() const { return m_date; }
    std::uint32_t crc32() const { return m_crc32; }
    QString name() const { return m_name; }

private:
    std::uint32_t m_length;
    std::int32_t m_level;
    bool m_crypted;
    std::uint32_t m_size;
    QDateTime m_date;
    std::uint32_t m_crc32;
    QString m_name;
};
