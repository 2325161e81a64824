#pragma once

// The one exception of the SQLite layer: the engine's message with its
// primary and extended result codes.

#include <stdexcept>
#include <string>

namespace qiro::common::sqlite {

class SqliteError : public std::runtime_error {
public:
    SqliteError(const std::string &message, int code, int extendedCode = -1)
        : std::runtime_error(message), m_code(code), m_extendedCode(extendedCode < 0 ? code : extendedCode) {}

    // Primary result code (SQLITE_BUSY, SQLITE_CONSTRAINT, ...).
    int code() const noexcept { return m_code; }
    int extendedCode() const noexcept { return m_extendedCode; }

    bool isBusy() const noexcept;
    bool isConstraint() const noexcept;
    // A column that is missing, NULL where a value is required, or of another
    // storage class than asked for.
    bool isDecodeError() const noexcept;
    // A query that had to give a row gave none.
    bool isNoRow() const noexcept;

private:
    int m_code;
    int m_extendedCode;
};

// Extended code used for a query that had to return a row and returned none.
inline constexpr int kNoRowCode = 0x10000 | 12; // SQLITE_NOTFOUND with a marker bit
// Extended code used for column decoding failures.
inline constexpr int kDecodeCode = 0x10000 | 20; // SQLITE_MISMATCH with a marker bit

// Message of the no-row error, the same wording wherever it is raised.
inline constexpr const char *kNoRowMessage = "no rows returned by a query that expected to return at least one row";

} // namespace qiro::common::sqlite
