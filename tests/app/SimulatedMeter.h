#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// A meter-sim process on a pty: the meter a scenario plugs in and pulls out.
class SimulatedMeter
{
public:
    static bool available();
    static QString simulatorPath();

    ~SimulatedMeter() { stop(); }

    // Starts `meter-sim --model MODEL --pty --rate RATE`; false when no pty path arrives in time.
    bool start(int model, int rate = 20, int timeoutMs = 3000);
    QString devicePath() const { return m_devicePath; }
    // Everything it logged so far (the key frames it received among it).
    QString log();
    // Lets it go the way a meter goes away (SIGTERM), and waits for that.
    void stop();

private:
    QProcess m_process;
    QString m_devicePath;
    QByteArray m_log;
};
