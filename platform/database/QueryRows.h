#pragma once
// The one way both programs run a statement on a TABSQuery: the query is
// closed before the text is set and again afterwards, also when the
// statement raises, so no caller leaves a query open on an error path.
// Errors are EABSError (or whatever `each` raises), passed on unchanged.

#include <functional>
#include <string>

#include "ABSQuery.h"

namespace absquery {

// Runs `select` and calls `each` for every row, in order, with the query
// standing on that row. Returns the number of rows.
int ForEachRow(TABSQuery& query, const std::string& select, const std::function<void(const TABSQuery& row)>& each);

// Runs `select` and calls `each` for its first row only, when it has one.
// Returns the number of rows.
int FirstRow(TABSQuery& query, const std::string& select, const std::function<void(const TABSQuery& row)>& each);

// Runs a statement that returns no rows. Returns the rows it changed.
int Run(TABSQuery& query, const std::string& statement);

}  // namespace absquery
