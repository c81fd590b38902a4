#pragma once
// The job grid's selected row as the areas read it: through the grid's
// selection model, which they are handed, never through the view.

#include <QItemSelectionModel>

namespace gridselection {

// The selected row (single selection of whole rows), -1 when none.
inline int SelectedRow(const QItemSelectionModel& selection) {
    const QModelIndexList rows = selection.selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

}  // namespace gridselection
