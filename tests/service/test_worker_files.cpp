// The worker's file-system layer: listing, the hold test, the move that never
// overwrites and never loses a file.

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "OtherUser.h"
#include "WorkerCopyFaults.h"
#include "WorkerFiles.h"
#include "WorkerFolders.h"
#include "WorkerSourceRemoval.h"
#include "test_worker_support.h"

using namespace workerfiles;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using workertest::Entries;
using workertest::HoldKind;
using workertest::OtherFileSystemDir;
using workertest::OtherProcessHolding;

namespace {

std::map<std::string, bool> ListAll(const std::string& folder) {
    std::map<std::string, bool> seen;
    FolderListing listing(folder);
    FolderEntry entry;
    while (listing.Next(entry)) {
        EXPECT_TRUE(seen.emplace(entry.Name, entry.IsFolder).second) << "listed twice: " << entry.Name;
    }
    return seen;
}

std::string Pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return text;
}

}  // namespace

TEST(WorkerFolderListing, ListsFilesAndFoldersOnceWithOrWithoutTrailingSeparator) {
    TempDir dir;
    WriteFile(dir / "a.tif", "x");
    WriteFile(dir / "noext", "yy");
    std::filesystem::create_directory(dir / "sub");
    ::symlink((dir / "sub").c_str(), (dir / "link-to-sub").c_str());
    WriteFile(dir / (std::string(kTemporaryPrefix) + "abc"), "partial copy");

    const std::map<std::string, bool> expected = {{"a.tif", false},
                                                  {"noext", false},
                                                  {"sub", true},
                                                  {"link-to-sub", false}};
    EXPECT_EQ(ListAll(dir.Path()), expected);
    EXPECT_EQ(ListAll(dir.Path() + "/"), expected);

    FolderListing listing(dir.Path());
    FolderEntry entry;
    while (listing.Next(entry)) {
        if (entry.Name == "noext") {
            EXPECT_EQ(entry.Size, 2u);
        }
        // The link is listed as what it is, never as what it points to.
        EXPECT_EQ(entry.IsRegular, entry.Name == "a.tif" || entry.Name == "noext") << entry.Name;
    }
}

TEST(WorkerFolderListing, MissingOrEmptyFolderNameHasNoEntries) {
    TempDir dir;
    for (const std::string& folder : {dir / "missing", std::string()}) {
        FolderListing listing(folder);
        FolderEntry entry;
        EXPECT_FALSE(listing.Started()) << folder;
        EXPECT_FALSE(listing.Next(entry)) << folder;
    }
}

TEST(WorkerFolderListing, ToleratesFilesLeavingTheFolderDuringTheListing) {
    TempDir dir;
    TempDir elsewhere;
    for (int i = 0; i < 300; ++i) WriteFile(dir / ("f" + std::to_string(i)), "x");
    FolderListing listing(dir.Path());
    FolderEntry entry;
    std::set<std::string> delivered;
    bool first = true;
    while (listing.Next(entry)) {
        EXPECT_TRUE(delivered.insert(entry.Name).second);
        if (first) {
            // Everything else leaves at once, as a busy move would take it.
            for (int i = 0; i < 300; ++i) {
                const std::string name = "f" + std::to_string(i);
                if (name != entry.Name) std::filesystem::rename(dir / name, elsewhere / name);
            }
            first = false;
        }
    }
    EXPECT_GE(delivered.size(), 1u);
    EXPECT_LE(delivered.size(), 300u);
}

TEST(WorkerHoldTest, OnlyAWriterOrAWriteLockHoldsTheFile) {
    const struct {
        HoldKind kind;
        HoldState expected;
    } cases[] = {
        {HoldKind::OpenForWriting, HoldState::Held},
        {HoldKind::PosixWriteLock, HoldState::Held},
        {HoldKind::OfdWriteLock, HoldState::Held},
        {HoldKind::WriteLease, HoldState::Held},
        // Anyone who may read a fax can take a shared lock on it, and a
        // flock of either kind: none of them needs write access.
        {HoldKind::OpenForReading, HoldState::Free},
        {HoldKind::FlockShared, HoldState::Free},
        {HoldKind::FlockExclusive, HoldState::Free},
        {HoldKind::PosixReadLock, HoldState::Free},
        {HoldKind::OfdReadLock, HoldState::Free},
    };
    TempDir dir;
    const std::string file = dir / "fax.tif";
    WriteFile(file, "content");
    EXPECT_EQ(ProbeHold(file), HoldState::Free);
    for (const auto& c : cases) {
        OtherProcessHolding other(file, c.kind);
        EXPECT_EQ(ProbeHold(file), c.expected) << workertest::HoldKindName(c.kind);
    }
    EXPECT_EQ(ProbeHold(file), HoldState::Free) << "the probe itself must leave no lock behind";
    EXPECT_EQ(ProbeHold(dir / "missing"), HoldState::Missing);
    EXPECT_EQ(ReadFile(file), "content");
}

// A write lease taken after the hold test refuses the copy to another file
// system its open: that is a writer's hold, and nothing has changed.
TEST(WorkerMove, AWriteLeaseHoldsBackACopyToAnotherFileSystem) {
    TempDir source;
    OtherFileSystemDir otherFs;
    REQUIRE_OTHER_FILE_SYSTEM(otherFs);
    WriteFile(source / "fax.tif", "fax");
    {
        OtherProcessHolding lease(source / "fax.tif", HoldKind::WriteLease);
        EXPECT_EQ(MoveFileNoReplace(source / "fax.tif", otherFs.Path() + "/fax.tif").Outcome, MoveOutcome::SourceHeld);
    }
    EXPECT_EQ(ReadFile(source / "fax.tif"), "fax");
    EXPECT_TRUE(Entries(otherFs.Path()).empty());
    EXPECT_TRUE(workertest::MoveRecordsLeft().empty());
}

TEST(WorkerMove, NeverReplacesAnExistingTargetOnEitherFileSystem) {
    TempDir source;
    TempDir sameFs;
    OtherFileSystemDir otherFs;
    REQUIRE_OTHER_FILE_SYSTEM(otherFs);
    for (const std::string& dest : {sameFs.Path(), otherFs.Path()}) {
        WriteFile(source / "a.tif", "new");
        WriteFile(dest + "/a.tif", "old");
        const MoveResult result = MoveFileNoReplace(source / "a.tif", dest + "/a.tif");
        EXPECT_EQ(result.Outcome, MoveOutcome::TargetExists) << dest;
        EXPECT_EQ(ReadFile(source / "a.tif"), "new");
        EXPECT_EQ(ReadFile(dest + "/a.tif"), "old");
        EXPECT_EQ(Entries(dest), std::set<std::string>{"a.tif"});
    }
}

TEST(WorkerMove, AcrossFileSystemsKeepsContentModeAndTimeAndLeavesNoCopy) {
    TempDir source;
    OtherFileSystemDir dest;
    REQUIRE_OTHER_FILE_SYSTEM(dest);
    const std::string content = Pattern(700 * 1024 + 13);  // several copy chunks
    WriteFile(source / "big.tif", content);
    ::chmod((source / "big.tif").c_str(), 0640);
    const struct timeval times[2] = {{1000000000, 0}, {1200000000, 500000}};
    ::utimes((source / "big.tif").c_str(), times);

    const MoveResult result = MoveFileNoReplace(source / "big.tif", dest.Path() + "/big.tif");
    ASSERT_EQ(result.Outcome, MoveOutcome::Moved) << result.Reason;
    EXPECT_FALSE(EntryExists(source / "big.tif"));
    EXPECT_EQ(ReadFile(dest.Path() + "/big.tif"), content);
    struct stat st {};
    ASSERT_EQ(::stat((dest.Path() + "/big.tif").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(Entries(dest.Path()), std::set<std::string>{"big.tif"});
}

TEST(WorkerMove, AFailureAtAnyCopyStepLeavesTheSourceWholeAndNoPartialFile) {
    const CopyStep steps[] = {CopyStep::WriteData, CopyStep::SyncCopy, CopyStep::RenameIntoPlace,
                              CopyStep::RemoveSource};
    OtherFileSystemDir dest;
    REQUIRE_OTHER_FILE_SYSTEM(dest);
    TempDir source;
    const std::string content = Pattern(600 * 1024);
    for (CopyStep failing : steps) {
        WriteFile(source / "fax.tif", content);
        SetCopyFaultHook([failing](CopyStep step) { return step == failing; });
        const MoveResult result = MoveFileNoReplace(source / "fax.tif", dest.Path() + "/fax.tif");
        SetCopyFaultHook(nullptr);
        EXPECT_EQ(result.Outcome, MoveOutcome::Failed) << static_cast<int>(failing);
        EXPECT_FALSE(result.Reason.empty());
        EXPECT_EQ(ReadFile(source / "fax.tif"), content) << static_cast<int>(failing);
        EXPECT_TRUE(Entries(dest.Path()).empty()) << static_cast<int>(failing);
    }
}

// Every way of moving flushes the target folder while the source name is
// still there (a power cut then leaves the file in the source, or in both
// places with a record), and the source folder once it has gone: after
// "FILE MOVED TO" the move is on disk.
TEST(WorkerMove, EveryMovePathFlushesTheTargetFolderBeforeTheSourceGoesAndTheSourceFolderAfter) {
    OtherFileSystemDir otherFs;
    REQUIRE_OTHER_FILE_SYSTEM(otherFs);
    TempDir source;
    TempDir sameFs;
    const struct {
        const char* what;
        bool otherFileSystem;
        bool hardLink;      // the file system seems unable to rename without replacing
        bool symbolicLink;  // made again as itself on the other file system
        bool atomic;        // one rename: the source name goes with the target's arrival
    } paths[] = {
        {"rename", false, false, false, true},
        {"hard link", false, true, false, false},
        {"copy", true, false, false, false},
        {"link made again", true, false, true, false},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.what);
        const std::string dest = path.otherFileSystem ? otherFs.Path() : sameFs.Path();
        const std::string from = source / "fax.tif";
        const std::string to = dest + "/fax.tif";
        std::filesystem::remove(to);
        if (path.symbolicLink) {
            ASSERT_EQ(::symlink("elsewhere", from.c_str()), 0);
        } else {
            WriteFile(from, "fax");
        }
        std::vector<std::string> flushes;
        SetCopyFaultHook([&](CopyStep step) {
            const bool sourceThere = EntryExists(from);
            const bool targetThere = EntryExists(to);
            if (step == CopyStep::FlushTargetFolder) {
                flushes.push_back("target");
                EXPECT_TRUE(targetThere);
                EXPECT_EQ(sourceThere, !path.atomic) << "the source went before the target was on disk";
            }
            if (step == CopyStep::FlushSourceFolder) {
                flushes.push_back("source");
                EXPECT_TRUE(targetThere);
                EXPECT_FALSE(sourceThere);
            }
            return step == CopyStep::RenameWithoutReplace && path.hardLink;
        });
        const MoveResult result = MoveFileNoReplace(from, to);
        SetCopyFaultHook(nullptr);
        EXPECT_EQ(result.Outcome, MoveOutcome::Moved) << result.Reason;
        EXPECT_EQ(flushes, (std::vector<std::string>{"target", "source"}));
    }
}

TEST(WorkerMove, LinksAndFifosCrossFileSystemsAsThemselvesAndSocketsStay) {
    TempDir source;
    OtherFileSystemDir dest;
    REQUIRE_OTHER_FILE_SYSTEM(dest);
    WriteFile(source / "secret", "not for the destination");
    ASSERT_EQ(::symlink((source / "secret").c_str(), (source / "link.tif").c_str()), 0);
    ASSERT_EQ(::mkfifo((source / "pipe.tif").c_str(), 0666), 0);
    ASSERT_TRUE(workertest::BindUnixSocket(source / "sock.tif"));

    // The link arrives as a link with the same target text: nothing was read
    // through it.
    EXPECT_EQ(MoveFileNoReplace(source / "link.tif", dest.Path() + "/link.tif").Outcome, MoveOutcome::Moved);
    EXPECT_TRUE(std::filesystem::is_symlink(dest.Path() + "/link.tif"));
    EXPECT_EQ(std::filesystem::read_symlink(dest.Path() + "/link.tif"), source / "secret");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(source / "link.tif")));

    // A FIFO is made anew, never opened, and keeps no group or other write bit
    // the service's mask takes away.
    EXPECT_EQ(MoveFileNoReplace(source / "pipe.tif", dest.Path() + "/pipe.tif").Outcome, MoveOutcome::Moved);
    EXPECT_TRUE(std::filesystem::is_fifo(dest.Path() + "/pipe.tif"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(source / "pipe.tif")));

    // Neither kind replaces an entry already there.
    ASSERT_EQ(::mkfifo((source / "pipe2.tif").c_str(), 0600), 0);
    WriteFile(dest.Path() + "/pipe2.tif", "delivered");
    EXPECT_EQ(MoveFileNoReplace(source / "pipe2.tif", dest.Path() + "/pipe2.tif").Outcome, MoveOutcome::TargetExists);
    EXPECT_EQ(ReadFile(dest.Path() + "/pipe2.tif"), "delivered");
    EXPECT_TRUE(std::filesystem::is_fifo(source / "pipe2.tif"));

    const MoveResult socket = MoveFileNoReplace(source / "sock.tif", dest.Path() + "/sock.tif");
    EXPECT_EQ(socket.Outcome, MoveOutcome::Failed);
    EXPECT_FALSE(socket.Reason.empty());
    EXPECT_TRUE(std::filesystem::is_socket(source / "sock.tif"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dest.Path() + "/sock.tif")));
    EXPECT_EQ(ReadFile(source / "secret"), "not for the destination");
}

TEST(WorkerMove, AServiceWithoutRootKeepsNoSetIdBitAndLetsNoOtherUserWriteTheCopy) {
    const testsupport::OtherUser user = testsupport::UnprivilegedUser();
    REQUIRE_OTHER_USER(user);
    TempDir source;
    OtherFileSystemDir dest;
    REQUIRE_OTHER_FILE_SYSTEM(dest);
    for (const std::string& folder : {source.Path(), dest.Path()}) ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    // The service runs under that user's account here, and the file is
    // another's: a copy cannot be given away, so it must not stay writable
    // for them nor carry a set-id bit.
    WriteFile(source / "tool", "#!/bin/sh\n");
    ASSERT_EQ(::chmod((source / "tool").c_str(), 06777), 0);
    // That service keeps its records beside a hive of its own.
    TempDir hive;
    ASSERT_EQ(::chown(hive.Path().c_str(), user.uid, user.gid), 0);
    const int moved = testsupport::RunAsUser(user, [&] {
        ::setenv("QUORVEX_REGISTRY", (hive / "registry.db").c_str(), 1);
        return MoveFileNoReplace(source / "tool", dest.Path() + "/tool").Outcome == MoveOutcome::Moved ? 0 : 1;
    });
    // The source belongs to root in a folder all may write: removable, so moved.
    ASSERT_EQ(moved, 0);
    struct stat st {};
    ASSERT_EQ(::lstat((dest.Path() + "/tool").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(st.st_uid, user.uid);
    EXPECT_EQ(ReadFile(dest.Path() + "/tool"), "#!/bin/sh\n");
}

TEST(SourceRemoval, AFileThatCannotLeaveItsFolderIsFound) {
    using Flag = workertest::RemovalBlocked::Flag;
    const struct {
        const char* what;
        const char* blocked;  // "" none, "folder" or "file"
        Flag flag;
        bool removable;
    } cases[] = {
        {"writable folder", "", Flag::Immutable, true},
        {"read-only folder", "folder", Flag::Immutable, false},
        {"folder that only takes new entries", "folder", Flag::AppendOnly, false},
        {"immutable file", "file", Flag::Immutable, false},
        {"append-only file", "file", Flag::AppendOnly, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "fax.tif", "fax");
        std::unique_ptr<workertest::RemovalBlocked> block;
        if (std::string(c.blocked) == "folder")
            block = std::make_unique<workertest::RemovalBlocked>(dir.Path(), c.flag);
        if (std::string(c.blocked) == "file")
            block = std::make_unique<workertest::RemovalBlocked>(dir / "fax.tif", c.flag);
        EXPECT_EQ(CanRemoveFromFolder(dir.Path(), "fax.tif"), c.removable);
        EXPECT_FALSE(CanRemoveFromFolder(dir.Path(), "missing.tif"));
    }
}

// The folder rights as another user meets them; the superuser passes them all.
TEST(SourceRemoval, AnotherUserNeedsWriteOnTheFolderAndOwnershipUnderTheStickyBit) {
    if (::geteuid() != 0) {
        if (testsupport::InCi()) FAIL() << "acting as another user needs root";
        GTEST_SKIP() << "acting as another user needs root";
    }
    constexpr uid_t kOther = 65534;
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    const struct {
        const char* folder;
        mode_t mode;
        bool ownedByOther;
        bool removable;
    } cases[] = {
        {"closed", 0755, true, false},          // no write on the folder
        {"open", 0777, false, true},            // write and search: anyone's file may go
        {"sticky-own", 01777, true, true},      // sticky: the user's own file
        {"sticky-other", 01777, false, false},  // sticky: another's file in another's folder
    };
    for (const auto& c : cases) {
        std::filesystem::create_directories(dir / c.folder);
        ::chmod((dir / c.folder).c_str(), c.mode);
        WriteFile(dir / (std::string(c.folder) + "/fax.tif"), "fax");
        if (c.ownedByOther) {
            ASSERT_EQ(::chown((dir / (std::string(c.folder) + "/fax.tif")).c_str(), kOther, kOther), 0);
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(2);
            ::_exit(CanRemoveFromFolder(dir / c.folder, "fax.tif") ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2) << "could not become user " << kOther;
        EXPECT_EQ(WEXITSTATUS(status) == 1, c.removable);
        EXPECT_TRUE(CanRemoveFromFolder(dir / c.folder, "fax.tif")) << "as the superuser";
    }
}

// A configured folder is used only when no other user can change the path
// that leads to it; the folder itself may be anyone's (a hot folder).
TEST(ConfiguredFolder, EveryFolderAboveItMustBeRootsOrTheServicesAndWritableByNobodyElse) {
    const testsupport::OtherUser user = testsupport::UnprivilegedUser();
    REQUIRE_OTHER_USER(user);
    TempDir root{"quorvex-paths"};
    ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
    const auto folder = [&](const std::string& relative, mode_t mode, bool users = false) {
        const std::string path = root / relative;
        std::filesystem::create_directories(path);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        if (users) {
            ASSERT_EQ(::chown(path.c_str(), user.uid, user.gid), 0);
        }
    };
    folder("safe/hot", 0777, true);  // the hot folder itself: anyone's, open to all
    folder("open", 0777);
    folder("open/hot", 0755);
    folder("group", 0775);
    folder("group/hot", 0755);
    folder("theirs", 0755, true);
    folder("theirs/hot", 0755);
    folder("sticky", 01777);
    folder("sticky/roots", 0755);
    folder("sticky/users", 0755, true);
    folder("sticky/users/hot", 0755);
    ASSERT_EQ(::symlink("safe/hot", (root / "link").c_str()), 0);  // root's link in root's folder
    ASSERT_EQ(::symlink((root / "open/hot").c_str(), (root / "link-to-open").c_str()), 0);
    ASSERT_EQ(::symlink(root.Path().c_str(), (root / "sticky/roots-link").c_str()), 0);
    ASSERT_EQ(::lchown((root / "sticky/roots-link").c_str(), user.uid, user.gid), 0);

    const struct {
        std::string path;
        std::string opens;   // the folder it must open; "" when refused
        std::string blamed;  // the folder the refusal names
    } cases[] = {
        {root / "safe/hot", root / "safe/hot", ""},
        {root / "safe/../safe/./hot/", root / "safe/hot", ""},
        {root / "link", root / "safe/hot", ""},
        {root / "sticky/roots", root / "sticky/roots", ""},  // sticky, and the entry is root's
        {root / "open/hot", "", root / "open"},
        {root / "group/hot", "", root / "group"},
        {root / "theirs/hot", "", root / "theirs"},
        {root / "sticky/users/hot", "", root / "sticky"},            // the user's entry in a sticky folder
        {root / "sticky/roots-link/safe/hot", "", root / "sticky"},  // the user's link there
        {root / "link-to-open", "", root / "open"},                  // the path a link leads to counts too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const OpenedFolder opened = OpenConfiguredFolder(c.path);
        if (c.opens.empty()) {
            EXPECT_FALSE(opened.Valid());
            EXPECT_TRUE(opened.Refused);
            EXPECT_NE(opened.Reason.find("'" + c.blamed + "' "), std::string::npos) << opened.Reason;
            continue;
        }
        ASSERT_TRUE(opened.Valid()) << opened.Reason;
        struct stat got {
        }, expected{};
        ASSERT_EQ(::fstat(opened.Fd.Get(), &got), 0);
        ASSERT_EQ(::stat(c.opens.c_str(), &expected), 0);
        EXPECT_EQ(got.st_ino, expected.st_ino);
    }
    const OpenedFolder missing = OpenConfiguredFolder(root / "missing");
    EXPECT_FALSE(missing.Valid());
    EXPECT_FALSE(missing.Refused) << "a missing folder is no unsafe one";
}
