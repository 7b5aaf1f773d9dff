/*
 * Follows the value pop-up from placement to closing. PopupLayout is tested first as plain
 * arithmetic and text building: where the bubble goes for a tapped point, and which lines a
 * reading produces in a given language. ZOVAPopView is then tested as a widget, in its timed form
 * and in its rename form with a button. The language is a function from key to text, passed in
 * directly or installed through ChartStrings. The default QLocale and that installed lookup are
 * shared by the whole process, so the tests that change them reset them afterwards.
 */
#include "ChartStrings.h"
#include "ChartTestSupport.h"
#include "PopupLayout.h"
#include "ZOVAPopView.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace charttest;

namespace {

// A key without a translation comes back unchanged, so it would be visible in the text.
QString chinese(const QString &key)
{
    if (key == QLatin1String("DATA_DETAIL_NAME"))
        return QStringLiteral("\u540d\u79f0");
    if (key == QLatin1String("DATA_DETAIL_VALUE"))
        return QStringLiteral("\u6570\u503c");
    if (key == QLatin1String("DATA_DETAIL_FUN"))
        return QStringLiteral("\u529f\u80fd");
    return key;
}

} // namespace

// The style tells on which side of the point the bubble lies: 0 above right, 1 above left, 2 below
// right, 3 below left. It goes left from x = 123 and above from y = 89, the frame's own size, and
// {123, 89} shows that the limits themselves count. Going left moves the frame by 141 rather than
// 123, so x can be negative: 130 - 141 = -11. Going above moves it by 89: 150 - 89 = 61.
TEST(PopupLayout, PlacesTheBubbleAwayFromTheLeftAndTopEdges)
{
    struct Case
    {
        QPointF point;
        int style;
        QRect frame;
    };
    const std::vector<Case> cases = {
        {{130, 50}, 3, QRect(-11, 50, 123, 89)},
        {{100, 150}, 0, QRect(100, 61, 123, 89)},
        {{50, 40}, 2, QRect(50, 40, 123, 89)},
        {{200, 150}, 1, QRect(59, 61, 123, 89)},
        {{123, 89}, 1, QRect(-18, 0, 123, 89)},
    };
    for (const Case &c : cases) {
        const PopupLayout::Placement pl = PopupLayout::place(c.point);
        EXPECT_EQ(pl.style, c.style) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(pl.frame, c.frame) << c.point.x() << "," << c.point.y();
    }
}

TEST(PopupLayout, ValueLinesAndTheStoredZeroText)
{
    // German writes a decimal comma and other month names, so the expected "0.0000" and "Mar" hold
    // only if the texts ignore the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ZOVAHistoryDetailModel m;
    m.valueName = QStringLiteral("Rec_3");
    // The optional is set but holds an empty string, which is a different case from the unset one
    // further down.
    m.valueExtra = QString();
    m.valueUnit = QStringLiteral("V");
    m.valueType = QStringLiteral("VDC");
    m.recordTime = QStringLiteral("2015-03-07 14:05:09");

    // This call changes the reading: the zero text replaces the empty one in m, and the Chinese
    // call below already starts from it.
    const PopupLayout::ValueTexts t = PopupLayout::storedTexts(m, *m.valueType, english);
    EXPECT_EQ(t.name, "Name:Rec_3");
    EXPECT_EQ(t.value, "Value:0.0000 V");
    EXPECT_EQ(t.fun, "Fun:VDC");
    EXPECT_EQ(t.time, "Mar 07,2015 02:05:09 PM");
    EXPECT_EQ(m.valueExtra, QStringLiteral("0.0000"));  // written back into the reading

    const PopupLayout::ValueTexts zh = PopupLayout::storedTexts(m, *m.valueType, chinese);
    // Only the English table rewrites the time; here it stays as stored.
    EXPECT_EQ(zh.time, "2015-03-07 14:05:09");
    EXPECT_EQ(zh.fun, QStringLiteral("\u529f\u80fd:VDC"));
    QLocale::setDefault(QLocale::c());

    // Times that do not parse are shown as stored, never as "(null)".
    struct Case
    {
        std::optional<QString> stored;
        bool englishTable;
        QString shown;
    };
    // A date without a time does not parse and so passes through, an unset time gives an empty
    // text, and hour 0 becomes 12 AM.
    const std::vector<Case> cases = {
        {QStringLiteral("2015-03-07"), true, QStringLiteral("2015-03-07")},
        {QStringLiteral("garbage"), true, QStringLiteral("garbage")},
        {std::nullopt, true, QString()},
        {QStringLiteral("2026-12-12 00:30:00"), true, QStringLiteral("Dec 12,2026 12:30:00 AM")},
    };
    for (const Case &c : cases) {
        const QString shown = PopupLayout::timeText(c.stored, c.englishTable);
        EXPECT_EQ(shown, c.shown);
        EXPECT_FALSE(shown.contains(QLatin1String("null")));
    }

    // An absent value is treated as empty; a present one is kept.
    ZOVAHistoryDetailModel live;
    live.valueName = QStringLiteral("P_1");
    live.valueUnit = QStringLiteral("mV");
    const PopupLayout::RenameTexts r = PopupLayout::renameTexts(live);
    EXPECT_EQ(r.name, "P_1");
    EXPECT_EQ(r.value, "0.0000 mV");
    live.valueExtra = QStringLiteral("12.5");
    EXPECT_EQ(PopupLayout::renameTexts(live).value, "12.5 mV");
}

TEST(ZOVAPopView, ValuePopupClosesItselfAfterFiveSeconds)
{
    QWidget host;
    host.resize(320, 228);
    host.show();
    // QPointer turns null when its object is deleted, which lets the end of the test tell a hidden
    // pop-up from a destroyed one.
    QPointer<ZOVAPopView> pop = ZOVAPopView::initWithFrame(QRect(100, 61, 123, 89), &host);
    pop->show();
    QTimer *timer = pop->autoCloseTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    // Qt's default coarse timer may be off by 5 percent, a quarter of a second on 5000 ms.
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(timer->interval(), 5000);
    // The lower bound leaves a second for a slow machine between starting the timer and this line.
    EXPECT_GT(timer->remainingTime(), 4000);
    EXPECT_LE(timer->remainingTime(), 5000);
    EXPECT_GE(pop->width(), 141);  // the bubble is never cut to the 123-wide frame
    // frame() keeps reporting the rectangle asked for, although the widget itself is wider.
    EXPECT_EQ(pop->frame(), QRect(100, 61, 123, 89));
    // Time passes: the timer fires.
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_FALSE(pop->isVisible());
    EXPECT_FALSE(pop.isNull());  // still held by its owner

    // The rename pop-up has no timer.
    ZOVAPopView *rename = ZOVAPopView::initWithFrameWithBtn(QRect(37, 0, 82, 59), &host);
    // Callers must expect a null timer from this form.
    EXPECT_EQ(rename->autoCloseTimer(), nullptr);
    EXPECT_EQ(rename->size(), QSize(82, 59));
}

TEST(ZOVAPopView, StylesMoveTheContent)
{
    // No parent is given, so the test has to delete it at the end.
    ZOVAPopView *pop = ZOVAPopView::initWithFrame(QRect(0, 0, 123, 89));
    // Styles 2 and 3, which lie below the point, start the content 13 lower than 0 and 1; the
    // bubbles to the left of the point (1 and 3) start it 4 further left.
    const std::vector<std::pair<int, QPoint>> styles = {{0, {9, 5}}, {1, {5, 5}}, {2, {9, 18}}, {3, {5, 18}}};
    for (auto [style, origin] : styles) {
        pop->setPopViewStyle(style);
        EXPECT_EQ(pop->contentView()->pos(), origin);
        EXPECT_EQ(pop->popViewStyle(), style);
    }
    // A style outside 0 to 3 is ignored, so style 3 from the end of the loop and its content
    // position remain.
    pop->setPopViewStyle(4);
    EXPECT_EQ(pop->popViewStyle(), 3);
    EXPECT_EQ(pop->contentView()->pos(), QPoint(5, 18));
    // Long names shrink to fit; the time line keeps its size while it fits and is never
    // cut (the English time with its AM/PM is wider than the line in common fonts).
    pop->nameLabel()->setText(QStringLiteral("Name:a very long name of a point that needs room"));
    EXPECT_LT(pop->nameLabel()->currentPixelSize(), 10);
    pop->timeLable()->setText(QStringLiteral("2015-03-07 14:05:09"));
    EXPECT_EQ(pop->timeLable()->currentPixelSize(), 10);
    for (const QString &time : {QStringLiteral("Mar 07,2015 02:05:09 PM"), QStringLiteral("Dec 28,2015 12:58:59 PM")}) {
        pop->timeLable()->setText(time);
        EXPECT_LE(QFontMetricsF(pop->timeLable()->font()).horizontalAdvance(time), pop->timeLable()->width()) << time.toStdString();
    }
    delete pop;
}

TEST(ZOVAPopView, EditButtonAsksTheDelegate)
{
    // Declared before the host, the delegate is destroyed after it and the pop-up it owns, so the
    // pop-up's pointer to it stays valid throughout.
    struct Delegate : ZOVAPopViewDelegate
    {
        int calls = 0;
        QAbstractButton *button = nullptr;
        void renameButtonActionInDelegate(QAbstractButton *b) override
        {
            ++calls;
            button = b;
        }
    } delegate;
    QWidget host;
    host.resize(200, 100);
    ZOVAPopView *pop = ZOVAPopView::initWithFrameWithBtn(QRect(10, 10, 82, 59), &host);
    pop->setDelegate(&delegate);
    host.show();
    // QSignalSpy stores signal arguments as QVariant, so the pointer type is registered before the
    // spy is made.
    qRegisterMetaType<QAbstractButton *>();
    QSignalSpy spy(pop, &ZOVAPopView::renameRequested);
    QTest::mouseClick(pop->changeNameButton(), Qt::LeftButton);
    // One click has to do both: call the delegate with the button and emit the signal.
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(delegate.button, pop->changeNameButton());
    EXPECT_EQ(spy.count(), 1);
    // A press that ends outside the button does not reach the delegate.
    QTest::mousePress(pop->changeNameButton(), Qt::LeftButton);
    // The position is relative to the button. Qt buttons report a click only when the release is
    // inside them, so the count stays at 1.
    QTest::mouseRelease(pop->changeNameButton(), Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(delegate.calls, 1);
}

TEST(ChartStrings, LookupCanBeReplaced)
{
    ChartStrings::setLookup(english);
    EXPECT_EQ(ChartStrings::text(QStringLiteral("DATA_DETAIL_FUN")), "Fun");
    // An empty function removes the replacement; without this, later tests in the same process
    // would still get the English test table.
    ChartStrings::setLookup({});
    // Back to the application's tables.
    const QString fun = ChartStrings::text(QStringLiteral("DATA_DETAIL_FUN"));
    // Either language passes, so the result does not depend on which one the application is using.
    EXPECT_TRUE(fun == QLatin1String("Fun") || fun == QStringLiteral("\u529f\u80fd")) << fun.toStdString();
}
