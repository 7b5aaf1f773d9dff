#pragma once

// Every text a window shows, each drawn twice: as it is and with that text left out, so a
// check can read the glyphs against exactly what they are drawn on (a picture, a gradient,
// a parent's background). Header-only: include it only where the test links Qt Widgets.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QHash>
#include <QIdentityProxyModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>

struct VisibleText
{
    const QWidget *widget = nullptr; // the label, button, field or item view showing it
    QString where;                   // "ScreenClass > Class#objectName" (row n for list rows)
    QString text;
    QRect area;    // in the window
    QFont font;    // the widget's font (a list row's delegate may draw in another)
    QImage shown;  // the area as drawn
    QImage behind; // the same area without this text
};

namespace VisibleTexts {

// Relative luminance contrast of two colours (1 to 21; 4.5 is the least for body text).
inline double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text's strongest glyph pixel against what lies under that pixel; 1
// when the text changed no pixel at all (drawn in its background's colour, or covered).
inline double strongest(const VisibleText &t)
{
    double best = 1.0;
    for (int y = 0; y < t.shown.height(); ++y)
        for (int x = 0; x < t.shown.width(); ++x)
            if (t.shown.pixel(x, y) != t.behind.pixel(x, y))
                best = std::max(best, contrast(t.shown.pixelColor(x, y), t.behind.pixelColor(x, y)));
    return best;
}

// The pixels the text changed, as a rectangle of the area (empty when none).
inline QRect glyphBounds(const VisibleText &t)
{
    QRect r;
    for (int y = 0; y < t.shown.height(); ++y)
        for (int x = 0; x < t.shown.width(); ++x)
            if (t.shown.pixel(x, y) != t.behind.pixel(x, y))
                r |= QRect(x, y, 1, 1);
    return r;
}

inline QString describe(const QWidget *w)
{
    const auto name = [](const QObject *o) {
        const QString cls = QString::fromLatin1(o->metaObject()->className());
        return o->objectName().isEmpty() ? cls : cls + u'#' + o->objectName();
    };
    for (const QObject *p = w->parent(); p; p = p->parent())
        if (p->inherits("HostedScreen"))
            return name(p) + QStringLiteral(" > ") + name(w);
    return name(w);
}

inline QImage grabArea(QWidget *window, const QRect &area)
{
    return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

// The commonest colour of an image: what most of an area is drawn in.
inline QRgb commonest(const QImage &image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    return counts.isEmpty() ? 0 : std::max_element(counts.begin(), counts.end()).key();
}

// List rows hand their texts to a delegate as strings; without one of them it draws the rest.
class WithoutRole : public QIdentityProxyModel
{
public:
    int role = Qt::DisplayRole;
    QVariant data(const QModelIndex &index, int r) const override
    {
        return r == role ? QVariant(QString()) : QIdentityProxyModel::data(index, r);
    }
};

// The row's texts by role: the standard roles and the first of the model's own.
inline QList<std::pair<int, QString>> rowTexts(const QModelIndex &index)
{
    QList<int> roles = index.model()->itemData(index).keys();
    for (int role = Qt::UserRole; role < Qt::UserRole + 32; ++role)
        roles << role;
    QList<std::pair<int, QString>> out;
    for (int role : roles)
        if (const QVariant v = index.data(role); v.typeId() == QMetaType::QString && !v.toString().trimmed().isEmpty())
            out.append({role, v.toString()});
    return out;
}

// Reaches QAbstractItemView's protected option set-up, so rows are drawn as the view draws them.
struct OptionPeek : QAbstractItemView
{
    static void init(const QAbstractItemView *view, QStyleOptionViewItem *option)
    {
        (view->*(&OptionPeek::initViewItemOption))(option);
    }
};

inline void visitRows(QWidget *window, QAbstractItemView *view, const std::function<void(const VisibleText &)> &visit)
{
    QAbstractItemModel *model = view->model();
    if (!model)
        return;
    WithoutRole blank;
    blank.setSourceModel(model);
    const QRect port = view->viewport()->rect();
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const QRect cell = view->visualRect(index) & port;
            if (cell.isEmpty() || view->indexWidget(index))
                continue;
            const auto texts = rowTexts(index);
            if (texts.isEmpty())
                continue;
            const QRect area(view->viewport()->mapTo(window, cell.topLeft()), cell.size());
            QStyleOptionViewItem option;
            OptionPeek::init(view, &option);
            option.rect = view->visualRect(index);
            option.widget = view;
            if (view->selectionModel() && view->selectionModel()->isSelected(index))
                option.state |= QStyle::State_Selected;
            // What the view shows under the row: the commonest colour of the row as drawn.
            const QRgb under = commonest(grabArea(window, area));
            const auto draw = [&](const QModelIndex &i) {
                QImage image(area.size(), QImage::Format_RGB32);
                image.fill(under);
                QPainter p(&image);
                p.translate(-cell.topLeft());
                view->itemDelegateForIndex(index)->paint(&p, option, i);
                return image;
            };
            const QImage shown = draw(index);
            for (const auto &[role, text] : texts) {
                VisibleText t;
                t.widget = view;
                t.where = describe(view) + QStringLiteral(" row %1").arg(row)
                          + (column ? QStringLiteral(" column %1").arg(column) : QString());
                t.text = text;
                t.area = area;
                t.font = view->font();
                t.shown = shown;
                blank.role = role;
                t.behind = draw(blank.mapFromSource(index));
                visit(t);
            }
        }
    }
}

// A text box's document cannot be left out without losing it, so its text is read by colour:
// the palette's text colour (style sheets resolve into it) against the box as drawn.
inline void visitTextBox(QWidget *window, QAbstractScrollArea *box, const QString &text, QPalette::ColorRole role,
                         const std::function<void(const VisibleText &)> &visit)
{
    if (text.trimmed().isEmpty())
        return;
    const QRect visible = box->viewport()->visibleRegion().boundingRect();
    VisibleText t;
    t.widget = box;
    t.where = describe(box);
    t.text = text;
    t.area = QRect(box->viewport()->mapTo(window, visible.topLeft()), visible.size()) & window->rect();
    if (t.area.isEmpty())
        return;
    t.font = box->font();
    t.shown = QImage(1, 1, QImage::Format_RGB32);
    t.shown.fill(box->palette().color(QPalette::Active, role));
    t.behind = QImage(1, 1, QImage::Format_RGB32);
    t.behind.fill(commonest(grabArea(window, t.area)));
    visit(t);
}

// Leaves the widget's text out until restored; false for a widget that shows no text.
struct LeftOut
{
    std::function<void()> restore;
    QString text;
};

inline bool leaveOut(QWidget *w, LeftOut &out)
{
    if (auto *label = qobject_cast<QLabel *>(w)) {
        if (!label->pixmap().isNull() || label->text().trimmed().isEmpty())
            return false;
        out.text = label->text();
        label->setText(QString());
        out.restore = [label, text = out.text] { label->setText(text); };
        return true;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        if (button->text().trimmed().isEmpty())
            return false;
        out.text = button->text();
        button->setText(QString());
        out.restore = [button, text = out.text] { button->setText(text); };
        return true;
    }
    if (auto *field = qobject_cast<QLineEdit *>(w)) {
        out.text = field->text().isEmpty() ? field->placeholderText() : field->text();
        if (out.text.trimmed().isEmpty() || field->echoMode() != QLineEdit::Normal)
            return false;
        const QSignalBlocker quiet(field);
        const QString text = field->text(), hint = field->placeholderText();
        const int cursor = field->cursorPosition();
        field->setText(QString());
        field->setPlaceholderText(QString());
        out.restore = [field, text, hint, cursor] {
            const QSignalBlocker quiet(field);
            field->setText(text);
            field->setPlaceholderText(hint);
            field->setCursorPosition(cursor);
        };
        return true;
    }
    return false;
}

// Calls `visit` for every text shown in `window`: labels, buttons, fields, text boxes and list rows
// that are visible, not scrolled away and enabled (a control that does nothing now may be
// dimmed). The widgets are as they were when it returns.
// `within` limits the walk to one panel of the window (one over a dimmed screen).
inline void forEach(QWidget *window, const std::function<void(const VisibleText &)> &visit, QWidget *within = nullptr)
{
    const QList<QWidget *> widgets = (within ? within : window)->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (!w->isVisible() || !w->isEnabled())
            continue;
        const QRect visible = w->visibleRegion().boundingRect();
        if (visible.isEmpty())
            continue;
        if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            visitRows(window, view, visit);
            continue;
        }
        if (auto *box = qobject_cast<QTextEdit *>(w)) {
            const bool empty = box->document()->isEmpty();
            visitTextBox(window, box, empty ? box->placeholderText() : box->toPlainText(),
                         empty ? QPalette::PlaceholderText : QPalette::Text, visit);
            continue;
        }
        if (auto *box = qobject_cast<QPlainTextEdit *>(w)) {
            const bool empty = box->document()->isEmpty();
            visitTextBox(window, box, empty ? box->placeholderText() : box->toPlainText(),
                         empty ? QPalette::PlaceholderText : QPalette::Text, visit);
            continue;
        }
        if (!qobject_cast<QLabel *>(w) && !qobject_cast<QAbstractButton *>(w) && !qobject_cast<QLineEdit *>(w))
            continue;
        VisibleText t;
        t.area = QRect(w->mapTo(window, visible.topLeft()), visible.size()) & window->rect();
        if (t.area.isEmpty())
            continue;
        t.shown = grabArea(window, t.area);
        LeftOut out;
        if (!leaveOut(w, out))
            continue;
        t.behind = grabArea(window, t.area);
        out.restore();
        t.widget = w;
        t.where = describe(w);
        t.text = out.text;
        t.font = w->font();
        visit(t);
    }
}

} // namespace VisibleTexts
