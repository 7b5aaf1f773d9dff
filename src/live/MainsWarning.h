#pragma once

#include <QString>

#include <optional>

// The mains-voltage warning: the lightning icons of the panel and the landscape view follow
// volt readings (whole value 220 or more) and millivolt readings (1000 or more); other units
// leave them as they are. It is independent of the alarm switches. Also the one-time mains
// notice shown at start, which stays away once dismissed.
class MainsWarning
{
public:
    // Shown (true), hidden (false) or left as it is (none) for a reading's normalised unit.
    static std::optional<bool> iconFor(const QString &unit, const std::optional<QString> &valueText);

    // Applies a reading to both icons; returns the new state when it was decided.
    std::optional<bool> update(const QString &unit, const std::optional<QString> &valueText);
    // A link loss empties the panel; the landscape icon keeps its state.
    void hidePanelIcon() { m_panelIcon = false; }

    bool panelIcon() const { return m_panelIcon; }
    bool landscapeIcon() const { return m_landscapeIcon; }

    bool noticeVisible() const { return !m_noticeDismissed; }
    void dismissNotice() { m_noticeDismissed = true; }

private:
    bool m_panelIcon = false;
    bool m_landscapeIcon = false;
    bool m_noticeDismissed = false;
};
