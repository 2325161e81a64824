#pragma once

// How the identity settings hold texts in app_settings. A text is written
// as a JSON string, escaped, so a value holding '"' or '\' stays valid JSON.
// Reading also takes the older unescaped form (the text between quotes).
// Secrets are written protected: the Base64 text of the protected bytes.

#include "auth/data_protection.h"

#include <QString>

#include <optional>

namespace qiro::agent {

QString encodeTextSetting(const QString &text);
// A stored JSON string gives its value; any other text loses every leading
// and trailing double quote.
QString decodeTextSetting(const QString &stored);

// Throws AgentError::config when the text cannot be protected.
QString encodeProtectedSetting(DataProtection &protection, const QString &text);

struct ProtectedSetting {
    std::optional<QString> value; // absent when it could not be opened
    bool unreadable = false;      // protected, but not with this user's key
};
// `text` is the decoded setting text. A value not in the protected form
// (written before protection was in use) is returned unchanged.
ProtectedSetting unprotectSetting(DataProtection &protection, const QString &text);

} // namespace qiro::agent
