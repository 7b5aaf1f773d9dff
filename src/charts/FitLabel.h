#pragma once

#include <QFont>
#include <QHash>
#include <QLabel>

// A label that shrinks its font until the text fits its width (down to a floor size),
// for the pop-up lines that hold names and values of any length.
class FitLabel : public QLabel
{
    Q_OBJECT
public:
    FitLabel(int pixelSize, bool shrinkToFit, QWidget *parent = nullptr);

    // The same text again is neither measured, laid out nor repainted.
    void setText(const QString &text);
    int basePixelSize() const { return m_basePixelSize; }
    int currentPixelSize() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();
    int fittedPixelSize(const QString &text);

    int m_basePixelSize;
    bool m_shrink;
    // Fitted sizes by text, for the width and base font they were measured with: a live
    // value comes back often, and measuring is most of what a new text costs.
    QHash<QString, int> m_fitted;
    int m_fittedWidth = -1;
    QFont m_fittedFont;
};
