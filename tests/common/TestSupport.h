#pragma once
// Small helpers the tests share: temporary folders, a settable clock, files.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "DateTime.h"

namespace testsupport {

// A fresh folder under /tmp, removed with everything in it at the end.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "quorvex-test") {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Replaces the process clock while it lives. Thread-safe: the value may be
// moved on while other threads read the clock.
class FakeClock {
public:
    explicit FakeClock(TDateTime start) : value_(start) {
        SetClock([this] { return Get(); });
    }
    ~FakeClock() { SetClock(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    TDateTime Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }
    void Set(TDateTime value) {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = value;
    }
    void AdvanceSeconds(double seconds) {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ += seconds / kSecondsPerDay;
    }

private:
    mutable std::mutex mutex_;
    TDateTime value_;
};

inline TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// The regular files below `folder`, relative to it and sorted; none when it is missing.
// The service may be writing into the folder meanwhile: an entry that goes
// while it is read (its passing write-test file) is no error, and the names
// are made without asking the file system again.
inline std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    std::filesystem::recursive_directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        std::error_code gone;
        if (entry->is_regular_file(gone)) files.push_back(entry->path().lexically_relative(folder).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// True when the tests must not skip for a missing outside part.
inline bool InCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

}  // namespace testsupport
