#pragma once

#include <QString>

// One reading as a meter shows it, before it is encoded into a family's frame.
// Texts are spelled the way the family's decoder gives them back.
struct SimReading
{
    double value = 0.0;   // in the unit below
    int decimals = 2;     // digits after the point on the display
    QString function;     // "DataFun" of the family ("DCV", "VDC", "NULL"...)
    QString unit;         // "DataUnit" of the family ("V", "mV", "K\u03A9"...)
    bool overload = false; // over range; negative over range when value < 0
    bool hold = false;
    bool autoRange = false;
    bool max = false;
    bool min = false;
    bool rel = false;
    bool peak = false;
    bool diode = false;
    bool beep = false;
    QString acdc;         // coupling: "AC", "DC" or empty (7260 and 7370)
};
