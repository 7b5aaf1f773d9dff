#pragma once

#include <QFont>
#include <QHash>
#include <QLabel>

// A label for names and values of any length: with `shrinkToFit` its text follows the fitting
// rule of FittedFont.h (drawn smaller down to 9 px, then elided in the middle keeping a
// trailing "_n"); text() is what shows, fullText() what was set.
class FitLabel : public QLabel
{
    Q_OBJECT
public:
    FitLabel(int pixelSize, bool shrinkToFit, QWidget *parent = nullptr);

    // The same text again is neither measured, laid out nor repainted.
    void setText(const QString &text);
    QString fullText() const { return m_fullText; }
    int basePixelSize() const { return m_basePixelSize; }
    int currentPixelSize() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    int m_basePixelSize;
    bool m_shrink;
    QString m_fullText;
    // What a text becomes at the width and base font it was fitted for: a live value comes
    // back often, and measuring is most of what a new text costs.
    struct Fitted
    {
        int pixelSize;
        QString shown;
    };
    Fitted fittedFor(const QString &text);
    QHash<QString, Fitted> m_fitted;
    // Whether `text` fits `room` at `base` by its letters' own widths, with room to spare.
    bool fitsSurely(const QFont &base, const QString &text, int room);
    QHash<char16_t, qreal> m_advances; // of single letters at the base font
    int m_fittedWidth = -1;
    QFont m_fittedFont;
};
