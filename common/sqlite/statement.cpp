#include "common/sqlite/statement.h"

#include "common/sqlite/database.h"

#include <sqlite3.h>

#include <utility>

namespace qiro::common::sqlite {

namespace {

const char *typeName(ColumnType type) {
    switch (type) {
    case ColumnType::Integer: return "INTEGER";
    case ColumnType::Real: return "REAL";
    case ColumnType::Text: return "TEXT";
    case ColumnType::Blob: return "BLOB";
    case ColumnType::Null: return "NULL";
    }
    return "?";
}

} // namespace

Statement::Statement(Database *db, sqlite3_stmt *stmt, std::string sql, bool cached)
    : m_db(db), m_stmt(stmt), m_sql(std::move(sql)), m_cached(cached) {}

Statement::Statement(Database *db, sqlite3_stmt *stmt, const std::string *cacheKey)
    : m_db(db), m_stmt(stmt), m_cacheKey(cacheKey), m_cached(true) {}

Statement::Statement(Statement &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)),
      m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_sql(std::move(other.m_sql)),
      m_cacheKey(std::exchange(other.m_cacheKey, nullptr)),
      m_cached(other.m_cached) {}

Statement &Statement::operator=(Statement &&other) noexcept {
    if (this != &other) {
        // Only the statement goes back: destroying the members here left the
        // text's buffer to be freed a second time by `other`.
        release();
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_sql = std::move(other.m_sql);
        m_cacheKey = std::exchange(other.m_cacheKey, nullptr);
        m_cached = other.m_cached;
    }
    return *this;
}

Statement::~Statement() { release(); }

void Statement::release() noexcept {
    if (!m_stmt) return;
    if (m_cached && m_db)
        m_db->returnToCache(sql(), m_stmt);
    else
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

void Statement::checkBind(int rc, int index) {
    if (rc != SQLITE_OK) m_db->throwLastError(rc, "bind of parameter " + std::to_string(index));
}

Statement &Statement::bind(int index, std::nullptr_t) {
    checkBind(sqlite3_bind_null(m_stmt, index), index);
    return *this;
}

Statement &Statement::bind(int index, std::int64_t value) {
    checkBind(sqlite3_bind_int64(m_stmt, index, value), index);
    return *this;
}

Statement &Statement::bind(int index, double value) {
    checkBind(sqlite3_bind_double(m_stmt, index, value), index);
    return *this;
}

Statement &Statement::bind(int index, std::string_view text) {
    checkBind(sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8), index);
    return *this;
}

Statement &Statement::bind(int index, const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    checkBind(sqlite3_bind_text64(m_stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                  SQLITE_TRANSIENT, SQLITE_UTF8),
              index);
    return *this;
}

Statement &Statement::bind(int index, const Blob &blob) {
    checkBind(sqlite3_bind_blob64(m_stmt, index, blob.bytes.constData(), static_cast<sqlite3_uint64>(blob.bytes.size()),
                                  SQLITE_TRANSIENT),
              index);
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The connection's message is the useful one; reset so the statement can
    // be used again.
    std::string message = sqlite3_errmsg(m_db->handle());
    const int ext = sqlite3_extended_errcode(m_db->handle());
    sqlite3_reset(m_stmt);
    throw SqliteError(message, rc & 0xff, ext);
}

std::int64_t Statement::exec() {
    while (step()) {
    }
    return m_db->changes();
}

void Statement::reset() { sqlite3_reset(m_stmt); }

void Statement::clearBindings() { sqlite3_clear_bindings(m_stmt); }

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }

std::string Statement::columnName(int index) const {
    const char *name = sqlite3_column_name(m_stmt, index);
    return name ? name : std::string();
}

int Statement::findColumn(std::string_view name) const {
    const int n = sqlite3_column_count(m_stmt);
    for (int i = 0; i < n; ++i) {
        const char *col = sqlite3_column_name(m_stmt, i);
        if (col && name == col) return i;
    }
    return -1;
}

int Statement::requireColumn(std::string_view name) const {
    const int index = findColumn(name);
    if (index < 0) throw SqliteError("no column found for name: " + std::string(name), SQLITE_MISMATCH, kDecodeCode);
    return index;
}

ColumnType Statement::columnType(int index) const {
    return static_cast<ColumnType>(sqlite3_column_type(m_stmt, index));
}

void Statement::throwDecode(int index, const std::string &problem) const {
    throw SqliteError("error occurred while decoding column \"" + columnName(index) + "\": " + problem, SQLITE_MISMATCH,
                      kDecodeCode);
}

void Statement::expectType(int index, ColumnType expected, bool allowIntegerForReal) const {
    const ColumnType actual = columnType(index);
    if (actual == expected) return;
    if (allowIntegerForReal && actual == ColumnType::Integer) return;
    if (actual == ColumnType::Null) throwDecode(index, "unexpected null; try decoding as an optional");
    throwDecode(index, std::string("mismatched types; expected ") + typeName(expected) + ", found " + typeName(actual));
}

std::int64_t Statement::int64At(int index) const { return sqlite3_column_int64(m_stmt, index); }

double Statement::doubleAt(int index) const { return sqlite3_column_double(m_stmt, index); }

std::string Statement::textAt(int index) const {
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
    const int size = sqlite3_column_bytes(m_stmt, index);
    return text ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

QString Statement::qtextAt(int index) const {
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
    const int size = sqlite3_column_bytes(m_stmt, index);
    return text ? QString::fromUtf8(text, size) : QString();
}

QByteArray Statement::blobAt(int index) const {
    const void *data = sqlite3_column_blob(m_stmt, index);
    const int size = sqlite3_column_bytes(m_stmt, index);
    return data ? QByteArray(static_cast<const char *>(data), size) : QByteArray();
}

} // namespace qiro::common::sqlite
