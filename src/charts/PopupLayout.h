#pragma once

#include "ZOVAHistoryDetailModel.h"

#include <QPointF>
#include <QRect>
#include <QString>

#include <functional>

// Where a stored chart's value pop-up goes and what it says. Pure, so placement and texts
// are checked without a display.
class PopupLayout
{
public:
    struct Placement
    {
        int style = 0;  // ZOVAPopView arrow style
        QRect frame;    // in chart coordinates, 123 x 89
    };

    struct ValueTexts
    {
        QString name;
        QString value;
        QString fun;
        QString time;
    };

    struct RenameTexts
    {
        QString name;
        QString value;
    };

    using Lookup = std::function<QString(const QString &key)>;

    // Chooses the bubble's side from the point's distance to the chart's left and top
    // edges (123 and 89 are the bubble's size).
    static Placement place(QPointF point);

    // Value pop-up of the stored and compare charts. An empty valueExtra becomes "0.0000"
    // in the reading itself (later exports show it too). fun: the function text shown.
    static ValueTexts storedTexts(ZOVAHistoryDetailModel &m, const QString &fun, const Lookup &tr);
    // Rename pop-up of the live graph: name alone and "value unit".
    static RenameTexts renameTexts(ZOVAHistoryDetailModel &m);
    // The time line: reformatted as "MMM dd,yyyy hh:mm:ss a" only with the English table;
    // a text that does not parse is shown as stored.
    static QString timeText(const std::optional<QString> &recordTime, bool englishTable);

    // Keys of the caption texts.
    static constexpr const char *kNameKey = "DATA_DETAIL_NAME";
    static constexpr const char *kValueKey = "DATA_DETAIL_VALUE";
    static constexpr const char *kFunKey = "DATA_DETAIL_FUN";
};
