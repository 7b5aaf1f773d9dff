/*
 * Tests the meter panel as a widget: where its parts sit, which flags its display calls show, how
 * it swaps digits and curve, and what it repaints. Most tests call the panel directly and read
 * back its child widgets' own state, without showing a window. A recording delegate catches what
 * the panel reports outwards. The last test puts the panel in a real window, counts painted pixels
 * for each new reading, and compares the screen with a complete redraw.
 */
#include "FitLabel.h"
#include "HeartbeatChartView.h"
#include "ImageButton.h"
#include "ImageView.h"
#include "ZOVAMainGraphView.h"
#include "ZOVAMainGraphViewDelegate.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
// Records what the panel reports: each switch of mode in order, and the arguments of the latest
// rename request. An index of -1 means no rename request has come yet.
struct Delegate : ZOVAMainGraphViewDelegate
{
    void graphySwitchButtonAction(QAbstractButton *, bool mode) override { modes << mode; }
    void popViewRenameBtnAction(QAbstractButton *, QWidget *view, ZOVAPopView *popView, int index) override
    {
        renameView = view;
        renamePop = popView;
        renameIndex = index;
    }
    QList<bool> modes;
    QWidget *renameView = nullptr;
    ZOVAPopView *renamePop = nullptr;
    int renameIndex = -1;
};

// GoogleTest builds a fresh fixture for each test, so no flag, point or pop-up carries over. The
// delegate is handed over in the constructor body, when both members exist.
struct PanelFixture : ::testing::Test
{
    PanelFixture() : panel(QRect(0, 17, 320, 203)) { panel.setDelegate(&delegate); }
    ZOVAMainGraphView panel;
    Delegate delegate;
};
} // namespace

TEST_F(PanelFixture, FramesOfEveryPart)
{
    // Frames are relative to the parent widget. The digits label is a child of digitalView, so its
    // (4, 87) lies at (20, 109) in the coordinates that place digitalView at (16, 22).
    struct Case { QWidget *w; QRect frame; };
    const Case cases[] = {
        {panel.bgView, {0, 0, 320, 203}},        {panel.digitalView, {16, 22, 282, 159}},
        {panel.digitsLabel, {4, 87, 245, 65}},   {panel.time4PorLabel, {25, 27, 100, 21}},
        {panel.peakFlagLabel, {120, 27, 50, 21}}, {panel.autoLabel, {24, 48, 148, 21}},
        {panel.maxLabel, {77, 48, 37, 21}},      {panel.minLabel, {120, 48, 32, 21}},
        {panel.holdLabel, {159, 48, 48, 21}},    {panel.acdcLabel, {24, 77, 24, 30}},
        {panel.unitLabel, {260, 149, 32, 21}},   {panel.unitImageView, {264, 130, 28, 23}},
        {panel.buzzerImageView, {208, 47, 24, 23}}, {panel.doideImageView, {233, 47, 28, 23}},
        {panel.warnLightningView, {271, 106, 24, 23}}, {panel.graphySwitchButton, {262, 56, 36, 36}},
        {panel.hearBeatPorView, {28, 79, 270, 95}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.w->geometry(), c.frame) << c.w->metaObject()->className();
    EXPECT_EQ(panel.geometry(), QRect(0, 17, 320, 203));
    EXPECT_EQ(panel.digitsLabel->parentWidget(), panel.digitalView);
    EXPECT_EQ(panel.digitsLabel->property("tag").toInt(), 11);
    EXPECT_EQ(panel.digitsLabel->basePixelSize(), 65);
    // isHidden() reads the widget's own flag, so it works on a panel that is never shown;
    // isVisible() would be false for all parts here.
    EXPECT_TRUE(panel.hearBeatPorView->isHidden());
    EXPECT_FALSE(panel.isSwitchGraphics());
    EXPECT_EQ(panel.autoLabel->text(), "AUTO");
    // Polishing applies the style to a widget that has not been shown, so the palette read next
    // holds the final text colour.
    panel.maxLabel->ensurePolished();
    const QColor text = panel.maxLabel->palette().color(QPalette::WindowText);
    EXPECT_EQ(text, QColor(165, 252, 250));
}

TEST_F(PanelFixture, FlagsStartHiddenAndFollowTheDisplayCalls)
{
    QWidget *flags[] = {panel.peakFlagLabel, panel.holdLabel, panel.acdcLabel, panel.maxLabel, panel.minLabel,
                        panel.buzzerImageView, panel.doideImageView, panel.autoLabel, panel.unitLabel,
                        panel.warnLightningView};
    for (QWidget *w : flags)
        EXPECT_TRUE(w->isHidden());

    panel.setAutoSignal(true);
    panel.setAutoOrPeak("Manual Range");
    panel.setPeak(true);
    // The two arguments drive the buzzer and the diode picture separately, in that order.
    panel.setBuzzView(true, false);
    panel.showWarnLightning(true);
    // The argument means hide: false brings the unit up, and true below takes away both the unit
    // and the coupling label.
    panel.showUnitAndAcDcForPortrail(false);
    EXPECT_FALSE(panel.autoLabel->isHidden());
    EXPECT_EQ(panel.autoLabel->text(), "Manual Range");
    EXPECT_FALSE(panel.peakFlagLabel->isHidden());
    EXPECT_FALSE(panel.buzzerImageView->isHidden());
    EXPECT_TRUE(panel.doideImageView->isHidden());
    EXPECT_FALSE(panel.warnLightningView->isHidden());
    EXPECT_FALSE(panel.unitLabel->isHidden());
    panel.showUnitAndAcDcForPortrail(true);
    EXPECT_TRUE(panel.unitLabel->isHidden());
    EXPECT_TRUE(panel.acdcLabel->isHidden());
    panel.showAcDcForPortrail(false, "AC");
    EXPECT_FALSE(panel.acdcLabel->isHidden());
    EXPECT_EQ(panel.acdcLabel->text(), "AC");

    // Hiding all flags must leave the time text alone, as it is not one of them.
    panel.setTime4Por("10:42:17");
    panel.setWidgetAllHidden();
    for (QWidget *w : flags)
        EXPECT_TRUE(w->isHidden());
    EXPECT_EQ(panel.time4PorLabel->text(), "10:42:17");
}

TEST_F(PanelFixture, MaxMinCodeHoldAndCoupling)
{
    struct Case { int code; bool max, min; };
    // The code is a plain value and not a bit mask: 3 shows both flags, but 5 shows neither
    // although its lowest bit is set. One panel runs through all codes, so 5 coming after 3 also
    // proves that flags already shown are taken away again.
    const Case codes[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true},
                          {5, false, false}, {-1, false, false}};
    for (const Case &c : codes) {
        SCOPED_TRACE(c.code);
        panel.setDigitalValueAndUnitDCMaxValueAndHold("1.000", "V", "DC", c.code, c.code == 3);
        EXPECT_EQ(!panel.maxLabel->isHidden(), c.max);
        EXPECT_EQ(!panel.minLabel->isHidden(), c.min);
        EXPECT_EQ(!panel.holdLabel->isHidden(), c.code == 3);
    }
    struct Coupling { QString in, shown; };
    // Only the exact texts "DC" and "AC" are displayed. Anything else, including lower case and a
    // null string, becomes two blanks.
    const Coupling couplings[] = {{"DC", "DC"}, {"AC", "AC"}, {"RBD", "  "}, {QString(), "  "}, {"ac", "  "}};
    for (const Coupling &c : couplings) {
        panel.setDigitalValueAndUnitDC("-0.512", "mV", c.in);
        EXPECT_EQ(panel.acdcLabel->text(), c.shown);
    }
    EXPECT_EQ(panel.digitsLabel->text(), "-0.512");
    EXPECT_EQ(panel.unitLabel->text(), "mV");
    panel.setDigitalValue("OL");
    EXPECT_EQ(panel.digitsLabel->text(), "OL");
}

TEST_F(PanelFixture, SwitchButtonSwapsDigitsAndCurveAndRemovesThePopUp)
{
    ZOVAPopView *pop = ZOVAPopView::initWithFrameWithBtn(QRect(0, 0, 82, 59));
    ZOVAHistoryDetailModel model;
    // A touch near the top-left corner: the frame is not clamped.
    panel.addPopView(panel.hearBeatPorView, model, 4, panel.mapToGlobal(QPointF(10, 20)), pop);
    EXPECT_EQ(panel.popView(), pop);
    // The touch at (10, 20) puts the frame's left edge 30 to the left, at -20, and its top one
    // height above, at 20 - 59 = -39. Both stay negative.
    EXPECT_EQ(pop->frame(), QRect(-20, -39, 82, 59));
    EXPECT_EQ(pop->tag(), 1234);
    EXPECT_EQ(panel.renameIndex(), 4);

    // The rename request carries the panel itself, the current pop-up and the index given to
    // addPopView, even when no button is passed.
    panel.renameButtonActionInDelegate(nullptr);
    EXPECT_EQ(delegate.renamePop, pop);
    EXPECT_EQ(delegate.renameView, &panel);
    EXPECT_EQ(delegate.renameIndex, 4);

    // A click goes through the button's real signal path. It removes the pop-up as well as
    // swapping the views, so pop is not used after this point.
    QTest::mouseClick(panel.graphySwitchButton, Qt::LeftButton);
    EXPECT_EQ(panel.popView(), nullptr);
    EXPECT_TRUE(panel.isSwitchGraphics());
    EXPECT_FALSE(panel.hearBeatPorView->isHidden());
    EXPECT_TRUE(panel.digitalView->isHidden());
    QTest::mouseClick(panel.graphySwitchButton, Qt::LeftButton);
    EXPECT_FALSE(panel.isSwitchGraphics());
    EXPECT_EQ(delegate.modes, QList<bool>({true, false}));
    EXPECT_FALSE(panel.digitalView->isHidden());

    panel.showGraphyView(true);
    EXPECT_TRUE(panel.isSwitchGraphics());
    EXPECT_TRUE(delegate.modes.size() == 2); // set from outside: no callback
}

TEST_F(PanelFixture, ChangeFrameOnlyStretchesTheBackground)
{
    // Taken before the frame changes, as the reference for the rows that must stay the same.
    const QImage original = panel.bgView->image().toImage();
    panel.setChangeFrame(true);
    EXPECT_EQ(panel.bgView->geometry(), QRect(0, 0, 320, 263));
    EXPECT_EQ(panel.digitalView->geometry(), QRect(16, 22, 282, 159));
    // The taller picture keeps the bezel top and the divider under the flags where they
    // were (only a plain band lower down is stretched), so the flags stay clear of it.
    const QImage taller = panel.bgView->image().toImage();
    EXPECT_EQ(panel.bgView->image().deviceIndependentSize().toSize(), QSize(320, 263));
    // Images are measured in device pixels, so the 90 logical rows are scaled: 180 rows at a ratio
    // of 2. Both crops are brought to one format because QImage equality also compares the format.
    const int top = int(90 * original.devicePixelRatio());
    EXPECT_EQ(taller.copy(0, 0, taller.width(), top).convertToFormat(QImage::Format_ARGB32),
              original.copy(0, 0, original.width(), top).convertToFormat(QImage::Format_ARGB32));
    panel.setChangeFrame(false);
    EXPECT_EQ(panel.bgView->geometry(), QRect(0, 0, 320, 203));
    EXPECT_EQ(panel.bgView->image().deviceIndependentSize().toSize(), QSize(320, 203));
}

TEST_F(PanelFixture, GraphRelaysKeepAndClearPoints)
{
    // The same point is added twice and counts as two, so equal points are not merged. Both
    // setIsNewArray(false) and clearAll() empty the chart.
    ZOVAHistoryDetailModel p;
    p.value = 1.5f;
    panel.addPointToView(p);
    panel.addPointToView(p);
    EXPECT_EQ(panel.hearBeatPorView->count(), 2);
    panel.setIsNewArray(false);
    EXPECT_EQ(panel.hearBeatPorView->count(), 0);
    panel.addPointToView(p);
    panel.clearAll();
    EXPECT_EQ(panel.hearBeatPorView->count(), 0);
}

// The fixed flag texts sit in narrow frames side by side: each must fit its own frame,
// or its last letter is cut off (or runs into the next flag).
TEST_F(PanelFixture, FlagTextsFitTheirFrames)
{
    for (QLabel *label : {panel.peakFlagLabel, panel.maxLabel, panel.minLabel, panel.holdLabel}) {
        // The font is final only after polishing; measuring earlier could use the default font's
        // width.
        label->ensurePolished();
        const qreal textWidth = QFontMetricsF(label->font()).horizontalAdvance(label->text());
        EXPECT_LE(textWidth, label->contentsRect().width()) << label->text().toStdString();
    }
    panel.setAutoOrPeak("Manual Range");
    panel.autoLabel->ensurePolished();
    EXPECT_LE(QFontMetricsF(panel.autoLabel->font()).horizontalAdvance(panel.autoLabel->text()),
              panel.autoLabel->contentsRect().width());
    panel.setTime4Por("23:59:58");
    EXPECT_LE(QFontMetricsF(panel.time4PorLabel->font()).horizontalAdvance(panel.time4PorLabel->text()),
              panel.time4PorLabel->contentsRect().width());
}

namespace {
// Counts the pixels the widgets it watches paint.
struct PaintCount : QObject
{
    // Adds up the rectangles of each paint region. They do not overlap, so a pixel counts once per
    // paint event, and again if a later event repaints it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                pixels[watched] += r.width() * r.height();
        // Returning false lets the widget go on to paint; true would swallow the event.
        return false;
    }
    // Keyed by widget. A widget that has not painted has no entry, and value() then gives 0.
    QHash<QObject *, int> pixels;
};

// Handling one event can post another, such as an update that leads to a paint, so the queues are
// run several times before anything is counted or grabbed.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Where two pictures of one size differ, for the failure's message.
std::string differing(const QImage &a, const QImage &b)
{
    // Starts empty and grows to the smallest rectangle around all differing pixels.
    QRect area;
    int pixels = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                area |= QRect(x, y, 1, 1);
                ++pixels;
            }
    return std::to_string(pixels) + " pixels in " + std::to_string(area.x()) + "," + std::to_string(area.y()) + " "
           + std::to_string(area.width()) + "x" + std::to_string(area.height());
}

// What the window shows: its backing store, as the last paints left it.
QImage onScreen(QWidget &window)
{
    // One fixed format lets two grabs be compared with ==.
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_ARGB32);
}
} // namespace

// A new reading repaints the digits alone, over the part of the panel's picture under them
// that they keep, and the window then shows what drawing it all anew shows: with a translucent
// notice over the digits, after the picture grew taller, and at the first reading shown.
TEST_F(PanelFixture, ANewReadingRepaintsTheDigitsAloneAndShowsWhatAWholeDrawingShows)
{
    struct Case
    {
        std::string name;
        // Runs once the panel is in the host and holds its first reading, but before the window is
        // shown.
        std::function<void(QWidget &host)> before;
        // The digits cover 245 x 65 = 15925 pixels, so 20 allows 796 of them and 2 allows 7962, as
        // a translucent notice needs what lies under it painted too.
        int beneathShare; // of the digits' area that may repaint beneath them: 1/n
    };
    const std::vector<Case> cases{
        {"the panel alone", [](QWidget &) {}, 20},
        {"a translucent notice over the digits",
         [](QWidget &host) {
             // Created after the panel has joined the host, so it stacks above it. The host owns
             // it and deletes it at the end of the case.
             auto *scrim = new QWidget(&host);
             scrim->setGeometry(0, 0, 320, 150);
             scrim->setAutoFillBackground(true);
             QPalette dim = scrim->palette();
             dim.setColor(QPalette::Window, QColor(0, 0, 0, 140));
             scrim->setPalette(dim);
             scrim->show();
         },
         2},
        {"the taller picture", [this](QWidget &) { panel.setChangeFrame(true); }, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        host.setGeometry(40, 40, 320, 300);
        host.setAutoFillBackground(true);
        QPalette window = host.palette();
        window.setColor(QPalette::Window, QColor(200, 60, 20));
        host.setPalette(window);
        panel.setParent(&host);
        // Undoes the taller picture a previous case may have left, since all cases share one
        // panel.
        panel.setChangeFrame(false);
        panel.setDigitalValueAndUnit(QStringLiteral("0.000"), QStringLiteral("V"));
        panel.showUnitAndAcDcForPortrail(false);
        c.before(host);
        host.show();
        // Paint events reach a window only once it is exposed, so counting or grabbing before this
        // would prove nothing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        settle();

        // The filter goes in after the window has settled, so the first full painting is not
        // counted.
        PaintCount count;
        for (QWidget *w :
             std::initializer_list<QWidget *>{&host, &panel, panel.bgView, panel.digitsLabel, panel.unitLabel})
            w->installEventFilter(&count);
        // Read once for all readings, so the full redraws made for comparison below must not add
        // to it either.
        const int unitPictures = panel.unitLabel->picturesDrawn();
        EXPECT_GE(unitPictures, 1);
        // Readings one at a time, and two before the screen repaints.
        const std::vector<std::vector<const char *>> arrivals{{"11.514"}, {"-0.0234"}, {"1.5", "    OL"}, {"8888.8"},
                                                              {"8888.9"}, {"8889.9"}};
        // Order matters here: 8888.9 follows 8888.8, so just the last digit differs, and the check
        // on a small repaint relies on that. The pair 1.5 and OL is set without settling in
        // between, so its repaint must cover both changes.
        for (const std::vector<const char *> &readings : arrivals) {
            SCOPED_TRACE(readings.back());
            // Drops the full repaints that the previous round made for its comparison.
            count.pixels.clear();
            for (const char *reading : readings)
                panel.setDigitalValue(QString::fromLatin1(reading));
            settle();
            // The digits where the old and new ink lie; of what lies beneath them or beside
            // them no more than where the unit, or the notice, overlaps them.
            const int digits = panel.digitsLabel->width() * panel.digitsLabel->height();
            EXPECT_GT(count.pixels.value(panel.digitsLabel), 0);
            // A reading that changes one digit repaints about that digit, not the line.
            if (readings.back() == std::string("8888.9")) {
                // A quarter of 15925 is 3981 pixels.
                EXPECT_LE(count.pixels.value(panel.digitsLabel), digits / 4);
            }
            // With this attribute Qt does not paint what lies beneath the label, so the label must
            // fill every pixel itself, taking the background from its backdrop.
            EXPECT_TRUE(panel.digitsLabel->testAttribute(Qt::WA_OpaquePaintEvent));
            for (QObject *beneath : std::initializer_list<QObject *>{&host, &panel, panel.bgView, panel.unitLabel})
                EXPECT_LE(count.pixels.value(beneath), digits / c.beneathShare) << beneath->metaObject()->className();
            // The unit beside them is put back from its picture, not laid out anew.
            EXPECT_EQ(panel.unitLabel->picturesDrawn(), unitPictures);
            const QImage shown = onScreen(host);

            // The same, all drawn anew as a label drawing only its text is drawn.
            panel.digitsLabel->setBackdrop(nullptr);
            // Without a backdrop the label draws its text alone, and the repaint covers the whole
            // window, which gives the reference picture.
            host.repaint();
            settle();
            const QImage whole = onScreen(host);
            EXPECT_TRUE(shown == whole) << differing(shown, whole);
            // Puts the backdrop back and repaints, so the next reading starts from the state under
            // test.
            panel.digitsLabel->setBackdrop(panel.bgView);
            host.repaint();
            settle();
        }
        // The panel is a member of the fixture, so it must leave the host before the host is
        // destroyed; a QWidget deletes its children.
        panel.setParent(nullptr);
    }
}
