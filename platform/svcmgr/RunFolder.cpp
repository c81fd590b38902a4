/*
 * Finds the run folder, makes or checks it, and names each service's files in it. EnsureRunFolder
 * makes missing parents with mode 0755 and the folder itself with 0700. It then checks ownership
 * and mode through one descriptor and reports failure as an ScmError code with an optional text.
 */
#include "RunFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ServiceErrors.h"
#include "Strings.h"

std::string RunFolderPath() {
    const char* value = std::getenv("QUORVEX_RUNDIR");
    if (value == nullptr || *value == '\0') return kDefaultRunFolder;
    // Trailing slashes are trimmed but a lone "/" is kept, so "/run/q//" becomes "/run/q"; a
    // relative value is returned as it is, and EnsureRunFolder rejects it.
    std::string folder = value;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

namespace {

bool MakeParents(const std::string& folder, std::string* detail) {
    // For "/run/quorvex/app" this makes "/run" and "/run/quorvex"; the search starts at 1 so the
    // root is skipped, and the last part is left to the caller.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            if (detail) *detail = "cannot make '" + part + "': " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// A folder the caller may not enter or write is a refused right, not a
// broken folder.
uint32_t Refused(const std::string& what, const std::string& folder, std::string* detail) {
    // errno is taken before the string building can change it.
    const int error = errno;
    if (detail) *detail = what + " '" + folder + "': " + std::strerror(error);
    return error == EACCES || error == EPERM ? ScmError::AccessDenied : ScmError::RunFolderUnusable;
}

}  // namespace

uint32_t EnsureRunFolder(const std::string& folder, std::string* detail) {
    if (folder.empty() || folder[0] != '/') return ScmError::RunFolderUnusable;
    if (!MakeParents(folder, detail)) return ScmError::RunFolderUnusable;
    // mkdir's mode is reduced by the umask; the fchmod below sets 0700 either way.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Refused("cannot make", folder, detail);

    // Checked and fixed through one descriptor, so a swapped-in link cannot fool us.
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Refused("cannot open", folder, detail);
    struct stat info {};
    uint32_t result = ScmError::Success;
    // A non-directory gives no detail text.
    if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
        result = ScmError::RunFolderUnusable;
    } else if (info.st_uid != geteuid()) {
        result = ScmError::AccessDenied;
        if (detail) *detail = "'" + folder + "' belongs to another user: Permission denied";
    } else if ((info.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0) {
        result = ScmError::RunFolderUnusable;
    }
    close(fd);
    return result;
}

ServiceRunFiles RunFilesOf(const std::string& folder, const std::string& serviceName) {
    const std::string stem = folder + "/" + LowerCase(serviceName);
    // For "Spooler" in "/run/quorvex" this gives "/run/quorvex/spooler.sock", then ".new", ".pid",
    // ".lock" and ".log", in the order of ServiceRunFiles' fields.
    return {stem + ".sock", stem + ".new", stem + ".pid", stem + ".lock", stem + ".log"};
}
