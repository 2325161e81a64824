#pragma once

// The agent's one error type. Its text is matched by other code (a text that
// contains "Permanent" or "Config" is a permanent job failure), so the
// prefixes below never change.

#include <QString>

#include <exception>
#include <string>

namespace qiro::agent {

class AgentError : public std::exception {
public:
    enum class Kind { Database, Migration, Config, Io, Http, Serialization, PrinterError, Internal };

    static AgentError database(QString message) { return AgentError(Kind::Database, std::move(message)); }
    static AgentError migration(QString message) { return AgentError(Kind::Migration, std::move(message)); }
    static AgentError config(QString message) { return AgentError(Kind::Config, std::move(message)); }
    static AgentError io(QString message) { return AgentError(Kind::Io, std::move(message)); }
    static AgentError http(QString message) { return AgentError(Kind::Http, std::move(message)); }
    static AgentError serialization(QString message) { return AgentError(Kind::Serialization, std::move(message)); }
    static AgentError printer(QString code, QString message);
    static AgentError internal(QString message) { return AgentError(Kind::Internal, std::move(message)); }

    Kind kind() const noexcept { return m_kind; }
    // The carried message (for PrinterError: the printer's message).
    const QString &message() const noexcept { return m_message; }
    // Only PrinterError has a code; empty otherwise.
    const QString &code() const noexcept { return m_code; }

    // "Database error: ...", "Printer error [CODE]: ...", ...
    QString toString() const;
    // "Database(...)", "PrinterError { code: ..., message: ... }": the form
    // used where the error travels as a general error object at start-up.
    QString debugString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    AgentError(Kind kind, QString message, QString code = {});

    Kind m_kind;
    QString m_message;
    QString m_code;
    std::string m_what;
};

QString kindName(AgentError::Kind kind);

} // namespace qiro::agent
