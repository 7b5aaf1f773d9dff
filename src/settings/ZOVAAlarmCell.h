#pragma once

#include <QWidget>

class FitLabel;
class ImageButton;
class QAbstractButton;
class QLabel;

// One row of the Tools tab's list of presets in use (320 x 39): number, unit, name and
// range labels and a delete button. The host fills the labels and the tag (its row) each
// time it hands the row out; deleteButtonAction stands for the delegate call, and an
// unconnected signal is the row without a delegate.
class ZOVAAlarmCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 39;

    explicit ZOVAAlarmCell(QWidget *parent = nullptr);

    QLabel *idLabel() const { return m_idLabel; }
    // The name and the range are drawn smaller, then shortened, rather than run under the
    // delete button.
    FitLabel *nameLabel() const { return m_nameLabel; }
    FitLabel *rangeLabel() const { return m_rangeLabel; }
    QLabel *unitLabel() const { return m_unitLabel; }
    ImageButton *delButton() const { return m_delButton; }

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

signals:
    void deleteButtonAction(ZOVAAlarmCell *cell, QAbstractButton *button);

private:
    void style(QLabel *label, const QRect &frame);
    QLabel *makeLabel(const QRect &frame, const QString &text);
    FitLabel *makeFitLabel(const QRect &frame, const QString &text);
    QLabel *m_idLabel;
    QLabel *m_unitLabel;
    FitLabel *m_nameLabel;
    FitLabel *m_rangeLabel;
    ImageButton *m_delButton;
    int m_tag = 0;
};
