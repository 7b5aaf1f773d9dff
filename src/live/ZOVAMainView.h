#pragma once

#include "ZOVAMainGraphViewDelegate.h"

#include <QStringList>
#include <QWidget>

class ImageButton;
class ImageView;
class KeyPressMachine;
class QLabel;
class TimerService;
class ZOVAMainGraphView;
class ZOVAMainViewDelegate;
struct ZOVAHistoryDetailModel;

// The portrait body of the live screen: background, meter panel, six meter keys and the
// record key. It forwards display calls to the panel, the panel's events to the live
// screen, and turns key touches into remote-key requests (one KeyPressMachine per key).
//
// Relay names kept from the panel where they differ:
//   setTime4PorView -> setTime4Por, setChatViewTouchable -> setCharViewTouchable,
//   addPointToHearView -> addPointToView, refreshGraphicsView -> refreshTheGraphics,
//   setDigitalValue...isRecorDing:isHold: -> setDigitalValue...maxValue:andHold:.
class ZOVAMainView : public QWidget, public ZOVAMainGraphViewDelegate
{
    Q_OBJECT
public:
    enum KeyCode { ModeKey = 1, RangeKey = 2, MaxMinKey = 3, RelKey = 4, HzKey = 5, HoldKey = 6 };
    static constexpr int RecordButtonTag = 11;

    // `is568`: the 568-point layout. `timers` drives the long presses (tests pass virtual time).
    ZOVAMainView(const QRect &frame, bool is568, TimerService &timers, QWidget *parent = nullptr);
    ~ZOVAMainView() override;

    void setDelegate(ZOVAMainViewDelegate *delegate) { m_delegate = delegate; }
    ZOVAMainViewDelegate *delegate() const { return m_delegate; }

    // Display relays.
    void setDigitalValueAndUnitDCMaxValueIsRecorDingIsHold(const QString &value, const QString &unit,
                                                           const QString &dc, int maxValue, bool recording,
                                                           bool hold);
    void setDigitalValue(const QString &value);
    void setAutoSignal(bool on);
    void setAutoOrPeak(const QString &text);
    void setPeak(bool on);
    void setBuzzView(bool buzzer, bool diode);
    void showWarnLightning(bool on);
    void showUnitAndAcDcForPortrail(bool hidden);
    void showAcDcForPortrail(bool hidden, const QString &text);
    void showGraphyView(bool curve);
    void addPointToHearView(const ZOVAHistoryDetailModel &point);
    void setTime4PorView(const QString &text);
    void setIsNewArray(bool isNew);
    void resetHeartBeatView();
    void refreshGraphicsView();
    void clearAll();
    void setWidgetAllHidden();
    void setChatViewTouchable(bool touchable);

    // Keys.
    void setHiddenForButton(bool hidden);
    void setRecordButtonEnable(bool enabled);
    void setRecordButtonImage(const QString &image, const QString &hlImage);
    void buttonClick(QAbstractButton *sender);

    // Key operations (touch-down, touch-up inside, instant click, long press) per key.
    void modeButtonDownAction();
    void modeButtonUpAction();
    void rangeDownAction();
    void rangeUpAction();
    void maxDownAction();
    void maxUpAction();
    void relDownAction();
    void relUpAction();
    void hzButtonDownAction();
    void hzButtonUpAction();
    void holdButtonDownAction();
    void holdButtonUpAction();

    KeyPressMachine *keyMachine(int code) const;
    bool isModeLongPress() const;
    bool isRangeLongPress() const;
    bool isMinLongPress() const;
    bool isRelLongPress() const;
    bool isHzLongPress() const;
    bool isHoldLongPress() const;

    // ZOVAMainGraphViewDelegate.
    void graphySwitchButtonAction(QAbstractButton *button, bool mode) override;
    void popViewRenameBtnAction(QAbstractButton *button, QWidget *view, ZOVAPopView *popView,
                                int modelIndex) override;

    ZOVAMainGraphView *mainGraphicView;
    ImageView *bgView;
    ImageButton *modeButton;
    ImageButton *_rangeButton;
    ImageButton *_maxMixButton;
    ImageButton *_relButton;
    ImageButton *_hzButton;
    ImageButton *holdButton;
    ImageButton *recordButton;
    QLabel *valueLabel = nullptr;  // held for the owner
    QStringList startTime;          // held for the owner

private:
    ImageButton *makeKey(const QRect &frame, int tag, const QString &image, const QString &hlImage);
    void bindKey(ImageButton *button, KeyPressMachine *machine);

    ZOVAMainViewDelegate *m_delegate = nullptr;
    KeyPressMachine *m_keys[6] = {};
};
