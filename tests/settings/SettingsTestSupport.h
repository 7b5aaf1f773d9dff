#pragma once

#include "Alert.h"
#include "I18NDriver.h"
#include "UserDefaults.h"
#include "WheelPicker.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <optional>

inline std::optional<QString> setting(const QString &key)
{
    return UserDefaults::standardUserDefaults().string(key);
}

inline void setSetting(const QString &key, const QString &value)
{
    UserDefaults::standardUserDefaults().setString(key, value);
}

inline QString L(const char *key)
{
    return I18NDriver::defaultDriver().getString(QString::fromLatin1(key));
}

// Records every alert and answers it with its first button.
struct AlertRecorder
{
    AlertRecorder()
    {
        Alert::setAnswerer([this](const Alert::Request &r) -> std::optional<int> {
            requests << r;
            return 0;
        });
    }
    ~AlertRecorder() { Alert::setAnswerer({}); }
    QList<Alert::Request> requests;
};

inline QString screenshotPath(const QString &name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}

// Turns a wheel row by row with clicks, as a person would.
inline void turnTo(WheelPicker *picker, int component, int row)
{
    for (int guard = 0; guard < 80 && picker->selectedRowInComponent(component) != row; ++guard) {
        const int now = picker->selectedRowInComponent(component);
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->rowCentre(component, row > now ? now + 1 : now - 1));
    }
}
