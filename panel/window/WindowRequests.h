#pragma once
// What the service panel asks of the window itself: its running rows
// reset and the widget its install form opens over (the other members are
// no longer asked: the job areas answer by signals). The window implements
// it; the panel keeps a reference and nothing else of the window. Main
// thread only.

#include <string>

class QWidget;

class WindowRequests {
public:
    // The selected row of the job grid, -1 when none.
    virtual int SelectedRow() const = 0;
    // A job's row with its counting thread, added or removed (for a deleted job).
    virtual void AddJobRow(const std::string& jobKeyName) = 0;
    virtual void RemoveJobRow(const std::string& jobKeyName) = 0;
    // Counts the job's source folder anew, as the settings now name it.
    virtual void RestartCounting(const std::string& jobKeyName) = 0;
    // Shows the job of `row` in the inspector and turns to its page.
    virtual void ShowJobInInspector(int row) = 0;
    // The selected job as it is now, or nothing; stays on the page shown.
    virtual void RefreshJobInspector() = 0;
    // The entries and buttons that need a selected row or a stopped service.
    virtual void UpdateSelectionActions() = 0;
    // The service stopped: no row runs any more.
    virtual void ResetRunningDisplay() = 0;
    // The parent of the areas' modal dialogs.
    virtual QWidget* DialogParent() = 0;

protected:
    ~WindowRequests() = default;
};
