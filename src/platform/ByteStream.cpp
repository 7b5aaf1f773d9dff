/*
 * Gives one-way streams a failing default for the other direction and passes events to the
 * delegate, if one is set.
 */
#include "ByteStream.h"

qint64 ByteStream::read(char *, qint64)
{
    return -1;
}

qint64 ByteStream::write(const char *, qint64)
{
    return -1;
}

void ByteStream::notifyDelegate(int eventCode)
{
    if (m_delegate)
        m_delegate->streamHandleEvent(this, eventCode);
}
