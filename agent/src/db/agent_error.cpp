#include "db/agent_error.h"

namespace qiro::agent {

AgentError::AgentError(Kind kind, QString message, QString code)
    : m_kind(kind), m_message(std::move(message)), m_code(std::move(code)) {
    m_what = toString().toStdString();
}

AgentError AgentError::printer(QString code, QString message) {
    return AgentError(Kind::PrinterError, std::move(message), std::move(code));
}

QString AgentError::toString() const {
    switch (m_kind) {
    case Kind::Database: return QStringLiteral("Database error: ") + m_message;
    case Kind::Migration: return QStringLiteral("Migration error: ") + m_message;
    case Kind::Config: return QStringLiteral("Configuration error: ") + m_message;
    case Kind::Io: return QStringLiteral("I/O error: ") + m_message;
    case Kind::Http: return QStringLiteral("HTTP client error: ") + m_message;
    case Kind::Serialization: return QStringLiteral("Serialization error: ") + m_message;
    case Kind::PrinterError: return QStringLiteral("Printer error [") + m_code + QStringLiteral("]: ") + m_message;
    case Kind::Internal: return QStringLiteral("Internal error: ") + m_message;
    }
    return m_message;
}

QString kindName(AgentError::Kind kind) {
    switch (kind) {
    case AgentError::Kind::Database: return QStringLiteral("Database");
    case AgentError::Kind::Migration: return QStringLiteral("Migration");
    case AgentError::Kind::Config: return QStringLiteral("Config");
    case AgentError::Kind::Io: return QStringLiteral("Io");
    case AgentError::Kind::Http: return QStringLiteral("Http");
    case AgentError::Kind::Serialization: return QStringLiteral("Serialization");
    case AgentError::Kind::PrinterError: return QStringLiteral("PrinterError");
    case AgentError::Kind::Internal: return QStringLiteral("Internal");
    }
    return {};
}

QString AgentError::debugString() const {
    if (m_kind == Kind::PrinterError)
        return QStringLiteral("PrinterError { code: \"%1\", message: \"%2\" }").arg(m_code, m_message);
    return kindName(m_kind) + QLatin1Char('(') + m_message + QLatin1Char(')');
}

} // namespace qiro::agent
