#pragma once
// What the tests look at in this process's files and dialogs: the record
// locks it holds, descriptors of deleted files, and the modal dialog that
// a call is about to open.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Runs `act` on the modal dialog of type T once it shows and `ready` holds
// for it; fails the test when that does not come within 20 s.
template <typename T>
void WhenModal(std::function<bool(T&)> ready, std::function<void(T&)> act) {
    auto* poll = new QTimer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    QObject::connect(poll, &QTimer::timeout, [poll, ready, act, deadline] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog != nullptr && ready(*dialog)) {
            poll->stop();
            poll->deleteLater();
            act(*dialog);
        } else if (std::chrono::steady_clock::now() > deadline) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "the expected dialog did not come";
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) other->reject();
        }
    });
    poll->start(20);
}

// The POSIX record locks this process holds, as /proc/locks lists them
// (kind, access, file and range), in order.
inline std::vector<std::string> RecordLocksHeld() {
    std::ifstream locks("/proc/locks");
    std::vector<std::string> held;
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, file, start, end;
        long pid = 0;
        if (fields >> number >> kind >> mode >> access >> pid >> file >> start >> end && kind == "POSIX" &&
            pid == getpid()) {
            held.push_back(access + " " + file + " " + start + "-" + end);
        }
    }
    std::sort(held.begin(), held.end());
    // /proc/locks is read in pieces: while other processes take and drop
    // locks between two pieces a line can come twice. One process never
    // holds the same lock twice (the kernel merges them), so a repeat is
    // such a line.
    held.erase(std::unique(held.begin(), held.end()), held.end());
    return held;
}

// Descriptors of this process on a deleted file whose path holds `part`.
inline int DeletedFilesOpen(const std::string& part) {
    int deleted = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.ends_with(" (deleted)") && target.find(part) != std::string::npos) ++deleted;
    }
    return deleted;
}

// True once the chooser lists `folder` with every entry's type and icon
// (asked here as its view asks for them).
inline bool ChooserListed(QFileDialog& dialog, const std::string& folder) {
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (model == nullptr) return false;
    const QModelIndex listed = model->index(QString::fromStdString(folder));
    if (!listed.isValid() || model->rowCount(listed) == 0) return false;
    bool typed = true;
    for (int row = 0; row < model->rowCount(listed); ++row) {
        const QModelIndex entry = model->index(row, 0, listed);
        model->data(entry, Qt::DecorationRole);
        typed = typed && !model->type(entry).isEmpty();
    }
    return typed;
}
