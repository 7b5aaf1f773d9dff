/*
 * Draws and drives a set of drum-like wheels, each a list of texts with one selected row. Mouse,
 * wheel and key handlers work out a target row and hand it to userSelect, which clamps, stores and
 * emits; setRows and selectRow write the selection without emitting. Painting and hit testing
 * share the columns from componentRect. A press opens a drag state that moves update and the
 * release closes, so a drag changes the selection only at its end.
 */
#include "WheelPicker.h"

#include "AppStyle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {
// Pixels of vertical travel that turn a press into a drag; a release before that counts as a click
// on a row.
constexpr int DragThreshold = 4;
}

WheelPicker::WheelPicker(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not erase the background first, so paintEvent has to cover the whole widget, which
    // its gradient fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void WheelPicker::setNumberOfComponents(int count)
{
    count = qMax(0, count);
    while (m_wheels.size() > count)
        m_wheels.removeLast();
    while (m_wheels.size() < count)
        m_wheels.append(Wheel{});
    // Keeps the focused wheel valid after wheels are removed. With no wheels it rests at 0, which
    // keyPressEvent must not use as an index.
    m_focusComponent = qBound(0, m_focusComponent, qMax(0, count - 1));
    update();
}

void WheelPicker::setRows(int component, const QStringList &rows)
{
    if (component < 0 || component >= m_wheels.size())
        return;
    Wheel &w = m_wheels[component];
    w.rows = rows;
    if (rows.isEmpty())
        w.selected = -1;
    else
        w.selected = qBound(0, w.selected, int(rows.size()) - 1);
    update();
}

QStringList WheelPicker::rows(int component) const
{
    return component >= 0 && component < m_wheels.size() ? m_wheels[component].rows : QStringList();
}

int WheelPicker::numberOfRowsInComponent(int component) const
{
    return int(rows(component).size());
}

void WheelPicker::setComponentWeights(const QList<int> &weights)
{
    m_weights = weights;
    update();
}

void WheelPicker::setRowHeight(int height)
{
    // The release handler divides by the row height, so it must stay above zero.
    m_rowHeight = qMax(8, height);
    update();
}

int WheelPicker::selectedRowInComponent(int component) const
{
    return component >= 0 && component < m_wheels.size() ? m_wheels[component].selected : -1;
}

int WheelPicker::clampRow(int component, int row) const
{
    // An unknown wheel also counts as having no rows, so it gives -1 like an empty one.
    const int n = numberOfRowsInComponent(component);
    return n == 0 ? -1 : qBound(0, row, n - 1);
}

void WheelPicker::selectRow(int row, int component, bool)
{
    if (component < 0 || component >= m_wheels.size())
        return;
    m_wheels[component].selected = clampRow(component, row);
    update();
}

QString WheelPicker::selectedText(int component) const
{
    const int row = selectedRowInComponent(component);
    // A selected row of 0 or more implies a known wheel and a row within its list, so neither
    // index needs another check.
    return row < 0 ? QString() : m_wheels[component].rows.at(row);
}

QRect WheelPicker::componentRect(int component) const
{
    const int n = int(m_wheels.size());
    if (component < 0 || component >= n)
        return {};
    int total = 0;
    int before = 0;
    for (int i = 0; i < n; ++i) {
        // Weights below 1 count as 1, so the total is positive and the divisions below cannot
        // divide by zero.
        const int w = i < m_weights.size() ? qMax(1, m_weights[i]) : 1;
        if (i < component)
            before += w;
        total += w;
    }
    const int own = component < m_weights.size() ? qMax(1, m_weights[component]) : 1;
    // Both edges come from running weight sums, so one wheel ends where the next begins and
    // rounding leaves no gaps. Three equal wheels in 100 px get the edges 0, 33, 66 and 100, hence
    // widths of 33, 33 and 34.
    const int x0 = width() * before / total;
    const int x1 = width() * (before + own) / total;
    return QRect(x0, 0, x1 - x0, height());
}

QPoint WheelPicker::rowCentre(int component, int row) const
{
    const QRect r = componentRect(component);
    // Rows before the selected one lie above the centre: with row height 32 and row 3 selected,
    // row 1 is 64 px up.
    const int offset = (row - selectedRowInComponent(component)) * m_rowHeight;
    return QPoint(r.center().x(), height() / 2 + offset);
}

int WheelPicker::componentAt(const QPoint &pos) const
{
    for (int i = 0; i < m_wheels.size(); ++i) {
        if (componentRect(i).contains(pos))
            return i;
    }
    return -1;
}

void WheelPicker::userSelect(int component, int row)
{
    row = clampRow(component, row);
    // An empty or unknown wheel gives -1 and stops here, before the list is indexed. The repaint
    // is needed even without a change: after a short drag the rows must snap back into the band.
    if (row < 0 || row == m_wheels[component].selected) {
        update();
        return;
    }
    // Stored before the signal goes out, so a slot that asks for the selection gets the new row.
    m_wheels[component].selected = row;
    update();
    emit rowSelected(row, component);
}

void WheelPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Darker towards the edges, as a drum turning away.
    QLinearGradient bg(0, 0, 0, height());
    bg.setColorAt(0, AppStyle::color(AppStyle::Field));
    bg.setColorAt(0.5, AppStyle::color(AppStyle::Raised));
    bg.setColorAt(1, AppStyle::color(AppStyle::Field));
    p.fillRect(rect(), bg);
    const QColor text = AppStyle::color(AppStyle::Text);

    const int mid = height() / 2;
    const QRect band(0, mid - m_rowHeight / 2, width(), m_rowHeight);
    for (int c = 0; c < m_wheels.size(); ++c) {
        const QRect r = componentRect(c).adjusted(3, 0, -3, 0);
        p.save();
        p.setClipRect(r);
        const Wheel &w = m_wheels[c];
        const int drag = c == m_dragComponent ? m_dragOffset : 0;
        for (int i = 0; i < w.rows.size(); ++i) {
            // Centre of row i. With height 160, row height 32 and row 2 selected, row 1 is centred
            // at 80 - 32 = 48; a drag shifts its own wheel only.
            const int y = mid + (i - qMax(0, w.selected)) * m_rowHeight + drag;
            if (y < -m_rowHeight || y > height() + m_rowHeight)
                continue;
            // Opacity falls with the distance from the centre: 1.0 in the band, 0.5 at the top or
            // bottom edge, and never below 0.25.
            const double fade = 1.0 - qMin(0.75, std::abs(y - mid) / double(height()));
            QColor pen = text;
            pen.setAlphaF(float(fade));
            p.setPen(pen);
            QFont f = font();
            f.setPixelSize(qMax(10, m_rowHeight * 5 / 8));
            // No row is bold during a drag, as the band may then lie over a row other than the
            // selected one.
            f.setBold(i == w.selected && !drag);
            p.setFont(f);
            p.drawText(QRect(r.left(), y - m_rowHeight / 2, r.width(), m_rowHeight), Qt::AlignCenter, w.rows[i]);
        }
        p.restore();
        // Drawn after the restore because the divider sits on the column's right edge, outside the
        // clip that was inset by 3 px.
        p.setPen(AppStyle::color(AppStyle::Line));
        p.drawLine(componentRect(c).topRight(), componentRect(c).bottomRight());
    }
    // The band goes over the texts, with a fill of alpha 40 out of 255 so that they show through.
    QColor selection = AppStyle::color(AppStyle::Accent);
    p.setPen(QPen(selection, 1));
    selection.setAlpha(40);
    p.setBrush(selection);
    p.drawRect(band.adjusted(1, 0, -2, 0));
}

void WheelPicker::mousePressEvent(QMouseEvent *event)
{
    const int c = componentAt(event->position().toPoint());
    if (c < 0 || event->button() != Qt::LeftButton)
        return;
    m_focusComponent = c;
    m_dragComponent = c;
    m_dragStartY = int(event->position().y());
    m_dragStartRow = m_wheels[c].selected;
    m_dragOffset = 0;
    m_dragMoved = false;
}

void WheelPicker::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragComponent < 0)
        return;
    const int dy = int(event->position().y()) - m_dragStartY;
    // Stays set until the next press, so returning to the starting point does not turn a drag back
    // into a click.
    if (std::abs(dy) >= DragThreshold)
        m_dragMoved = true;
    if (m_dragMoved) {
        m_dragOffset = dy;
        update();
    }
}

void WheelPicker::mouseReleaseEvent(QMouseEvent *event)
{
    const int c = m_dragComponent;
    if (c < 0)
        return;
    // The drag state ends before userSelect, so its repaint and any slot it reaches see the wheel
    // at rest.
    m_dragComponent = -1;
    m_dragOffset = 0;
    const int y = int(event->position().y());
    int row;
    // A drag counts whole rows from the starting row: 70 px down at row height 32 rounds to 2, so
    // row 5 becomes row 3. A click counts from the centre: y = 20 in a height of 160 gives -60 /
    // 32, rounded to two rows above the selected one.
    if (m_dragMoved) {
        // Dragging down brings earlier rows into the band.
        row = m_dragStartRow - int(std::lround(double(y - m_dragStartY) / m_rowHeight));
    } else {
        row = qMax(0, m_wheels[c].selected) + int(std::lround(double(y - height() / 2) / m_rowHeight));
    }
    userSelect(c, row);
}

void WheelPicker::wheelEvent(QWheelEvent *event)
{
    const int c = componentAt(event->position().toPoint());
    // Qt reports 120 per wheel notch, positive when turned away from the user. A delta of -240 is
    // -2 steps and selects two rows further down.
    const int steps = event->angleDelta().y() / 120;
    if (c < 0 || steps == 0)
        return;
    m_focusComponent = c;
    userSelect(c, m_wheels[c].selected - steps);
    event->accept();
}

void WheelPicker::keyPressEvent(QKeyEvent *event)
{
    if (m_wheels.isEmpty())
        return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Up:
        // Needs no range check: userSelect clamps, so Up on the first row changes nothing and
        // emits nothing.
        userSelect(m_focusComponent, m_wheels[m_focusComponent].selected - 1);
        break;
    case Qt::Key_Down:
        userSelect(m_focusComponent, m_wheels[m_focusComponent].selected + 1);
        break;
    case Qt::Key_Left:
        m_focusComponent = qMax(0, m_focusComponent - 1);
        break;
    case Qt::Key_Right:
        m_focusComponent = qMin(int(m_wheels.size()) - 1, m_focusComponent + 1);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void WheelPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // On the application object the filter sees presses meant for other widgets. It is installed
    // only while the picker is shown, so a hidden one reports nothing.
    qApp->installEventFilter(this);
}

void WheelPicker::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

bool WheelPicker::eventFilter(QObject *watched, QEvent *event)
{
    // The press is recognised by its address alone, and a later press may be created at the same
    // address. Forgetting it at the release keeps that one from being taken for a repeat.
    if (event->type() == QEvent::MouseButtonRelease)
        m_toldPress = nullptr;
    // The widget check also guards the cast below, since an application filter sees events for
    // objects that are not widgets.
    if (event->type() != QEvent::MouseButtonPress || event == m_toldPress || !watched->isWidgetType())
        return false;
    auto *target = static_cast<QWidget *>(watched);
    // Presses in other windows, on the picker itself or on its children do not count as outside.
    if (target->window() != window() || target == this || isAncestorOf(target))
        return false;
    m_toldPress = event;
    emit pressedOutside(target);
    return false;
}
