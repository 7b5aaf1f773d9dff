/*
 * Forwards the live screens' requests to the stores behind them: pictures to LivePictures, texts
 * to I18NDriver and settings to SettingManager. The settings helpers add a comparison before
 * writing, and the opacity test scans pixels itself.
 */
#include "LiveSupport.h"

#include "I18NDriver.h"
#include "LivePictures.h"
#include "SettingManager.h"

#include <QImage>

namespace LiveSupport {

QPixmap image(const QString &base)
{
    return LivePictures::pixmap(base);
}

QPixmap localizedImage(const QString &key)
{
    return LivePictures::pixmap(I18NDriver::defaultDriver().getString(key));
}

QString text(const QString &key)
{
    return I18NDriver::defaultDriver().getString(key);
}

std::optional<QString> loadSetData(const QString &key)
{
    return SettingManager::loadSetData(key);
}

void saveSettringData(const std::optional<QString> &value, const QString &key)
{
    // An empty optional goes to the store as an invalid QVariant, distinct from an empty string.
    SettingManager::saveSettringData(value ? QVariant(*value) : QVariant(), key);
}

void keepSetting(const QString &value, const QString &key)
{
    // An absent setting differs from every value, even an empty string, so it gets written.
    if (loadSetData(key) != value)
        saveSettringData(value, key);
}

bool settingIsTrue(const QString &key)
{
    return SettingManager::isOn(key);
}
bool whollyOpaque(const QPixmap &picture)
{
    if (picture.isNull())
        return false;
    if (!picture.hasAlphaChannel())
        return true;
    // An alpha channel alone does not make a picture translucent, so the pixels decide; this
    // format lets a line be read as QRgb.
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}
} // namespace LiveSupport
