/*
 * Keeps a durable record of each move that cannot be done by one rename, as a small text file in a
 * private folder beside the settings hive. Serialise writes one "key value" line per field and a
 * closing "end" line, with every name as lowercase hex; Parse rebuilds the record and rejects any
 * that lacks the end line or holds a name that could leave its folder. ReadMoveRecordFrom reads a
 * record with a size bound and accepts it only when its file name is the one RecordName derives
 * from the source file. RecordOfFolder and RecordFolderGone match a record to its source folder by
 * inode, using the recorded path when the device number has changed.
 */
#include "WorkerMoveRecords.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>

#include "Paths.h"
#include "Registry.h"

namespace workerfiles {

namespace {

constexpr const char* kRecordFolderName = "moves-under-way";
constexpr const char* kRecordSuffix = ".move";
// A record is a few hundred bytes; anything far larger is not one of ours.
constexpr size_t kMaxRecordSize = 64 * 1024;

// Names may hold any byte but "/" and NUL, line breaks included: kept as hex.
std::string Hex(const std::string& text) {
    // Each byte becomes two lowercase hex digits, high half first: a byte 0x41 gives "41" and a
    // line break (0x0a) gives "0a", so a stored name holds no space or line end that could split a
    // field.
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Accepts only an even count of lowercase digits, since Hex never writes uppercase. `text` is
// cleared first and is left partly filled when a bad digit stops the decoding, so callers must
// rely on the result and not on `text`.
bool FromHex(const std::string& hex, std::string& text) {
    if (hex.size() % 2 != 0) return false;
    text.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const auto digit = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        text += static_cast<char>(high * 16 + low);
    }
    return true;
}

// An empty source folder path or temporary name is written as "-", because Hex of "" would leave
// the field blank and the ">>" in Parse would then fail to read a token.
std::string Serialise(const MoveRecord& r) {
    std::ostringstream out;
    out << "kind " << (r.MoveKind == MoveRecord::Kind::Link ? "link" : "copy") << '\n'
        << "source-folder " << r.SourceFolderDevice << ' ' << r.SourceFolderInode << '\n'
        << "source-name " << Hex(r.SourceName) << '\n'
        << "source-folder-path " << (r.SourceFolder.empty() ? "-" : Hex(r.SourceFolder)) << '\n'
        << "source-file " << r.Source.Device << ' ' << r.Source.Inode << ' ' << r.Source.Size << '\n'
        << "source-modified " << r.Source.ModifiedSeconds << ' ' << r.Source.ModifiedNanos << '\n'
        << "source-changed " << r.Source.ChangedSeconds << ' ' << r.Source.ChangedNanos << '\n'
        << "target-folder " << r.TargetFolderDevice << ' ' << r.TargetFolderInode << ' ' << Hex(r.TargetFolder) << '\n'
        << "target-name " << Hex(r.TargetName) << '\n'
        << "temporary-name " << (r.TemporaryName.empty() ? "-" : Hex(r.TemporaryName)) << '\n'
        << "target-file " << r.TargetDevice << ' ' << r.TargetInode << '\n'
        << "end\n";
    return out.str();
}

// Lines up to "end" are split at their first space into a key and a value, and a key seen twice
// keeps its last value. Anything after "end" is ignored.
bool Parse(const std::string& text, MoveRecord& r) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    bool ended = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "end") {
            ended = true;
            break;
        }
        const size_t space = line.find(' ');
        if (space == std::string::npos) return false;
        fields[line.substr(0, space)] = line.substr(space + 1);
    }
    // A record cut short by a kill before it was flushed has no end line.
    if (!ended) return false;
    // A missing key gives an empty stream, so any read from it fails and turns `ok` false; only
    // the source folder path is allowed to be absent.
    const auto field = [&](const char* key) -> std::istringstream {
        const auto it = fields.find(key);
        return std::istringstream(it == fields.end() ? std::string() : it->second);
    };
    std::string kind, sourceName, targetFolder, targetName, temporary;
    field("kind") >> kind;
    // Only "copy" and "link" are accepted, so a record with an unknown or missing kind fails
    // before any other field is read.
    if (kind != "copy" && kind != "link") return false;
    r.MoveKind = kind == "link" ? MoveRecord::Kind::Link : MoveRecord::Kind::Copy;
    bool ok = true;
    // Each step is chained on `ok`, so the first field that fails to read stops the later reads
    // and decoding, and the record is rejected.
    ok = ok && static_cast<bool>(field("source-folder") >> r.SourceFolderDevice >> r.SourceFolderInode);
    ok = ok && static_cast<bool>(field("source-name") >> sourceName) && FromHex(sourceName, r.SourceName);
    // Records of older versions name the source folder by device and inode only.
    std::string sourceFolder;
    field("source-folder-path") >> sourceFolder;
    r.SourceFolder.clear();
    // An empty value is allowed here because records without this key leave `sourceFolder` empty,
    // and "-" stands for a record written with no path; both leave SourceFolder empty.
    ok = ok && (sourceFolder.empty() || sourceFolder == "-" || FromHex(sourceFolder, r.SourceFolder));
    ok = ok && static_cast<bool>(field("source-file") >> r.Source.Device >> r.Source.Inode >> r.Source.Size);
    ok = ok && static_cast<bool>(field("source-modified") >> r.Source.ModifiedSeconds >> r.Source.ModifiedNanos);
    ok = ok && static_cast<bool>(field("source-changed") >> r.Source.ChangedSeconds >> r.Source.ChangedNanos);
    ok = ok &&
         static_cast<bool>(field("target-folder") >> r.TargetFolderDevice >> r.TargetFolderInode >> targetFolder) &&
         FromHex(targetFolder, r.TargetFolder);
    ok = ok && static_cast<bool>(field("target-name") >> targetName) && FromHex(targetName, r.TargetName);
    ok = ok && static_cast<bool>(field("temporary-name") >> temporary);
    r.TemporaryName.clear();
    ok = ok && (temporary == "-" || FromHex(temporary, r.TemporaryName));
    ok = ok && static_cast<bool>(field("target-file") >> r.TargetDevice >> r.TargetInode);
    // Names that could step out of a folder are no names of ours.
    const auto plainName = [](const std::string& name) {
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
    };
    return ok && plainName(r.SourceName) && plainName(r.TargetName) &&
           (r.TemporaryName.empty() || plainName(r.TemporaryName));
}

}  // namespace

FileIdentity FileIdentity::Of(const struct stat& st) {
    FileIdentity id;
    id.Device = st.st_dev;
    id.Inode = st.st_ino;
    id.Size = st.st_size;
    id.ModifiedSeconds = st.st_mtim.tv_sec;
    id.ModifiedNanos = st.st_mtim.tv_nsec;
    id.ChangedSeconds = st.st_ctim.tv_sec;
    id.ChangedNanos = st.st_ctim.tv_nsec;
    return id;
}

// The file must also be a regular file, so a folder or device that reuses the recorded inode with
// the same size and time still does not match.
bool FileIdentity::SameContent(const struct stat& st) const {
    return SameFile(st) && S_ISREG(st.st_mode) && Size == st.st_size && ModifiedSeconds == st.st_mtim.tv_sec &&
           ModifiedNanos == st.st_mtim.tv_nsec;
}

bool FileIdentity::Unchanged(const struct stat& st) const {
    return SameContent(st) && ChangedSeconds == st.st_ctim.tv_sec && ChangedNanos == st.st_ctim.tv_nsec;
}

std::string MoveRecord::RecordName() const {
    // The name comes from the source's device and inode, so device 2049 and inode 131 give
    // "2049-131.move"; a second move of the same file would reuse that name.
    return std::to_string(Source.Device) + "-" + std::to_string(Source.Inode) + kRecordSuffix;
}

bool IsMoveRecordName(const std::string& name) {
    const std::string suffix = kRecordSuffix;
    // The name must be longer than the suffix, so an entry named just ".move" does not count.
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string MoveRecordFolderPath() {
    // Trailing slashes are trimmed before "/" is added, so the join has exactly one slash; a lone
    // "/" is kept, and an empty folder becomes ".".
    std::string hiveFolder = ExtractFilePath(RegistryHivePath());
    while (hiveFolder.size() > 1 && hiveFolder.back() == '/') hiveFolder.pop_back();
    if (hiveFolder.empty()) hiveFolder = ".";
    return hiveFolder + "/" + kRecordFolderName;
}

OpenedFolder OpenMoveRecordFolder() {
    OpenedFolder result;
    const std::string path = MoveRecordFolderPath();
    const std::string hiveFolder = ExtractFilePath(path);
    // Returns `result` with its Reason set, so a Refused flag set just before the call goes back
    // to the caller together with the message.
    const auto fail = [&](const std::string& what, int error) {
        result.Reason = "records of moves under way: " + what + " '" + path + "': " + std::strerror(error);
        return std::move(result);
    };
    // The hive's folder is made as the registry makes it, when the service
    // has never written its settings (a test's private hive).
    if (::mkdir(hiveFolder.c_str(), 0700) != 0 && errno != EEXIST) return fail("cannot make the folder of", errno);
    FileDescriptor parent(::open(hiveFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Valid()) return fail("cannot open the folder of", errno);
    if (::mkdirat(parent.Get(), kRecordFolderName, 0700) != 0 && errno != EEXIST) return fail("cannot make", errno);
    // O_NOFOLLOW makes a symbolic link in place of the folder fail with ELOOP, and O_DIRECTORY
    // makes any other kind of file fail with ENOTDIR; both set Refused.
    FileDescriptor folder(::openat(parent.Get(), kRecordFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.Valid()) {
        result.Refused = errno == ELOOP || errno == ENOTDIR;
        return fail("cannot open", errno);
    }
    struct stat st {};
    if (::fstat(folder.Get(), &st) != 0) return fail("cannot inspect", errno);
    // The folder must belong to the effective user; one owned by anyone else is refused with EPERM
    // as the reason.
    if (st.st_uid != ::geteuid()) {
        result.Refused = true;
        return fail("refused, it belongs to another user:", EPERM);
    }
    // fchmod runs only when a group or other permission bit is set, and it goes through the open
    // descriptor so it affects the folder that was checked.
    if ((st.st_mode & 077) != 0 && ::fchmod(folder.Get(), 0700) != 0) return fail("cannot close", errno);
    result.Fd = std::move(folder);
    return result;
}

bool ReadMoveRecord(int recordFolder, const std::string& name, MoveRecord& record) {
    // O_NONBLOCK keeps the open from waiting on a FIFO left under a record's name, and O_NOFOLLOW
    // refuses a symbolic link; the later regular-file check then rejects them.
    FileDescriptor fd(::openat(recordFolder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return fd.Valid() && ReadMoveRecordFrom(fd.Get(), name, record);
}

std::string SerialiseMoveRecord(const MoveRecord& record) { return Serialise(record); }

bool ReadMoveRecordFrom(int fd, const std::string& name, MoveRecord& record) {
    struct stat st {};
    // A file larger than kMaxRecordSize is not read at all, so the buffer below never grows past
    // 64 KiB.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxRecordSize) {
        return false;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t have = 0;
    while (have < text.size()) {
        // pread with an explicit offset retries after EINTR and stops at end of file or on an
        // error; `have` keeps whatever was read, and Parse then rejects a short text that lacks
        // its end line.
        const ssize_t got = ::pread(fd, text.data() + have, text.size() - have, static_cast<off_t>(have));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        have += static_cast<size_t>(got);
    }
    text.resize(have);
    // The record must also carry the name it is stored under, so a record copied or renamed to
    // another source's name is not accepted.
    return Parse(text, record) && record.RecordName() == name;
}

void RemoveMoveRecord(int recordFolder, const std::string& name) {
    // The folder is synced only after a successful unlink, so the removal survives a power cut; a
    // failed unlink is ignored.
    if (::unlinkat(recordFolder, name.c_str(), 0) == 0) ::fsync(recordFolder);
}

bool FolderIdentity(int folder, uint64_t& device, uint64_t& inode) {
    struct stat st {};
    if (::fstat(folder, &st) != 0) return false;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

bool RecordOfFolder(int folder, const MoveRecord& record) {
    struct stat st {};
    // The inode must match. When the device matches too, this is the folder; otherwise the
    // recorded path decides.
    if (::fstat(folder, &st) != 0 || st.st_ino != record.SourceFolderInode) return false;
    if (st.st_dev == record.SourceFolderDevice) return true;
    struct stat named {};
    // A record without a path cannot be matched after a change of device number, and the folder at
    // that path must have the same device and inode as the open one.
    return !record.SourceFolder.empty() && ::stat(record.SourceFolder.c_str(), &named) == 0 &&
           named.st_dev == st.st_dev && named.st_ino == st.st_ino;
}

bool RecordFolderGone(const MoveRecord& record) {
    if (record.SourceFolder.empty()) return false;
    struct stat named {};
    // Only "no such entry" answers count as gone. Any other stat failure, such as a denied search,
    // leaves the answer at not gone.
    if (::stat(record.SourceFolder.c_str(), &named) != 0) return errno == ENOENT || errno == ENOTDIR;
    // A path that now names a non-folder, or a folder with another inode, counts as gone.
    return !S_ISDIR(named.st_mode) || named.st_ino != record.SourceFolderInode;
}

}  // namespace workerfiles
