/*
 * Runs the simulator as a child process and reads the first line it prints, which tells the test
 * where to connect. start() makes one attempt, startOnPty() repeats it until the pty is free of
 * another program's lock, and stop() ends the child and keeps its remaining log.
 */
#include "MeterSimProcess.h"
#include "SerialLock.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <utility>
#include <vector>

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
    // Built without ZOVA_METER_SIM the path is empty, so this is false and start() gives up at
    // once.
    const QString path = simulatorPath();
    return !path.isEmpty() && QFileInfo(path).isExecutable();
}

bool MeterSimProcess::start(const QStringList &arguments, int timeoutMs)
{
    if (!available())
        return false;
    m_log.clear();
    m_firstLine.clear();
    m_process->start(simulatorPath(), arguments);
    if (!m_process->waitForStarted(timeoutMs))
        return false;
    // The time allowed applies anew to this second wait, so a slow start can take about twice
    // timeoutMs.
    QDeadlineTimer deadline(timeoutMs);
    while (!m_process->canReadLine()) {
        // At least 1 ms is passed, because waitForReadyRead() takes -1 as no limit.
        if (deadline.hasExpired() || !m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    m_firstLine = QString::fromLocal8Bit(m_process->readLine()).trimmed();
    return !m_firstLine.isEmpty();
}

bool MeterSimProcess::startOnPty(int model, int rate, int timeoutMs)
{
    const QStringList arguments{QStringLiteral("--model"), QString::number(model), QStringLiteral("--pty"),
                                QStringLiteral("--rate"), QString::number(rate)};
    // A simulator whose pty number another program's lock claims runs on, keeping the number
    // taken, while the next one starts on another.
    std::vector<std::unique_ptr<QProcess>> claimed;
    bool started = false;
    for (int attempt = 0; attempt < 16 && !started; ++attempt) {
        if (!start(arguments, timeoutMs))
            break;
        started = !serialLockHeldElsewhere(m_firstLine);
        // The running child moves to the list and a fresh QProcess takes its place, so m_process
        // is not null for the next start().
        if (!started)
            claimed.push_back(std::exchange(m_process, std::make_unique<QProcess>()));
    }
    for (const std::unique_ptr<QProcess> &process : claimed)
        end(*process);
    return started;
}

QString MeterSimProcess::log()
{
    m_log += m_process->readAllStandardError();
    return QString::fromLocal8Bit(m_log);
}

void MeterSimProcess::stop()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    end(*m_process);
    // Read after the child has ended, so that what it logs while shutting down is kept for log().
    m_log += m_process->readAllStandardError();
}

void MeterSimProcess::end(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(1000);
    }
}
