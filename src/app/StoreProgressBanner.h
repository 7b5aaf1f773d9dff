#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTimer>

// A line below the window's screens while the record store works after the window came up (an
// older store's index build, the whole-file check): what runs and for how long. The window
// grows by the line, so it lies beside the controls and covers none. It shows only when the
// work lasts over a second, so a quick check passes unseen.
class StoreProgressBanner : public QObject
{
    Q_OBJECT
public:
    explicit StoreProgressBanner(QWidget *window);
    ~StoreProgressBanner() override;

    // `text` is shown with the seconds so far ("… (12 s)"); a new text replaces the last.
    void begin(const QString &text);
    void end();
    bool showing() const;
    QString text() const;
    // "… (12 s)" in the user's language.
    static QString withSeconds(const QString &text, qint64 seconds);

private:
    void refresh();

    QPointer<QWidget> m_window;
    QPointer<QLabel> m_label;
    QString m_text;
    QElapsedTimer m_elapsed;
    QTimer m_tick;
};
