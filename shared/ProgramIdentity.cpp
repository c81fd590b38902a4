/*
 * Joins a folder and the job database's file name with a slash.
 */
#include "ProgramIdentity.h"

#include "JobDatabaseSchema.h"

namespace identity {

std::string JobDatabasePathIn(const std::string& folder) { return folder + "/" + jobdb::kDatabaseFileName; }

}  // namespace identity
