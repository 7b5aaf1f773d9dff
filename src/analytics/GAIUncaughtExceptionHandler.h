#pragma once

// Reporting of uncaught exceptions (std::terminate). The handler reports the first one as a
// fatal exception hit of the default tracker, asks for an immediate send, lets the main
// thread's events run until the queue is sent or waits for the network, 5 seconds at most,
// then hands over to the handler it replaced.
// Only the main thread can deliver the hit in that time: elsewhere it stays stored for the
// next start.
void GAIInstallUncaughtExceptionHandler();
void GAIUninstallUncaughtExceptionHandler();
[[noreturn]] void GAIUncaughtExceptionHandler();
