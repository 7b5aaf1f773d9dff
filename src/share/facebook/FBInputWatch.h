#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <optional>

class QWidget;

// When the person last pressed a mouse button, touched, or pressed a key that follows a link
// in a web view. The engine takes its input on a child widget it makes itself (the focus proxy),
// so every child of the view is watched as it comes.
class FBInputWatch : public QObject
{
    Q_OBJECT
public:
    explicit FBInputWatch(QWidget *view);

    // Milliseconds since that input; nullopt when there was none since the last forget().
    std::optional<qint64> msSinceInput() const;
    // One press follows one link: a page's script after it is no longer the person's.
    void forget() { m_last.invalidate(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QObject *object);

    QElapsedTimer m_last;
};
