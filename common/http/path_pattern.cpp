#include "common/http/path_pattern.h"

#include <QList>

namespace qiro::common::http {

PathPattern::PathPattern(const QString &pattern) : m_pattern(pattern) {
    for (const QString &part : pattern.split(u'/')) {
        Segment s;
        const qsizetype open = part.indexOf(u'{');
        const qsizetype close = open < 0 ? -1 : part.indexOf(u'}', open);
        if (open >= 0 && close > open + 1) {
            s.isParam = true;
            s.prefix = part.left(open);
            s.name = part.mid(open + 1, close - open - 1);
            s.suffix = part.mid(close + 1);
        } else {
            s.prefix = part;
        }
        m_segments.push_back(std::move(s));
    }
}

QList<QString> PathPattern::splitPath(QByteArrayView rawPath) {
    QList<QString> segments;
    for (const QByteArray &part : rawPath.toByteArray().split('/'))
        segments.push_back(QString::fromUtf8(QByteArray::fromPercentEncoding(part)));
    return segments;
}

std::optional<QHash<QString, QString>> PathPattern::match(QByteArrayView rawPath) const {
    return match(splitPath(rawPath));
}

std::optional<QHash<QString, QString>> PathPattern::match(const QList<QString> &pathSegments) const {
    if (size_t(pathSegments.size()) != m_segments.size()) return std::nullopt;
    QHash<QString, QString> params;
    for (qsizetype i = 0; i < pathSegments.size(); ++i) {
        const Segment &s = m_segments[size_t(i)];
        const QString &value = pathSegments[i];
        if (!s.isParam) {
            if (value != s.prefix) return std::nullopt;
            continue;
        }
        if (value.size() <= s.prefix.size() + s.suffix.size() || !value.startsWith(s.prefix) ||
            !value.endsWith(s.suffix))
            return std::nullopt;
        params.insert(s.name, value.mid(s.prefix.size(), value.size() - s.prefix.size() - s.suffix.size()));
    }
    return params;
}

bool PathPattern::moreSpecificThan(const PathPattern &other) const {
    const size_t n = std::min(m_segments.size(), other.m_segments.size());
    for (size_t i = 0; i < n; ++i) {
        const int a = m_segments[i].rank();
        const int b = other.m_segments[i].rank();
        if (a != b) return a > b;
    }
    return false;
}

} // namespace qiro::common::http
