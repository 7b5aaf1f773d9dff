#pragma once

#include "RevealState.h"

#include <QList>
#include <QString>

#include <cstdint>

// The History list's rules: the seven exclusive filters, the navigation-bar state, the
// reveal state, and compare mode with its selection. The selection holds recording ids
// in tap order, so a delete can never leave it pointing at another recording.
class HistoryListState
{
public:
    enum Filter { All, Ohm, Amp, Volt, Cap, Tem, Hz, FilterCount };
    enum class NavBar { Meter, MeterCompare, CancelDone };
    enum class Tap { OpenViewer, Selected, Deselected, LimitReached, Ignored };
    enum class Back { Dismiss, HideDelete };
    static constexpr int MaxCompared = 5;

    // The stored record type a filter lists ("Ω" is U+03A9); empty for All.
    static QString recordTypeFor(Filter filter);

    Filter filter() const { return m_filter; }
    bool isCompareStatus() const { return m_compare; }
    const QList<int32_t> &selection() const { return m_selection; }
    bool isSelected(int32_t id) const { return m_selection.contains(id); }
    RevealState &reveal() { return m_reveal; }
    const RevealState &reveal() const { return m_reveal; }
    NavBar navBar() const;
    bool filterBarEnabled() const { return !m_compare; }

    void selectFilter(Filter filter);
    // A row tap on the recording with this id.
    Tap tapRow(int32_t id);
    // A swipe; ignored in compare mode.
    void swipe(int rowTag);
    void enterCompare();
    void cancelCompare();
    // Done: the ids to compare, in tap order (empty: the "select one" alert). The selection
    // is emptied in both cases; compare mode stays on.
    QList<int32_t> done();
    // Each appearance of the list.
    void viewWillAppear();
    // After the recording was deleted: All selected, its id out of the selection.
    void deleted(int32_t id);
    Back back();

private:
    Filter m_filter = All;
    bool m_compare = false;
    QList<int32_t> m_selection;
    RevealState m_reveal;
};
