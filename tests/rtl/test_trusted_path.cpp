#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "TrustedPath.h"

namespace fs = std::filesystem;

// How the walk gets where the kernel would: links (relative and absolute)
// followed after their folder passed, ".." from where a link led, and the
// failures named. Who may own and write the levels is tested with the
// service manager, which starts programs through this walk.
TEST(TrustedPath, WalksToWhatTheKernelWouldOpenOrSaysWhyNot) {
    testsupport::TempDir dir{"quorvex-walk"};
    const std::string root = dir.Path();
    fs::create_directories(root + "/a/b");
    testsupport::WriteFile(root + "/a/b/file", "x");
    fs::create_directory_symlink("a/b", root + "/relative");
    fs::create_directory_symlink(root + "/a", root + "/absolute");
    fs::create_symlink("loop", root + "/loop");
    struct stat file {};
    ASSERT_EQ(::stat((root + "/a/b/file").c_str(), &file), 0);
    const uid_t me = ::geteuid();

    struct Case {
        std::string path;
        bool opens;
        const char* reason;  // part of the reason when it does not
    };
    const Case cases[] = {
        {root + "/a/b/file", true, ""},
        {root + "//a/./b/../b/file", true, ""},
        {root + "/relative/file", true, ""},
        {root + "/absolute/b/file", true, ""},
        {root + "/relative/../b/file", true, ""},  // ".." of where the link led: a/b/.. is a
        {root + "/a/b/missing", false, "No such file or directory"},
        {root + "/a/b/file/x", false, "Not a directory"},
        {root + "/a/b/file/..", false, "Not a directory"},
        {root + "/loop/x", false, "Too many levels of symbolic links"},
        {"", false, "no path is given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const TrustedPath walked = TrustedPath::Open(c.path, me);
        ASSERT_EQ(walked.Valid(), c.opens) << walked.Reason();
        EXPECT_FALSE(walked.Refused());
        if (c.opens) {
            EXPECT_EQ(walked.State().st_ino, file.st_ino);
            EXPECT_EQ(walked.Walked(), root + "/a/b/file");
        } else {
            EXPECT_NE(walked.Reason().find(c.reason), std::string::npos) << walked.Reason();
        }
    }

    // A path without '/' at the front starts at the working folder.
    const std::string before = fs::current_path();
    fs::current_path(root + "/a");
    const TrustedPath relative = TrustedPath::Open("b/file", me);
    fs::current_path(before);
    ASSERT_TRUE(relative.Valid()) << relative.Reason();
    EXPECT_EQ(relative.State().st_ino, file.st_ino);
}
