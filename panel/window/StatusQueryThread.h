#pragma once
// The status tick's questions to other programs, asked on a thread of their
// own: each print job's CUPS queue length, then the service's state from
// the service manager. A stopped service or a busy cupsd can take seconds
// to answer; meanwhile the window goes on answering input and shows the
// last state it knows.
//
// One question is out at a time: Ask returns false while one is. The answer
// comes back on the window's thread (an eventfd the window's event loop
// watches, as for the file counts), where `onAnswer` runs. The service
// port's QueryState and IsInstalled (and nothing else of it) are called on
// the query thread, only while it lives; the destructor waits for the
// question in hand (each call has its own time-out).

#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ports/ServicePort.h"
#include "window/WindowWaker.h"

class StatusQueryThread : public QObject {
public:
    struct PrinterQuestion {
        QString jobKeyName;
        std::string printerName;
    };
    struct Question {
        std::string serviceName;
        std::vector<PrinterQuestion> printers;
        // The start-up's questions: whether the service is registered too,
        // and a failure of either is kept in the answer, not read as a state.
        bool atStartUp = false;
    };
    struct QueueLength {
        QString jobKeyName;
        std::optional<int> queued;  // nothing: the printer's query failed
    };
    struct Answer {
        std::vector<QueueLength> queues;
        int serviceState = svcstate::kUnknown;
        // At start-up: whether the service is registered, or the failure's
        // text (empty for something thrown that is no std::exception).
        std::optional<bool> installed;
        std::optional<std::string> failure;
    };

    StatusQueryThread(ServicePort& service, std::function<void(const Answer&)> onAnswer, QObject* parent = nullptr);
    ~StatusQueryThread() override;

    // False, asking nothing, while the last question is not answered yet.
    bool Ask(Question question);
    // True from Ask until its answer has been handed to `onAnswer`.
    bool Asking() const { return asking_; }

private:
    void Run();
    void Deliver();

    ServicePort& service_;
    std::function<void(const Answer&)> onAnswer_;
    std::unique_ptr<WindowWaker> waker_;
    bool asking_ = false;  // window's thread only

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::optional<Question> question_;
    std::optional<Answer> answer_;
    std::thread thread_;
};
