#pragma once

// Helpers for widget tests of several screens (header-only: include it only where the test
// links the platform widgets).
#include "Alert.h"
#include "WheelPicker.h"

#include <QList>
#include <QStringList>
#include <QTest>

#include <optional>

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
    QStringList messages() const
    {
        QStringList m;
        for (const auto &r : requests)
            m << r.message;
        return m;
    }
    QList<Alert::Request> requests;
};

// Turns a wheel one row at a time, as a user clicking the neighbouring row would.
inline void turnTo(WheelPicker *picker, int component, int row)
{
    for (int guard = 0; guard < 80 && picker->selectedRowInComponent(component) != row; ++guard) {
        const int now = picker->selectedRowInComponent(component);
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->rowCentre(component, row > now ? now + 1 : now - 1));
    }
}
