#pragma once

#include <gtest/gtest.h>

// Leaves the shared link objects as a fresh process has them: no session, no meters.
class LinkFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs pending deleteLater()s, as the event loop would.
    static void flushDeferredDeletes();
};
