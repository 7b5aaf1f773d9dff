#pragma once

#include <QFont>
#include <QHash>
#include <QPair>
#include <QStringList>

// The pixel size a chart's value labels are set in: the base font's, one pixel smaller at a
// time (not below 8) while the widest label is wider than the room left of the axis. Each
// label's width at each size is measured once and kept, so a zoom or pan that brings new
// labels measures only those; the size chosen is the one measuring them all afresh gives.
class ValueLabelFit
{
public:
    static constexpr double kRoom = 42;
    static constexpr int kSmallest = 8;

    // The size, from the kept widths where the labels were measured before.
    int pixelSize(const QFont &base, const QStringList &labels);
    // The size measuring every label afresh gives.
    static int freshPixelSize(const QFont &base, const QStringList &labels);
    // Loads the font at every size a fit may measure or draw at, and puts the glyphs of
    // numbers drawn at `dpr` into the painter's cache, so that the first fit of new labels
    // (a zoom's) measures and draws without loading fonts.
    static void prepare(const QFont &base, double dpr);

private:
    double width(const QFont &font, const QString &label);

    QFont m_base;
    QHash<QPair<int, QString>, double> m_widths;  // by pixel size and label
    QStringList m_lastLabels;
    int m_lastSize = 0;
};
