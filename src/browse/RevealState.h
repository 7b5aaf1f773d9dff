#pragma once

#include <QSet>

// Which list row shows its delete button, and whether the list is in delete state, as
// the History and Projects lists decide it on each swipe. A row's tag is its position +
// 100; 0 means none. The swiped row toggles its own look first, then the remembered tag
// decides the rest.
class RevealState
{
public:
    int lastCellTag() const { return m_lastCellTag; }
    // Row taps are swallowed while this is on.
    bool isDelCellStatus() const { return m_delete; }
    // The row draws revealed, its delete button working.
    bool isRevealed(int rowTag) const { return m_revealed.contains(rowTag); }

    // A swipe on the row tagged `rowTag`.
    void swipe(int rowTag);
    // Leaves the delete state and hides every delete button (filter taps, deletes, back).
    void reset();

private:
    QSet<int> m_revealed;
    int m_lastCellTag = 0;
    bool m_delete = false;
};
