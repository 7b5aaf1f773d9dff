#pragma once

#include <QAbstractButton>

// The platform's on/off switch (79 x 27 pill). setOn from code is silent; valueChanged is
// sent only when the user flips it (click, or Space while focused).
class UISwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit UISwitch(QWidget *parent = nullptr);

    bool isOn() const { return isChecked(); }
    void setOn(bool on);

    QSize sizeHint() const override { return {79, 27}; }

signals:
    void valueChanged(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
};
