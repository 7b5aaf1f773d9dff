/*
 * Shrinks an oversized photo to fit a square: 8000 x 6000 becomes 4096 x 3072.
 */
#include "PhotoSize.h"

QSize PhotoSize::kept(const QSize &size, int largestSide)
{
    if (!size.isValid() || (size.width() <= largestSide && size.height() <= largestSide))
        return size;
    return size.scaled(largestSide, largestSide, Qt::KeepAspectRatio);
}
