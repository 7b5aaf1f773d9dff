#pragma once

// Helpers for widget tests of several screens (header-only: include it only where the test
// links the platform widgets).
#include "Alert.h"
#include "WheelPicker.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>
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

// Contrast ratio of two colours as accessibility guidelines count it (1 to 21; 4.5 is the
// least for body text).
// For a look by eye: with ZOVA_TEST_SHOTS naming a folder, keeps a picture of the widget
// there as <name>.png. Returns whether one was kept.
inline bool keepShot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("ZOVA_TEST_SHOTS");
    if (folder.isEmpty() || !widget)
        return false;
    QDir().mkpath(folder);
    return widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

inline double contrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast any pixel of `area` has against `background`: for text drawn
// there, the contrast of its glyphs' cores.
inline double strongestContrast(const QImage &image, const QRect &area, const QColor &background)
{
    double best = 1.0;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = std::max(best, contrastRatio(image.pixelColor(x, y), background));
    return best;
}
