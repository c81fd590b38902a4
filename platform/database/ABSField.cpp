/*
 * Turns a held column value into a string or a 32-bit integer, raising EABSError with the field's
 * name and the value as shown when it cannot be read as an integer.
 */
#include "ABSField.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "ABSError.h"
#include "Strings.h"

namespace {

[[noreturn]] void RaiseNotInteger(const std::string& field, const std::string& shown) {
    throw EABSError("field " + field + ": '" + shown + "' is not a valid integer value");
}

bool FitsInt32(int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

}  // namespace

std::string TABSField::AsString() const {
    switch (kind_) {
        case Kind::Null: return "";
        case Kind::Integer: return std::to_string(integer_);
        case Kind::Real: {
            char buf[32];
            // Fifteen significant digits: 0.1 reads "0.1", not its full binary expansion.
            std::snprintf(buf, sizeof buf, "%.15g", real_);
            return buf;
        }
        case Kind::Text:
        case Kind::Blob: return text_;
    }
    return "";
}

int32_t TABSField::AsInteger() const {
    switch (kind_) {
        case Kind::Null: return 0;
        case Kind::Integer:
            if (!FitsInt32(integer_)) RaiseNotInteger(name_, AsString());
            return static_cast<int32_t>(integer_);
        case Kind::Real:
            // A real counts only when finite, whole and within 32 bits: 3.0 gives 3, while 3.5 or
            // 3e10 raise.
            if (std::isfinite(real_) && real_ == std::trunc(real_) && real_ >= -2147483648.0 && real_ <= 2147483647.0)
                return static_cast<int32_t>(real_);
            RaiseNotInteger(name_, AsString());
        case Kind::Text: {
            const std::string trimmed = Trim(text_);
            // Two different fallbacks tell a genuine value from a refusal.
            const int64_t a = StrToInt64Def(trimmed, 0);
            // For example, " 42 " trims to "42" and both calls give 42; a text the parser refuses
            // yields 0 once and 1 once, so it raises.
            const int64_t b = StrToInt64Def(trimmed, 1);
            if (trimmed.empty() || a != b || !FitsInt32(a)) RaiseNotInteger(name_, text_);
            return static_cast<int32_t>(a);
        }
        // A blob is named as "(binary data)" in the error, not by its bytes.
        case Kind::Blob: RaiseNotInteger(name_, "(binary data)");
    }
    return 0;
}
