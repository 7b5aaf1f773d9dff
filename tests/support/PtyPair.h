#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal standing in for a meter's serial device: the test plays the meter on
// the master side; the link opens slavePath(). Closing the master unplugs the "meter".
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return m_master >= 0; }
    int masterFd() const { return m_master; }
    QString slavePath() const { return m_slavePath; }

    // Meter side: bytes to the link, bytes from the link (non-blocking, whatever is there).
    bool write(const QByteArray &bytes);
    QByteArray readAvailable();
    // Unplugs the meter now.
    void closeMaster();
    // Closes the masters of pairs gone out of scope (call once the link has let go).
    static void releaseRetired();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};
