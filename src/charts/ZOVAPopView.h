#pragma once

#include "FitLabel.h"

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

class QAbstractButton;
class QToolButton;

// Receives the rename request of the live graph's pop-up (the live screen implements it).
class ZOVAPopViewDelegate
{
public:
    virtual ~ZOVAPopViewDelegate() = default;
    virtual void renameButtonActionInDelegate(QAbstractButton *button) { (void)button; }
};

// The bubble that shows a tapped chart point. Two forms:
// - value pop-up (initWithFrame): name, value, function and time lines; closes itself
//   5.0 s after it is made;
// - rename pop-up (initWithFrameWithBtn): name and value lines and an edit button that
//   asks the delegate to rename the point; no timer.
class ZOVAPopView : public QWidget
{
    Q_OBJECT
public:
    enum class Variant { Value, Rename };

    static constexpr int kAutoCloseMs = 5000;
    static constexpr int kValueWidth = 141;
    static constexpr int kValueHeight = 89;
    static constexpr int kRenameWidth = 82;
    static constexpr int kRenameHeight = 59;

    // frame: position (and nominal size) in the parent's coordinates. The value bubble is
    // always at least 141 x 89 so that its image is never cut off.
    static ZOVAPopView *initWithFrame(const QRect &frame, QWidget *parent = nullptr);
    static ZOVAPopView *initWithFrameWithBtn(const QRect &frame, QWidget *parent = nullptr);

    Variant variant() const { return m_variant; }

    // 0 above right, 1 above left, 2 below right, 3 below left of its point; others ignored.
    void setPopViewStyle(int style);
    int popViewStyle() const { return m_style; }

    // The frame the caller gave (the widget itself may be larger, see above).
    QRect frame() const { return m_frame; }
    void setFrame(const QRect &frame);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    FitLabel *nameLabel() const { return m_nameLabel; }
    FitLabel *valueLabel() const { return m_valueLabel; }
    FitLabel *funLabel() const { return m_funLabel; }
    FitLabel *timeLable() const { return m_timeLable; }
    QToolButton *changeNameButton() const { return m_changeNameButton; }
    QWidget *contentView() const { return m_contentView; }

    ZOVAPopViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZOVAPopViewDelegate *delegate) { m_delegate = delegate; }

    // The 5.0 s close of the value pop-up (null for the rename pop-up).
    QTimer *autoCloseTimer() const { return m_closeTimer; }

public slots:
    // Takes the pop-up off the screen; its owner still holds it.
    void doClose();

signals:
    void renameRequested(QAbstractButton *button);

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void changeNameAnction();

private:
    ZOVAPopView(Variant variant, const QRect &frame, QWidget *parent);
    void autoClose();

    Variant m_variant;
    int m_style = 0;
    int m_tag = 0;
    QRect m_frame;
    QWidget *m_contentView = nullptr;
    FitLabel *m_nameLabel = nullptr;
    FitLabel *m_valueLabel = nullptr;
    FitLabel *m_funLabel = nullptr;
    FitLabel *m_timeLable = nullptr;
    QToolButton *m_changeNameButton = nullptr;
    QTimer *m_closeTimer = nullptr;
    ZOVAPopViewDelegate *m_delegate = nullptr;
};
