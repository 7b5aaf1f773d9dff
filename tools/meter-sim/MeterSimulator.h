#pragma once

#include "ChunkSplitter.h"
#include "SimReading.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <optional>
#include <vector>

class QIODevice;
class QSocketNotifier;

// A meter without hardware: emits a slowly varying, realistic reading of one model (now
// and then an overload) as that model's frames, and takes the key frames sent to it
// (logged; HOLD, MODE, RANGE, MAX/MIN, REL and PEAK change what it shows).
class MeterSimulator : public QObject
{
    Q_OBJECT
public:
    enum class Family { F7140, F7260, F7370, A0 };

    // Models: 7140, 7260, 7370, and the A0 meters 715, 7380, 7390, 6052 and 1000.
    static bool isKnownModel(int model);
    static Family familyForModel(int model);

    explicit MeterSimulator(int model, QObject *parent = nullptr);
    ~MeterSimulator() override;

    int model() const { return m_model; }
    Family family() const { return m_family; }
    void setSeed(quint32 seed) { m_random.seed(seed); }
    // Frames go out in random pieces and joined (see ChunkSplitter) from now on.
    void splitWrites(quint32 seed) { m_splitter.emplace(seed); }
    // Frames per second of start(); 2 by default.
    void setRate(double hz);
    double rate() const { return m_rate; }

    // The next frame (one chunk) and the reading it carries.
    QByteArray nextChunk();
    SimReading lastReading() const { return m_last; }

    // Frames go to every attached output while running; key frames are read from them.
    void addDevice(QIODevice *device);
    // A raw descriptor (a pty master), non-blocking; frames it cannot take are dropped.
    void attachFd(int fd);
    void start();
    void stop();

    // Bytes sent to the meter: key frames are recognised, logged and applied.
    void receiveBytes(const QByteArray &bytes);

signals:
    void chunkSent(const QByteArray &chunk);
    void keyPressed(int key, bool longPress);

private:
    struct Mode
    {
        QString function;
        QString unit;
        int decimals;
        double centre;
        double swing;
        QString acdc;
        bool canOverload;
    };
    void buildModes();
    SimReading makeReading();
    void emitChunk();
    void writeOut(const QByteArray &bytes);
    void writeNextPiece();
    void applyKey(int key, bool longPress);

    int m_model;
    Family m_family;
    double m_rate = 2.0;
    QRandomGenerator m_random{20261212};
    std::vector<Mode> m_modes;
    size_t m_mode = 0;
    quint64 m_tick = 0;
    double m_drift = 0.0;
    SimReading m_last;
    bool m_hold = false;
    bool m_manual = false;
    int m_maxMin = 0;
    bool m_rel = false;
    bool m_peak = false;
    QTimer m_timer;
    QList<QPointer<QIODevice>> m_devices;
    int m_fd = -1;
    QSocketNotifier *m_fdNotifier = nullptr;
    std::optional<ChunkSplitter> m_splitter;
    QList<QByteArray> m_pieces; // split pieces not yet written, in order
    QTimer m_pieceTimer;
    QByteArray m_received;
};
