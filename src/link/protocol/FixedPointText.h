#pragma once

#include <QString>
#include <QtGlobal>

// The display text of a meter count: a minus when negative, at least five digits (zeros in
// front) and the point before the last `decimals` of them, or after the last digit when
// `decimals` is 0 (0 to 4). Made in place as one text: it comes with every reading.
QString fixedPointText(bool negative, quint64 magnitude, int decimals);
