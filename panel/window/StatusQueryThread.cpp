#include "window/StatusQueryThread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Cprinterstatus.h"

StatusQueryThread::StatusQueryThread(ServicePort& service, std::function<void(const Answer&)> onAnswer,
                                     QObject* parent)
    : QObject(parent), service_(service), onAnswer_(std::move(onAnswer)) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd for the status queries");
    wakeNotifier_ = new QSocketNotifier(static_cast<qintptr>(wakeFd_), QSocketNotifier::Read, this);
    connect(wakeNotifier_, &QSocketNotifier::activated, this, [this] { Deliver(); });
    thread_ = std::thread([this] { Run(); });
}

StatusQueryThread::~StatusQueryThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    delete wakeNotifier_;
    close(wakeFd_);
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
            wake_.wait(lock, [this] { return stop_ || question_.has_value(); });
            if (stop_) return;
            question = std::move(*question_);
            question_.reset();
        }
        Answer answer;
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
            answer.queues.push_back(std::move(length));
        }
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
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
    }
}

void StatusQueryThread::Deliver() {
    uint64_t wakes = 0;
    while (read(wakeFd_, &wakes, sizeof wakes) == static_cast<ssize_t>(sizeof wakes)) {
    }
    std::optional<Answer> answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answer.swap(answer_);
    }
    if (!answer) return;
    asking_ = false;
    onAnswer_(*answer);
}
