/*
 * Covers a window with a dimmed child widget holding a panel of buttons, and turns a click, a tap
 * beside the panel or Escape into pressButton(), which reports one position. showInView() either
 * lets an installed answerer reply with no widget made, or builds the sheet, notes the focus and
 * shows it. While up, the sheet follows its window's size through an event filter; a press closes
 * and so deletes it.
 */
#include "ActionSheet.h"

#include "AppStyle.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Made on first use; an empty function means no script is installed, so sheets are really shown.
ActionSheet::Answerer &answerer()
{
    static ActionSheet::Answerer a;
    return a;
}

constexpr int kMargin = 8;
constexpr int kButtonHeight = 44;
} // namespace

void ActionSheet::setAnswerer(Answerer a)
{
    answerer() = std::move(a);
}

ActionSheet *ActionSheet::showInView(QWidget *view, const Request &request, Completion completion)
{
    if (answerer()) {
        if (const auto index = answerer()(request); index && completion)
            completion(request, *index);
        return nullptr;
    }
    QWidget *window = view ? view->window() : nullptr;
    auto *sheet = new ActionSheet(window, request, std::move(completion));
    // Read before setFocus() below moves the focus to the sheet, after which the window would name
    // the sheet instead.
    sheet->m_returnFocus = window ? window->focusWidget() : nullptr;
    sheet->show();
    sheet->raise();
    sheet->setFocus();
    return sheet;
}

ActionSheet::ActionSheet(QWidget *window, const Request &request, Completion completion)
    : QWidget(window), m_request(request), m_completion(std::move(completion))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    if (!window)
        resize(320, 568);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("actionSheetPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(1);
    if (!request.title.isEmpty()) {
        auto *title = new QLabel(request.title, m_panel);
        title->setObjectName(QStringLiteral("actionSheetTitle"));
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        layout->addWidget(title);
    }
    auto addButton = [&](const QString &text, int index, bool cancel) {
        auto *button = new QPushButton(text, m_panel);
        button->setFixedHeight(kButtonHeight);
        button->setProperty("cancel", cancel);
        // Without focus of their own, the buttons leave it on the sheet, whose keyPressEvent()
        // handles Escape.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, index] { pressButton(index); });
        m_buttons.append(button);
        layout->addWidget(button);
    };
    for (int i = 0; i < request.otherButtonTitles.size(); ++i)
        addButton(request.otherButtonTitles.at(i), i, false);
    layout->addSpacing(kMargin);
    // With two other titles the loop gives out 0 and 1 and cancel gets 2, so m_buttons stays in
    // position order.
    addButton(request.cancelButtonTitle, request.cancelButtonIndex(), true);

    // A child is not resized with its parent by itself, so the window's Resize events are watched
    // to call place() again.
    if (window)
        window->installEventFilter(this);
    place();
}

QList<QAbstractButton *> ActionSheet::buttons() const
{
    return m_buttons;
}

void ActionSheet::place()
{
    if (QWidget *p = parentWidget())
        setGeometry(p->rect());
    // The panel keeps its preferred height at the bottom edge: in a sheet 568 high, a panel
    // wanting 200 starts at 368.
    const int height = m_panel->sizeHint().height();
    m_panel->setGeometry(0, this->height() - height, width(), height);
}

bool ActionSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void ActionSheet::pressButton(int index)
{
    // Once answered, later presses do nothing, which keeps the completion to a single run.
    if (m_answered || index < 0 || index >= m_request.numberOfButtons())
        return;
    m_answered = true;
    // Hidden with the focus, the sheet would pass it on as a Tab does, to the first field with
    // its text selected: the next key typed would replace it.
    if (m_returnFocus && m_returnFocus->isVisible())
        m_returnFocus->setFocus(Qt::OtherFocusReason);
    else
        clearFocus();
    hide();
    // Copies on the stack, because close() marks the sheet for deletion and the completion must
    // not depend on its members.
    const Completion completion = m_completion;
    const Request request = m_request;
    close();
    if (completion)
        completion(request, index);
}

void ActionSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppStyle::color(AppStyle::ScrimLight));
}

void ActionSheet::mousePressEvent(QMouseEvent *event)
{
    // A tap on the dimmed window outside the panel cancels.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        pressButton(m_request.cancelButtonIndex());
}

void ActionSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        pressButton(m_request.cancelButtonIndex());
    else
        QWidget::keyPressEvent(event);
}
