#pragma once

#include "ZOVAHistoryDetailModel.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <vector>

namespace charttest {

inline ZOVAHistoryDetailModel reading(float value, const QString &unit = QStringLiteral("V"), int n = 0)
{
    ZOVAHistoryDetailModel m;
    m.value = value;
    m.valueUnit = unit;
    m.valueName = QStringLiteral("Rec_%1").arg(n + 1);
    m.valueExtra = QString::asprintf("%.4f", double(value));
    m.valueType = QStringLiteral("VDC");
    m.recordTime = QStringLiteral("2015-03-07 14:05:09");
    return m;
}

inline std::vector<ZOVAHistoryDetailModel> readings(const std::vector<float> &values, const QString &unit = QStringLiteral("V"))
{
    std::vector<ZOVAHistoryDetailModel> list;
    for (size_t i = 0; i < values.size(); ++i)
        list.push_back(reading(values[i], unit, int(i)));
    return list;
}

inline QString artifactDir()
{
    QString dir = qEnvironmentVariable("ZOVA_TEST_ARTIFACTS");
    if (dir.isEmpty())
        dir = QStringLiteral(ZOVA_CHARTS_ARTIFACTS);
    QDir().mkpath(dir);
    return dir;
}

inline bool saveArtifact(const QImage &img, const QString &name)
{
    return img.save(artifactDir() + QLatin1Char('/') + name);
}

// Colour distance per channel, ignoring alpha.
inline int colourDistance(QRgb a, QColor b)
{
    return std::max({std::abs(qRed(a) - b.red()), std::abs(qGreen(a) - b.green()), std::abs(qBlue(a) - b.blue())});
}

} // namespace charttest
