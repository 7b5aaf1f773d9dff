/*
 * Decides what taps, swipes, filter changes and the back button mean for the list, without
 * touching any widget. Compare mode switches tapRow() from opening a recording to editing the
 * selection, and it blocks swipes. The reveal state in turn blocks opening while a delete button
 * is out.
 */
#include "HistoryListState.h"

QString HistoryListState::recordTypeFor(Filter filter)
{
    switch (filter) {
    case Ohm:
        return QString(QChar(0x03A9));
    case Amp:
        return QStringLiteral("A");
    case Volt:
        return QStringLiteral("V");
    case Cap:
        return QStringLiteral("CAP");
    case Tem:
        return QStringLiteral("TEM");
    case Hz:
        return QStringLiteral("HZ");
    default:
        return {};
    }
}

HistoryListState::NavBar HistoryListState::navBar() const
{
    if (m_filter == All)
        return NavBar::Meter;
    return m_compare ? NavBar::CancelDone : NavBar::MeterCompare;
}

// Puts away a revealed delete button, as its row tag belongs to the list shown before.
void HistoryListState::selectFilter(Filter filter)
{
    m_filter = filter;
    m_reveal.reset();
}

HistoryListState::Tap HistoryListState::tapRow(int32_t id)
{
    if (m_compare) {
        // Removal is tried before the limit, so with five selected a tap on one of them still
        // deselects it, and a tap on a sixth gives LimitReached.
        if (m_selection.removeOne(id))
            return Tap::Deselected;
        if (m_selection.size() >= MaxCompared)
            return Tap::LimitReached;
        m_selection.append(id);
        return Tap::Selected;
    }
    if (m_reveal.isDelCellStatus())
        return Tap::Ignored;
    return Tap::OpenViewer;
}

void HistoryListState::swipe(int rowTag)
{
    if (!m_compare)
        m_reveal.swipe(rowTag);
}

void HistoryListState::enterCompare()
{
    if (m_filter != All)
        m_compare = true;
}

void HistoryListState::cancelCompare()
{
    m_compare = false;
    m_selection.clear();
}

QList<int32_t> HistoryListState::done()
{
    QList<int32_t> ids;
    // The swap hands over the ids and empties the selection in one step.
    ids.swap(m_selection);
    return ids;
}

// Leaves the filter and the reveal state as they were.
void HistoryListState::viewWillAppear()
{
    m_compare = false;
    m_selection.clear();
}

void HistoryListState::deleted(int32_t id)
{
    (void)id;
    m_reveal.reset();
    m_filter = All;
    // Compare mode belongs to a type filter; under All it would mix record types.
    m_compare = false;
    m_selection.clear();
}

HistoryListState::Back HistoryListState::back()
{
    // Read before the reset, which clears it. With a delete button out, the first back only hides
    // it and the next one leaves.
    const bool wasDeleting = m_reveal.isDelCellStatus();
    m_reveal.reset();
    return wasDeleting ? Back::HideDelete : Back::Dismiss;
}
