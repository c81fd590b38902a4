#pragma once
// Helpers for the tests of the worker's file handling: another process that
// holds a file, a worker with a job log, log inspection, a second file system.

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CThPrintFile22.h"
#include "TestWorker.h"
#include "WorkerMoveRecords.h"
#include "OtherUser.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace workertest {

// How the other process holds the file. The readers open it read-only, so
// each of their kinds shows one kind of lock on its own; a write lock needs
// the file open for writing.
enum class HoldKind {
    OpenForWriting,
    OpenForReading,
    FlockShared,
    FlockExclusive,  // taken by a reader: flock needs no write access
    PosixReadLock,
    OfdReadLock,
    PosixWriteLock,
    OfdWriteLock,
    WriteLease,  // only the file's owner can take one; every other open is refused while it lasts
};

inline const char* HoldKindName(HoldKind kind) {
    switch (kind) {
        case HoldKind::OpenForWriting: return "open for writing";
        case HoldKind::OpenForReading: return "open for reading";
        case HoldKind::FlockShared: return "shared flock";
        case HoldKind::FlockExclusive: return "exclusive flock";
        case HoldKind::PosixReadLock: return "POSIX read lock";
        case HoldKind::OfdReadLock: return "OFD read lock";
        case HoldKind::PosixWriteLock: return "POSIX write lock";
        case HoldKind::OfdWriteLock: return "OFD write lock";
        case HoldKind::WriteLease: return "write lease";
    }
    return "?";
}

// A child process that opens the file and keeps it until this object goes;
// as `user` when one is given.
class OtherProcessHolding {
public:
    OtherProcessHolding(const std::string& path, HoldKind kind, const testsupport::OtherUser* user = nullptr) {
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::close(ready[0]);
            ::alarm(120);  // never outlives a test that lost track of it
            if (user != nullptr) testsupport::detail::SwitchUser(*user);
            const bool writer = kind == HoldKind::OpenForWriting || kind == HoldKind::PosixWriteLock ||
                                kind == HoldKind::OfdWriteLock || kind == HoldKind::WriteLease;
            // A holder that keeps its lease when another open asks for it
            // (until the kernel's break time is up).
            ::signal(SIGIO, SIG_IGN);
            const int fd = ::open(path.c_str(), writer ? O_RDWR : O_RDONLY);
            bool ok = fd >= 0;
            struct flock lock {};
            lock.l_whence = SEEK_SET;
            if (ok && kind == HoldKind::FlockShared) ok = ::flock(fd, LOCK_SH) == 0;
            if (ok && kind == HoldKind::FlockExclusive) ok = ::flock(fd, LOCK_EX) == 0;
            if (ok && (kind == HoldKind::PosixReadLock || kind == HoldKind::PosixWriteLock)) {
                lock.l_type = kind == HoldKind::PosixReadLock ? F_RDLCK : F_WRLCK;
                ok = ::fcntl(fd, F_SETLK, &lock) == 0;
            }
            if (ok && (kind == HoldKind::OfdReadLock || kind == HoldKind::OfdWriteLock)) {
                lock.l_type = kind == HoldKind::OfdReadLock ? F_RDLCK : F_WRLCK;
                ok = ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
            }
            if (ok && kind == HoldKind::WriteLease) ok = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
            const char answer = ok ? '1' : '0';
            if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        struct pollfd wait {
            ready[0], POLLIN, 0
        };
        char answer = '0';
        const bool answered = ::poll(&wait, 1, 10000) == 1 && ::read(ready[0], &answer, 1) == 1;
        ::close(ready[0]);
        if (!answered || answer != '1') {
            Stop();
            throw std::runtime_error("the holding process could not hold " + path);
        }
    }
    ~OtherProcessHolding() { Stop(); }
    OtherProcessHolding(const OtherProcessHolding&) = delete;
    OtherProcessHolding& operator=(const OtherProcessHolding&) = delete;

private:
    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    pid_t pid_ = -1;
};

// Makes a folder or file refuse to lose entries or be removed, even to the
// superuser, until this object goes: the immutable or append-only flag.
// Without the right to set flags, a folder is made read-only instead (all
// a process without privileges can be refused by).
class RemovalBlocked {
public:
    enum class Flag { Immutable, AppendOnly };
    RemovalBlocked(std::string path, Flag flag) : path_(std::move(path)) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("cannot open " + path_);
        int flags = 0;
        const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                         (flags |= (flag == Flag::Immutable ? FS_IMMUTABLE_FL : FS_APPEND_FL),
                          ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        ::close(fd);
        if (set) {
            flag_ = flag == Flag::Immutable ? FS_IMMUTABLE_FL : FS_APPEND_FL;
            return;
        }
        struct stat st {};
        if (::geteuid() == 0 || ::stat(path_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            ::chmod(path_.c_str(), 0555) != 0) {
            throw std::runtime_error("cannot block removals in " + path_);
        }
        oldMode_ = st.st_mode & 07777;
    }
    ~RemovalBlocked() {
        if (flag_ != 0) {
            const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~flag_;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) ::close(fd);
        } else {
            ::chmod(path_.c_str(), oldMode_);
        }
    }
    RemovalBlocked(const RemovalBlocked&) = delete;
    RemovalBlocked& operator=(const RemovalBlocked&) = delete;

private:
    std::string path_;
    int flag_ = 0;
    mode_t oldMode_ = 0755;
};

// The worker as the scheduler leaves it before the run: settings copied in,
// thread not started. Lines go to a job log in `logFolder`.
template <typename Worker = TestWorker>
std::unique_ptr<Worker> MakeWorker(const std::string& source, const std::string& dest, const std::string& logFolder,
                                   MasterErrorReporter masterErrors = MasterErrorReporter()) {
    WorkerStart start;
    start.settings.name = "moves";
    start.settings.kind = JobKind::Move;
    start.serviceVersion = "1.0.3.4";
    start.settings.sourceDir = source;
    start.settings.destDir = dest;
    start.settings.fileFilter = "ALL Files (*.*)";
    start.settings.logEnabled = true;
    start.settings.logFile = logFolder + "/job.log";
    start.settings.stopOnUnreadable = false;  // the tests that need the stop set it
    // Without a reporter no master error log: most tests read what the
    // worker did, not what it reported.
    auto worker = std::make_unique<Worker>(true, std::move(start), std::move(masterErrors));
    worker->FJobLog = std::make_unique<TCLog>();
    worker->FJobLog->FFileName = worker->FStart.settings.logFile;
    worker->FJobLog->FEnabled = true;
    return worker;
}

// The job log's lines with their date and time stamps still on.
inline std::vector<std::string> LogLines(const TThPrintFile22& worker) {
    return testsupport::ReadLines(worker.Start().settings.logFile);
}

inline bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Index of the first line at or after `from` that ends with `tail`; -1 when none.
inline int FindLine(const std::vector<std::string>& lines, const std::string& tail, int from = 0) {
    for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i) {
        if (EndsWith(lines[i], tail)) return i;
    }
    return -1;
}

inline int CountLinesContaining(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

// Names of the entries of a folder (any kind), sorted.
inline std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.insert(entry.path().filename());
    return names;
}

// Leaves a Unix socket at `path` (bound, then closed: the entry stays).
inline bool BindUnixSocket(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// A folder on another file system than /tmp, or "" with the test told why.
// /dev/shm is a tmpfs on the machines this runs on.
class OtherFileSystemDir {
public:
    OtherFileSystemDir() {
        struct stat tmpState {
        }, shmState{};
        if (::stat("/tmp", &tmpState) != 0 || ::stat("/dev/shm", &shmState) != 0) {
            problem_ = "/dev/shm is missing";
            return;
        }
        if (tmpState.st_dev == shmState.st_dev) {
            problem_ = "/dev/shm is on the same file system as /tmp";
            return;
        }
        char pattern[] = "/dev/shm/quorvex-test-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            problem_ = "cannot create a folder in /dev/shm";
            return;
        }
        path_ = pattern;
    }
    ~OtherFileSystemDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    OtherFileSystemDir(const OtherFileSystemDir&) = delete;
    OtherFileSystemDir& operator=(const OtherFileSystemDir&) = delete;

    const std::string& Path() const { return path_; }
    const std::string& Problem() const { return problem_; }

private:
    std::string path_;
    std::string problem_;
};

// Skips a test that needs a second file system, or fails it on CI.
#define REQUIRE_OTHER_FILE_SYSTEM(dir)                          \
    do {                                                        \
        if ((dir).Path().empty()) {                             \
            if (testsupport::InCi()) FAIL() << (dir).Problem(); \
            GTEST_SKIP() << (dir).Problem();                    \
        }                                                       \
    } while (false)

// The records of moves under way live beside the settings hive: every test
// binary that moves files points the hive at a private folder of its own, so
// no test writes into the machine's service state. Fixtures that set a hive
// of their own take it over for their tests.
class PrivateSettingsHive : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/quorvex-hive-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a private hive folder");
        folder_ = pattern;
        ::setenv("QUORVEX_REGISTRY", (folder_ + "/registry.db").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

private:
    std::string folder_;
};
inline ::testing::Environment* const kPrivateSettingsHive =
    ::testing::AddGlobalTestEnvironment(new PrivateSettingsHive);

// The entries of the records folder: records of moves and bare claims.
inline std::set<std::string> RecordFolderEntries() {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(workerfiles::MoveRecordFolderPath(), ec)) {
        names.insert(entry.path().filename());
    }
    return names;
}

// The records of moves under way that are still there (a kill leaves the
// run's bare claim on the file in hand too, which records no move).
inline std::set<std::string> MoveRecordsLeft() {
    std::set<std::string> names;
    const workerfiles::OpenedFolder folder = workerfiles::OpenMoveRecordFolder();
    for (const auto& name : RecordFolderEntries()) {
        workerfiles::MoveRecord record;
        if (folder.Valid() && workerfiles::ReadMoveRecord(folder.Fd.Get(), name, record)) names.insert(name);
    }
    return names;
}

// Makes the records folder of moves under way unable to take a record
// until this object goes: a tmpfs of the service's user mounted over it,
// read-only, or full (a filler file takes every block). Needs root.
class UnwritableRecordFolder {
public:
    enum class Kind { ReadOnly, Full };
    explicit UnwritableRecordFolder(Kind kind) {
        const workerfiles::OpenedFolder made = workerfiles::OpenMoveRecordFolder();
        if (!made.Valid()) {
            problem_ = made.Reason;
            return;
        }
        const std::string path = workerfiles::MoveRecordFolderPath();
        const std::string options = "mode=0700,size=64k,uid=" + std::to_string(::geteuid());
        if (::mount("quorvex-records", path.c_str(), "tmpfs", kind == Kind::ReadOnly ? MS_RDONLY : 0,
                    options.c_str()) != 0) {
            problem_ = "cannot mount a file system over " + path + ": " + std::strerror(errno);
            return;
        }
        path_ = path;
        if (kind == Kind::Full) {
            // Named as no record is: the service leaves it alone.
            const int fd = ::open((path + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            const std::string block(4096, 'x');
            while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
            }
            if (fd >= 0) ::close(fd);
        }
    }
    ~UnwritableRecordFolder() {
        if (!path_.empty()) ::umount2(path_.c_str(), MNT_DETACH);
    }
    UnwritableRecordFolder(const UnwritableRecordFolder&) = delete;
    UnwritableRecordFolder& operator=(const UnwritableRecordFolder&) = delete;

    // Named like OtherFileSystemDir, so REQUIRE_OTHER_FILE_SYSTEM takes it too.
    const std::string& Path() const { return path_; }
    const std::string& Problem() const { return problem_; }

private:
    std::string path_;
    std::string problem_;
};

// An ext4 file system in an image file, mounted at a folder. Remount()
// mounts it again through another loop device (the first stays attached),
// so its device number changes while inodes and times stay.
class RemountableFileSystem {
public:
    RemountableFileSystem() {
        for (const std::vector<std::string>& step : {std::vector<std::string>{"truncate", "-s", "32M", image_},
                                                     std::vector<std::string>{"mkfs.ext4", "-q", "-F", image_}}) {
            const auto result = testsupport::RunProgram(step);
            if (result.exitCode != 0) {
                problem_ = step[0] + " failed: " + result.err;
                return;
            }
        }
        std::filesystem::create_directory(mountPoint_);
        Attach();
    }
    ~RemountableFileSystem() {
        if (!path_.empty()) ::umount2(mountPoint_.c_str(), MNT_DETACH);
        for (const auto& loop : loops_) testsupport::RunProgram({"losetup", "-d", loop});
    }
    RemountableFileSystem(const RemountableFileSystem&) = delete;
    RemountableFileSystem& operator=(const RemountableFileSystem&) = delete;

    bool Remount() {
        if (path_.empty() || ::umount(mountPoint_.c_str()) != 0) return false;
        path_.clear();
        Attach();
        return !path_.empty();
    }
    // The mount point while mounted; "" with Problem() saying why not.
    const std::string& Path() const { return path_; }
    const std::string& Problem() const { return problem_; }

private:
    void Attach() {
        const auto loop = testsupport::RunProgram({"losetup", "--find", "--show", image_});
        std::string device = loop.out;
        while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
        if (loop.exitCode != 0 || device.empty()) {
            problem_ = "losetup failed: " + loop.err;
            return;
        }
        loops_.push_back(device);
        if (::mount(device.c_str(), mountPoint_.c_str(), "ext4", 0, nullptr) != 0) {
            problem_ = "cannot mount " + device + ": " + std::strerror(errno);
            return;
        }
        path_ = mountPoint_;
    }

    testsupport::TempDir dir_{"quorvex-remount"};
    std::string image_ = dir_ / "fs.img";
    std::string mountPoint_ = dir_ / "mnt";
    std::vector<std::string> loops_;
    std::string path_;
    std::string problem_;
};

inline uint64_t DeviceOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

// Puts the process clock back when the test ends, whatever it was set to.
class ClockOverride {
public:
    explicit ClockOverride(ClockFunction clock) { SetClock(std::move(clock)); }
    ~ClockOverride() { SetClock(nullptr); }
    ClockOverride(const ClockOverride&) = delete;
    ClockOverride& operator=(const ClockOverride&) = delete;
};

}  // namespace workertest
