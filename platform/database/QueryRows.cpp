/*
 * Runs a statement on a TABSQuery inside a guard that closes the query both before and after. A
 * query left open by earlier code is therefore reset, and an exception from the statement or from
 * `each` still closes it.
 */
#include "QueryRows.h"

namespace absquery {
namespace {

// Closes the query however the statement ends.
class ClosedAfter {
public:
    // Closing first means SetSQL never changes the text of a query still open from an earlier use.
    explicit ClosedAfter(TABSQuery& query) : query_(query) { query_.Close(); }
    ~ClosedAfter() { query_.Close(); }
    ClosedAfter(const ClosedAfter&) = delete;
    ClosedAfter& operator=(const ClosedAfter&) = delete;

private:
    TABSQuery& query_;
};

}  // namespace

int ForEachRow(TABSQuery& query, const std::string& select, const std::function<void(const TABSQuery& row)>& each) {
    ClosedAfter closed(query);
    query.SetSQL(select);
    query.Open();
    query.First();
    // The count is read once First has opened the result, before the loop moves on.
    const int rows = query.RecordCount();
    while (!query.Eof()) {
        each(query);
        query.Next();
    }
    return rows;
}

int FirstRow(TABSQuery& query, const std::string& select, const std::function<void(const TABSQuery& row)>& each) {
    ClosedAfter closed(query);
    query.SetSQL(select);
    query.Open();
    query.First();
    if (!query.Eof()) each(query);
    // RecordCount is read before the guard's destructor closes the query.
    return query.RecordCount();
}

int Run(TABSQuery& query, const std::string& statement) {
    ClosedAfter closed(query);
    query.SetSQL(statement);
    query.ExecSQL();
    return query.RowsAffected();
}

}  // namespace absquery
