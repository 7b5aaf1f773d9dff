#pragma once

#include <QPixmap>
#include <QString>

#include <optional>

// The live screens' access to pictures, texts and settings in one place, so that widgets
// stay free of store details.
namespace LiveSupport {
// A bundle picture by base name with the extension "png" ("@2x" on dense screens).
QPixmap image(const QString &base);
// The picture whose base name is the localised text of `key`.
QPixmap localizedImage(const QString &key);
// The localised text of a key.
QString text(const QString &key);

std::optional<QString> loadSetData(const QString &key);
void saveSettringData(const std::optional<QString> &value, const QString &key);
// The same, written only when the setting holds something else: each write rewrites the
// settings file on the calling thread, and most starts find these as they were left.
void keepSetting(const QString &value, const QString &key);
// True when every pixel of the picture is opaque: a widget drawing it over its whole face
// may be marked opaque, so nothing beneath is painted when it repaints.
bool whollyOpaque(const QPixmap &picture);

// A setting read by its boolean value; absent reads as NO.
bool settingIsTrue(const QString &key);
} // namespace LiveSupport
