#include "KeptHive.h"

#include "Hive.h"

KeptHive::KeptHive(std::string path) : path_(std::move(path)), emptier_(path_) {}

KeptHive::~KeptHive() = default;

std::shared_ptr<Hive> KeptHive::Connect(bool create) {
    // A registry object still using the old connection keeps it until it
    // ends; later ones get the new file. A file written over in place is
    // opened anew too, so that the open's checks say what became of it.
    if (hive_ && !(hive_->PathStillNamesItsFile() && hive_->HeaderStillMarksAHive())) hive_.reset();
    if (!hive_) {
        hive_ = Hive::Open(path_, create);
        if (hive_) hive_->OnCommit([this] { emptier_.Request(); });
    }
    return hive_;
}
