#pragma once

#include "DigitsLabel.h"
#include "PictureLabel.h"
#include "HeartbeatChartView.h"
#include "ZOVAPopView.h"

#include <QWidget>

class FitLabel;
class ImageButton;
class ImageView;
class QLabel;
class ZOVAMainGraphViewDelegate;
struct ZOVAHistoryDetailModel;

// The portrait meter face (320 x 203): digits, unit, coupling, mode flags, the beeper,
// diode and mains icons, the clock, and the portrait live graph behind a digits/curve
// switch. It only shows what it is told; the portrait main view forwards every call.
class ZOVAMainGraphView : public QWidget, public HeartbeatChartViewDelegate, public ZOVAPopViewDelegate
{
    Q_OBJECT
public:
    static constexpr int PopViewTag = 1234;
    static constexpr int DigitsTag = 11;

    explicit ZOVAMainGraphView(const QRect &frame, QWidget *parent = nullptr);
    ~ZOVAMainGraphView() override;

    void setDelegate(ZOVAMainGraphViewDelegate *delegate) { m_delegate = delegate; }
    ZOVAMainGraphViewDelegate *delegate() const { return m_delegate; }

    // Display operations.
    void setDigitalValue(const QString &value);
    void setDigitalValueAndUnit(const QString &value, const QString &unit);
    void setDigitalValueAndUnitDC(const QString &value, const QString &unit, const QString &dc);
    void setDigitalValueAndUnitDCMaxValueAndHold(const QString &value, const QString &unit,
                                                 const QString &dc, int maxValue, bool hold);
    void setAutoSignal(bool on);
    void setAutoOrPeak(const QString &text);
    void setPeak(bool on);
    void setBuzzView(bool buzzer, bool diode);
    void showWarnLightning(bool on);
    void showUnitAndAcDcForPortrail(bool hidden);
    void showAcDcForPortrail(bool hidden, const QString &text);
    void setTime4Por(const QString &text);
    void setWidgetAllHidden();
    void showGraphyView(bool curve);
    void setChangeFrame(bool keysHidden);

    // Live graph.
    void addPointToView(const ZOVAHistoryDetailModel &model);
    void clearAll();
    void setIsNewArray(bool ignored);
    void resetHeartBeatView();
    void refreshTheGraphics();
    void setCharViewTouchable(bool touchable);

    // Switch button action.
    void graphyBtnAction();

    // HeartbeatChartViewDelegate / ZOVAPopViewDelegate.
    void addPopView(HeartbeatChartView *graph, ZOVAHistoryDetailModel &model, int modelIndex,
                    QPointF touchGlobal, ZOVAPopView *popView) override;
    void renameButtonActionInDelegate(QAbstractButton *button) override;

    bool isSwitchGraphics() const { return m_isSwitchGraphics; }
    int renameIndex() const { return m_renameIndex; }
    ZOVAPopView *popView() const;

    // The panel's parts, for the owner and for tests.
    ImageView *bgView;
    QWidget *digitalView;
    DigitsLabel *digitsLabel;
    // Beside the digits, repainted in part with each reading: kept as a picture.
    PictureLabel<FitLabel> *unitLabel;
    FitLabel *acdcLabel;
    FitLabel *time4PorLabel;
    FitLabel *peakFlagLabel;
    FitLabel *autoLabel;
    FitLabel *maxLabel;
    FitLabel *minLabel;
    FitLabel *holdLabel;
    ImageView *buzzerImageView;
    ImageView *doideImageView;
    ImageView *warnLightningView;
    ImageView *unitImageView;
    ImageButton *graphySwitchButton;
    HeartbeatChartView *hearBeatPorView;

private:
    FitLabel *makeLabel(const QRect &frame, const QString &text);
    ZOVAMainGraphViewDelegate *m_delegate = nullptr;
    bool m_isSwitchGraphics = false;
    int m_renameIndex = 0;
};
