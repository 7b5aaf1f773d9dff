/*
 * Keeps a hint label inside the viewport in step with the stored placeholder and the typed text. A
 * show runs prepareLabel at once, a paint with a stale label only queues it, and text changes just
 * toggle visibility through onTextChanged.
 */
#include "UIPlaceHolderTextView.h"

#include <QLabel>
#include <QMetaObject>

UIPlaceHolderTextView::UIPlaceHolderTextView(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    connect(this, &QTextEdit::textChanged, this, &UIPlaceHolderTextView::onTextChanged);
}

void UIPlaceHolderTextView::setPlaceholder(const QString &placeholder)
{
    m_placeholder = placeholder;
    viewport()->update();
}

void UIPlaceHolderTextView::setPlaceHolderLabel(QLabel *label)
{
    if (m_label == label)
        return;
    if (label) {
        label->setParent(viewport());
        label->setProperty("tag", PlaceholderTag);
    }
    m_label = label;
}

void UIPlaceHolderTextView::setText(const QString &text)
{
    setPlainText(text);
    // The direct call re-evaluates the hint even while this view's signals are blocked.
    onTextChanged();
}

void UIPlaceHolderTextView::onTextChanged()
{
    if (m_placeholder.isEmpty() || !m_label)
        return;
    m_label->setVisible(toPlainText().isEmpty());
}

void UIPlaceHolderTextView::showEvent(QShowEvent *event)
{
    QTextEdit::showEvent(event);
    prepareLabel();
}

void UIPlaceHolderTextView::paintEvent(QPaintEvent *event)
{
    // Children are not added while painting: the label is brought up to date just after.
    const bool stale = !m_placeholder.isEmpty() && (!m_label || m_label->text() != m_placeholder);
    if (stale && !m_preparePending) {
        // Further paints before the queued call runs do not queue another. With this view as
        // context, the call is dropped if the view is destroyed first.
        m_preparePending = true;
        QMetaObject::invokeMethod(this, [this] { prepareLabel(); }, Qt::QueuedConnection);
    }
    QTextEdit::paintEvent(event);
}

void UIPlaceHolderTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    if (m_label) {
        // Leaves 8 px on both sides of a label placed at x = 8: a 200 px viewport gives 184. Below
        // 16 px the width stays at 0.
        m_label->setFixedWidth(qMax(0, viewport()->width() - 16));
        m_label->setFixedHeight(m_label->heightForWidth(m_label->width()));
    }
}

void UIPlaceHolderTextView::prepareLabel()
{
    // Cleared before the early return, or later paints could not queue a refresh again.
    m_preparePending = false;
    if (m_placeholder.isEmpty())
        return;
    if (!m_label) {
        auto *label = new QLabel(viewport());
        label->setWordWrap(true);
        label->setFont(font());
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, m_placeholderColor);
        label->setPalette(pal);
        label->setAutoFillBackground(false);
        label->setProperty("tag", PlaceholderTag);
        label->move(8, 8);
        label->setVisible(false);
        m_label = label;
    }
    m_label->setText(m_placeholder);
    m_label->setFixedWidth(qMax(0, viewport()->width() - 16));
    m_label->setFixedHeight(m_label->heightForWidth(m_label->width()));
    m_label->lower();
    // Only ever shows the label; hiding it once text arrives is left to onTextChanged.
    if (toPlainText().isEmpty())
        m_label->setVisible(true);
}
