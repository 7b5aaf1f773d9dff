#pragma once

class QAbstractButton;
class QWidget;
class ZOVAPopView;

// What the meter panel tells its owner (the portrait main view).
class ZOVAMainGraphViewDelegate
{
public:
    virtual ~ZOVAMainGraphViewDelegate() = default;
    // The switch button was tapped; `mode` is YES when the curve is now shown.
    virtual void graphySwitchButtonAction(QAbstractButton *button, bool mode) = 0;
    // The rename button of the pop-up of live point `modelIndex` was tapped.
    virtual void popViewRenameBtnAction(QAbstractButton *button, QWidget *view, ZOVAPopView *popView,
                                        int modelIndex) = 0;
};
