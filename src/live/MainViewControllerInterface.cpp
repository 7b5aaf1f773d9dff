// The live screen's views, made once in batches (buildNextBatch): widget creation and wiring
// only; what the views do lives in the handlers and the rules they forward to.

#include "MainViewController.h"

#include "Alert.h"
#include "AppStyle.h"
#include "FitLabel.h"
#include "HeartbeatChartView.h"
#include "ImageButton.h"
#include "ImageView.h"
#include "LiveLayout.h"
#include "LiveSupport.h"
#include "NameField.h"
#include "OpaqueFill.h"
#include "PictureLabel.h"
#include "PicturePanel.h"
#include "RecordBarLabel.h"
#include "ZOVAMainView.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>

#include <type_traits>

namespace {
// Builds the live screen's widget tree in six steps: buildNextBatch() runs one batch per call,
// counts it in m_batchesBuilt and returns false once none is left. The small factories in this
// namespace create a child at a fixed frame and style it; the build methods store the results in
// members and connect presses to the screen's action methods. Batch order matters twice. Later
// widgets stack over earlier siblings, and the landscape view must exist before the prompts and
// the chart that are parented to it. Overlays, prompts and the main view are created hidden or off
// to the side, and the layout code brings them in later.
template <class Label = QLabel>
Label *makeLabel(QWidget *parent, const QRect &frame, int px, const QString &color,
                 Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, bool bold = false)
{
    auto *l = new Label(parent);
    l->setGeometry(frame);
    l->setAlignment(align);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    // Size and weight go through the font because the style sheet above names no font property;
    // one that did would override setFont().
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

// Unlike makeLabel(), the pixel size goes to the constructor and no font or alignment is set here,
// so Label must accept (int, bool, QWidget *), as FitLabel and its OpaqueFill wrapper do.
template <class Label = FitLabel>
Label *makeFitLabel(QWidget *parent, const QRect &frame, int px, const QString &color)
{
    auto *l = new Label(px, true, parent);
    l->setGeometry(frame);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    return l;
}

// The style argument is a bare list of declarations without selector or braces, since it is
// wrapped in a rule below. Callers resolve any @colour names first.
template <class Panel = QWidget>
Panel *makePanel(QWidget *parent, const QRect &frame, const QString &style)
{
    auto *w = new Panel(parent);
    w->setGeometry(frame);
    // A picture panel draws its own face.
    w->setAttribute(Qt::WA_StyledBackground, !std::is_base_of_v<PicturePanel, Panel>);
    // Scoped to the panel itself: a bare border or background would also frame every label in it.
    w->setObjectName(QStringLiteral("panel"));
    // Every panel carries the same object name, so an outer panel's rule also matches panels
    // nested in it. The inner sheet wins only for properties it sets itself: _addContainView
    // replaces the scrim behind it by naming its own background, and a see-through inner panel has
    // to say "transparent".
    w->setStyleSheet(QStringLiteral("QWidget#panel { %1 }").arg(style));
    return w;
}

// An empty background name leaves the button without a picture, for callers that add an icon or
// title themselves. The title font is set even when no title is given yet.
ImageButton *makeButton(QWidget *parent, const QRect &frame, const QString &background = {},
                        int titlePx = 13)
{
    auto *b = new ImageButton(parent);
    b->setGeometry(frame);
    if (!background.isEmpty())
        b->setBackgroundImage(LiveSupport::image(background));
    QFont f = b->font();
    f.setPixelSize(titlePx);
    f.setBold(true);
    b->setFont(f);
    return b;
}

// Without a name the view stays empty, as in the prompts, whose picture is not chosen at build
// time.
ImageView *makeImage(QWidget *parent, const QRect &frame, const QString &name = {})
{
    auto *v = new ImageView(parent);
    v->setGeometry(frame);
    if (!name.isEmpty())
        v->setImage(LiveSupport::image(name));
    return v;
}
} // namespace

// ----------------------------------------------------------------------------- layout file

bool MainViewController::buildNextBatch()
{
    // In the order the views were always made: each lies over those made before it.
    switch (m_batchesBuilt) {
    // The first batch fixes the portrait size, 320 by 568 or 480, that the hard-coded frames in
    // the later batches assume.
    case 0:
        resize(320, m_is568 ? 568 : 480);
        // A QWidget subclass paints a style sheet background only with this attribute set. The
        // class selector in the sheet keeps the page colour off the child widgets.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(AppStyle::resolve(QStringLiteral("MainViewController { background: @page; }")));
        buildTopBar();
        break;
    case 1:
        buildTabStrip();
        buildRecordBar();
        break;
    // Has to precede batches 3 and 5: buildPrompts() and buildLandscapeGraph() parent widgets to
    // _orientationView, and the former also reads its width.
    case 2:
        buildLandscapeView();
        break;
    case 3:
        buildPrompts();
        buildAddRecordDialog();
        buildOverlays();
        break;
    // Made after the prompts and overlays, so it lies above them until viewPosition() raises them
    // again. It stays hidden until a portrait layout shows it.
    case 4:
        mainView = new ZOVAMainView(LiveLayout::mainViewFrame(m_is568, false), m_is568, m_timers, this);
        mainView->setDelegate(this);
        mainView->hide();
        break;
    case 5:
        buildLandscapeGraph();
        buildAlarmNotice();
        break;
    default:
        return false;
    }
    // Counted only after the batch has been built. The sixth call still returns true; with the
    // counter at 6, the next one falls to the default case and returns false, as does each call
    // after it, so calling too often does no harm.
    ++m_batchesBuilt;
    return true;
}

void MainViewController::buildLandscapeGraph()
{
    // A child of the landscape view, so it slides and hides together with it. Being made in a
    // later batch, it also lies over the display's labels and the landscape prompt built before
    // it.
    heartBeatHorView = new HeartbeatChartView(LiveLayout::heartBeatHorFrame(m_is568), _orientationView);
    heartBeatHorView->setChartType(1);
    if (m_is568)
        heartBeatHorView->setBorder(12, 527, 10, 160);
    else
        heartBeatHorView->setBorder(7, 467, 10, 160);
    heartBeatHorView->setDelegate(this);
    // layoutForOrientation() and graphySwitch4HBtnAction() swap the chart with
    // _orientationValueLabel according to graphyViewMode: showing one goes with hiding the other.
    heartBeatHorView->hide();
}

void MainViewController::buildTopBar()
{
    _topMenuView = new QWidget(this);
    // Starts in the closed place; openTopMenu() and closeTopMenu() slide it between the two frames
    // topMenuFrame() gives.
    _topMenuView->setGeometry(LiveLayout::topMenuFrame(false));
    // Only the upper 56 points are the menu; the rest lets the screen show through.
    _topMenuView->setMask(QRegion(0, 0, 320, 56));
    // Made before the four buttons so that it lies under them. No member keeps it, since its
    // parent owns it and nothing here needs it again.
    makePanel(_topMenuView, QRect(0, 0, 320, 56),
              AppStyle::resolve(QStringLiteral("background: @bar; border-bottom: 1px solid @edge;"
                             " border-bottom-left-radius: 14px; border-bottom-right-radius: 14px;")));
    // Four 44-point buttons stand 76 apart: 24, 100, 176 and 252. The last ends at 296, leaving
    // the same 24 points on the right as on the left.
    _bluetoothButton = makeButton(_topMenuView, QRect(24, 9, 44, 44));
    _alarmButton = makeButton(_topMenuView, QRect(100, 9, 44, 44));
    _voiceButton = makeButton(_topMenuView, QRect(176, 9, 44, 44));
    _settingButton = makeButton(_topMenuView, QRect(252, 9, 44, 44));
    connect(_bluetoothButton, &QAbstractButton::clicked, this, [this] { bluetoothBtnAction(); });
    connect(_alarmButton, &QAbstractButton::clicked, this, [this] { alarmBtnAction(); });
    connect(_voiceButton, &QAbstractButton::clicked, this, [this] { voiceBtnAction(); });
    connect(_settingButton, &QAbstractButton::clicked, this, [this] { settingBtnAction(); });

    // The two status markers are siblings of the menu, not its children, so they do not move with
    // it. openTopMenu() and closeTopMenu() must list them in the same animation as the menu.
    _bluetoothStatusBtn = makeButton(this, LiveLayout::bluetoothStatusFrame(m_is568, false));
    _bluetoothStatusBtn->setEnabled(false); // enabled while the meter link is up
    _bellStatusBtn = makeButton(this, LiveLayout::bellStatusFrame(m_is568, false));

    _topNavigationBgBtn = makeButton(this, QRect(0, 0, 320, 48), QStringLiteral("home_tab_up_bg"), 18);
    // The bar is a button that carries a picture and a title, and no press is connected to it
    // here, so it keeps the plain arrow cursor.
    _topNavigationBgBtn->setCursor(Qt::ArrowCursor);
    _topMenuButton = makeButton(this, QRect(6, 6, 36, 36));
    _topMenuButton->setImage(LiveSupport::image(QStringLiteral("home_meter_menu_icon_down")));
    connect(_topMenuButton, &QAbstractButton::clicked, this, [this] { topMenuButtonAction(); });
    _outsideBlueBtn = makeButton(this, QRect(278, 6, 36, 36));
    // A larger press area over the 36-point icon: x 264 to 320 over the full bar height. It is
    // made after the icon and so takes the presses there; both lead to the same action. The share
    // button, ending at x 273, comes later still and wins the 9 points where the two overlap.
    // viewPosition() raises the three in this same order to keep that.
    _invisibleBtn4Blue = makeButton(this, QRect(264, 0, 56, 48));
    connect(_outsideBlueBtn, &QAbstractButton::clicked, this, [this] { bluetoothBtnAction(); });
    connect(_invisibleBtn4Blue, &QAbstractButton::clicked, this, [this] { bluetoothBtnAction(); });
    // Left of the link button, so both stay within reach while idle.
    _shareButton = makeButton(this, QRect(214, 8, 59, 31), QStringLiteral("button_bg"), 12);
    // While a recording runs, the same press stops it instead of sharing: shareButtonAction()
    // tests isRecording first.
    connect(_shareButton, &QAbstractButton::clicked, this, [this] { shareButtonAction(); });
    // Takes the same corner as _topMenuButton and lies over it, so it starts hidden; while visible
    // it would catch the menu button's presses.
    _cancelButton = makeButton(this, QRect(6, 8, 59, 31), QStringLiteral("button_bg"), 12);
    _cancelButton->hide();
    connect(_cancelButton, &QAbstractButton::clicked, this, [this] { cancelButtonAction(); });

    // This button and the next sit inside the area of _topNavigationBgBtn. viewPosition() raises
    // that bar but not these two, so the bar covers them from its first run on.
    _testBtn = makeButton(this, QRect(120, 6, 80, 36));
    _testBtn->setTitle(QStringLiteral("Test"));
    connect(_testBtn, &QAbstractButton::clicked, this, [this] { debugButtonAction(); });
    _protocolBtn = makeButton(this, QRect(200, 6, 60, 36));
    _protocolBtn->setTitle(QStringLiteral("Protocol"));
}

void MainViewController::buildTabStrip()
{
    _tabView = new QWidget(this);
    _tabView->setGeometry(LiveLayout::tabViewFrame(m_is568));
    // Made first so that the keys lie over it. viewPosition() raises the background and then the
    // keys, which keeps this order inside the strip.
    _tabBarBgView = makeImage(_tabView, QRect(0, 0, 320, 54), QStringLiteral("ZOVA_Tab_Down_Bg"));
    // Four keys of 80 points fill the strip's 320 exactly, so a changed key width means moving the
    // keys after it.
    _tabHistoryBtn = makeButton(_tabView, QRect(0, 2, 80, 50));
    _tabEngineerBtn = makeButton(_tabView, QRect(80, 2, 80, 50));
    _tabToolBtn = makeButton(_tabView, QRect(160, 2, 80, 50));
    _tabMoreBtn = makeButton(_tabView, QRect(240, 2, 80, 50));
    connect(_tabHistoryBtn, &QAbstractButton::clicked, this, [this] { historyButtonAction(); });
    connect(_tabEngineerBtn, &QAbstractButton::clicked, this, [this] { engineerButtonAction(); });
    connect(_tabToolBtn, &QAbstractButton::clicked, this, [this] { toolButtonAction(); });
    connect(_tabMoreBtn, &QAbstractButton::clicked, this, [this] { moreButtonAction(); });
}

void MainViewController::buildRecordBar()
{
    const QString cyan = AppStyle::css(AppStyle::Reading);
    _recordEditView = makePanel(this, QRect(0, 48, 320, 51),
                                AppStyle::resolve(QStringLiteral("background: @row; border-bottom: 1px solid @edge;")));
    // New with each reading: drawn without QLabel's frame; the count and number from the first
    // character that changed. They fill the bar's own colour under their text, so Qt repaints
    // them alone, not the bar, the window under it and every key beside them.
    using BarLabel = OpaqueFill<RecordBarLabel>;
    // Held in locals of the full type because the loop below calls setFill() on all three through
    // BarLabel pointers; the members receive them afterwards.
    auto *child = makeLabel<BarLabel>(_recordEditView, QRect(10, 3, 300, 20), 12, AppStyle::css(AppStyle::Body));
    // The columns of this row must not overlap, since an opaque label would paint over its
    // neighbour: number 10 to 46, name 46 to 146, pen 146 to 170, unit kind 174 to 200, value 200
    // to 284, unit 288 to 318.
    auto *number = makeLabel<BarLabel>(_recordEditView, QRect(10, 26, 36, 20), 13, cyan);
    // A name of any length keeps its "_n" readable (FitLabel's fitting rule).
    auto *name = makeFitLabel<OpaqueFill<FitLabel>>(_recordEditView, QRect(46, 26, 100, 20), 13,
                                                    AppStyle::css(AppStyle::Text));
    _modifyNameButton = makeButton(_recordEditView, QRect(146, 24, 24, 24));
    _modifyNameButton->setTitle(QStringLiteral("\u270E"));
    _unitKindLabel = makeLabel(_recordEditView, QRect(174, 26, 26, 20), 12, AppStyle::css(AppStyle::Label));
    auto *value = makeLabel<BarLabel>(_recordEditView, QRect(200, 26, 84, 20), 13, cyan, Qt::AlignRight | Qt::AlignVCenter);
    _unitLabel = makeLabel(_recordEditView, QRect(288, 26, 30, 20), 12, cyan);
    // The fill has to be the colour the bar's sheet names as @row. If one changes without the
    // other, a box shows behind each text.
    for (BarLabel *label : {child, number, value})
        label->setFill(AppStyle::color(AppStyle::Row));
    name->setFill(AppStyle::color(AppStyle::Row));
    _recordChildLabel = child;
    _reEditNoLabel = number;
    _reEditNameLabel = name;
    _recordValueLabel = value;
    // Repainted with each reading: palette colours (they draw no background of their own).
    AppStyle::setTextColour(_recordChildLabel, AppStyle::Body);
    AppStyle::setTextColour(_reEditNameLabel, AppStyle::Text);
    AppStyle::setTextColour(_unitKindLabel, AppStyle::Label);
    // The casts give the braced list a single element type, without which the loop could not
    // deduce one from differing label pointers.
    for (QLabel *label : {static_cast<QLabel *>(_reEditNoLabel), static_cast<QLabel *>(_recordValueLabel), _unitLabel})
        AppStyle::setTextColour(label, AppStyle::Reading);
    _recordEditView->hide();

    // Sits on the bottom edge in both heights: 537 + 31 = 568 and 449 + 31 = 480.
    _editKeyboardView = makePanel(this, QRect(0, (m_is568 ? 537 : 449), 320, 31),
                                  AppStyle::resolve(QStringLiteral("background: @bar;")));
    _editKeyboardTextField = new QLineEdit(_editKeyboardView);
    _editKeyboardTextField->setGeometry(5, 1, 245, 29);
    _editKeyboardTextField->setProperty("tag", 33);
    _editNameConfirmBtn = makeButton(_editKeyboardView, QRect(255, 0, 64, 30), QStringLiteral("button_bg"), 12);
    _editNameConfirmBtn->setTitle(LiveSupport::text(QStringLiteral("Ok_Title")));
    connect(_editNameConfirmBtn, &QAbstractButton::clicked, this, [this] { editKeyboardOKBtnAction(); });
    connect(_modifyNameButton, &QAbstractButton::clicked, this, [this] { modifyNameBtnAction(); });
    // Return goes through renameFieldShouldReturn(), which
    // shouldAutorotateToInterfaceOrientation() also calls to end an open edit. Check both uses
    // when changing that method.
    connect(_editKeyboardTextField, &QLineEdit::returnPressed, this, [this] { renameFieldShouldReturn(); });
    // Escape is the one way to close the bar without renaming.
    auto *cancelRename = new QShortcut(QKeySequence(Qt::Key_Escape), _editKeyboardTextField, nullptr, nullptr,
                                       Qt::WidgetShortcut);
    // Widget context means Escape reaches this only while the field itself has the focus. The
    // handler calls none of the rename methods, and clearing the text keeps an abandoned name from
    // showing at the next edit.
    connect(cancelRename, &QShortcut::activated, this, [this] {
        _editKeyboardView->hide();
        _editKeyboardTextField->clearFocus();
        _editKeyboardTextField->clear();
    });
    _editKeyboardView->hide();
}

void MainViewController::buildAddRecordDialog()
{
    const int h = m_is568 ? 568 : 480;
    // The scrim spans the whole portrait screen and is the dialog's parent, so hiding this one
    // view hides the dialog and keeps presses from the screen behind while it is up.
    _addRecordView = makePanel(this, QRect(0, 0, 320, h), AppStyle::resolve(QStringLiteral("background: @scrim;")));
    _addContainView = makePanel(_addRecordView, QRect(15, 73, 293, 230),
                                AppStyle::resolve(QStringLiteral("background: @raised; border: 1px solid @frame; border-radius: 14px;")));
    _addViewTitleLabel = makeLabel(_addContainView, QRect(0, 12, 293, 24), 17, AppStyle::css(AppStyle::White),
                                   Qt::AlignCenter, true);
    _addNameI18Label = makeLabel(_addContainView, QRect(16, 52, 261, 20), 13, AppStyle::css(AppStyle::Label));
    _addRecordNameTextField = new QLineEdit(_addContainView);
    _addRecordNameTextField->setGeometry(16, 76, 261, 32);
    NameField::limit(_addRecordNameTextField);
    _addRecordNameTextField->setStyleSheet(
        AppStyle::resolve(QStringLiteral("QLineEdit { background: @field; color: @white; border: 1px solid @frame;"
                       " border-radius: 6px; padding: 0 8px; font-size: 15px; }")));
    _gpsI18Label = makeLabel(_addContainView, QRect(16, 118, 261, 20), 13, AppStyle::css(AppStyle::Label));
    _gpsValueLabel = makeLabel(_addContainView, QRect(16, 140, 261, 20), 13, AppStyle::css(AppStyle::Text));
    // Cancel spans 16 to 136 and save 157 to 277, which leaves 16 points on either side of the
    // 293-point box.
    _canceladdViewButton = makeButton(_addContainView, QRect(16, 178, 120, 36), QStringLiteral("button_bg"), 14);
    _doneAddViewButton = makeButton(_addContainView, QRect(157, 178, 120, 36), QStringLiteral("Button_Save"), 14);
    connect(_canceladdViewButton, &QAbstractButton::clicked, this, [this] { addViewCancelBtnAction(); });
    connect(_doneAddViewButton, &QAbstractButton::clicked, this, [this] { addViewSaveButtonAction(); });
    // From the keyboard: Return starts, like the default button.
    connect(_addRecordNameTextField, &QLineEdit::returnPressed, this, [this] { addViewSaveButtonAction(); });
    // relayoutAddRecordDialog() shows and raises the dialog again after a rotation, but only while
    // addRecordViewShow is set.
    _addRecordView->hide();
}

void MainViewController::buildLandscapeView()
{
    const QRect frame = LiveLayout::orientationViewFrame(m_is568);
    const int w = frame.width();
    _orientationView = new QWidget(this);
    // Parked just beyond the right edge of the 320-point portrait screen. Only the width comes
    // from the layout frame here; layoutForOrientation() later slides the view to that frame.
    _orientationView->setGeometry(320, 0, w, 320);
    _orientationView->setAttribute(Qt::WA_StyledBackground);
    _orientationView->setStyleSheet(AppStyle::resolve(QStringLiteral("background: @page;")));
    // Made 480 wide for both screen sizes. On the tall one, widenMonitorImage() swaps in the
    // 568-point picture at a landscape layout, so the build does not load it.
    _orientationMonitorImage = makeImage(_orientationView, QRect(0, 0, 480, 320), QStringLiteral("home_meter_bg_h"));
    const QString cyan = AppStyle::css(AppStyle::Reading);
    // Clock, flags and icons sit in the band above the display, clear of the curve and of
    // the display's border (LiveLayout); the flags either side of the top bar's handle.
    _time4HorizonalLabel = makeLabel(_orientationView, LiveLayout::landscapeTopBandFrame(16, 100, 22), 17, cyan);
    // The handle made below spans w/2 - 18 to w/2 + 18. PEAK ends at w/2 - 22 and MAX starts at
    // w/2 + 26, so both stay clear of it; MIN and HOLD follow with 2-point gaps.
    _peakFlag4HorLabel = makeLabel(_orientationView, LiveLayout::landscapeFlagFrame(w / 2 - 72, 50), 16, cyan);
    _peakFlag4HorLabel->setText(QStringLiteral("PEAK"));
    _auto4HorLabel = makeLabel(_orientationView, LiveLayout::landscapeFlagFrame(16, 124), 16, cyan);
    _auto4HorLabel->setText(QStringLiteral("AUTO"));
    _max4HorLabel = makeLabel(_orientationView, LiveLayout::landscapeFlagFrame(w / 2 + 26, 40), 16, cyan);
    _max4HorLabel->setText(QStringLiteral("MAX"));
    _min4HorLabel = makeLabel(_orientationView, LiveLayout::landscapeFlagFrame(w / 2 + 68, 40), 16, cyan);
    _min4HorLabel->setText(QStringLiteral("MIN"));
    _hold4HorLabel = makeLabel(_orientationView, LiveLayout::landscapeFlagFrame(w / 2 + 110, 50), 16, cyan);
    _hold4HorLabel->setText(QStringLiteral("HOLD"));
    // The icons are placed from the right edge: buzzer up to w - 124, diode from w - 120 to w -
    // 92, lightning from w - 86 to w - 62. The curve switch begins at w - 52.
    _buzzImageView = makeImage(_orientationView, LiveLayout::landscapeTopBandFrame(w - 148, 24, 23), QStringLiteral("Meter_Buzzer"));
    _doideImageView = makeImage(_orientationView, LiveLayout::landscapeTopBandFrame(w - 120, 28, 23), QStringLiteral("Meter_Diode"));
    _warnLightning4hView = makeImage(_orientationView, LiveLayout::landscapeTopBandFrame(w - 86, 24, 23), QStringLiteral("Meter_Lightning"));
    _acdc4HorLabel = makeLabel(_orientationView, QRect(20, 118, 40, 30), 20, cyan);
    _orientationValueLabel = new FitLabel(88, true, _orientationView);
    // Runs from 60 to w - 90, 4 points short of the unit at w - 86. Right alignment keeps the last
    // digit beside the unit whatever the number's length.
    _orientationValueLabel->setGeometry(60, 100, w - 150, 100);
    _orientationValueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _orientationValueLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cyan));
    _unit4HorLabel = makeLabel(_orientationView, QRect(w - 86, 170, 60, 26), 20, cyan);
    // Labels and image views are mixed here, so the list names their common type. Hidden widgets
    // keep their geometry, which shareRegion() relies on when it unites these frames.
    for (QWidget *flag : std::initializer_list<QWidget *>{_peakFlag4HorLabel, _auto4HorLabel, _max4HorLabel,
                                                         _min4HorLabel, _hold4HorLabel, _buzzImageView,
                                                         _doideImageView, _warnLightning4hView})
        flag->hide();

    _graphPopView = makePanel(_orientationView, QRect(0, 0, 120, 60),
                              AppStyle::resolve(QStringLiteral("background: @bar; border-radius: 8px;")));
    _graphNameLabel = makeFitLabel(_graphPopView, QRect(6, 4, 108, 18), 12, AppStyle::css(AppStyle::White));
    _graphValueLabel = makeLabel(_graphPopView, QRect(6, 22, 108, 18), 12, cyan);
    _graphModiButton = makeButton(_graphPopView, QRect(88, 36, 26, 22));
    _graphModiButton->setTitle(QStringLiteral("\u270E"));
    // Both rotation entry points hide this popup before laying out, and graphySwitch4HBtnAction()
    // hides it when curve mode is left during a recording.
    _graphPopView->hide();

    // The keys share a centre line near y 280 despite their heights: 252 + 28 for the 56-point
    // keys, 256 + 24.5 for the 49-point ones and 248 + 32 for the record key. Offsets of +4 and -4
    // do this.
    const int keysY = 252;
    _mode4HBtn = makeButton(_orientationView, QRect(20, keysY, 56, 56));
    _mode4HBtn->setBackgroundImage(LiveSupport::image(QStringLiteral("home_meter_button_mode")));
    _mode4HBtn->setBackgroundImage(LiveSupport::image(QStringLiteral("home_meter_button_mode_down")),
                                   ImageButton::Highlighted);
    _range4HBtn = makeButton(_orientationView, QRect(88, keysY + 4, 74, 49));
    _range4HBtn->setBackgroundImage(LiveSupport::image(QStringLiteral("home_meter_button_range")));
    _range4HBtn->setBackgroundImage(LiveSupport::image(QStringLiteral("home_meter_button_range_down")),
                                    ImageButton::Highlighted);
    _record4HBtn = makeButton(_orientationView, QRect(w / 2 - 32, keysY - 4, 64, 64),
                              QStringLiteral("home_meter_h_button_record"));
    _minMax4HBtn = makeButton(_orientationView, QRect(w - 162, keysY + 4, 74, 49));
    _minMax4HBtn->setBackgroundImage(LiveSupport::image(QStringLiteral("home_meter_button_max")));
    _minMax4HBtn->setBackgroundImage(LiveSupport::image(QStringLiteral("home_meter_button_max_down")),
                                     ImageButton::Highlighted);
    _hold4HBtn = makeButton(_orientationView, QRect(w - 76, keysY, 56, 56));
    _hold4HBtn->setBackgroundImage(LiveSupport::image(QStringLiteral("home_meter_button_hold")));
    _hold4HBtn->setBackgroundImage(LiveSupport::image(QStringLiteral("home_meter_button_hold_down")),
                                   ImageButton::Highlighted);
    // Starts with the picture showGraphySwitchPicture() picks while digits are shown; that method
    // sets it anew at each landscape layout and each switch.
    _graphySwitch4HBtn = makeButton(_orientationView, QRect(w - 52, 10, 36, 36),
                                    QStringLiteral("home_meter_button_curve"));

    // At y -42 the 69-point bar shows only its lowest 27 points: 6 of the 48-point picture and the
    // whole 21-point handle below it. That leaves the handle in reach to slide the bar down
    // through naviTop4HorButtonAction().
    _naviTop4HorView = makePanel(_orientationView, QRect(0, -42, w, 69), QStringLiteral("background: transparent;"));
    makeImage(_naviTop4HorView, QRect(0, 0, w, 48), QStringLiteral("home_tab_up_bg"));
    // More than a caption: layoutForOrientation() compares this text with the METER_BACK text to
    // decide whether the tab strip is visible in portrait. Setting another title here therefore
    // hides the strip after the next turn.
    _naviTopTitleLabel = makeLabel(_naviTop4HorView, QRect(80, 0, w - 160, 48), 18, AppStyle::css(AppStyle::White),
                                   Qt::AlignCenter, true);
    // The readings taken so far, as the portrait record bar shows them, left of the title.
    _recordCount4HorLabel = makeLabel(_naviTop4HorView, QRect(72, 0, 150, 48), 12, AppStyle::css(AppStyle::Body));
    _naviTopCancelButton = makeButton(_naviTop4HorView, QRect(6, 8, 59, 31), QStringLiteral("button_bg"), 12);
    _naviTop4SaveButton = makeButton(_naviTop4HorView, QRect(w - 65, 8, 59, 31), QStringLiteral("button_bg"), 12);
    _naviTopButton4Hor = makeButton(_naviTop4HorView, QRect(w / 2 - 18, 48, 36, 21));
    _naviTopButton4Hor->setImage(LiveSupport::image(QStringLiteral("home_meter_menu_icon_down")));
    _orientationView->hide();
}

void MainViewController::buildPrompts()
{
    const int h = m_is568 ? 568 : 480;
    // Builds one prompt and hands its parts back through references to pointers, since the
    // portrait and the landscape copy each have their own set of members.
    auto build = [](QWidget *parent, int w, int height, QLabel *&title, QLabel *&ac, QLabel *&dc, ImageView *&img,
                     QLabel *&tips, QLabel *&range, QLabel *&attention, QLabel *&info) {
        QWidget *view = makePanel(parent, QRect(0, 0, w, height), QStringLiteral("background: %1;").arg(AppStyle::css(AppStyle::Scrim, 170)));
        // Centred in the given area: at 320 by 568 the box lands at (20, 134). In landscape the
        // height is 320, which leaves 10 points above and below, so the box cannot grow much
        // taller.
        QWidget *box = makePanel(view, QRect((w - 280) / 2, (height - 300) / 2, 280, 300),
                                 AppStyle::resolve(QStringLiteral("background: @raised; border: 1px solid @frame; border-radius: 14px;")));
        title = makeLabel(box, QRect(0, 10, 280, 24), 17, AppStyle::css(AppStyle::White), Qt::AlignCenter, true);
        tips = makeLabel(box, QRect(16, 40, 248, 20), 13, AppStyle::css(AppStyle::Warn));
        range = makeLabel(box, QRect(16, 64, 248, 20), 13, AppStyle::css(AppStyle::Label));
        ac = makeLabel(box, QRect(16, 88, 248, 20), 13, AppStyle::css(AppStyle::Reading));
        dc = makeLabel(box, QRect(16, 110, 248, 20), 13, AppStyle::css(AppStyle::Reading));
        img = makeImage(box, QRect(40, 136, 200, 90));
        attention = makeLabel(box, QRect(16, 232, 248, 20), 13, AppStyle::css(AppStyle::Warn));
        info = makeLabel(box, QRect(16, 254, 248, 36), 12, AppStyle::css(AppStyle::Body));
        info->setWordWrap(true);
        view->hide();
        return view;
    };
    _unitChangeAlertView = build(this, 320, h, _unitChangeViewLabel, _unitChangeViewACLabel, _unitChangeViewDCLabel,
                                 _unitChangeViewImage, _unitChangeViewTipsLabel, _unitChangeViewRangeLabel,
                                 _unitChangeViewAttentionLabel, _unitChangeViewInfoLabel);
    // Takes its width from _orientationView, so that view must already have its geometry.
    _unitChangeLandscapeAlertView =
        build(_orientationView, _orientationView->width(), 320, _unitChangeLandscapeViewLabel,
              _unitChangeLandscapeViewACLabel, _unitChangeLandscapeViewDCLabel, _unitChangeLandscapeViewImage,
              _unitChangeLandscapeViewTipsLabel, _unitChangeLandscapeViewRangeLabel,
              _unitChangeLandscapeViewAttentionLabel, _unitChangeLandscapeViewInfoLabel);
    for (QWidget *v : {_unitChangeAlertView, _unitChangeLandscapeAlertView}) {
        // A button as large as the prompt, lowered beneath the box, closes it on a press anywhere
        // outside. Presses on the box pass to its parents, not to this sibling, so they do not
        // close it.
        auto *close = new ImageButton(v);
        close->setGeometry(v->rect());
        close->lower();
        connect(close, &QAbstractButton::clicked, this, [this] { unitChangeButtonAction(); });
    }
}

void MainViewController::buildOverlays()
{
    const int h = m_is568 ? 568 : 480;
    _warningView = makePanel(this, QRect(0, 0, 320, h), AppStyle::resolve(QStringLiteral("background: @scrim;")));
    // The start-up report waits until the safety notice has been read.
    _warningView->setProperty(Alert::HoldsAlertsProperty, true);
    // As a PicturePanel it gets no styled background from makePanel(). The frame is centred in
    // height: with h = 568 it runs from 204 to 364, with 480 from 160 to 320.
    QWidget *warnBox = makePanel<PicturePanel>(_warningView, QRect(27, h / 2 - 80, 267, 160),
                                 AppStyle::resolve(QStringLiteral("background: @warnPanel; border: 1px solid @warn; border-radius: 14px;")));
    makeImage(warnBox, QRect(121, 14, 24, 23), QStringLiteral("Meter_Lightning"));
    _warnViewInfoTextLabel = makeLabel<PictureLabel<>>(warnBox, QRect(14, 44, 239, 60), 14, AppStyle::css(AppStyle::WarnText), Qt::AlignCenter);
    _warnViewInfoTextLabel->setWordWrap(true);
    _warn220ComBtn = makeButton(warnBox, QRect(84, 112, 100, 34), QStringLiteral("button_bg"), 14);
    connect(_warn220ComBtn, &QAbstractButton::clicked, this, [this] { _220warningButtonAction(); });
    // From the keyboard too: Return, Enter or Escape acknowledge it while it is shown.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Escape)})
        connect(new QShortcut(key, _warningView), &QShortcut::activated, this, [this] { _220warningButtonAction(); });
    _warningView->hide();

    _bluetoothAlartView = makePanel(this, QRect(0, 0, 320, h), QStringLiteral("background: %1;").arg(AppStyle::css(AppStyle::Scrim, 120)));
    _bluetoothAlarmLabel = makeLabel(_bluetoothAlartView, QRect(0, 181, 320, 21), 15, AppStyle::css(AppStyle::White),
                                     Qt::AlignCenter, true);
    // A radius of 18 on a 37-point square rounds the border into a ring, with its top side in a
    // different white. The transparent background must be named, or the parent panel's scrim rule
    // would apply here as well.
    _blueWhiteCircleView = makePanel(_bluetoothAlartView, QRect(142, 221, 37, 37),
                                     QStringLiteral("background: transparent; border: 4px solid %1;"
                                                    " border-top-color: %2; border-radius: 18px;")
                                         .arg(AppStyle::css(AppStyle::White, 70), AppStyle::css(AppStyle::White)));
    _bluetoothAlartView->hide();

    _saveSuccessView = new QWidget(this);
    _saveSuccessBoxBgView = makePanel(_saveSuccessView, QRect(27, 153, 267, 174),
                                      AppStyle::resolve(QStringLiteral("background: @raised; border: 1px solid @accent;"
                                                     " border-radius: 16px;")));
    // A sibling of the box, made after it to lie on top, so both use the same coordinates: the
    // box's middle is 153 + 87 = 240 and the label's is 225 + 15 = 240.
    _saveMessageBoxTextLabel = makeLabel(_saveSuccessView, QRect(27, 225, 267, 30), 17, AppStyle::css(AppStyle::White),
                                         Qt::AlignCenter, true);

    _dataLoadingView = makePanel(this, QRect(0, 0, 320, h), QStringLiteral("background: %1;").arg(AppStyle::css(AppStyle::Scrim, 140)));
    _dataLoadingView->hide();
}

void MainViewController::buildAlarmNotice()
{
    _alarmNoticeView = new QFrame(this);
    _alarmNoticeView->setObjectName(QStringLiteral("alarmNotice"));
    _alarmNoticeView->setAttribute(Qt::WA_TransparentForMouseEvents); // the keys below stay usable
    // The object name keeps the frame's border off the label, which is a QFrame too; the label
    // gets the second rule instead. The danger colour, %2, serves both as the border and as the
    // label's background.
    _alarmNoticeView->setStyleSheet(QStringLiteral("QFrame#alarmNotice { background: %1; border: 4px solid %2; }"
                                                   "QLabel { background: %2; color: %3; font-weight: bold; "
                                                   "font-size: 13px; padding: 3px; }")
                                        .arg(AppStyle::css(AppStyle::Danger, 80), AppStyle::css(AppStyle::Danger),
                                             AppStyle::css(AppStyle::OnDanger)));
    auto *layout = new QVBoxLayout(_alarmNoticeView);
    layout->setContentsMargins(0, 0, 0, 0);
    _alarmNoticeLabel = new QLabel(LiveSupport::text(QStringLiteral("Alarm_Notice")), _alarmNoticeView);
    _alarmNoticeLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(_alarmNoticeLabel);
    // The stretch takes up the spare height, so the label stays a strip along the top edge instead
    // of filling the notice.
    layout->addStretch();
    _alarmNoticeView->hide();
    AlarmNotice::View view;
    // The notice logic reaches the screen only through these two callbacks. They capture this, so
    // the AlarmNotice must not outlive the screen; holding it in a unique_ptr member ties the two
    // together.
    view.setLit = [this](bool lit) { lightAlarmNotice(lit); };
    // window() is looked up at each call, not now, so the request goes to whichever window holds
    // the screen at that moment. Qt ignores the request while that window is already active.
    view.askForAttention = [this] { QApplication::alert(window()); };
    m_alarmNotice = std::make_unique<AlarmNotice>(m_timers, std::move(view));
}
