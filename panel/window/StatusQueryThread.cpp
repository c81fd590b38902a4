/*
 * Runs the status tick's printer and service queries on one worker thread and hands the answer
 * back on the window's thread. Ask stores the question under the mutex and wakes Run; Run queries
 * each printer's queue, then the service, stores the answer and wakes the WindowWaker, whose
 * callback Deliver takes it out and calls onAnswer. asking_ is set by Ask and cleared only by
 * Deliver, both on the window's thread.
 */
#include "window/StatusQueryThread.h"

#include "Cprinterstatus.h"

StatusQueryThread::StatusQueryThread(ServicePort& service, std::function<void(const Answer&)> onAnswer, QObject* parent)
    : QObject(parent),
      service_(service),
      onAnswer_(std::move(onAnswer)),
      waker_(std::make_unique<WindowWaker>("the status queries", this, [this] { Deliver(); })) {
    thread_ = std::thread([this] { Run(); });
}

StatusQueryThread::~StatusQueryThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // The waker goes only after the join: Run calls waker_->Wake until it returns.
    thread_.join();
    waker_.reset();
}

bool StatusQueryThread::Ask(Question question) {
    if (asking_) return false;
    asking_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        question_ = std::move(question);
    }
    wake_.notify_all();
    return true;
}

void StatusQueryThread::Run() {
    for (;;) {
        Question question;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A stop ends the loop even with a question waiting.
            wake_.wait(lock, [this] { return stop_ || question_.has_value(); });
            if (stop_) return;
            question = std::move(*question_);
            question_.reset();
        }
        Answer answer;
        // One status object serves every printer, repointed by name before each Refresh.
        CPrinterStatus status("");
        for (const PrinterQuestion& printer : question.printers) {
            QueueLength length{printer.jobKeyName, std::nullopt};
            try {
                status.FPrinterName = printer.printerName;
                status.Refresh(false);
                length.queued = status.FQueuedJobCount;
            } catch (const std::exception&) {
                // That row's cell is emptied; the others go on.
            }
            // Every printer gets an entry, in the question's order.
            answer.queues.push_back(std::move(length));
        }
        // At start-up a throw is kept in failure; if only IsInstalled throws, serviceState holds
        // the queried state and installed stays empty. On a tick a throw reads as kUnknown.
        if (question.atStartUp) {
            try {
                answer.serviceState = service_.QueryState(question.serviceName);
                answer.installed = service_.IsInstalled(question.serviceName);
            } catch (const std::exception& error) {
                answer.failure = error.what();
            } catch (...) {
                answer.failure = std::string();
            }
        } else {
            try {
                answer.serviceState = service_.QueryState(question.serviceName);
            } catch (...) {
                answer.serviceState = svcstate::kUnknown;
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            answer_ = std::move(answer);
        }
        waker_->Wake();
    }
}

void StatusQueryThread::Deliver() {
    std::optional<Answer> answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answer.swap(answer_);
    }
    // A wake with no stored answer changes nothing and leaves asking_ set.
    if (!answer) return;
    asking_ = false;
    onAnswer_(*answer);
}
