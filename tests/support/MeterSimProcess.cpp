#include "MeterSimProcess.h"

#include <QDeadlineTimer>
#include <QFileInfo>

namespace {
QString simulatorPath()
{
#ifdef ZOVA_METER_SIM
    return QStringLiteral(ZOVA_METER_SIM);
#else
    return QString();
#endif
}
} // namespace

bool MeterSimProcess::available()
{
    const QString path = simulatorPath();
    return !path.isEmpty() && QFileInfo(path).isExecutable();
}

bool MeterSimProcess::start(const QStringList &arguments, int timeoutMs)
{
    if (!available())
        return false;
    m_log.clear();
    m_firstLine.clear();
    m_process.start(simulatorPath(), arguments);
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    m_firstLine = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    return !m_firstLine.isEmpty();
}

bool MeterSimProcess::startOnPty(int model, int rate, int timeoutMs)
{
    return start({QStringLiteral("--model"), QString::number(model), QStringLiteral("--pty"), QStringLiteral("--rate"),
                  QString::number(rate)},
                 timeoutMs);
}

QString MeterSimProcess::log()
{
    m_log += m_process.readAllStandardError();
    return QString::fromLocal8Bit(m_log);
}

void MeterSimProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
    m_log += m_process.readAllStandardError();
}
