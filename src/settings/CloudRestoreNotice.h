#pragma once

#include "NotificationCenter.h"

#include <QObject>
#include <QString>

// Tells the person, once a cloud restore has replaced the local store after its two
// questions, that it is done and what came back: the recordings, projects and alarm presets
// counted on the restored store. The restore runs in the background; its one alert follows
// on this object's thread.
class CloudRestoreNotice : public QObject
{
    Q_OBJECT
public:
    struct Counts
    {
        qsizetype recordings = 0;
        qsizetype projects = 0;
        qsizetype presets = 0;
    };

    // The app's notice: made once, kept with the application object.
    static void install();

    explicit CloudRestoreNotice(QObject *parent = nullptr);

    static QString title();
    // What came back, in the current language.
    static QString message(const Counts &counts);

private:
    void tell();

    ObserverToken m_restored;
};
