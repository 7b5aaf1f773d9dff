#include "RevealState.h"

void RevealState::swipe(int rowTag)
{
    if (m_revealed.contains(rowTag))
        m_revealed.remove(rowTag);
    else
        m_revealed.insert(rowTag);

    if (m_lastCellTag == 0) {
        m_lastCellTag = rowTag;
        m_delete = !m_delete;
    } else if (m_lastCellTag == rowTag) {
        m_delete = !m_delete;
        m_lastCellTag = 0;
    } else {
        // Another row was revealed: the list is redrawn with only this row revealed.
        m_lastCellTag = rowTag;
        m_revealed = {rowTag};
        m_delete = true;
    }
}

void RevealState::reset()
{
    m_revealed.clear();
    m_lastCellTag = 0;
    m_delete = false;
}
