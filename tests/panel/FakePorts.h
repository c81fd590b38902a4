#pragma once
// Test doubles of the window's ports: they record every question and every
// program start, and answer from a script. One set serves all panel tests.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QtPrinters.h"
#include "ports/ModalQuestions.h"
#include "ports/PanelPorts.h"
#include "ports/ProgramStarter.h"
#include "ports/ServicePort.h"

struct AskedQuestion {
    std::string kind;  // "message", "input", "folder", "open", "save"
    std::string text;  // message text or prompt
    std::string caption;
    unsigned flags = 0;
    std::string startValue;  // input value, start folder or start file
};

class FakeQuestions final : public ModalQuestions {
public:
    std::vector<AskedQuestion> asked;
    // Answers taken in order; when empty, message boxes answer IDOK for an
    // OK box and IDNO or IDCANCEL otherwise, and every other question is cancelled.
    std::deque<int> messageAnswers;
    std::deque<std::optional<std::string>> textAnswers;
    // Runs while a message box is open, before it is answered: what the
    // world does while the administrator reads (may be called again from
    // inside itself when it opens another box).
    std::function<void(const std::string& text)> whileMessageOpen;

    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
        asked.push_back({"message", text, caption, flags, ""});
        const int answer = NextAnswer(flags);
        if (whileMessageOpen) whileMessageOpen(text);
        return answer;
    }
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
        asked.push_back({"input", prompt, caption, 0, value});
        const auto answer = NextText();
        if (answer) value = *answer;
        return answer.has_value();
    }
    std::optional<std::string> ChooseFolder(const std::string& caption, const std::string& startFolder) override {
        asked.push_back({"folder", "", caption, 0, startFolder});
        return NextText();
    }
    std::optional<std::string> ChooseOpenFile(const std::string& caption, const std::string& startFile,
                                              const std::string& filter) override {
        asked.push_back({"open", filter, caption, 0, startFile});
        return NextText();
    }
    std::optional<std::string> ChooseSaveFile(const std::string& caption, const std::string& startFile,
                                              const std::string& filter) override {
        asked.push_back({"save", filter, caption, 0, startFile});
        return NextText();
    }

    std::vector<AskedQuestion> Messages() const {
        std::vector<AskedQuestion> messages;
        for (const AskedQuestion& question : asked) {
            if (question.kind == "message") messages.push_back(question);
        }
        return messages;
    }

private:
    int NextAnswer(unsigned flags) {
        if (!messageAnswers.empty()) {
            const int answer = messageAnswers.front();
            messageAnswers.pop_front();
            return answer;
        }
        switch (flags & mb::kButtonMask) {
            case mb::MB_OK: return mb::IDOK;
            case mb::MB_YESNO: return mb::IDNO;
            default: return mb::IDCANCEL;
        }
    }
    std::optional<std::string> NextText() {
        if (textAnswers.empty()) return std::nullopt;
        auto answer = textAnswers.front();
        textAnswers.pop_front();
        return answer;
    }
};

struct StartedProgram {
    std::string program;
    std::vector<std::string> arguments;
};

class FakePrograms final : public ProgramStarter {
public:
    std::vector<StartedProgram> started;
    StartResult result{true, ""};

    StartResult StartDetached(const std::string& program, const std::vector<std::string>& arguments) override {
        started.push_back({program, arguments});
        return result;
    }
};

// Asked from the window's status query thread too (QueryState only), and
// from its areas' manager threads (QueryState, Exists). Unless
// told otherwise every request is refused without a reason, as the manager
// refuses requests for a service that is not registered.
class FakeService final : public ServicePort {
public:
    std::atomic<int> state{svcstate::kUnknown};
    std::atomic<bool> installed{false};
    std::atomic<bool> throwsOddly{false};  // queries throw something that is no std::exception
    // The requests asked for, in order: "start", "stop", "pause", "continue".
    std::vector<std::string> requests;  // written on the strip's call thread: read once a click's answer is in
    bool acceptsRequests = false;
    std::string refusal;  // LastError after a refused request

    std::atomic<bool> registered{false};  // what Exists answers

    // While held, the state and registration questions wait: a manager
    // that accepts and does not answer.
    void Hold() {
        const std::lock_guard<std::mutex> lock(gate_);
        held_ = true;
    }
    void Release() {
        {
            const std::lock_guard<std::mutex> lock(gate_);
            held_ = false;
        }
        released_.notify_all();
    }

    int QueryState(const std::string&) override {
        WhileHeld();
        if (throwsOddly) throw 42;
        return state;
    }
    bool IsInstalled(const std::string&) override {
        if (throwsOddly) throw 42;
        return installed;
    }
    bool Exists(const std::string&) override {
        WhileHeld();
        return registered;
    }
    bool Start(const std::string&) override { return Request("start"); }
    bool Stop(const std::string&) override { return Request("stop"); }
    bool Pause(const std::string&) override { return Request("pause"); }
    bool Continue(const std::string&) override { return Request("continue"); }
    bool Install(const std::string&, const std::string&, const std::string&, const std::string&,
                 const std::string&) override {
        return false;
    }
    bool Remove(const std::string&) override { return false; }
    std::string LastError() const override { return acceptsRequests ? "" : refusal; }

private:
    void WhileHeld() {
        std::unique_lock<std::mutex> lock(gate_);
        released_.wait(lock, [this] { return !held_; });
    }
    std::mutex gate_;
    std::condition_variable released_;
    bool held_ = false;

    bool Request(const char* request) {
        requests.emplace_back(request);
        return acceptsRequests;
    }
};

struct FakePorts {
    FakeQuestions questions;
    FakePrograms programs;
    FakeService service;
    // Null: the print spooler's own list. A test that sets it keeps the
    // source alive as long as the window.
    PrinterSource* printers = nullptr;

    PanelPorts Ports() { return PanelPorts{questions, programs, service, printers}; }
};
