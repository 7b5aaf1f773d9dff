#include "AlarmNoticeStacking.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// A screen with a panel, dialogs in a known stacking order (some open) and a landscape layout
// of its own with a dialog.
struct Screen
{
    Screen()
    {
        root.setGeometry(0, 0, 320, 480);
        panelHolder = new QWidget(&root);
        panelHolder->setGeometry(0, 60, 320, 240);
        panel = new QWidget(panelHolder);
        panel->setGeometry(0, 17, 320, 203);
        first = new QWidget(&root);
        second = new QWidget(&root);
        closed = new QWidget(&root);
        third = new QWidget(&root);
        closed->hide();
        landscape = new QWidget(&root);
        landscape->setGeometry(0, 0, 480, 320);
        landscapeDigits = new QWidget(landscape);
        landscapeDigits->setGeometry(40, 90, 400, 120);
        landscapeDialog = new QWidget(landscape);
        notice = new QWidget(&root);
        notice->hide();
    }
    // The host's children that are widgets, lowest first.
    static std::vector<QWidget *> stack(const QWidget &host)
    {
        std::vector<QWidget *> widgets;
        for (QObject *child : host.children())
            if (auto *w = qobject_cast<QWidget *>(child))
                widgets.push_back(w);
        return widgets;
    }

    QWidget root;
    QWidget *panelHolder, *panel, *first, *second, *closed, *third, *landscape, *landscapeDigits,
        *landscapeDialog, *notice;
};
} // namespace

// The notice covers the panel that shows the reading and goes on top, but every open dialog of
// its host goes back above it in the order they had; closed dialogs and another layout's stay.
TEST(AlarmNoticeStackingTest, CoversThePanelUnderTheOpenDialogsInTheirOrder)
{
    struct Case
    {
        std::string name;
        bool landscape;
        size_t openAbove;
    };
    const std::vector<Case> cases{
        {"portrait", false, 3},
        {"landscape", true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        const std::vector<QWidget *> dialogs{s.first, s.second, s.closed, s.third, s.landscapeDialog};
        // Asked in another order than they stack; one named twice, one absent.
        s.first->raise(); // now above second and third
        const QList<QWidget *> asked{s.third, s.first, s.landscapeDialog, s.closed, s.second, nullptr, s.third};
        QWidget *host = c.landscape ? s.landscape : &s.root;
        const QWidget *panel = c.landscape ? s.landscapeDigits : s.panel;

        const std::vector<QWidget *> before = Screen::stack(*host);
        const std::vector<QWidget *> portraitBefore = Screen::stack(s.root);
        AlarmNoticeStacking::lift(s.notice, panel, host, asked);

        EXPECT_EQ(s.notice->parentWidget(), host);
        EXPECT_FALSE(s.notice->isHidden());
        EXPECT_EQ(s.notice->geometry(), QRect(panel->mapTo(host, QPoint()), panel->size()));
        // Above the notice: the host's open dialogs in the order they stacked before.
        std::vector<QWidget *> expected;
        for (QWidget *w : before)
            if (std::find(dialogs.begin(), dialogs.end(), w) != dialogs.end() && !w->isHidden())
                expected.push_back(w);
        const std::vector<QWidget *> after = Screen::stack(*host);
        const auto at = std::find(after.begin(), after.end(), s.notice);
        ASSERT_NE(at, after.end());
        EXPECT_EQ(std::vector<QWidget *>(at + 1, after.end()), expected);
        EXPECT_EQ(expected.size(), c.openAbove);
        if (c.landscape) {
            // The portrait layout's dialogs keep their order; only the notice left it.
            std::vector<QWidget *> portrait = portraitBefore;
            portrait.erase(std::find(portrait.begin(), portrait.end(), s.notice));
            EXPECT_EQ(Screen::stack(s.root), portrait);
        }
    }
}
