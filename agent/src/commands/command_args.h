#pragma once

// Reading a window command's arguments: top-level names are camelCase, the
// members of an "input" object snake_case. A missing required value or one of
// the wrong JSON type refuses the call before the command body runs, with a
// text that names the command and the key.

#include "common/json/json.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace qiro::agent {

class CommandArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CommandArgs {
public:
    CommandArgs(QString command, const common::json::Json &args) : m_command(std::move(command)), m_args(args) {}

    QString requiredString(const char *key) const;
    // Missing or null: none.
    std::optional<QString> optionalString(const char *key) const;
    const common::json::Json &requiredObject(const char *key) const;
    bool requiredBool(const char *key) const;

    const QString &command() const { return m_command; }

    // "invalid args `key` for command `name`: why"
    [[noreturn]] void fail(const QString &key, const QString &why) const;

private:
    const common::json::Json *member(const char *key) const;
    QString m_command;
    const common::json::Json &m_args;
};

// The members of an object argument (for example `input`), read with the same
// rules; errors name the argument and the member.
class InputObject {
public:
    InputObject(const CommandArgs &args, const char *argument);

    QString requiredString(const char *key) const;
    std::optional<QString> optionalString(const char *key) const;
    bool requiredBool(const char *key) const;
    std::optional<quint16> optionalU16(const char *key) const;
    std::optional<quint32> optionalU32(const char *key) const;
    std::optional<qint32> optionalI32(const char *key) const;
    std::optional<float> optionalF32(const char *key) const;
    const common::json::Json &requiredJson(const char *key) const;

private:
    const common::json::Json *member(const char *key) const;
    template <class T>
    std::optional<T> optionalNumber(const char *key, const char *typeName) const;
    [[noreturn]] void fail(const char *key, const QString &why) const;

    const CommandArgs &m_args;
    QString m_argument;
    const common::json::Json &m_object;
};

} // namespace qiro::agent
