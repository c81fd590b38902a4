#pragma once
// A freshly made dest.ABS in a temporary folder with one connection and one
// query on it, used the way the programs use theirs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ABSDatabase.h"
#include "ABSQuery.h"
#include "JobDatabaseSchema.h"
#include "Strings.h"
#include "TestSupport.h"

// A text value as the programs place it between single quotes.
inline std::string Sq(const std::string& value) { return StringReplaceAll(value, "'", "''"); }

class JobDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { jobdb::CreateJobDatabase(path); }

    void Exec(const std::string& sql) {
        query.Close();
        query.SetSQL(sql);
        query.ExecSQL();
        query.Close();
    }

    // Opens the SELECT and leaves the query on its first row.
    int OpenCount(const std::string& sql) {
        query.Close();
        query.SetSQL(sql);
        query.Open();
        query.First();
        return query.RecordCount();
    }

    // Every row of one column, in the SELECT's order, closing the query.
    std::vector<std::string> Column(const std::string& sql, const std::string& column) {
        std::vector<std::string> values;
        OpenCount(sql);
        while (!query.Eof()) {
            values.push_back(query.FieldByName(column).AsString());
            query.Next();
        }
        query.Close();
        return values;
    }

    testsupport::TempDir dir{"quorvex-db"};
    std::string path = dir / jobdb::kDatabaseFileName;
    TABSDatabase database{path};
    TABSQuery query{database};
};
