#pragma once

#include "AlarmOutput.h"

#include <QObject>
#include <QUrl>

class QSoundEffect;

// The alarm as the bundle sound "zova_warn_sound.wav", loaded by the first alarm and replayed from the
// start on every play(). When the sound cannot be loaded (no audio device, missing
// resource) the system beep stands in, so an alarm is never silent by accident.
// Desktops have no vibration; the live screen's alarm notice is shown instead, sound or not.
class SoundAlarmOutput : public QObject, public AlarmOutput
{
    Q_OBJECT
public:
    explicit SoundAlarmOutput(QObject *parent = nullptr);
    ~SoundAlarmOutput() override;

    void play() override;

    // The resource the sound is read from ("qrc:/…"); empty when the bundle lacks it.
    static QUrl soundUrl();
    bool soundReady() const;
    // Whether any audio output exists; the first call without one logs that alarms are
    // shown only (the window's alarm notice stands in for the sound and the vibration).
    static bool reportAudioOutputs();

    // How long closing waits for a load still running: the backend's loading thread would
    // otherwise race the application's end and can hold the process there.
    static constexpr int LoadWaitMs = 1000;

private:
    void loadOnce();
    void finishLoading();

    QSoundEffect *m_effect = nullptr;
    bool m_loadTried = false;
};
