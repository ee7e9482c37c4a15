#pragma once
// The values a database column holds, rows of named values, and the result codes callers tell
// apart. Dates are stored as ISO text in UTC ("2024-03-05 14:07:09.25"), to full precision.
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pemlark::db {

using Blob = std::vector<std::byte>;

// NULL, INTEGER, REAL, TEXT or BLOB.
using Value = std::variant<std::monostate, int64_t, double, std::string, Blob>;

// SQLite's primary result codes that callers act on (the low byte of Error::libraryCode).
inline constexpr int32_t RESULT_ERROR = 1;
inline constexpr int32_t RESULT_CORRUPT = 11;
inline constexpr int32_t RESULT_TOOBIG = 18;
inline constexpr int32_t RESULT_NOTADB = 26;

// The primary result code of a database error (ErrorCode::database), 0 for any other error.
int32_t primaryResultCode(const Error& error);
// The library's English text of a result code ("file is not a database").
std::string_view resultCodeText(int32_t code);

// The stored text of a date, and the date of a stored text: the stored form, or ISO 8601 with a
// "T" and a zone. Text without a date is an invalid error.
std::string dateText(Date date);
Result<Date> dateFromText(std::string_view text);

// One row: column names with their values, in column order. Reading a column that is absent or
// holds a value of another kind gives a record error (ErrorCode::record) naming table and column.
class Row {
public:
    Row() = default;
    explicit Row(std::string table) : mTable(std::move(table)) {}

    // Room for that many columns, for a row made many times.
    Row& reserve(size_t columns) {
        mColumns.reserve(columns);
        return *this;
    }
    // Sets a column, replacing its value when it is already there.
    Row& set(std::string_view column, Value value);
    Row& setDate(std::string_view column, Date date) { return set(column, dateText(date)); }

    [[nodiscard]] const std::vector<std::pair<std::string, Value>>& columns() const { return mColumns; }
    [[nodiscard]] const std::string& table() const { return mTable; }
    [[nodiscard]] const Value* find(std::string_view column) const;
    // True when the column is absent or NULL.
    [[nodiscard]] bool isNull(std::string_view column) const;

    // A whole REAL reads as an integer.
    [[nodiscard]] Result<int64_t> integer(std::string_view column) const;
    [[nodiscard]] Result<double> real(std::string_view column) const;
    // TEXT, or a BLOB taken as UTF-8 text.
    [[nodiscard]] Result<std::string> text(std::string_view column) const;
    // BLOB, or the bytes of TEXT.
    [[nodiscard]] Result<Blob> blob(std::string_view column) const;
    // The stored text of a date, or a number of seconds since 1970.
    [[nodiscard]] Result<Date> date(std::string_view column) const;
    // None for NULL or an absent column; otherwise as blob().
    [[nodiscard]] Result<std::optional<Blob>> optionalBlob(std::string_view column) const;

    bool operator==(const Row&) const = default;

private:
    [[nodiscard]] Error columnError(std::string_view column, std::string_view what) const;

    std::string mTable;
    std::vector<std::pair<std::string, Value>> mColumns;
};

}  // namespace pemlark::db
