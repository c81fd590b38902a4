#pragma once
// Folders the worker writes into, held open by descriptor so that nothing
// another user puts in their place between a check and a write is followed.
//
// The configured folders (source, destination, error folder) are the
// administrator's choice: they are opened as configured when nobody but
// root and the service's user can change the folders above them. Below them
// every level is opened without following a link and must be a real folder
// owned by the service's user or by the owner of the configured folder. A folder
// the worker makes gets mode 0750, or 0770 when the configured folder is
// group-writable, whatever the umask.

#include <sys/types.h>

#include <string>

namespace workerfiles {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    // Hands the descriptor over to the caller, who closes it.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    bool Valid() const { return fd_ >= 0; }
    // The result of close(2): a failed close can mean lost written data.
    bool Close();

private:
    int fd_;
};

struct OpenedFolder {
    FileDescriptor Fd;
    std::string Reason;  // why it could not be opened; "" when it was
    // Refused rather than missing: a link, a non-folder, another owner's folder.
    bool Refused = false;
    bool Valid() const { return Fd.Valid(); }
};

// A configured folder, checked the way sshd checks a user's files: every
// folder above it (the folders that hold a link on the way included) must
// belong to root or the service's user and may be written by nobody else,
// unless it is sticky and the entry below it is root's or the service's.
// Links are followed once the folder holding them has passed. A failed check
// sets `Refused` and names the folder in `Reason`. The configured folder
// itself may be anyone's and writable by all: it is a hot folder.
OpenedFolder OpenConfiguredFolder(const std::string& path);

// `relative` ("a" or "a/b") below the opened configured folder `base`. With
// `createLast` the last level is made when it is missing; upper levels must
// exist. Fails with a reason for a link, a non-folder, a folder of another
// owner, ".." or an absolute path.
OpenedFolder OpenSubfolder(const OpenedFolder& base, const std::string& relative, bool createLast);

// Creates a new file in the folder under `prefix` + random characters +
// `suffix`, never reusing or following an existing entry. Returns the
// descriptor (write-only, mode 0600) and sets `name`; -1 with errno on failure.
int CreateUniqueFileAt(int folderFd, const std::string& prefix, const std::string& suffix, std::string& name);

// Mode bits a moved file keeps: its permissions, never set-id or sticky.
inline mode_t MovedFileMode(mode_t mode) { return mode & 0777; }

}  // namespace workerfiles
