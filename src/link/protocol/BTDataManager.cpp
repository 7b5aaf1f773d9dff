#include "BTDataManager.h"

#include "BTDataManagerDelegate.h"
#include "DeviceType.h"
#include "Logging.h"
#include "VK7370protocal.h"
#include "VK73Sprotocal.h"
#include "protocal7140b.h"
#include "protocal7260b.h"

#include <algorithm>
#include <exception>

namespace {

constexpr qsizetype BufferLimitBytes = BTDataManager::BufferLimitHexChars / 2;
// What is kept of a buffer without any header: a header may straddle the chunk boundary.
constexpr qsizetype KeptTailBytes = 2;
constexpr int Path7370 = 7370;
constexpr int PathA0 = 1;

inline quint8 at(const QByteArray &b, qsizetype i)
{
    return static_cast<quint8>(b[i]);
}

// Byte length of the A0 record type, 0 when unknown.
int a0RecordBytes(quint8 type, int deviceType)
{
    switch (type) {
    case 0x80: return 27;
    case 0x81: return 59;
    case 0x82: return 35;
    case 0x83: return 47;
    case 0x84: return 36;
    case 0x85: return 34;
    case 0x86: return deviceType == 715 ? 30 : 21;
    default: return 0;
    }
}

bool is7370HeaderAt(const QByteArray &b, qsizetype p)
{
    return at(b, p) == 0xf0 && at(b, p + 1) == 0xaa && at(b, p + 2) == 0x55;
}

bool isA0HeaderAt(const QByteArray &b, qsizetype p)
{
    return at(b, p) == 0xa0 && (at(b, p + 1) & 0xF0) == 0x80;
}

ReadingRecord record7140(const protocal7140b &d)
{
    ReadingRecord r;
    r.dataValue = d.getDataValue();
    r.dataUnit = d.getUnit();
    r.dataFun = d.getFun();
    r.dataAutosign = d.getAutoSign();
    r.dataPeaksign = d.getPeakSign();
    r.dataMaxsign = d.getMaxSign();
    r.dataMinsign = d.getMinSign();
    r.dataHoldsign = d.getHoldSign();
    r.dataFlagDiode = d.getFlagDiode();
    r.dataFlagCall = d.getFlagCall();
    return r;
}

ReadingRecord record7260(const protocal7260b &d)
{
    ReadingRecord r;
    r.dataValue = d.getValue();
    r.dataUnit = d.getUnit();
    r.dataFun = QStringLiteral("NULL");
    r.dataAutosign = d.getAuto();
    r.dataMaxsign = d.getMAX();
    r.dataMinsign = d.getMIN();
    r.dataHoldsign = d.getHOLD();
    if (d.isAC())
        r.dataACDC = d.getAC();
    if (d.isDC())
        r.dataACDC = d.getDC();
    r.dataFlagDiode = d.isDiode();
    r.dataFlagCall = d.isBeep();
    return r;
}

// The 7370 and A0 decoders read the same fields under the same names.
template <typename Decoder>
ReadingRecord recordOf(const Decoder &d)
{
    ReadingRecord r;
    r.dataValue = d.GetDatavalue();
    r.dataUnit = d.GetUnit();
    r.dataFun = d.GetFun();
    r.dataAutosign = d.GetAutosign();
    r.dataPeaksign = d.GetPeaksign();
    r.dataMaxsign = d.GetMaxsign();
    r.dataMinsign = d.GetMinsign();
    r.dataHoldsign = d.GetHoldsign();
    r.dataFlagDiode = d.GetFlagDiode();
    r.dataFlagCall = d.GetFlagCall();
    return r;
}

// A failing receiver is logged; the others still get the reading.
template <typename Call>
void callReceiver(Call &&call)
{
    try {
        call();
    } catch (const std::exception &e) {
        qCWarning(lcFrames) << "reading receiver failed:" << e.what();
    } catch (...) {
        qCWarning(lcFrames) << "reading receiver failed";
    }
}

} // namespace

BTDataManager::BTDataManager() = default;
BTDataManager::~BTDataManager() = default;

BTDataManager &BTDataManager::defaultManager()
{
    static BTDataManager instance;
    return instance;
}

BTDataManager::ListenerId BTDataManager::addListener(Listener listener)
{
    const ListenerId id = m_nextId++;
    m_listeners.push_back({id, std::make_shared<Listener>(std::move(listener))});
    return id;
}

void BTDataManager::removeListener(ListenerId id)
{
    std::erase_if(m_listeners, [id](const Entry &e) { return e.id == id; });
}

QString BTDataManager::receiveDataString() const
{
    return QString::fromLatin1(m_buffer.mid(m_start).toHex());
}

void BTDataManager::clearBuffer()
{
    m_buffer.clear();
    m_start = 0;
    m_searched = 0;
}

QString BTDataManager::filterHead(const QString &text, const QString &head)
{
    if (head.isEmpty())
        return text;
    for (qsizetype p = text.indexOf(head); p >= 0; p = text.indexOf(head, p + 1)) {
        if (p % 2 == 0)
            return text.mid(p);
    }
    return text;
}

bool BTDataManager::isDataEqualToString(const QString &text)
{
    return text.startsWith(u"a08") && text.endsWith(u"a1");
}

int BTDataManager::isEqualToType(const QString &type)
{
    return isEqualToType(type, devicetype.load());
}

int BTDataManager::isEqualToType(const QString &type, int deviceType)
{
    static const char16_t *const types[] = {u"80", u"81", u"82", u"83", u"84", u"85", u"86"};
    for (int k = 0; k < 7; ++k) {
        if (type == QStringView(types[k]))
            return 2 * a0RecordBytes(quint8(0x80 + k), deviceType);
    }
    return 0;
}

void BTDataManager::deliver(const ReadingRecord &record)
{
    m_overflowLogged = false;
    if (m_delegate)
        callReceiver([&] { m_delegate->dataManager(this, record); });
    if (m_listeners.empty())
        return;
    // A receiver may remove itself or others; a removed one is not called any more.
    const std::vector<Entry> listeners = m_listeners;
    for (const Entry &entry : listeners) {
        const bool present = std::any_of(m_listeners.begin(), m_listeners.end(),
                                         [&entry](const Entry &e) { return e.id == entry.id; });
        if (!present)
            continue;
        callReceiver([&] { (*entry.listener)(record); });
    }
}

void BTDataManager::parseData(QByteArrayView chunk)
{
    if (m_parsing) {
        m_pending.emplace_back(chunk.toByteArray());
        return;
    }
    m_parsing = true;
    try {
        parseOne(chunk);
        // Chunks handed in by receivers while parsing, in order.
        for (size_t k = 0; k < m_pending.size(); ++k) {
            const QByteArray next = m_pending[k];
            parseOne(next);
        }
    } catch (const std::exception &e) {
        qCWarning(lcFrames) << "chunk dropped:" << e.what();
    } catch (...) {
        qCWarning(lcFrames) << "chunk dropped";
    }
    m_pending.clear();
    m_parsing = false;
}

void BTDataManager::parseOne(QByteArrayView chunk)
{
    if (chunk.size() == protocal7140b::FrameLength) {
        const auto *b = reinterpret_cast<const quint8 *>(chunk.data());
        if ((b[0] >> 4) == 1 && (b[1] >> 4) == 2 && (b[2] >> 4) == 3 && (b[8] >> 4) == 9) {
            const protocal7140b decoder(b);
            // An empty reading would count downstream as a unit change and stop a recording.
            if (!decoder.checkPassed()) {
                qCWarning(lcFrames).noquote()
                    << "7140 frame fails its check, no reading:" << chunk.toByteArray().toHex(' ');
                return;
            }
            deliver(record7140(decoder));
            return;
        }
        if ((b[0] == 0x2b || b[0] == 0x2d) && b[12] == 0x0d && b[13] == 0x0a) {
            deliver(record7260(protocal7260b(b)));
            return;
        }
    }

    m_buffer.append(chunk.data(), chunk.size());
    const int path = devicetype.load() == 7370 ? Path7370 : PathA0;
    if (path != m_searchedFor) {
        m_searchedFor = path;
        m_searched = 0;
    }
    if (path == Path7370)
        scan7370();
    else
        scanA0();
    bound();
    if (m_start > 0) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
}

void BTDataManager::scan7370()
{
    constexpr qsizetype frame = VK7370protocal::FrameLength;
    while (m_buffer.size() - m_start > 3) {
        qsizetype p = m_start + m_searched;
        const qsizetype end = m_buffer.size() - 2;
        while (p < end && !is7370HeaderAt(m_buffer, p))
            ++p;
        if (p >= end) {
            m_searched = std::max<qsizetype>(0, end - m_start);
            return;
        }
        m_searched = p - m_start;
        if (m_buffer.size() - p < frame)
            return; // the rest of the frame comes with a later chunk
        VK7370protocal decoder;
        decoder.ReleasePacket(QByteArrayView(m_buffer).sliced(p, frame));
        // Cut before calling out: a receiver may touch the buffer.
        m_start = p + frame;
        m_searched = 0;
        deliver(recordOf(decoder));
    }
}

void BTDataManager::scanA0()
{
    // Drop what precedes the first header.
    {
        qsizetype p = m_start + m_searched;
        const qsizetype end = m_buffer.size() - 1;
        while (p < end && !isA0HeaderAt(m_buffer, p))
            ++p;
        if (p >= end) {
            // No header at all, so no record either.
            m_searched = std::max<qsizetype>(0, end - m_start);
            return;
        }
        m_start = p;
        m_searched = 0;
    }
    const int deviceType = devicetype.load();
    while (m_buffer.size() - m_start > 1) {
        // Records are cut only once a chunk has ended exactly on a record's end.
        if (at(m_buffer, m_buffer.size() - 1) != 0xa1)
            return;
        qsizetype p = m_start;
        const qsizetype end = m_buffer.size() - 1;
        int length = 0;
        for (; p < end; ++p) {
            if (isA0HeaderAt(m_buffer, p) && (length = a0RecordBytes(at(m_buffer, p + 1), deviceType)) > 0)
                break;
        }
        if (p >= end)
            return;
        if (m_buffer.size() - p < length)
            return; // the rest of the record comes with a later chunk
        const QByteArrayView record = QByteArrayView(m_buffer).sliced(p, length);
        m_start = p + length;
        m_searched = 0;
        if (static_cast<quint8>(record.back()) != 0xa1) {
            qCWarning(lcFrames).noquote() << "==指令有误=" + QString::fromLatin1(record.toByteArray().toHex());
            continue;
        }
        VK73Sprotocal decoder;
        decoder.ReleasePacket(record);
        if (const auto problem = decoder.problem(); problem != VK73Sprotocal::Problem::None) {
            // A meter that sends one such record tends to send many: told once each kind.
            const unsigned bit = 1u << unsigned(problem);
            if (!(m_problemsLogged & bit)) {
                m_problemsLogged |= bit;
                qCDebug(lcFrames).noquote()
                    << (decoder.isMalformed() ? "A0 record with a control character in its unit, dropped:"
                                              : "A0 reading not finite or past any display, shown as over range:")
                    << QString::fromLatin1(record.toByteArray().toHex());
            }
            if (decoder.isMalformed())
                continue;
        }
        deliver(recordOf(decoder));
    }
}

void BTDataManager::bound()
{
    const qsizetype kept = m_buffer.size() - m_start;
    if (kept <= BufferLimitBytes)
        return;
    // Keep from the last place a frame may start, if that fits; else only the tail.
    qsizetype from = m_buffer.size() - KeptTailBytes;
    const bool a0 = m_searchedFor == PathA0;
    for (qsizetype p = m_buffer.size() - 1; p >= m_start && m_buffer.size() - p <= BufferLimitBytes; --p) {
        const qsizetype left = m_buffer.size() - p;
        bool header;
        if (a0)
            header = at(m_buffer, p) == 0xa0 && (left < 2 || (at(m_buffer, p + 1) & 0xF0) == 0x80);
        else
            header = at(m_buffer, p) == 0xf0 && (left < 2 || at(m_buffer, p + 1) == 0xaa)
                     && (left < 3 || at(m_buffer, p + 2) == 0x55);
        if (header) {
            from = p;
            break;
        }
    }
    if (!m_overflowLogged) {
        qCWarning(lcFrames) << "frame buffer full; dropping" << (from - m_start)
                            << "bytes without a frame (further drops are not logged until a frame comes)";
        m_overflowLogged = true;
    }
    m_start = std::max(m_start, from);
    m_searched = 0;
}
