#pragma once

#include <QString>

#include <gtest/gtest.h>

// Leaves the shared link objects as a fresh process has them: no session, no meters, no
// model code.
class LinkFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs pending deleteLater()s, as the event loop would.
    static void flushDeferredDeletes();
    // Configures the meter at this device path, with the model code its name gives (as
    // the live screen sets it).
    static void plug(const QString &path, const QString &name);
};
