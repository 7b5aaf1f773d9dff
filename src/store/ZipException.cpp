/*
 * Keeps the message twice: UTF-8 for what(), QString for reason().
 */
#include "ZipException.h"

ZipException::ZipException(const QString &reason) : ZipException(0, reason) {}

ZipException::ZipException(int error, const QString &reason)
    : std::runtime_error(reason.toStdString()), m_error(error), m_reason(reason)
{
}
