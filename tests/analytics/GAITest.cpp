#include "GAI.h"
#include "GAITrackedViewController.h"

#include <gtest/gtest.h>

TEST(GAI, FirstTrackerBecomesDefaultAndIdsAreTrimmed)
{
    GAI &gai = GAI::sharedInstance();
    EXPECT_EQ(gai.trackerWithTrackingId("  \n"), nullptr);
    GAITracker *t = gai.trackerWithTrackingId(" UA-73519046-02\n");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->trackingId(), "UA-73519046-02");
    EXPECT_EQ(gai.trackerWithTrackingId("UA-73519046-02"), t);
    EXPECT_EQ(gai.defaultTracker(), t);
    GAITracker *other = gai.trackerWithTrackingId("UA-1");
    EXPECT_NE(other, t);
    EXPECT_EQ(gai.defaultTracker(), t);
}

TEST(GAI, OnlyNamedScreensReportViews)
{
    GAI::sharedInstance().trackerWithTrackingId("UA-73519046-02");
    GAITrackedViewController named, unnamed;
    named.setTrackedViewName("MainController");
    named.viewDidAppear(true);
    unnamed.viewDidAppear(true);
    named.viewDidAppear(false);
    EXPECT_EQ(GAI::sharedInstance().sentViews(), QStringList({"MainController", "MainController"}));
}
