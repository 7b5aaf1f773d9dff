/*
 * Plays a meter on a serial line: each timer tick makes up a reading, encodes it for the model's
 * family and writes the frame to the attached devices and file descriptor. Bytes coming back are
 * collected in m_received, cut into key frames and applied to the mode and flag members, which the
 * next reading picks up. m_last holds the reading of the latest tick so that hold can repeat it.
 * With a splitter set, frames pass through m_pieces and a second timer instead of going straight
 * out. It all runs on Qt timers and signals, so it needs a running event loop and a call to
 * start().
 */
#include "MeterSimulator.h"

#include "MeterEncoders.h"

#include <QIODevice>
#include <QSocketNotifier>
#include <QtDebug>

#include <cerrno>
#include <cmath>
#include <numbers>
#include <unistd.h>

namespace {

// Frames that stay in one place for a while: one full swing every two minutes at 1 Hz.
constexpr double SwingPeriodTicks = 120.0;
// Counted in readings, not in time: at 2 Hz this is one overload every 25 seconds.
constexpr quint64 OverloadEveryTicks = 50;

// Each key clears one bit of an all-ones byte, from bit 0 for key 1 to bit 5 for key 6. Any other
// pattern gives 0, which applyKey ignores.
int keyFromLongFrame(quint8 code)
{
    switch (code) {
    case 0xfe: return 1;
    case 0xfd: return 2;
    case 0xfb: return 3;
    case 0xf7: return 4;
    case 0xef: return 5;
    case 0xdf: return 6;
    default: return 0;
    }
}

// This form has no code for key 1, so the mode can be changed only by the long frame.
int keyFromShortFrame(quint8 code)
{
    switch (code) {
    case 0x94: return 2;
    case 0x91: return 3;
    case 0x92: return 4;
    case 0x93: return 5;
    case 0x90: return 6;
    default: return 0;
    }
}

} // namespace

bool MeterSimulator::isKnownModel(int model)
{
    switch (model) {
    case 7140: case 7260: case 7370: case 715: case 7380: case 7390: case 6052: case 1000:
        return true;
    default:
        return false;
    }
}

// Any other number falls into the A0 family without complaint, so a caller that wants to reject
// unknown models has to ask isKnownModel first.
MeterSimulator::Family MeterSimulator::familyForModel(int model)
{
    switch (model) {
    case 7140: return Family::F7140;
    case 7260: return Family::F7260;
    case 7370: return Family::F7370;
    default: return Family::A0;
    }
}

MeterSimulator::MeterSimulator(int model, QObject *parent)
    : QObject(parent), m_model(model), m_family(familyForModel(model))
{
    // Needs m_family, which the initializer list has set by now. The timers are only prepared
    // here; nothing is sent before start().
    buildModes();
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MeterSimulator::emitChunk);
    m_pieceTimer.setSingleShot(true);
    connect(&m_pieceTimer, &QTimer::timeout, this, &MeterSimulator::writeNextPiece);
    setRate(2.0);
}

MeterSimulator::~MeterSimulator() = default;

void MeterSimulator::buildModes()
{
    // Each row gives function, unit, decimals, centre value, swing, coupling and whether the mode
    // may show an overload. Units must be spelled as the family's encoder expects them, such as
    // "k" for the 7260 and "K" for the 7370.
    const QString ohm = QStringLiteral("\u03A9");
    const QString celsius = QStringLiteral("\u00B0C");
    switch (m_family) {
    case Family::F7140:
        // Only the ohm and temperature rows may overload, because encode7140 has a pattern for no
        // other unit.
        m_modes = {
            {"DCV", "V", 3, 12.0, 0.5, "", false},
            {"ACV", "V", 1, 230.0, 3.0, "", false},
            {"RES", ohm, 2, 470.0, 5.0, "", true},
            {"Temp", celsius, 1, 23.5, 0.8, "", true},
            {"DCA", "mA", 2, 25.0, 1.5, "", false},
        };
        break;
    case Family::F7260:
        // The function text is the same in every row, so here it is the unit that tells the modes
        // apart, also for the hold check in makeReading.
        m_modes = {
            {"NULL", "V", 2, 12.0, 0.5, "DC", true},
            {"NULL", "mV", 1, 150.0, 10.0, "AC", true},
            {"NULL", "k" + ohm, 3, 4.7, 0.05, "", true},
            {"NULL", "Hz", 1, 50.0, 0.2, "", true},
            {"NULL", celsius, 1, 23.5, 0.8, "", true},
        };
        break;
    case Family::F7370:
        m_modes = {
            {"VDC", "VDC", 3, 12.0, 0.5, "DC", true},
            {"mVAC", "mVAC", 2, 150.0, 10.0, "AC", true},
            {"RBD", "K" + ohm, 3, 4.7, 0.05, "", true},
            {"CAP", "nF", 2, 100.0, 2.0, "", true},
            {"Hz%", "Hz", 2, 50.0, 0.2, "", true},
            {"Temperature", celsius, 1, 23.5, 0.8, "", true},
        };
        break;
    case Family::A0:
        m_modes = {
            {"VDC", "V=", 4, 12.0, 0.5, "", true},
            {"VAC", "V~", 2, 230.0, 3.0, "", true},
            {"RES", "K" + ohm, 3, 4.7, 0.05, "", true},
            {"mADC", "mA=", 3, 25.0, 1.5, "", true},
            {"Temperature", celsius, 1, 23.5, 0.8, "", true},
            {"HZ", "HZ", 2, 1234.5, 20.0, "", false},
        };
        break;
    }
}

void MeterSimulator::setRate(double hz)
{
    // A rate of zero or less falls back to 2 Hz. The interval is in whole milliseconds and at
    // least 1, so 3 Hz becomes 333 ms.
    m_rate = hz > 0 ? hz : 2.0;
    m_timer.setInterval(std::max(1, int(std::lround(1000.0 / m_rate))));
}

// Makes the value from a slow sine around the mode's centre, a bounded random drift and a little
// noise. For a centre of 12.0 and a swing of 0.5 it stays within about 0.6 of the centre.
SimReading MeterSimulator::makeReading()
{
    const Mode &mode = m_modes[m_mode % m_modes.size()];
    SimReading r;
    r.function = mode.function;
    r.unit = mode.unit;
    r.decimals = mode.decimals;
    r.acdc = mode.acdc;
    r.autoRange = !m_manual;
    r.hold = m_hold;
    r.rel = m_rel;
    r.peak = m_peak;
    r.max = m_maxMin == 1;
    r.min = m_maxMin == 2;
    // Hold repeats value and overload only while function and unit match m_last, so that a number
    // from one mode is not shown under the unit of another. The flags above are set first and
    // still follow the keys.
    if (m_hold && m_last.function == r.function && m_last.unit == r.unit) {
        r.value = m_last.value;
        r.overload = m_last.overload;
        return r;
    }
    m_drift += (m_random.generateDouble() - 0.5) * mode.swing * 0.02;
    // The drift is shared by all modes, so the clamp also pulls it in after a mode change: up to
    // 1.0 is allowed with a swing of 5.0, but only 0.16 with 0.8.
    m_drift = std::clamp(m_drift, -mode.swing * 0.2, mode.swing * 0.2);
    const double phase = 2.0 * std::numbers::pi * double(m_tick) / SwingPeriodTicks;
    r.value = mode.centre + mode.swing * std::sin(phase) + m_drift
              + (m_random.generateDouble() - 0.5) * mode.swing * 0.01;
    // True on the last tick of every 50, so the first one comes at tick 49 and not at the start.
    r.overload = mode.canOverload && m_tick % OverloadEveryTicks == OverloadEveryTicks - 1;
    return r;
}

QByteArray MeterSimulator::nextChunk()
{
    SimReading r = makeReading();
    ++m_tick;
    std::optional<QByteArray> frame;
    switch (m_family) {
    case Family::F7140:
        frame = MeterEncoders::encode7140(r);
        break;
    case Family::F7260:
        frame = MeterEncoders::encode7260(r);
        break;
    case Family::F7370:
        frame = MeterEncoders::encode7370(r);
        break;
    case Family::A0:
        // Frequency has its own record type. The unit is scaled for the reading here and encodeA0
        // scales it back: 1234.5 becomes 1.2345 KHZ and is sent as 1234.5 hertz.
        if (r.function == u"HZ") {
            const double hertz = r.value;
            r.decimals = hertz > 100 ? 2 : hertz > 10 ? 3 : 4;
            r.unit = QStringLiteral("HZ");
            if (hertz > 500000) {
                r.unit = QStringLiteral("MHZ");
                r.value = hertz / 1e6;
            } else if (hertz > 500) {
                r.unit = QStringLiteral("KHZ");
                r.value = hertz / 1e3;
            }
            frame = MeterEncoders::encodeA0(r, 0x86, m_model);
        } else {
            // The record type is what shows these states, and it can show one at a time: max or
            // min wins over rel, and rel over peak.
            int type = 0x80;
            if (r.max || r.min)
                type = 0x81;
            else if (r.rel)
                type = 0x82;
            else if (r.peak)
                type = 0x83;
            frame = MeterEncoders::encodeA0(r, type, m_model);
            // The types for max, min, rel and peak refuse fewer than 2 decimals. Temperature has
            // 1, so it goes out as a plain 0x80 record, without the state.
            if (!frame)
                frame = MeterEncoders::encodeA0(r, 0x80, m_model);
        }
        break;
    }
    if (!frame) {
        // Should not happen with the modes above; show the plain centre value instead.
        r.overload = false;
        r.value = m_modes[m_mode % m_modes.size()].centre;
        frame = m_family == Family::F7140 ? MeterEncoders::encode7140(r)
              : m_family == Family::F7260 ? MeterEncoders::encode7260(r)
              : m_family == Family::F7370 ? MeterEncoders::encode7370(r)
                                          : MeterEncoders::encodeA0(r, 0x80, m_model);
    }
    m_last = r;
    // An empty array tells emitChunk that there is nothing to send on this tick.
    return frame.value_or(QByteArray());
}

void MeterSimulator::addDevice(QIODevice *device)
{
    m_devices.append(device);
    connect(device, &QIODevice::readyRead, this, [this, device] { receiveBytes(device->readAll()); });
}

void MeterSimulator::attachFd(int fd)
{
    // The descriptor has to be non-blocking: the loop below reads until EAGAIN, and on a blocking
    // one the read after the last byte would stop the event loop. It is not closed here.
    m_fd = fd;
    delete m_fdNotifier;
    m_fdNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_fdNotifier, &QSocketNotifier::activated, this, [this] {
        char buffer[512];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                receiveBytes(QByteArray(buffer, int(n)));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            // Nobody has the far end of a pty open: look again a little later instead of
            // spinning on the hang-up.
            m_fdNotifier->setEnabled(false);
            // Only EIO is tried again, after 200 ms. End of file or another error leaves the
            // notifier off until attachFd is called again.
            if (n < 0 && errno == EIO) {
                QTimer::singleShot(200, this, [this] {
                    if (m_fdNotifier)
                        m_fdNotifier->setEnabled(true);
                });
            }
            return;
        }
    });
}

void MeterSimulator::start()
{
    m_timer.start();
}

void MeterSimulator::stop()
{
    // Stops new readings only. Pieces already queued in m_pieces still go out through
    // m_pieceTimer.
    m_timer.stop();
}

void MeterSimulator::emitChunk()
{
    const QByteArray chunk = nextChunk();
    if (chunk.isEmpty())
        return;
    if (!m_splitter) {
        writeOut(chunk);
    } else {
        m_pieces += m_splitter->pieces(chunk);
        // While the piece timer runs, the new pieces just wait in the queue; writing one now would
        // bring it closer than the gap allows.
        if (!m_pieceTimer.isActive())
            writeNextPiece();
    }
    // Reports the whole frame, although with a splitter part of it may still be queued or held
    // back.
    emit chunkSent(chunk);
}

void MeterSimulator::writeNextPiece()
{
    if (m_pieces.isEmpty())
        return;
    writeOut(m_pieces.takeFirst());
    // A few milliseconds apart, so that a reader sees them as separate reads.
    if (!m_pieces.isEmpty())
        m_pieceTimer.start(3);
}

void MeterSimulator::writeOut(const QByteArray &bytes)
{
    // Goes backwards so that removing a null entry does not shift the ones still to be visited.
    for (qsizetype i = m_devices.size() - 1; i >= 0; --i) {
        QIODevice *device = m_devices[i];
        if (!device) {
            m_devices.removeAt(i);
            continue;
        }
        if (device->isOpen() && device->isWritable())
            device->write(bytes);
    }
    if (m_fd >= 0) {
        const ssize_t n = ::write(m_fd, bytes.constData(), size_t(bytes.size()));
        Q_UNUSED(n); // a full pty drops the bytes, like a meter nobody listens to
    }
}

// Cuts the incoming stream into 15-byte and 4-byte key frames, however it was split over reads.
// Each pass removes bytes or returns, so the loop ends. With 00 b0 94 00 b1 the first byte is
// dropped and the rest is read as key 2.
void MeterSimulator::receiveBytes(const QByteArray &bytes)
{
    m_received += bytes;
    for (;;) {
        if (m_received.size() >= 15 && quint8(m_received[0]) == 0xa5 && quint8(m_received[1]) == 0xfa
            && quint8(m_received[2]) == 0xaa) {
            const QByteArray frame = m_received.left(15);
            m_received.remove(0, 15);
            const int key = keyFromLongFrame(quint8(frame[6]));
            const bool longPress = quint8(frame[3]) == 0x22;
            qInfo().noquote() << "meter-sim: key frame" << frame.toHex(' ') << "key" << key
                              << (longPress ? "long" : "short");
            applyKey(key, longPress);
            continue;
        }
        if (m_received.size() >= 4 && quint8(m_received[0]) == 0xb0 && quint8(m_received[3]) == 0xb1) {
            const QByteArray frame = m_received.left(4);
            m_received.remove(0, 4);
            const int key = keyFromShortFrame(quint8(frame[1]));
            qInfo().noquote() << "meter-sim: key frame" << frame.toHex(' ') << "key" << key;
            applyKey(key, false);
            continue;
        }
        // Wait for the rest of a frame that has begun; drop anything else.
        const quint8 first = m_received.isEmpty() ? 0 : quint8(m_received[0]);
        // Compares as many of the three header bytes as have arrived, so a5 alone waits for more,
        // while a5 00 is dropped byte by byte.
        const bool longStart = first == 0xa5 && m_received.size() < 15
                               && QByteArray::fromHex("a5faaa").startsWith(m_received.left(3));
        const bool shortStart = first == 0xb0 && m_received.size() < 4;
        if (m_received.isEmpty() || longStart || shortStart)
            return;
        qInfo().noquote() << "meter-sim: ignored byte" << QByteArray(1, char(first)).toHex();
        // Drops a single byte, not the whole buffer, because a real frame may begin at the next
        // one.
        m_received.remove(0, 1);
    }
}

// Changes only the state members; the effect shows in the next reading. longPress changes nothing
// here and is just passed on with the signal.
void MeterSimulator::applyKey(int key, bool longPress)
{
    switch (key) {
    case 1: m_mode = (m_mode + 1) % m_modes.size(); break;
    case 2: m_manual = !m_manual; break;
    // Goes round through off, max and min (0, 1, 2), as makeReading reads it.
    case 3: m_maxMin = (m_maxMin + 1) % 3; break;
    case 4: m_rel = !m_rel; break;
    case 5: m_peak = !m_peak; break;
    case 6: m_hold = !m_hold; break;
    default: break;
    }
    // Key 0 means that the code was not recognised, so listeners are not told.
    if (key != 0)
        emit keyPressed(key, longPress);
}
