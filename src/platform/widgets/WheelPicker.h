#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

// The platform's picker: side-by-side wheels of text rows that snap to a centred selection
// band. Rows are given as texts per wheel ("component"). Selections made in code are
// silent; rowSelected reports only what the user did (drag, mouse wheel, click on a row,
// Up/Down keys on the focused wheel) and only when the wheel lands on another row.
class WheelPicker : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DefaultRowHeight = 32;

    explicit WheelPicker(QWidget *parent = nullptr);

    void setNumberOfComponents(int count);
    int numberOfComponents() const { return int(m_wheels.size()); }
    // Replaces a wheel's rows: the selected row stays when still in range, else it is
    // clamped to the last row (0 for a wheel that had none; -1 while it has none).
    void setRows(int component, const QStringList &rows);
    QStringList rows(int component) const;
    int numberOfRowsInComponent(int component) const;

    // Relative widths of the wheels (default equal); missing entries count 1.
    void setComponentWeights(const QList<int> &weights);
    void setRowHeight(int height);
    int rowHeight() const { return m_rowHeight; }

    // -1 for a wheel without rows or an unknown wheel.
    int selectedRowInComponent(int component) const;
    // Silent; an out-of-range row is clamped.
    void selectRow(int row, int component, bool animated = false);
    QString selectedText(int component) const;

    // The rectangle of one wheel, and the centre of one of its rows as currently drawn
    // (for tests and accessibility).
    QRect componentRect(int component) const;
    QPoint rowCentre(int component, int row) const;

signals:
    void rowSelected(int row, int component);
    // While shown: a mouse press landed on another widget of its window. The press goes on
    // to `target` as usual, so a click that closes the wheels still acts on what it hit.
    void pressedOutside(QWidget *target);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Wheel
    {
        QStringList rows;
        int selected = -1;
    };
    int componentAt(const QPoint &pos) const;
    int clampRow(int component, int row) const;
    void userSelect(int component, int row);
    QList<Wheel> m_wheels;
    QList<int> m_weights;
    int m_rowHeight = DefaultRowHeight;
    int m_focusComponent = 0;
    // Drag state.
    int m_dragComponent = -1;
    int m_dragStartY = 0;
    int m_dragStartRow = 0;
    int m_dragOffset = 0;
    bool m_dragMoved = false;
    // The press being told (it passes the filter once per widget it propagates to), until
    // its release.
    const QEvent *m_toldPress = nullptr;
};
