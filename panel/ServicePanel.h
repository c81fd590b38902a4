#pragma once
// The service side of the main window: the 500 ms status tick (clock,
// spooler counts, service state and every control it decides, job poll
// while the service runs), the start/stop and pause/continue buttons, and
// the menu entries that register and remove the service. Every call into
// the service manager goes through one CService per handler; the state the
// tick shows comes from the window's service state port. Main thread only.

#include <QColor>
#include <string>

class TZazeDiriradFrontendWnd;
class JobStatePolling;
class QPushButton;

class ServicePanel {
public:
    ServicePanel(TZazeDiriradFrontendWnd& window, JobStatePolling& jobs);

    void TimerServiceStatusTimer();
    int GetServiceState();
    bool IsServiceInstalled();
    void btnStartServiceClick();
    // 0 when both master log files are named, else the answer to the
    // question about the missing one (mb::IDYES or mb::IDNO).
    int ConfirmLogSettings();
    void btnPauseServiceClick();
    void mm_Installasservice1Click();
    void mm_Removefromservices1Click();

    // The label text that follows `current` in the running state's dot cycle.
    static QString NextRunningText(const QString& current);
    // The glyph index (images24x) a service button shows; -1 none.
    static int GlyphOf(const QPushButton* button);

private:
    void SetGlyph(QPushButton* button, int index);
    void SetDeleteEnabled(bool enabled);
    void SetStatusLabel(const QString& text, const QColor& color);
    // The install banner or the status strip.
    void ShowStrip(bool strip);

    TZazeDiriradFrontendWnd& window_;
    JobStatePolling& jobs_;
};

// The service state code of a state text of CService::GetStateText.
int ServiceStateCode(const std::string& stateText);
