/*
 * Peels the digits off the magnitude backwards, pads them with zeros, then writes them out
 * forwards behind the sign.
 */
#include "FixedPointText.h"

QString fixedPointText(bool negative, quint64 magnitude, int decimals)
{
    decimals = qBound(0, decimals, 4);
    char digits[24]; // least significant first; 20 digits hold any 64-bit magnitude
    int used = 0;
    do {
        digits[used++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    while (used < 5)
        digits[used++] = '0';
    char text[32];
    int size = 0;
    if (negative)
        text[size++] = '-';
    for (int k = used - 1; k >= 0; --k) {
        text[size++] = digits[k];
        // 1234 with 2 decimals: digits 01234, point after k = 2, so 012.34.
        if (k == decimals)
            text[size++] = '.';
    }
    return QString::fromLatin1(text, size);
}
