#include "domain/uuid_text.h"

#include <cctype>

namespace qiro::agent {

QString uuidText(const QUuid &uuid) { return uuid.toString(QUuid::WithoutBraces); }

QString newUuidText() { return uuidText(QUuid::createUuid()); }

std::optional<QUuid> parseUuid(QStringView text, QString *error) {
    auto fail = [&](QString why) -> std::optional<QUuid> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    QStringView body = text;
    if (body.startsWith(u"urn:uuid:", Qt::CaseInsensitive))
        body = body.mid(9);
    else if (body.size() == 38 && body.front() == u'{' && body.back() == u'}')
        body = body.mid(1, 36);

    QString hex;
    hex.reserve(32);
    if (body.size() == 36) {
        for (qsizetype i = 0; i < 36; ++i) {
            const QChar c = body[i];
            const bool hyphenSlot = i == 8 || i == 13 || i == 18 || i == 23;
            if (hyphenSlot) {
                if (c != u'-')
                    return fail(
                        QStringLiteral("invalid group separator: expected `-`, found `%1` at %2").arg(c).arg(i + 1));
                continue;
            }
            if (!isxdigit(c.unicode() < 128 ? c.toLatin1() : 'x'))
                return fail(
                    QStringLiteral("invalid character: expected [0-9a-fA-F-], found `%1` at %2").arg(c).arg(i + 1));
            hex.append(c);
        }
    } else if (body.size() == 32) {
        for (qsizetype i = 0; i < 32; ++i) {
            const QChar c = body[i];
            if (!isxdigit(c.unicode() < 128 ? c.toLatin1() : 'x'))
                return fail(
                    QStringLiteral("invalid character: expected [0-9a-fA-F], found `%1` at %2").arg(c).arg(i + 1));
            hex.append(c);
        }
    } else {
        return fail(QStringLiteral("invalid length: expected 32 or 36 characters, found %1").arg(body.size()));
    }
    const QString canonical =
        hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20, 12);
    return QUuid::fromString(canonical);
}

} // namespace qiro::agent
