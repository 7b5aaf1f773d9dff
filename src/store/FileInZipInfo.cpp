/*
 * Fills the description of an archive entry in one go, as the class offers nothing but getters
 * afterwards.
 */
#include "FileInZipInfo.h"

FileInZipInfo::FileInZipInfo(const QString &name, std::uint32_t length, std::int32_t level, bool crypted,
                             std::uint32_t size, const QDateTime &date, std::uint32_t crc32)
    : m_length(length), m_level(level), m_crypted(crypted), m_size(size), m_date(date), m_crc32(crc32), m_name(name)
{
}
