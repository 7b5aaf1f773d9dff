#pragma once
// The screen views a case counts are its own: the tracker's throttle, shared by every case of
// the process, would otherwise drop them once earlier cases (or an earlier repeat) spent its
// credits. Its clock moves on a few minutes at each look, which gives them all back.
#include "GAIEnvironment.h"

#include <atomic>

class UnthrottledViews : public GAIEnvironment
{
public:
    UnthrottledViews() { GAIEnvironment::setCurrent(this); }
    ~UnthrottledViews() override { GAIEnvironment::setCurrent(nullptr); }
    UnthrottledViews(const UnthrottledViews &) = delete;
    UnthrottledViews &operator=(const UnthrottledViews &) = delete;

    double now() const override { return GAIEnvironment::now() + 300.0 * double(++m_looks); }

private:
    mutable std::atomic<long long> m_looks{0};
};
