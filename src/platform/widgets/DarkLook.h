#pragma once

#include <QColor>
#include <QLatin1StringView>

// The colours of the dark screens (History, Projects), kept in one place so the Tools,
// More and settings screens stay in step with them.
namespace DarkLook {
inline constexpr QLatin1StringView Page("#141a22");      // page background
inline constexpr QLatin1StringView Row("#1c2430");       // rows, panels, bars
inline constexpr QLatin1StringView Pressed("#26303d");   // a row being pressed
inline constexpr QLatin1StringView Line("#2c3846");      // borders and separators
inline constexpr QLatin1StringView Text("#e6edf3");      // main text
inline constexpr QLatin1StringView Caption("#a5b4c4");   // row captions
inline constexpr QLatin1StringView Muted("#7d8b9a");     // hints, disclosure marks
inline constexpr QLatin1StringView Accent("#4fd1cb");    // values and highlights

inline QColor colour(QLatin1StringView name) { return QColor(QString(name)); }
} // namespace DarkLook
