/*
 * Decodes a 14-byte frame into a reading, a unit, a function name and a status text. The low
 * halves of the bytes are joined to seven data bytes, and nothing is decoded unless they pass the
 * zero-sum check. One data byte selects a cell in rows, which gives function, unit and decimals
 * table; another gives the sign and the index into that table. The helpers store their results in
 * members that the later steps and the getters read, so the order in protocalDataProcess matters
 * and initValue has to run before each frame.
 */
#include "protocal7140b.h"

#include "FixedPointText.h"

#include <array>
#include <iterator>
#include <span>

namespace {

using Table = std::span<const int>;
// Decimals for each point position, indexed by dataPoint. With Dot_ACV and position 1 there are
// four decimals, so a count of 12345 reads 1.2345.
constexpr int Dot_A[] = {3, 3, 3, 3, 3};
constexpr int Dot_UA[] = {2, 1};
constexpr int Dot_20MA[] = {2};
constexpr int Dot_MA[] = {3, 2};
constexpr int Dot_ACV[] = {2, 4, 3, 2, 1};
constexpr int Dot_DCV[] = {2, 4, 3, 2, 1};
constexpr int Dot_MV[] = {2};
constexpr int Dot_FRE[] = {3, 2, 4, 3, 2, 4, 3, 2};
constexpr int Dot_RES[] = {2, 4, 3, 2, 4, 3};
constexpr int Dot_CAP[] = {4, 3, 2, 4, 3, 2, 4, 3};
constexpr int Dot_TEMP[] = {1};
// Indexed by enum Dot, so both must keep the same order.
constexpr std::array<Table, 11> decimalsTables = {
    Table(Dot_A), Table(Dot_UA), Table(Dot_20MA), Table(Dot_MA), Table(Dot_ACV), Table(Dot_DCV),
    Table(Dot_MV), Table(Dot_FRE), Table(Dot_RES), Table(Dot_CAP), Table(Dot_TEMP),
};

// The values index the names in funName; a new entry needs its name at the same place and a new
// FunCount. Unit, unitName and UnitCount are tied in the same way.
enum Fun { ACV, FRE, DCM, DCV, RES, Diode, Beep, CAP, Temp, DCA, ACA, F4_20mA };
enum Unit { V, Hz, Pct, Ohm, nF, DegC, DegF, A, mA, mV, uA };
enum Dot { DA, DUA, D20MA, DMA, DACV, DDCV, DMV, DFRE, DRES, DCAP, DTEMP };

// What one range of a function code means. The -1 defaults mark a range without a meaning, which
// protocalStallsType detects by fun.
struct Cell
{
    int fun = -1;
    int unit = -1;
    int dot = -1;
};
// The function code is the row's index, not its key: code 2 has key 3 and code 9 has key 2.
struct Row
{
    int key;
    Cell ranges[4];
};
// Function code (bits 0-3 of D4) -> selector position and the cell of each range.
constexpr Row rows[10] = {
    {0, {{ACV, V, DACV}, {FRE, Hz, DFRE}, {DCM, Pct, DUA}, {}}},
    {1, {{DCV, V, DDCV}, {}, {}, {}}},
    {3, {{FRE, Hz, DFRE}, {DCM, Pct, DUA}, {}, {}}},
    {4, {{RES, Ohm, DRES}, {Diode, V, DDCV}, {Beep, Ohm, DRES}, {CAP, nF, DCAP}}},
    {5, {{Temp, DegC, DTEMP}, {Temp, DegF, DTEMP}, {}, {}}},
    {6, {{DCA, A, DA}, {ACA, A, DA}, {FRE, Hz, DFRE}, {DCM, Pct, DUA}}},
    {7, {{DCA, mA, DMA}, {ACA, mA, DMA}, {}, {}}},
    {8, {{F4_20mA, Pct, D20MA}, {}, {}, {}}},
    {9, {{DCA, uA, DUA}, {ACA, uA, DUA}, {}, {}}},
    {2, {{DCV, mV, DMV}, {ACV, mV, DMV}, {}, {}}},
};

// Texts made once: a copy of a literal costs nothing, a text made from a table would be
// allocated with every reading.
const QString &funName(int fun)
{
    static const QString names[] = {QStringLiteral("ACV"),  QStringLiteral("FRE"),  QStringLiteral("DCM"),
                                    QStringLiteral("DCV"),  QStringLiteral("RES"),  QStringLiteral("Diode"),
                                    QStringLiteral("Beep"), QStringLiteral("CAP"),  QStringLiteral("Temp"),
                                    QStringLiteral("DCA"),  QStringLiteral("ACA"),  QStringLiteral("4~20mA")};
    return names[fun];
}
// funName does no range check of its own; getFun tests against this count first.
constexpr int FunCount = 12;

const QString &unitName(int unit)
{
    static const QString names[] = {QStringLiteral("V"),          QStringLiteral("Hz"),        QStringLiteral("%"),
                                    QStringLiteral("\u03A9"),     QStringLiteral("nF"),        QStringLiteral("\u00B0C"),
                                    QStringLiteral("\u00B0F"),    QStringLiteral("A"),         QStringLiteral("mA"),
                                    QStringLiteral("mV"),         QStringLiteral("\u03BCA")};
    return names[unit];
}
constexpr int UnitCount = 11;

} // namespace

// The reset is needed because decoding stops early on a failed check, appends to LetterSymbols and
// sets Sign only for negative readings. Without it, parts of the previous frame would show.
protocal7140b &protocal7140b::initFromByte(const quint8 *frame)
{
    initValue();
    protocalDataProcess(frame);
    return *this;
}

void protocal7140b::initValue()
{
    m_protocalData2 = ProtocalData2{QStringLiteral(""), QStringLiteral(""), -1, 0};
    stallsType = StallsType{};
    dataValue = QStringLiteral("");
    isHold = false;
    m_checkPassed = false;
}

// An index of 0 or below means no insertion, not insertion at the front. "12345" with "." at 2
// gives "12.345".
QString protocal7140b::InsertStr(const QString &text, const QString &insert, int index)
{
    if (index <= 0)
        return text;
    QString out = text;
    out.insert(index, insert);
    return out;
}

// The highest set bit wins, so 0xC0 gives "HOLD" and not "REL". isHold is only ever set here;
// initValue clears it.
QString protocal7140b::LEDShow(int d5)
{
    if (d5 & 0x80) {
        isHold = true;
        return QStringLiteral("HOLD");
    }
    if (d5 & 0x40)
        return QStringLiteral("REL");
    if (d5 & 0x20)
        return QStringLiteral("Range");
    if (d5 & 0x10)
        return QStringLiteral("Peak");
    return QStringLiteral("");
}

// The decideUnit of -1 left by an unknown function code also ends up at no decimals.
int protocal7140b::decideUnitGetNumberPoint(int decideUnit, int dataPoint)
{
    // An index past a table has no count of its own on the meter; it shows no decimals.
    if (decideUnit < 0 || decideUnit >= int(decimalsTables.size()))
        return 0;
    const Table table = decimalsTables[decideUnit];
    if (dataPoint < 0 || dataPoint >= int(table.size()))
        return 0;
    return table[dataPoint];
}

// For 0x13 the code is 3 and the range 1, which selects key 4 with Diode, V and DDCV. An empty
// cell still sets thisKey but leaves the other fields alone, and codes 10 to 15 change nothing.
protocal7140b::StallsType protocal7140b::protocalStallsType(int d4)
{
    const int code = d4 & 0x0F;
    const int range = (d4 >> 4) & 0x03;
    if (code < int(std::size(rows))) {
        const Row &row = rows[code];
        stallsType.thisKey = row.key;
        const Cell &cell = row.ranges[range];
        if (cell.fun >= 0) {
            stallsType.thisKeyUse = cell.fun;
            stallsType.useUnit = cell.unit;
            stallsType.decideUnit = cell.dot;
        }
    }
    return stallsType;
}

// Only adds the texts whose bits are set and does not clear the others, so it relies on initValue.
// The two low bits limit dataPoint to 0 to 3.
protocal7140b::ProtocalData2 protocal7140b::protocalData2(int d3)
{
    if (d3 & 0x80)
        m_protocalData2.LetterSymbols = QStringLiteral("AC+DC");
    if (d3 & 0x10)
        m_protocalData2.Sign = QStringLiteral("-");
    m_protocalData2.dataType = (d3 >> 3) & 1;
    m_protocalData2.dataPoint = d3 & 0x03;
    return m_protocalData2;
}

namespace {

void dataBytes(const quint8 *frame, int (&d)[7])
{
    // The high halves are masked off: 0x1A and 0x25 give 0xA5.
    for (int k = 0; k < 7; ++k)
        d[k] = (frame[2 * k] & 0x0F) * 16 + (frame[2 * k + 1] & 0x0F);
}

bool sumsToZero(const int (&d)[7])
{
    const int sum = (d[0] + d[1] + d[2] + d[3] + d[4] + d[5]) % 256;
    // The outer modulo covers a sum of 0, where 256 - 0 has to become 0. A sum of 496 leaves 240
    // and needs a check byte of 16.
    return (256 - sum) % 256 == d[6];
}

} // namespace

// Uses the same two helpers as the decoding, so both come to the same verdict, and touches no
// object state.
bool protocal7140b::checkPasses(const quint8 *frame)
{
    int d[7];
    dataBytes(frame, d);
    return sumsToZero(d);
}

void protocal7140b::protocalDataProcess(const quint8 *frame)
{
    int d[7];
    dataBytes(frame, d);
    if (!sumsToZero(d))
        return;
    m_checkPassed = true;

    const int count = getNumber(d[1], d[2]);
    protocalData2(d[3]);
    protocalStallsType(d[4]);
    // Needs both calls above: one sets decideUnit, the other dataPoint.
    const int decimals = decideUnitGetNumberPoint(stallsType.decideUnit, m_protocalData2.dataPoint);
    // Has to follow protocalData2, which assigns LetterSymbols and would overwrite this text. Both
    // together read, for example, "AC+DCHOLD".
    m_protocalData2.LetterSymbols += LEDShow(d[5]);

    // Two bytes: at most five digits, and at most four decimals. The point follows the whole
    // digits also when there are no decimals.
    dataValue = fixedPointText(!m_protocalData2.Sign.isEmpty(), quint64(count), decimals);

    // Certain counts stand for overload and are recognised by their finished text, so the decimals
    // count too: 42105 with four decimals matches, with three it does not.
    if (stallsType.useUnit == Ohm && dataValue == QLatin1StringView("4.2105"))
        dataValue = QStringLiteral(".0L");
    else if (stallsType.useUnit == DegC && dataValue == QLatin1StringView("1346.0"))
        dataValue = QStringLiteral("0L.");
    else if (stallsType.useUnit == DegF && dataValue == QLatin1StringView("2454.8"))
        dataValue = QStringLiteral("0L.");
}

QString protocal7140b::getUnit() const
{
    const int unit = stallsType.useUnit;
    if (unit < 0 || unit >= UnitCount)
        return QStringLiteral("");
    // Relies on the exact overload text set in protocalDataProcess; change both together. The unit
    // then carries a leading blank.
    if (unit == Ohm && dataValue == QLatin1StringView(".0L"))
        return QStringLiteral(" M\u03A9");
    return unitName(unit);
}

QString protocal7140b::getFun() const
{
    const int fun = stallsType.thisKeyUse;
    if (fun < 0 || fun >= FunCount)
        return QStringLiteral("");
    return funName(fun);
}
