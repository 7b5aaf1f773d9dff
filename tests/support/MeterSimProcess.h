#pragma once

#include "EventWait.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// The meter-sim tool as a child process: its first stdout line is the pty path or port.
class MeterSimProcess
{
public:
    static bool available();

    ~MeterSimProcess() { stop(); }

    // Starts meter-sim with these arguments; false when it does not start or print its
    // first line within the timeout.
    bool start(const QStringList &arguments, int timeoutMs = kEventWaitMs);
    // Starts `meter-sim --model MODEL --pty --rate RATE`: the meter a test plugs in and pulls out.
    bool startOnPty(int model, int rate = 20, int timeoutMs = kEventWaitMs);
    QString firstLine() const { return m_firstLine; }
    // Everything the simulator logged so far (key frames it received...).
    QString log();
    // Lets it exit the way a meter goes away (SIGTERM), and waits for that.
    void stop();
    bool isRunning() const { return m_process->state() != QProcess::NotRunning; }

private:
    static void end(QProcess &process);

    std::unique_ptr<QProcess> m_process = std::make_unique<QProcess>();
    QString m_firstLine;
    QByteArray m_log;
};
