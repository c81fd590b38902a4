#pragma once
// One connection to a hive kept open for a long-lived user (the control
// panel's settings store), instead of one per call. A commit on a new
// connection costs a sync of the folder besides the journal's, and the close
// of the last connection checkpoints the journal into the file and removes
// it (three syncs more). On a kept connection a commit costs the journal's
// sync, and one more for the journal's header when the journal was emptied
// since the last commit; the journal is emptied on a thread of its own
// (JournalEmptier), a moment after the last commit.
//
// Used from one thread, as a connection runs one transaction at a time.

#include <memory>
#include <string>

#include "JournalEmptier.h"

class Hive;

class KeptHive {
public:
    explicit KeptHive(std::string path);
    ~KeptHive();
    KeptHive(const KeptHive&) = delete;
    KeptHive& operator=(const KeptHive&) = delete;

    const std::string& Path() const { return path_; }

    // The connection to the file the path names now. One to a file that was
    // removed or replaced meanwhile is let go (SQLite then leaves the names
    // beside the path alone) and the path opened anew, so a write never
    // lands in a file no one else will read; so is one to a file whose
    // header was written over, so that the open's checks report it. Null
    // while the file is missing and `create` is not set; raises HiveError as
    // Hive::Open does.
    std::shared_ptr<Hive> Connect(bool create);

private:
    std::string path_;
    JournalEmptier emptier_;
    std::shared_ptr<Hive> hive_;
};
