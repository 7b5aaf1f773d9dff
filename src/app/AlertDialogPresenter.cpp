#include "AlertDialogPresenter.h"

#include "AlertText.h"
#include "AppStyle.h"

#include <algorithm>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QQueue>
#include <QScreen>
#include <QTextEdit>

namespace {

struct Pending
{
    QPointer<QWidget> parent;
    bool hadParent = false;
    Alert::Request request;
    Alert::Completion completion;
};

QPointer<QMessageBox> &shown()
{
    static QPointer<QMessageBox> box;
    return box;
}

QQueue<Pending> &waiting()
{
    static QQueue<Pending> queue;
    return queue;
}

void showNext();

constexpr const char *WatchedProperty = "alertsWaitForHide";
constexpr const char *IdProperty = "alertId";

// Brings the next alert up once a notice that held it back goes.
class NoticeWatch : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide) {
            watched->removeEventFilter(this);
            watched->setProperty(WatchedProperty, false);
            deleteLater();
            QMetaObject::invokeMethod(QCoreApplication::instance(), showNext, Qt::QueuedConnection);
        }
        return false;
    }
};

// A notice on the window that must be read and tapped first (the mains notice at start) is
// not covered by an alert: the alert waits until the notice is gone.
bool heldByNotice(QWidget *parent)
{
    if (!parent)
        return false;
    for (QWidget *w : parent->window()->findChildren<QWidget *>()) {
        if (!w->property(Alert::HoldsAlertsProperty).toBool() || !w->isVisible())
            continue;
        if (!w->property(WatchedProperty).toBool()) {
            w->setProperty(WatchedProperty, true);
            auto *watch = new NoticeWatch(w);
            w->installEventFilter(watch);
            // A notice deleted while shown releases the queue too.
            QObject::connect(w, &QObject::destroyed, [] {
                QMetaObject::invokeMethod(QCoreApplication::instance(), showNext, Qt::QueuedConnection);
            });
        }
        return true;
    }
    return false;
}

// The area an alert must fit in: the screen of its parent, else the primary one.
QRect availableArea(const QWidget *box)
{
    const QScreen *screen = box->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Alerts are at least as wide as a phone's and at most as wide as their window, less a
// margin that keeps the window in sight around them.
constexpr int NarrowestAlert = 270;
constexpr int WindowMargin = 12;

int widestFor(const QMessageBox *box)
{
    const QRect area = availableArea(box);
    int widest = area.isEmpty() ? QWIDGETSIZE_MAX : area.width();
    if (const QWidget *parent = box->parentWidget()) {
        const int window = parent->window()->width();
        widest = std::min(widest, std::max(window - 2 * WindowMargin, std::min(window, NarrowestAlert)));
    }
    return widest;
}

// The width the alert takes: its own, within the bounds its window sets now.
int widthFor(const QMessageBox *box)
{
    const int widest = widestFor(box);
    return std::clamp(box->width(), std::min(NarrowestAlert, widest), widest);
}

// Qt sizes a message box for a desktop (up to half the screen, and only as narrow as its
// title for a short text); the alert is laid out again at the width it may have, every
// label wrapping.
void fitWidth(QMessageBox *box)
{
    const int width = widthFor(box);
    for (QLabel *label : box->findChildren<QLabel *>()) {
        if (label->text().isEmpty())
            continue;
        label->setWordWrap(true);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        label->setSizePolicy(policy);
    }
    QLayout *layout = box->layout();
    layout->activate();
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalMinimumSize().height();
    box->setFixedSize(width, height);
    layout->activate();
    // A layout request left queued would have the box sized for the desktop again.
    QCoreApplication::removePostedEvents(box, QEvent::LayoutRequest);
}

// Whether a unit fits on one line of every text label the box shows (before the box is
// laid out, every unit does).
AlertText::UnitFits unitFits(const QMessageBox *box)
{
    QList<std::pair<QFontMetrics, int>> lines;
    for (const QLabel *label : box->findChildren<QLabel *>()) {
        if (!label->text().isEmpty() && label->isVisible())
            lines.append({label->fontMetrics(), label->contentsRect().width()});
    }
    return [lines](const QString &unit) {
        return std::all_of(lines.cbegin(), lines.cend(),
                           [&unit](const auto &line) { return line.first.horizontalAdvance(unit) <= line.second; });
    };
}

// The texts at most `length` characters in `lines` lines. A marked unit is kept on one line
// when it fits the box's lines, else it breaks anywhere. Whether it fits is judged on the
// lines of the box at the width it takes: laid out first with every unit breakable, no
// unit can hold a label wider than the box while it is measured.
void setTexts(QMessageBox *box, const Alert::Request &request, qsizetype length, qsizetype lines)
{
    const bool titled = !request.title.isEmpty();
    const auto show = [&](const AlertText::UnitFits &fits) {
        box->setText(AlertText::html(AlertText::shortened(titled ? request.title : request.message, length, lines), fits));
        if (titled)
            box->setInformativeText(AlertText::html(AlertText::shortened(request.message, length, lines), fits));
        fitWidth(box);
    };
    show([](const QString &) { return false; });
    show(unitFits(box));
}

// Over the middle of its window and inside it (inside the screen, no taller than the screen,
// where the window cannot hold it); off the text field the user was typing in (a warning
// about a name hides no part of it).
void place(QMessageBox *box, const QWidget *keepClear)
{
    const QRect area = availableArea(box);
    if (area.isEmpty())
        return;
    QRect frame = box->frameGeometry();
    if (frame.height() > area.height())
        box->setFixedHeight(area.height() - (frame.height() - box->height()));
    frame = box->frameGeometry();
    // A box laid out again after Qt centred it keeps its top and grows down: centred anew.
    QRect bounds = area;
    if (const QWidget *parent = box->parentWidget()) {
        const QRect window = parent->window()->frameGeometry() & area;
        frame.moveCenter(window.center());
        if (window.height() >= frame.height() && window.width() >= frame.width())
            bounds = window;
    }
    if (keepClear && keepClear->isVisible()) {
        constexpr int Gap = 8;
        const QRect field(keepClear->mapToGlobal(QPoint(0, 0)), keepClear->size());
        if (frame.intersects(field.adjusted(0, -Gap, 0, Gap))) {
            frame.moveTop(field.bottom() + 1 + Gap);
            if (frame.bottom() > bounds.bottom())
                frame.moveBottom(field.top() - 1 - Gap);
        }
    }
    frame.moveTop(std::clamp(frame.top(), bounds.top(), std::max(bounds.top(), bounds.bottom() - frame.height() + 1)));
    frame.moveLeft(std::clamp(frame.left(), bounds.left(), std::max(bounds.left(), bounds.right() - frame.width() + 1)));
    box->move(frame.topLeft());
}

// Keeps an alert fitted to its window for as long as it is shown. A message box sizes
// itself for a desktop again at every layout request (one comes after its first paint); the
// alert keeps its width instead. And a window that takes another size (hidden at a desktop
// size while the app starts, turned by Rotate) bounds it anew: at a new width the texts are
// set again, so a path is kept on one line only where it fits the lines the box has now.
class AlertFit : public QObject
{
public:
    AlertFit(QMessageBox *box, Alert::Request request, QWidget *typing)
        : QObject(box), m_box(box), m_request(std::move(request)), m_typing(typing)
    {
        // An edge of its own: the box stands out from a panel of the same grey under it.
        m_edge = new QFrame(box);
        m_edge->setObjectName(QStringLiteral("alertEdge"));
        m_edge->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_edge->setStyleSheet(AppStyle::resolve(QStringLiteral("QFrame#alertEdge { border: 1px solid @accent; background: transparent; }")));
        m_edge->show(); // the box is up already: a child made now is shown by hand
    }

    // Texts shortened until the box fits the screen: each round halves what is shown, so a
    // message of any size is laid out a few times at most, and its buttons stay on screen.
    void fitToScreen()
    {
        const QRect area = availableArea(m_box);
        m_length = AlertText::MaxMessageLength;
        m_lines = AlertText::MaxMessageLines;
        setTexts(m_box, m_request, m_length, m_lines);
        while (!area.isEmpty() && m_box->height() > area.height() && m_lines > 1) {
            m_length /= 2;
            m_lines /= 2;
            setTexts(m_box, m_request, m_length, m_lines);
        }
        m_width = m_box->width();
        place(m_box, m_typing);
        fitEdge();
    }

    void watch()
    {
        m_box->installEventFilter(this);
        if (QWidget *parent = m_box->parentWidget())
            parent->window()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_box && event->type() == QEvent::LayoutRequest) {
            refit();
            return true; // the layout itself has been told before this filter is asked
        }
        if (watched != m_box && event->type() == QEvent::Resize)
            refit();
        if (watched == m_box && event->type() == QEvent::Resize)
            fitEdge();
        return false;
    }

private:
    void fitEdge()
    {
        m_edge->setGeometry(m_box->rect());
        m_edge->raise();
    }

    void refit()
    {
        if (widthFor(m_box) == m_width) {
            fitWidth(m_box);
        } else {
            setTexts(m_box, m_request, m_length, m_lines);
            m_width = m_box->width();
        }
        place(m_box, m_typing);
    }

    QMessageBox *m_box;
    Alert::Request m_request;
    QPointer<QWidget> m_typing;
    QFrame *m_edge = nullptr;
    qsizetype m_length = AlertText::MaxMessageLength;
    qsizetype m_lines = AlertText::MaxMessageLines;
    int m_width = 0;
};

void open(QWidget *parent, const Alert::Request &request, const Alert::Completion &completion)
{
    // The field being typed in, which the alert is to leave in sight.
    QWidget *focused = parent ? parent->window()->focusWidget() : nullptr;
    QWidget *typing = qobject_cast<QLineEdit *>(focused) || qobject_cast<QTextEdit *>(focused)
                              || qobject_cast<QPlainTextEdit *>(focused)
                          ? focused
                          : nullptr;
    auto *box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("alert"));
    box->setProperty(IdProperty, request.id);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(request.title.isEmpty() ? QStringLiteral("ZOVA Meter") : request.title);
    // Rich text wraps between words and keeps marked commands whole.
    box->setTextFormat(Qt::RichText);
    setTexts(box, request, AlertText::MaxMessageLength, AlertText::MaxMessageLines);
    for (QLabel *label : box->findChildren<QLabel *>()) {
        label->setWordWrap(true);
        label->setTextFormat(Qt::RichText);
    }
    box->setWindowModality(request.letsWindowBeUsed ? Qt::NonModal : parent ? Qt::WindowModal : Qt::ApplicationModal);

    QStringList buttons = request.buttons;
    if (buttons.isEmpty())
        buttons << QStringLiteral("OK");
    QList<QAbstractButton *> made;
    for (int i = 0; i < buttons.size(); ++i) {
        const auto role = i == request.cancelButtonIndex ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        made << box->addButton(buttons.at(i), role);
    }
    if (request.cancelButtonIndex >= 0 && request.cancelButtonIndex < made.size()) {
        box->setEscapeButton(made.at(request.cancelButtonIndex));
        // A stray Return answers the safe way: a question such as "Delete Pump A?" is
        // answered yes only by a deliberate choice.
        box->setDefaultButton(qobject_cast<QPushButton *>(made.at(request.cancelButtonIndex)));
    }

    QObject::connect(box, &QMessageBox::buttonClicked, box, [made, completion](QAbstractButton *button) {
        const int index = int(made.indexOf(button));
        if (completion && index >= 0)
            completion(index);
    });
    // Closed by a button, Escape or the window: the next alert may come up.
    QObject::connect(box, &QObject::destroyed, [] { QMetaObject::invokeMethod(QCoreApplication::instance(), showNext, Qt::QueuedConnection); });
    // The typing goes on where it was, its text as it was (not selected as a Tab would leave it).
    QObject::connect(box, &QDialog::finished, box, [box, returnFocus = QPointer<QWidget>(focused)] {
        if (returnFocus && returnFocus->isVisible() && returnFocus->window()->focusWidget() != returnFocus)
            returnFocus->setFocus(Qt::OtherFocusReason);
        if (shown() == box)
            shown() = nullptr;
        QMetaObject::invokeMethod(QCoreApplication::instance(), showNext, Qt::QueuedConnection);
    });
    shown() = box;
    // open() would make any alert window-modal.
    if (request.letsWindowBeUsed)
        box->show();
    else
        box->open();
    // Shown, the texts are set again for the lines the box has on screen.
    auto *fit = new AlertFit(box, request, typing);
    fit->fitToScreen();
    fit->watch();
}

void showNext()
{
    if (shown())
        return;
    while (!waiting().isEmpty()) {
        // An alert meant for a window that has gone is not shown over another one.
        if (waiting().head().hadParent && !waiting().head().parent) {
            waiting().dequeue();
            continue;
        }
        if (heldByNotice(waiting().head().parent))
            return;
        const Pending next = waiting().dequeue();
        open(next.parent, next.request, next.completion);
        return;
    }
}

} // namespace

void AlertDialogPresenter::install(std::function<QWidget *()> parent)
{
    Alert::setPresenter(
        [parent = std::move(parent)](const Alert::Request &request, Alert::Completion completion) {
            present(parent ? parent() : nullptr, request, completion);
        },
        [](quint64 id) { dismiss(id); }, [] { dismissAll(); });
}

void AlertDialogPresenter::dismissAll()
{
    waiting().clear();
    if (QMessageBox *box = shown())
        box->done(QDialog::Rejected);
}

void AlertDialogPresenter::dismiss(quint64 id)
{
    waiting().removeIf([id](const Pending &pending) { return pending.request.id == id; });
    if (QMessageBox *box = shown(); box && box->property(IdProperty).toULongLong() == id)
        box->done(QDialog::Rejected); // no button was clicked: the completion is not called
}

void AlertDialogPresenter::present(QWidget *parent, const Alert::Request &request, const Alert::Completion &completion)
{
    if (shown() || !waiting().isEmpty() || heldByNotice(parent)) {
        waiting().enqueue(Pending{parent, parent != nullptr, request, completion});
        if (!shown())
            QMetaObject::invokeMethod(QCoreApplication::instance(), showNext, Qt::QueuedConnection);
        return;
    }
    open(parent, request, completion);
}

QWidget *AlertDialogPresenter::shownAlert()
{
    return shown();
}

int AlertDialogPresenter::waitingCount()
{
    return int(waiting().size());
}
