#pragma once

#include <QImage>
#include <QString>
#include <QVariant>

#include <optional>

// A small general store: values in the settings store, a stamp of the current day, and
// images in Documents under a name made from their web address.
class InoLocalManager
{
public:
    static InoLocalManager &sharedManager();

    void saveData(const QVariant &value, const QString &key);
    std::optional<QVariant> getDataByKey(const QString &key) const;
    // PNG when the address has 7 characters or fewer or the name contains "png", else JPEG
    // (quality 100); written atomically. True when written.
    bool saveImageToLocal(const QString &address, const QImage &image);
    QImage getImageFromLocal(const QString &address) const;
    void saveDateByKey(const QString &key);
    // Today as "yyyy-MM-dd" (calendar year, C locale).
    QString getCurrentDate() const;

    // The file name for an address: longer than 7 characters loses a leading "http://"
    // (any case) and has every "/" replaced by "~###~".
    static QString fileNameForAddress(const QString &address);

private:
    InoLocalManager() = default;
};
