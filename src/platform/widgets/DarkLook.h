#pragma once

#include "AppStyle.h"

#include <QColor>
#include <QString>

// Short names of the palette roles most screens use in their style sheets
// ("color: %1;".arg(DarkLook::Text)). The colours themselves live in the palette resource.
namespace DarkLook {
inline const QString Page = AppStyle::css(AppStyle::Page);       // page background
inline const QString Row = AppStyle::css(AppStyle::Row);         // rows, panels, bars
inline const QString Pressed = AppStyle::css(AppStyle::Pressed); // a row being pressed
inline const QString Line = AppStyle::css(AppStyle::Line);       // borders and separators
inline const QString Text = AppStyle::css(AppStyle::Text);       // main text
inline const QString Caption = AppStyle::css(AppStyle::Caption); // row captions
inline const QString Muted = AppStyle::css(AppStyle::Muted);     // hints, disclosure marks
inline const QString Accent = AppStyle::css(AppStyle::Accent);   // values and highlights

inline QColor colour(const QString &css) { return QColor::fromString(css); }
} // namespace DarkLook
