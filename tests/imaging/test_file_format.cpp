// Recognising a TIFF file by its first four bytes, whatever its name.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "FileFormat.h"
#include "TestSupport.h"
#include "tiff_fixtures.h"

namespace {

TEST(FileFormat, FirstFourBytesDecide) {
    struct Case {
        const char* name;
        std::string content;
        TIOFileType expected;
    };
    const std::vector<Case> cases = {
        {"little-endian TIFF", std::string("II*\0rest", 8), ioTIFF},
        {"big-endian TIFF", std::string("MM\0*", 4), ioTIFF},
        {"little-endian BigTIFF", std::string("II+\0\x08\0\0\0", 8), ioTIFF},
        {"big-endian BigTIFF", std::string("MM\0+", 4), ioTIFF},
        {"mixed byte order", std::string("IM*\0", 4), ioUnknown},
        {"wrong magic for the order", std::string("II\0*", 4), ioUnknown},
        {"three bytes of a TIFF", std::string("II*", 3), ioUnknown},
        {"empty", "", ioUnknown},
        {"PDF", "%PDF-1.4", ioUnknown},
        {"text", "ResultCode: 0\n", ioUnknown},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir / "file.tif";
        testsupport::WriteFile(path, c.content);
        const FileFormatProbe probe = FindFileFormat(path);
        EXPECT_TRUE(probe.Known()) << c.name;
        EXPECT_EQ(probe.type, c.expected) << c.name;
    }
}

TEST(FileFormat, RealFilesWhateverTheirNameAndThingsThatAreNoFiles) {
    testsupport::TempDir dir;
    tifffixtures::WriteNamedFixture("bigtiff", dir / "fax.rxr");
    tifffixtures::WriteNamedFixture("big-endian", dir / "fax");
    EXPECT_EQ(FindFileFormat(dir / "fax.rxr").type, ioTIFF);
    EXPECT_EQ(FindFileFormat(dir / "fax").type, ioTIFF);
    ASSERT_EQ(::symlink((dir / "fax").c_str(), (dir / "link.tif").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.tif").c_str(), 0600), 0);
    // Read, and no TIFF: a folder, a link (never followed), a FIFO (returns
    // at once, no writer needed).
    for (const std::string& path : {dir.Path(), dir / "link.tif", dir / "pipe.tif"}) {
        const FileFormatProbe probe = FindFileFormat(path);
        EXPECT_TRUE(probe.Known()) << path;
        EXPECT_EQ(probe.type, ioUnknown) << path;
    }
}

// A child process that holds a write lease on the file until this object
// goes; a lease break (an open by anyone else) is ignored, as a holder that
// does not give the file up would.
class WriteLeaseHolder {
public:
    explicit WriteLeaseHolder(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::alarm(60);
            ::signal(SIGIO, SIG_IGN);
            const int fd = ::open(path.c_str(), O_RDWR);
            const char answer = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? '1' : '0';
            if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char answer = '0';
        const bool answered = ::read(ready[0], &answer, 1) == 1;
        ::close(ready[0]);
        if (!answered || answer != '1') {
            Release();
            throw std::runtime_error("cannot take a write lease on " + path);
        }
    }
    ~WriteLeaseHolder() { Release(); }
    WriteLeaseHolder(const WriteLeaseHolder&) = delete;
    WriteLeaseHolder& operator=(const WriteLeaseHolder&) = delete;
    void Release() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

// A file that cannot be opened or read now has no type: it is neither a
// TIFF nor a file that is none. Once it can be read, its content decides.
TEST(FileFormat, AFileThatCannotBeReadNowHasNoType) {
    testsupport::TempDir dir;
    const std::string fax = dir / "fax.tif";
    tifffixtures::WriteNamedFixture("fax-g4-normal", fax);
    EXPECT_EQ(FindFileFormat(dir / "missing.tif").readError, ENOENT);
    {
        WriteLeaseHolder lease(fax);
        const FileFormatProbe leased = FindFileFormat(fax);
        EXPECT_EQ(leased.readError, EAGAIN);
        EXPECT_EQ(leased.type, ioUnknown);
    }
    for (const int error : {EMFILE, ENFILE, EIO}) {
        SetFileFormatOpenFault([&](const std::string& path) { return path == fax ? error : 0; });
        const FileFormatProbe failed = FindFileFormat(fax);
        SetFileFormatOpenFault(nullptr);
        EXPECT_EQ(failed.readError, error);
        EXPECT_FALSE(failed.Known());
    }
    const FileFormatProbe read = FindFileFormat(fax);
    EXPECT_TRUE(read.Known());
    EXPECT_EQ(read.type, ioTIFF);
}

}  // namespace
