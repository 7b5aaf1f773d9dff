#include "ActionSheet.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(ActionSheetWidget, ButtonsInOrderCancelLastAndEscapeCancels)
{
    ActionSheet::setAnswerer({});
    QWidget window;
    window.resize(320, 568);
    window.show();
    QList<int> pressed;
    ActionSheet::Request r;
    r.cancelButtonTitle = QStringLiteral("Cancel");
    r.otherButtonTitles = {QStringLiteral("Email"), QStringLiteral("Weibo")};
    QPointer<ActionSheet> sheet = ActionSheet::showInView(&window, r, [&](const ActionSheet::Request &, int i) { pressed << i; });
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->buttons().size(), 3);
    EXPECT_EQ(sheet->buttons().last()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(sheet->geometry(), window.rect());
    QTest::mouseClick(sheet->buttons().at(1), Qt::LeftButton);
    EXPECT_EQ(pressed, QList<int>{1});
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());

    sheet = ActionSheet::showInView(&window, r, [&](const ActionSheet::Request &, int i) { pressed << i; });
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(pressed, (QList<int>{1, 2}));
    sheet = ActionSheet::showInView(&window, r, [&](const ActionSheet::Request &, int i) { pressed << i; });
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(160, 20)); // outside the panel
    EXPECT_EQ(pressed, (QList<int>{1, 2, 2}));
}

} // namespace
