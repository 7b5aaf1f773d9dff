#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

// A choice of actions sliding up from the bottom of the window: the other buttons in
// order, then the cancel button in its own group, last. Positions count from 0 in that
// order, so the cancel button's position is the number of other buttons. A tap outside
// the panel or Escape presses cancel. Tests install an answerer that answers by script.
class ActionSheet : public QWidget
{
    Q_OBJECT
public:
    struct Request
    {
        int tag = 0;
        QString title;
        QString cancelButtonTitle;
        QStringList otherButtonTitles;

        int cancelButtonIndex() const { return int(otherButtonTitles.size()); }
        int numberOfButtons() const { return int(otherButtonTitles.size()) + 1; }
    };
    using Completion = std::function<void(const Request &request, int buttonIndex)>;
    // Returns the position to press, or none to leave the sheet unanswered.
    using Answerer = std::function<std::optional<int>(const Request &request)>;

    static void setAnswerer(Answerer answerer);

    // Shows the sheet over the window of `view` (or answers at once through the answerer,
    // returning nullptr). The completion runs once, with the pressed position.
    static ActionSheet *showInView(QWidget *view, const Request &request, Completion completion);

    const Request &request() const { return m_request; }
    // Presses a position as a tap would (out-of-range positions are ignored).
    void pressButton(int index);
    QList<QAbstractButton *> buttons() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ActionSheet(QWidget *window, const Request &request, Completion completion);
    void place();

    Request m_request;
    Completion m_completion;
    QWidget *m_panel = nullptr;
    QList<QAbstractButton *> m_buttons;
    bool m_answered = false;
    // Where the typing was before the sheet came up: it goes back there, as it was.
    QPointer<QWidget> m_returnFocus;
};
