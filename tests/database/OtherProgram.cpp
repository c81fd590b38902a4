// Another program on the job database, as sqlite3 or the other of the two
// programs uses it: opens the file, runs the statements given, prints each
// result row as its values joined by '|', and closes the file.
//   database_other_program [--keep-wal] PATH SQL...
// --keep-wal leaves the "-wal" and "-shm" in place at the close (after its
// checkpoint) instead of removing them.

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Fail(sqlite3* db, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", what.c_str(), db != nullptr ? sqlite3_errmsg(db) : "no connection");
    sqlite3_close_v2(db);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool keepWal = argc > 1 && std::strcmp(argv[1], "--keep-wal") == 0;
    if (keepWal) ++first;
    if (argc - first < 1) {
        std::fprintf(stderr, "usage: %s [--keep-wal] PATH SQL...\n", argv[0]);
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[first], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return Fail(db, "open");
    sqlite3_busy_timeout(db, 5000);
    for (int i = first + 1; i < argc; ++i) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, argv[i], -1, &stmt, nullptr) != SQLITE_OK) return Fail(db, argv[i]);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                row += (c > 0 ? "|" : "") + std::string(text != nullptr ? text : "");
            }
            std::printf("%s\n", row.c_str());
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) return Fail(db, argv[i]);
    }
    if (keepWal) {
        int persist = 1;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    }
    return sqlite3_close(db) == SQLITE_OK ? 0 : Fail(nullptr, "close");
}
