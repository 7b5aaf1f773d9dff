#pragma once

// How long a sign-in panel waits for its page before it stops the load and shows the failure.
class WebPageDeadline
{
public:
    static constexpr int kDefaultMs = 60000;

    static int ms();
    // Shortened in tests; zero puts kDefaultMs back.
    static void setMs(int ms);
};
