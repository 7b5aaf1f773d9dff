#pragma once

#include "AppStyle.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QTextEdit>


// A multi-line plain-text view that shows a grey hint while it holds no text. The hint
// is a label (tag 999) in the view's viewport at (8, 8), created once the view is shown
// or first drawn with a non-empty placeholder; screens read its text back as a default,
// so it must exist after the first show and follow the placeholder at each drawing.
class UIPlaceHolderTextView : public QTextEdit
{
    Q_OBJECT
public:
    static constexpr int PlaceholderTag = 999;

    explicit UIPlaceHolderTextView(QWidget *parent = nullptr);

    QString placeholder() const { return m_placeholder; }
    // Reaches the label at the next drawing (the label's colour stays as created).
    void setPlaceholder(const QString &placeholder);
    QColor placeholderColor() const { return m_placeholderColor; }
    void setPlaceholderColor(const QColor &color) { m_placeholderColor = color; }
    QLabel *placeHolderLabel() const { return m_label; }
    void setPlaceHolderLabel(QLabel *label);

    QString text() const { return toPlainText(); }
    // Stores the text, then re-evaluates the hint.
    void setText(const QString &text);

    // Re-evaluates the hint's visibility against this view's own text (the text-change
    // handler; named apart so that QTextEdit::textChanged stays the signal for users).
    void onTextChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void prepareLabel();
    QString m_placeholder;
    QColor m_placeholderColor = AppStyle::color(AppStyle::Muted);
    QPointer<QLabel> m_label;
    bool m_preparePending = false;
};
