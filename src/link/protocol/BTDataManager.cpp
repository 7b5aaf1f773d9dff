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
    // While a reading is handed out, the entry is only marked: it is being walked.
    if (m_delivering) {
        for (Entry &e : m_listeners) {
            if (e.id == id)
                e.removed = true;
        }
        return;
    }
    std::erase_if(m_listeners, [id](const Entry &e) { return e.id == id; });
}

QString BTDataManager::receiveDataString() const
{
    const FrameStream &model = m_path7370 ? static_cast<const FrameStream &>(m_stream7370) : m_streamA0;
    QByteArrayView longest;
    for (const QByteArrayView held : {m_stream7140.held(), m_stream7260.held(), model.held()}) {
        if (held.size() > longest.size())
            longest = held;
    }
    return QString::fromLatin1(longest.toByteArray().toHex());
}

void BTDataManager::clearBuffer()
{
    m_stream7140.clear();
    m_stream7260.clear();
    m_stream7370.clear();
    m_streamA0.clear();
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
            return 2 * A0RecordStream::recordLength(quint8(0x80 + k), deviceType);
    }
    return 0;
}

void BTDataManager::deliver(const ReadingRecord &record)
{
    m_overflowLogged = false;
    m_bytesWithoutReading = 0;
    if (m_delegate)
        callReceiver([&] { m_delegate->dataManager(this, record); });
    if (m_listeners.empty())
        return;
    // A receiver may remove itself or others (a removed one is not called any more) or add
    // one (called from the next reading on). The list is walked by index, not copied: a
    // reading ten times a second per listener would otherwise copy it each time.
    m_delivering = true;
    const size_t count = m_listeners.size();
    for (size_t k = 0; k < count; ++k) {
        if (m_listeners[k].removed)
            continue;
        // Held by the entry, which stays until the walk ends: the call may add listeners
        // (moving the entries) but never ends the function it runs in.
        Listener &listener = *m_listeners[k].listener;
        callReceiver([&] { listener(record); });
    }
    m_delivering = false;
    std::erase_if(m_listeners, [](const Entry &e) { return e.removed; });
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
    const int deviceType = devicetype.load();
    const bool path7370 = deviceType == 7370;
    if (path7370 != m_path7370) {
        // Another meter: what the other family kept is no start of its frames.
        m_stream7370.clear();
        m_streamA0.clear();
        m_path7370 = path7370;
    }
    m_streamA0.setDeviceType(deviceType);
    FrameStream &model = path7370 ? static_cast<FrameStream &>(m_stream7370) : m_streamA0;
    m_stream7140.append(chunk);
    m_stream7260.append(chunk);
    model.append(chunk);
    m_bytesWithoutReading += chunk.size();

    // Each frame is cut before it is delivered: a receiver may clear the streams.
    while (const auto cut = m_stream7140.next())
        take7140(*cut);
    while (const auto cut = m_stream7260.next())
        take7260(*cut);
    while (const auto cut = model.next()) {
        if (path7370)
            take7370(*cut);
        else
            takeA0(*cut);
    }

    m_rejects.tick();
    if (m_bytesWithoutReading > BufferLimitBytes && !m_overflowLogged) {
        qCWarning(lcFrames) << "no frame in" << m_bytesWithoutReading
                            << "bytes; dropping them (further drops are not logged until a frame comes)";
        m_overflowLogged = true;
    }
}

void BTDataManager::take7140(const FrameStream::Cut &cut)
{
    // An empty reading would count downstream as a unit change and stop a recording.
    if (cut.rejected) {
        m_rejects.reject(QStringLiteral("7140 frame fails its check, no reading:"), QString::fromLatin1(cut.bytes.toByteArray().toHex(' ')));
        return;
    }
    deliver(record7140(protocal7140b(reinterpret_cast<const quint8 *>(cut.bytes.constData()))));
}

void BTDataManager::take7260(const FrameStream::Cut &cut)
{
    deliver(record7260(protocal7260b(reinterpret_cast<const quint8 *>(cut.bytes.constData()))));
}

void BTDataManager::take7370(const FrameStream::Cut &cut)
{
    if (cut.rejected) {
        m_rejects.reject(QStringLiteral("7370 frame cut short by the next header, dropped:"),
                         QString::fromLatin1(cut.bytes.toByteArray().toHex(' ')));
        return;
    }
    VK7370protocal decoder;
    decoder.ReleasePacket(cut.bytes);
    deliver(recordOf(decoder));
}

void BTDataManager::takeA0(const FrameStream::Cut &cut)
{
    if (cut.rejected) {
        // In the console's one language, as every other line.
        m_rejects.reject(QStringLiteral("A0 record that does not end in a1, dropped:"),
                         QString::fromLatin1(cut.bytes.toByteArray().toHex()));
        return;
    }
    VK73Sprotocal decoder;
    decoder.ReleasePacket(cut.bytes);
    if (decoder.isMalformed()) {
        m_rejects.reject(VK73Sprotocal::problemText(decoder.problem()), QString::fromLatin1(cut.bytes.toByteArray().toHex()));
        return;
    }
    if (const auto problem = decoder.problem(); problem != VK73Sprotocal::Problem::None) {
        // Shown as over range: a meter that sends one such record tends to send many.
        const unsigned bit = 1u << unsigned(problem);
        if (!(m_problemsLogged & bit)) {
            m_problemsLogged |= bit;
            qCDebug(lcFrames).noquote() << VK73Sprotocal::problemText(problem)
                                        << QString::fromLatin1(cut.bytes.toByteArray().toHex());
        }
    }
    deliver(recordOf(decoder));
}
