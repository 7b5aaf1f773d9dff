/*
 * Plays one clip over the whole screen and then dismisses itself. viewDidLoad asks clipUrl for
 * something playable and hands it to palyVideo, or schedules the exit when there is nothing. End
 * of media, invalid media, a player error, a jump and a missing clip all meet in
 * gotoNextController, where m_left lets just the first one through.
 */
#include "ZOVAVideoShowControllerViewController.h"

#include "Bundle.h"
#include "Logging.h"
#include "PageBackground.h"

#include <QFile>
#include <QTemporaryFile>
#include <QTimer>
#include <QVideoWidget>

namespace {
QString &testPath()
{
    static QString path;
    return path;
}
} // namespace

ZOVAVideoShowControllerViewController::ZOVAVideoShowControllerViewController(QWidget *parent)
    : ZOVARootController(QStringLiteral("ZOVAVideoShowControllerViewController"), parent)
{
}

ZOVAVideoShowControllerViewController::~ZOVAVideoShowControllerViewController()
{
    // The player was made without a parent, so it is deleted here, and before the temporary copy
    // it may still be reading.
    delete m_player;
    delete m_clipCopy;
}

void ZOVAVideoShowControllerViewController::setVideoPathForTesting(const QString &path)
{
    testPath() = path;
}

QUrl ZOVAVideoShowControllerViewController::clipUrl()
{
    // Only a null path selects the bundled clip; a test path that is set but does not exist yields
    // an empty URL and so the early exit.
    const QString path = testPath().isNull() ? Bundle::pathForResource(QStringLiteral("TOLV_video"), QStringLiteral("mp4"))
                                             : testPath();
    if (path.isEmpty() || !QFile::exists(path))
        return {};
    // A leading colon marks a Qt resource path; other paths are real files and play directly.
    if (!path.startsWith(QLatin1Char(':')))
        return QUrl::fromLocalFile(path);
    // The media back end reads files, not the compiled-in resources: play a copy.
    m_clipCopy = QTemporaryFile::createNativeFile(path);
    return m_clipCopy ? QUrl::fromLocalFile(m_clipCopy->fileName()) : QUrl();
}

void ZOVAVideoShowControllerViewController::viewDidLoad()
{
    fillPageBackground(this, AppStyle::color(AppStyle::PhotoBack));
    const QUrl url = clipUrl();
    if (url.isEmpty()) {
        qCWarning(lcSettings) << "intro video: no clip to play";
        // Leaves once the screen is up, as the end of playback would.
        QTimer::singleShot(0, this, [this] { gotoNextController(); });
        return;
    }
    palyVideo(url);
}

void ZOVAVideoShowControllerViewController::palyVideo(const QUrl &url)
{
    m_player = new QMediaPlayer;
    m_videoWidget = new QVideoWidget(this);
    m_videoWidget->setGeometry(rect());
    m_videoWidget->setAspectRatioMode(Qt::KeepAspectRatio);
    m_player->setVideoOutput(m_videoWidget);
    // One bad clip can report both InvalidMedia and an error; the second report finds m_left set
    // and does nothing.
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
            gotoNextController();
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (error == QMediaPlayer::NoError)
            return;
        qCWarning(lcSettings) << "intro video:" << text;
        gotoNextController();
    });
    m_player->setSource(url);
    m_videoWidget->show();
    m_player->play();
}

void ZOVAVideoShowControllerViewController::clickJump()
{
    if (m_player)
        m_player->pause();
    gotoNextController();
}

void ZOVAVideoShowControllerViewController::playVideoContinue()
{
    if (m_player)
        m_player->play();
}

void ZOVAVideoShowControllerViewController::gotoNextController()
{
    if (m_left)
        return;
    // Set before stop() and the signal, so that a handler which leads back here returns at once.
    m_left = true;
    if (m_player)
        m_player->stop();
    emit wentToNextController();
    // The live screen is the one underneath.
    dismissScreen(true);
}

void ZOVAVideoShowControllerViewController::viewDidDisappear(bool animated)
{
    ZOVARootController::viewDidDisappear(animated);
    // Covers a screen that goes away without passing through gotoNextController, which would
    // otherwise play on.
    if (m_player)
        m_player->stop();
}

void ZOVAVideoShowControllerViewController::resizeEvent(QResizeEvent *event)
{
    ZOVARootController::resizeEvent(event);
    if (m_videoWidget)
        m_videoWidget->setGeometry(rect());
}
