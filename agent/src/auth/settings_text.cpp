#include "auth/settings_text.h"

#include "common/json/json.h"

namespace qiro::agent {

QString encodeTextSetting(const QString &text) {
    return QString::fromStdString(common::json::dumpOrdered(common::json::Json(text.toStdString())));
}

QString decodeTextSetting(const QString &stored) {
    if (stored.startsWith(u'"')) {
        try {
            const auto value = common::json::parseStrict(stored.toUtf8());
            if (value.is_string()) return QString::fromStdString(value.get<std::string>());
        } catch (const common::json::JsonError &) {
        }
    }
    qsizetype begin = 0;
    qsizetype end = stored.size();
    while (begin < end && stored[begin] == u'"')
        ++begin;
    while (end > begin && stored[end - 1] == u'"')
        --end;
    return stored.mid(begin, end - begin);
}

QString encodeProtectedSetting(DataProtection &protection, const QString &text) {
    const QByteArray sealed = protection.protect(text.toUtf8());
    return encodeTextSetting(QString::fromLatin1(sealed.toBase64()));
}

ProtectedSetting unprotectSetting(DataProtection &protection, const QString &text) {
    for (QChar c : text) {
        if (c.unicode() > 0x7f) return {text, false};
    }
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !protection.isProtectedForm(*decoded)) return {text, false};
    try {
        return {QString::fromUtf8(protection.unprotect(*decoded)), false};
    } catch (const std::exception &) {
        return {std::nullopt, true};
    }
}

} // namespace qiro::agent
