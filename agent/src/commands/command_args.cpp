/*
 * Turns loosely typed JSON into checked C++ values for a command body, throwing
 * CommandArgumentError at the first value that does not fit. CommandArgs reads the top-level
 * members, and InputObject is built on one of them that must be an object. In both, a private
 * member() lookup finds the value, the public readers check its JSON type, and fail() builds the
 * message. InputObject's errors pass through CommandArgs::fail, so they share one prefix. Both
 * classes hold references, so the JSON must outlive them.
 */
#include "commands/command_args.h"

#include <cmath>
#include <limits>

namespace qiro::agent {

using common::json::Json;

namespace {

QString typeText(const Json &value) { return QString::fromStdString(common::json::typeName(value)); }

} // namespace

void CommandArgs::fail(const QString &key, const QString &why) const {
    // The three-argument arg() fills all places in one pass, so a "%1" inside the key or the
    // reason is kept as text and not replaced.
    throw CommandArgumentError(
        QStringLiteral("invalid args `%1` for command `%2`: %3").arg(key, m_command, why).toStdString());
}

const Json *CommandArgs::member(const char *key) const {
    // Arguments that are not an object count as having no members: optional readers then answer
    // none and required ones report a missing key.
    if (!m_args.is_object()) return nullptr;
    const auto it = m_args.find(key);
    // An explicit null is treated like an absent key, so callers need only one null check. The
    // pointer refers into m_args and is not a copy.
    if (it == m_args.end() || it->is_null()) return nullptr;
    return &*it;
}

QString CommandArgs::requiredString(const char *key) const {
    const Json *value = member(key);
    // fail() never returns, so the dereferences below are reached only with a non-null value.
    if (!value)
        fail(QString::fromLatin1(key),
             QStringLiteral("command %1 missing required key %2").arg(m_command, QString::fromLatin1(key)));
    if (!value->is_string())
        fail(QString::fromLatin1(key), QStringLiteral("invalid type: %1, expected a string").arg(typeText(*value)));
    return QString::fromStdString(value->get<std::string>());
}

std::optional<QString> CommandArgs::optionalString(const char *key) const {
    const Json *value = member(key);
    if (!value) return std::nullopt;
    if (!value->is_string())
        fail(QString::fromLatin1(key), QStringLiteral("invalid type: %1, expected a string").arg(typeText(*value)));
    return QString::fromStdString(value->get<std::string>());
}

const Json &CommandArgs::requiredObject(const char *key) const {
    const Json *value = member(key);
    if (!value)
        fail(QString::fromLatin1(key),
             QStringLiteral("command %1 missing required key %2").arg(m_command, QString::fromLatin1(key)));
    if (!value->is_object())
        fail(QString::fromLatin1(key), QStringLiteral("invalid type: %1, expected an object").arg(typeText(*value)));
    // Answers a reference into the caller's JSON; InputObject keeps it for its whole life.
    return *value;
}

bool CommandArgs::requiredBool(const char *key) const {
    const Json *value = member(key);
    if (!value)
        fail(QString::fromLatin1(key),
             QStringLiteral("command %1 missing required key %2").arg(m_command, QString::fromLatin1(key)));
    if (!value->is_boolean())
        fail(QString::fromLatin1(key), QStringLiteral("invalid type: %1, expected a boolean").arg(typeText(*value)));
    return value->get<bool>();
}

// requiredObject throws when the argument is missing or not an object, so an InputObject that
// exists has an object to search and member() needs no such check.
InputObject::InputObject(const CommandArgs &args, const char *argument)
    : m_args(args), m_argument(QString::fromLatin1(argument)), m_object(args.requiredObject(argument)) {}

void InputObject::fail(const char *key, const QString &why) const {
    // Nests the member's name inside the argument's error. A bad port in `input` reads: invalid
    // args `input` for command `x`: field `port`: and then the reason.
    m_args.fail(m_argument, QStringLiteral("field `%1`: %2").arg(QString::fromLatin1(key), why));
}

const Json *InputObject::member(const char *key) const {
    const auto it = m_object.find(key);
    if (it == m_object.end() || it->is_null()) return nullptr;
    return &*it;
}

QString InputObject::requiredString(const char *key) const {
    const Json *value = member(key);
    if (!value) fail(key, QStringLiteral("missing field `%1`").arg(QString::fromLatin1(key)));
    if (!value->is_string()) fail(key, QStringLiteral("invalid type: %1, expected a string").arg(typeText(*value)));
    return QString::fromStdString(value->get<std::string>());
}

std::optional<QString> InputObject::optionalString(const char *key) const {
    const Json *value = member(key);
    if (!value) return std::nullopt;
    if (!value->is_string()) fail(key, QStringLiteral("invalid type: %1, expected a string").arg(typeText(*value)));
    return QString::fromStdString(value->get<std::string>());
}

bool InputObject::requiredBool(const char *key) const {
    const Json *value = member(key);
    if (!value) fail(key, QStringLiteral("missing field `%1`").arg(QString::fromLatin1(key)));
    if (!value->is_boolean()) fail(key, QStringLiteral("invalid type: %1, expected a boolean").arg(typeText(*value)));
    return value->get<bool>();
}

// Reads a number only if T can hold it; nothing is rounded to an integer or wrapped. The template
// is defined here because its only users are the four wrappers below.
template <class T>
std::optional<T> InputObject::optionalNumber(const char *key, const char *typeName) const {
    const Json *value = member(key);
    if (!value) return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        if (!value->is_number())
            fail(key, QStringLiteral("invalid type: %1, expected %2").arg(typeText(*value), QLatin1String(typeName)));
        const double d = value->get<double>();
        // The range is checked as a double before narrowing: for a float, 1e39 is refused here,
        // while 0.1 passes and merely loses precision.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<T>::max())
            fail(key, QStringLiteral("invalid value: %1, expected %2").arg(d).arg(QLatin1String(typeName)));
        return static_cast<T>(d);
    } else {
        // A number written with a fraction part, such as 80.0, is stored as floating point and is
        // refused even though its value is whole.
        if (!value->is_number_integer())
            fail(key, QStringLiteral("invalid type: %1, expected %2").arg(typeText(*value), QLatin1String(typeName)));
        // Unsigned values are compared as 64-bit unsigned, so one above the signed 64-bit maximum
        // cannot turn negative first. For a u16, 65535 passes and 70000 is refused.
        if (value->is_number_unsigned()) {
            const auto u = value->get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                fail(key,
                     QStringLiteral("invalid value: integer `%1`, expected %2").arg(u).arg(QLatin1String(typeName)));
            return static_cast<T>(u);
        }
        // Negative numbers arrive here. For a u16 or u32 the minimum is 0, so -1 is refused; for
        // an i32, -5 passes.
        const auto i = value->get<std::int64_t>();
        if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            i > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
            fail(key, QStringLiteral("invalid value: integer `%1`, expected %2").arg(i).arg(QLatin1String(typeName)));
        return static_cast<T>(i);
    }
}

std::optional<quint16> InputObject::optionalU16(const char *key) const { return optionalNumber<quint16>(key, "u16"); }
std::optional<quint32> InputObject::optionalU32(const char *key) const { return optionalNumber<quint32>(key, "u32"); }
std::optional<qint32> InputObject::optionalI32(const char *key) const { return optionalNumber<qint32>(key, "i32"); }
std::optional<float> InputObject::optionalF32(const char *key) const { return optionalNumber<float>(key, "f32"); }

const Json &InputObject::requiredJson(const char *key) const {
    // Looks the key up directly and not through member(), so an explicit null is accepted and
    // handed on as JSON null; only an absent key fails.
    const auto it = m_object.find(key);
    if (it == m_object.end()) fail(key, QStringLiteral("missing field `%1`").arg(QString::fromLatin1(key)));
    return *it;
}

} // namespace qiro::agent
