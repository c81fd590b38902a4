#pragma once
// Opening a path that a privileged program relies on (a folder it writes
// into, a program it starts) so that no other user can change what the path
// leads to: every folder on the way must belong to root or the trusted user
// and may be written by nobody else, unless it is sticky and the entry in it
// belongs to root or the trusted user (nobody else may then rename or remove
// that entry). The walk starts at the root and opens each level without
// following a link, holding it, so what was checked is what is used; a link
// is followed only once the folder holding it has passed, as the kernel
// would follow it. The last level itself is not judged: a hot folder may be
// anyone's, a program must be checked by its caller (see TrustedEntryReason).

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

class TrustedPath {
public:
    TrustedPath() = default;
    ~TrustedPath();
    TrustedPath(TrustedPath&& other) noexcept;
    TrustedPath& operator=(TrustedPath&& other) noexcept;
    TrustedPath(const TrustedPath&) = delete;
    TrustedPath& operator=(const TrustedPath&) = delete;

    bool Valid() const { return fd_ >= 0; }
    // An O_PATH descriptor of the last level, links resolved; -1 when the
    // walk failed. Stays owned by this object.
    int Fd() const { return fd_; }
    // The last level's state, as it was opened.
    const struct stat& State() const { return state_; }
    // The last level's path as walked, links resolved.
    const std::string& Walked() const { return walked_; }
    // Why the walk failed, naming the level ("" when it did not).
    const std::string& Reason() const { return reason_; }
    // The failure is a level others could change (an untrusted owner or
    // writer), not a missing or unreadable one.
    bool Refused() const { return refused_; }

    // `path` is taken from the working folder when it does not start with '/'.
    static TrustedPath Open(const std::string& path, uid_t trustedUser);

private:
    int fd_ = -1;
    struct stat state_ {};
    std::string walked_;
    std::string reason_;
    bool refused_ = false;
};

// Whether root or `trustedUser` owns a file or folder.
inline bool TrustedOwner(uid_t owner, uid_t trustedUser) { return owner == 0 || owner == trustedUser; }

// Why the entry (`shown`, state `entry`) may be changed by someone other
// than root and `trustedUser`: another owner, or writable by its group or
// others; "" when it may not.
std::string TrustedEntryReason(const std::string& shown, const struct stat& entry, uid_t trustedUser);
