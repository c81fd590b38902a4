#pragma once
// The service side of the main window: the 500 ms status tick (clock,
// spooler counts, service state and every control it decides, job poll
// while the service runs), the start/stop and pause/continue buttons, and
// the menu entries that register and remove the service. Every call into
// the service manager goes through one CService per handler; the state the
// tick shows comes from the window's service state port, asked with the
// spooler counts on a query thread and shown when the answer comes. Main
// thread only, but for that thread.

#include <QColor>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "window/StatusQueryThread.h"

class TZazeDiriradFrontendWnd;
class JobStatePolling;
class QPushButton;

class ServicePanel {
public:
    ServicePanel(TZazeDiriradFrontendWnd& window, JobStatePolling& jobs);

    // The clock, and the spooler counts' and the service state's questions
    // to the query thread; their answer shows when it comes.
    void TimerServiceStatusTimer();
    // True while a tick's questions are not answered yet.
    bool StateQueryRunning() const { return query_->Asking(); }
    // The controls for a service state code; keeps it in FServiceState.
    void ShowServiceState(int code);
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
    // After a request the manager accepted, both service buttons stay off
    // until it reports the state asked for, or until the wait ends.
    static constexpr std::chrono::seconds kRequestWait{15};
    struct PendingRequest {
        int wanted;
        std::chrono::steady_clock::time_point until;
    };
    void AwaitState(int wanted);
    void HoldWhileRequestPending(int code);
    // Whether the start/stop button's caption offers what a click does in `code`.
    bool CaptionOffers(int code) const;
    void SetGlyph(QPushButton* button, int index);
    void SetDeleteEnabled(bool enabled);
    void SetStatusLabel(const QString& text, const QColor& color);
    // The install banner or the status strip.
    void ShowStrip(bool strip);

    TZazeDiriradFrontendWnd& window_;
    JobStatePolling& jobs_;
    std::optional<PendingRequest> pending_;
    std::unique_ptr<StatusQueryThread> query_;
};

