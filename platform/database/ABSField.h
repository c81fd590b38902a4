#pragma once
// One column value of the current row of an open query, held by value so a
// field stays valid after the query moves on or closes.

#include <cstdint>
#include <string>

class TABSField {
public:
    enum class Kind { Null, Integer, Real, Text, Blob };

    TABSField() = default;
    TABSField(std::string name, Kind kind, int64_t integer, double real, std::string text)
        : name_(std::move(name)), kind_(kind), integer_(integer), real_(real), text_(std::move(text)) {}

    const std::string& FieldName() const { return name_; }
    Kind DataKind() const { return kind_; }
    bool IsNull() const { return kind_ == Kind::Null; }

    // NULL reads "".
    std::string AsString() const;
    // NULL reads 0. A text must be a decimal integer within 32 bits (blanks
    // around it allowed); anything else raises EABSError instead of being
    // read as 0, since a counter read as 0 and written back would be lost.
    int32_t AsInteger() const;

private:
    std::string name_;
    Kind kind_ = Kind::Null;
    int64_t integer_ = 0;
    double real_ = 0;
    std::string text_;
};
