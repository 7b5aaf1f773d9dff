#pragma once

class QApplication;

// The app's dark look, applied once at start-up so that every window and dialog made
// later (alerts, the start-up report, the developer screens) matches the live screen
// instead of the desktop's light default.
class AppStyle
{
public:
    static void apply(QApplication &app);

    // The colours screens and dialogs share.
    static constexpr unsigned Window = 0x1f2226;
    static constexpr unsigned Panel = 0x2b2f34;
    static constexpr unsigned Text = 0xeeeeee;
    static constexpr unsigned Accent = 0xd9a534;
    static constexpr unsigned Alarm = 0xe53935; // a crossed alarm limit
};
