#pragma once

#include <QLabel>

// A label that shrinks its font until the text fits its width (down to a floor size),
// for the pop-up lines that hold names and values of any length.
class FitLabel : public QLabel
{
    Q_OBJECT
public:
    FitLabel(int pixelSize, bool shrinkToFit, QWidget *parent = nullptr);

    void setText(const QString &text);
    int basePixelSize() const { return m_basePixelSize; }
    int currentPixelSize() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    int m_basePixelSize;
    bool m_shrink;
};
