#pragma once

#include <QObject>

#include <optional>

// Whether an on-screen input method (a virtual keyboard) is shown. Panels move their
// content out of a keyboard's way only then: on a desktop typing needs no room, and
// content that moves while typing makes the next click land where a button was.
class OnScreenKeyboard : public QObject
{
    Q_OBJECT
public:
    static OnScreenKeyboard &instance();

    bool isVisible() const;
    // Whether content with a field being edited moves, and by how much: only while a
    // keyboard is up.
    bool shouldShift(bool editing) const { return editing && isVisible(); }
    int shiftFor(bool editing, int shift) const { return shouldShift(editing) ? shift : 0; }

    // Tests stand in for an input method; nullopt follows the platform's again.
    void setSimulatedVisible(std::optional<bool> visible);

signals:
    void visibleChanged(bool visible);

private:
    OnScreenKeyboard();
    std::optional<bool> m_simulated;
};
