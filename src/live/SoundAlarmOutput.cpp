#include "SoundAlarmOutput.h"

#include "Bundle.h"
#include "Logging.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>

SoundAlarmOutput::SoundAlarmOutput(QObject *parent)
    : QObject(parent)
{
}

// The media backend loads a sound on a thread of its own that races the application's
// shut-down when a load is still running at exit. So the sound is loaded by the first
// alarm, not by the first reading: a session without an alarm never starts that thread.
void SoundAlarmOutput::loadOnce()
{
    if (m_loadTried)
        return;
    m_loadTried = true;
    const QUrl url = soundUrl();
    if (url.isEmpty()) {
        qCWarning(lcLive) << "alarm sound zova_warn_sound.wav missing from the bundle; using the beep";
        return;
    }
    m_effect = new QSoundEffect(this);
    m_effect->setSource(url);
    m_effect->setVolume(1.0f);
}

SoundAlarmOutput::~SoundAlarmOutput()
{
    finishLoading();
}

void SoundAlarmOutput::finishLoading()
{
    if (!m_effect || m_effect->status() != QSoundEffect::Loading)
        return;
    // The load ends on the backend's thread and is told through queued calls to the effect
    // (and the parts it owns): only those are delivered here, never the app's other events.
    const QDeadlineTimer bound(LoadWaitMs);
    while (m_effect->status() == QSoundEffect::Loading && !bound.hasExpired()) {
        QCoreApplication::sendPostedEvents(m_effect, QEvent::MetaCall);
        for (QObject *part : m_effect->findChildren<QObject *>())
            QCoreApplication::sendPostedEvents(part, QEvent::MetaCall);
        QThread::msleep(2);
    }
    if (m_effect->status() == QSoundEffect::Loading)
        qCWarning(lcLive) << "the alarm sound was still loading when its output closed";
}

QUrl SoundAlarmOutput::soundUrl()
{
    QString path = Bundle::pathForResource(QStringLiteral("zova_warn_sound"), QStringLiteral("wav"));
    if (path.isEmpty()) {
        for (const QString &folder : Bundle::imageFolders()) {
            const QString candidate = folder + QStringLiteral("/zova_warn_sound.wav");
            if (QFile::exists(candidate)) {
                path = candidate;
                break;
            }
        }
    }
    if (path.isEmpty())
        return {};
    // ":/x" resource paths become "qrc:/x" for the media backend.
    return path.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path) : QUrl::fromLocalFile(path);
}

bool SoundAlarmOutput::reportAudioOutputs()
{
    const bool any = !QMediaDevices::audioOutputs().isEmpty();
    static bool told = false;
    if (!any && !told) {
        told = true;
        qCWarning(lcLive) << "no audio output: alarms are shown on screen only";
    }
    return any;
}

bool SoundAlarmOutput::soundReady() const
{
    return m_effect && m_effect->status() != QSoundEffect::Error && !QMediaDevices::audioOutputs().isEmpty();
}

void SoundAlarmOutput::play()
{
    loadOnce();
    if (soundReady()) {
        m_effect->stop();
        m_effect->play();
    } else {
        QApplication::beep();
    }
    qCDebug(lcLive) << "alarm played" << (soundReady() ? "(sound)" : "(beep)")
                    << "- vibration requested (none on this device)";
}
