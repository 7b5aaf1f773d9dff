// The History tab's root is reachable from the app: registered at launch.
#include "AppFixture.h"

#include "ScreenFactories.h"
#include "ZOVAHistoryController.h"

#include <memory>

namespace {

using HistoryRegistrationTest = AppFixture;

TEST_F(HistoryRegistrationTest, LaunchRegistersTheHistoryListAsTheFirstTabRoot)
{
    ScreenFactories::reset();
    EXPECT_EQ(ScreenFactories::makeTabRoot(ScreenFactories::HistoryTab, true), nullptr);
    launch();
    std::unique_ptr<HostedScreen> root(ScreenFactories::makeTabRoot(ScreenFactories::HistoryTab, true));
    EXPECT_TRUE(qobject_cast<ZOVAHistoryController *>(root.get()));
}

} // namespace
