#pragma once

#include "ZOVARootController.h"

#include <QMediaPlayer>
#include <QUrl>

class QTemporaryFile;
class QVideoWidget;

// The intro screen: plays "TOLV_video.mp4" full screen, then leaves for the one live screen
// underneath it. The end of playback, a playback error or a missing clip each lead back
// exactly once; it never makes a live screen of its own.
class ZOVAVideoShowControllerViewController : public ZOVARootController
{
    Q_OBJECT
public:
    explicit ZOVAVideoShowControllerViewController(QWidget *parent = nullptr);
    ~ZOVAVideoShowControllerViewController() override;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override { return orientation == 1; }

    // The clip's path (tests point it elsewhere); default the bundled resource.
    static void setVideoPathForTesting(const QString &path);

    void palyVideo(const QUrl &url);
    void clickJump();
    void playVideoContinue();
    QMediaPlayer *player() const { return m_player; }

signals:
    // Sent once, when the screen leaves for the live screen.
    void wentToNextController();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void gotoNextController();
    QUrl clipUrl();

    QMediaPlayer *m_player = nullptr;
    QVideoWidget *m_videoWidget = nullptr;
    QTemporaryFile *m_clipCopy = nullptr;
    bool m_left = false;
};
