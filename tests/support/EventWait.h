#pragma once

// How long a test waits for an event it asserts: longer than CI lets a test case run, so that
// only an event that never comes ends the wait, whatever the machine's load (each wait ends as
// soon as its condition holds). A wait that shows that something does not happen keeps a time
// of its own.
constexpr int kEventWaitMs = 300000;
