#include "LivePictures.h"

#include "UIImageVSExtensions.h"

#include <QHash>
#include <QImage>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// A picture handed to the decoders: the main thread takes it once decoded, and decodes it
// itself when it comes first.
struct Decode
{
    enum State { Waiting, Running, Done } state = Waiting;
    QImage image;
};

std::mutex g_mutex;
std::condition_variable g_decoded; // a decoder has finished one
QHash<QString, std::shared_ptr<Decode>> g_decodes; // by path
QHash<QString, QPixmap> g_pixmaps; // by base name and path; main thread only

QImage decode(const QString &path)
{
    QImage image(path);
    // The format a pixmap keeps, so taking it over copies nothing.
    if (!image.isNull() && image.hasAlphaChannel())
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

// The preloaded picture at `path`, decoded here when no decoder has begun it. One a decoder is
// at is waited for, as it is further on than a decode begun here would be, but no longer than
// the largest picture takes to decode: a busy machine may not run that thread for a while.
QImage takeDecoded(const QString &path)
{
    {
        std::unique_lock lock(g_mutex);
        if (const std::shared_ptr<Decode> d = g_decodes.take(path)) {
            if (d->state == Decode::Running)
                g_decoded.wait_for(lock, std::chrono::milliseconds(20), [&] { return d->state == Decode::Done; });
            if (d->state == Decode::Done)
                return std::move(d->image);
            d->state = Decode::Done;
        }
    }
    return decode(path);
}

} // namespace

QPixmap LivePictures::pixmap(const QString &base)
{
    const QString path = UIImageVSExtensions::pathForImage(base, QStringLiteral("png"));
    if (path.isEmpty())
        return {};
    const QString key = base + QLatin1Char('\n') + path;
    if (const auto found = g_pixmaps.constFind(key); found != g_pixmaps.cend())
        return *found;
    QPixmap pm = QPixmap::fromImage(takeDecoded(path));
    // A "@2x" file covers the same points as the plain one.
    if (path.endsWith(QStringLiteral("@2x.png")) && !base.endsWith(QStringLiteral("@2x")))
        pm.setDevicePixelRatio(2.0);
    g_pixmaps.insert(key, pm);
    return pm;
}

void LivePictures::preload(const QStringList &bases)
{
    std::vector<std::pair<QString, std::shared_ptr<Decode>>> work;
    {
        std::lock_guard lock(g_mutex);
        for (const QString &base : bases) {
            const QString path = UIImageVSExtensions::pathForImage(base, QStringLiteral("png"));
            if (path.isEmpty() || g_pixmaps.contains(base + QLatin1Char('\n') + path) || g_decodes.contains(path))
                continue;
            auto d = std::make_shared<Decode>();
            g_decodes.insert(path, d);
            work.emplace_back(path, std::move(d));
        }
    }
    if (work.empty())
        return;
    // A few decoders share the list in its order, so that the main thread, which reads the
    // pictures in that order as it builds, finds the next one decoded rather than decoding it
    // itself; one decoder alone fell behind it. The pool is waited for before the application ends.
    struct Queue
    {
        std::vector<std::pair<QString, std::shared_ptr<Decode>>> work;
        std::atomic<size_t> next{0};
    };
    auto queue = std::make_shared<Queue>();
    queue->work = std::move(work);
    const int decoders = std::clamp(QThread::idealThreadCount() - 1, 1, 3);
    for (int i = 0; i < decoders; ++i) {
        QThreadPool::globalInstance()->start([queue] {
            for (size_t at; (at = queue->next.fetch_add(1)) < queue->work.size();) {
                const auto &[path, d] = queue->work[at];
                {
                    std::lock_guard lock(g_mutex);
                    if (d->state != Decode::Waiting)
                        continue;
                    d->state = Decode::Running;
                }
                QImage image = decode(path);
                std::lock_guard lock(g_mutex);
                d->image = std::move(image);
                d->state = Decode::Done;
                g_decoded.notify_all();
            }
        });
    }
}

QStringList LivePictures::firstScreenPictures()
{
    // The two large backgrounds first: each takes a decoder a while, and the main thread reaches
    // them early enough that, listed in their place, it found them begun but not yet done.
    return {QStringLiteral("home_meter_bg_h"),
            QStringLiteral("home_meter_bg1-568h@2x"),
            QStringLiteral("home_tab_up_bg"),
            QStringLiteral("home_meter_menu_icon_down"),
            QStringLiteral("button_bg"),
            QStringLiteral("ZOVA_Tab_Down_Bg"),
            QStringLiteral("home_meter_bg"),
            QStringLiteral("Meter_Lightning"),
            QStringLiteral("home_meter_button_mode"),
            QStringLiteral("home_meter_button_mode_down"),
            QStringLiteral("home_meter_button_range"),
            QStringLiteral("home_meter_button_range_down"),
            QStringLiteral("home_meter_button_max"),
            QStringLiteral("home_meter_button_max_down"),
            QStringLiteral("home_meter_button_hold"),
            QStringLiteral("home_meter_button_hold_down"),
            QStringLiteral("home_meter_button_record"),
            QStringLiteral("home_meter_button_record_down"),
            QStringLiteral("Home_Meter_Button_Peak"),
            QStringLiteral("Home_Meter_Button_Peak_Down"),
            QStringLiteral("home_meter_button_rel"),
            QStringLiteral("home_meter_button_rel_down"),
            QStringLiteral("home_meter_button_curve"),
            QStringLiteral("Button_Save"),
            QStringLiteral("Meter_Buzzer"),
            QStringLiteral("Meter_Diode"),
            QStringLiteral("home_meter_h_button_record")};
}

QStringList LivePictures::firstScreenLocalizedPictures()
{
    return {QStringLiteral("Home_Meter_Menu_Icon_Blue"),     QStringLiteral("Home_Meter_Menu_Icon_Blue_Down"),
            QStringLiteral("Home_Meter_Menu_Icon_Alarm"),    QStringLiteral("Home_Meter_Menu_Icon_Alarm_Down"),
            QStringLiteral("Home_Meter_Menu_Icon_Voice"),    QStringLiteral("Home_Meter_Menu_Icon_Voice_Down"),
            QStringLiteral("Home_Meter_Menu_Icon_Setting"),  QStringLiteral("Home_Meter_Menu_Icon_Setting_Down"),
            QStringLiteral("Home_Ment_Bluttooth"),           QStringLiteral("Home_Ment_Bell"),
            QStringLiteral("Home_Ment_History_Bg"),          QStringLiteral("Home_Ment_History_Bg_Down"),
            QStringLiteral("Home_Ment_Engineer_Bg"),         QStringLiteral("Home_Ment_Engineer_Bg_Down"),
            QStringLiteral("Home_Ment_Tool_Bg"),             QStringLiteral("Home_Ment_Tool_Bg_Down"),
            QStringLiteral("Home_Ment_More_Bg"),             QStringLiteral("Home_Ment_More_Bg_Down")};
}
