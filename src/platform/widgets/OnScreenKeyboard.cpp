/*
 * Reports the platform input method's visibility and relays its changes, unless a simulated value
 * is set, which then wins and mutes the platform's signal.
 */
#include "OnScreenKeyboard.h"

#include <QGuiApplication>
#include <QInputMethod>

OnScreenKeyboard &OnScreenKeyboard::instance()
{
    static OnScreenKeyboard keyboard;
    return keyboard;
}

OnScreenKeyboard::OnScreenKeyboard()
{
    if (QInputMethod *im = QGuiApplication::inputMethod()) {
        connect(im, &QInputMethod::visibleChanged, this, [this] {
            if (!m_simulated)
                emit visibleChanged(isVisible());
        });
    }
}

bool OnScreenKeyboard::isVisible() const
{
    if (m_simulated)
        return *m_simulated;
    const QInputMethod *im = QGuiApplication::inputMethod();
    return im && im->isVisible();
}

void OnScreenKeyboard::setSimulatedVisible(std::optional<bool> visible)
{
    const bool was = isVisible();
    m_simulated = visible;
    // Compares what callers see before and after, so simulating true while the real keyboard is up
    // emits nothing.
    if (isVisible() != was)
        emit visibleChanged(isVisible());
}
