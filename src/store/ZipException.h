#pragma once

#include <QString>

#include <stdexcept>

// Every failure of the zip wrapper: the library's error code (0 when there is none) and a
// fixed message.
class ZipException : public std::runtime_error
{
public:
    explicit ZipException(const QString &reason);
    ZipException(int error, const QString &reason);

    int error() const { return m_error; }
    QString reason() const { return m_reason; }
    static constexpr const char *name() { return "ZipException"; }

private:
    int m_error = 0;
    QString m_reason;
};
