#pragma once

class QAbstractButton;
class QWidget;
class ZOVAPopView;

// What the portrait main view asks of the live screen. Every method is required: the view
// calls them without asking first.
class ZOVAMainViewDelegate
{
public:
    virtual ~ZOVAMainViewDelegate() = default;
    // The record key (tag 11) was pressed.
    virtual void viewButtonClick(QAbstractButton *sender) = 0;
    // A meter key asks for its remote key (code 1-6) with the long-press flag.
    virtual void viewSendRemoteData(int code, bool isLongPress) = 0;
    virtual void graphySwitchButtonAction(QAbstractButton *button, bool mode) = 0;
    virtual void popViewRenameBtnAction(QAbstractButton *button, QWidget *view, ZOVAPopView *popView,
                                        int modelIndex) = 0;
};
