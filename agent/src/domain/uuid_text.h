#pragma once

// UUID text as the agent stores and sends it: 36 characters, lower case,
// hyphenated. Reading accepts that form in any letter case, the 32-digit
// form without hyphens, the braced form and the "urn:uuid:" form. The nil
// UUID is a valid UUID.

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace qiro::agent {

QString uuidText(const QUuid &uuid);
// nullopt when the text is no UUID; `error` then says why.
std::optional<QUuid> parseUuid(QStringView text, QString *error = nullptr);
// A new random (version 4) UUID as text.
QString newUuidText();
inline QString nilUuidText() { return QStringLiteral("00000000-0000-0000-0000-000000000000"); }

} // namespace qiro::agent
