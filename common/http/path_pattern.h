#pragma once

// Route paths: literal segments and "{name}" parameters, a parameter may have
// literal text around it within its segment ("/tiles/{z}/{x}/{y}.png").
// A parameter matches one non-empty segment; values are percent-decoded.

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace qiro::common::http {

class PathPattern {
public:
    explicit PathPattern(const QString &pattern);

    const QString &pattern() const { return m_pattern; }
    // Parameters by name when the raw (still percent-encoded) path matches.
    std::optional<QHash<QString, QString>> match(QByteArrayView rawPath) const;
    // The same for a path split at '/' and decoded once (`splitPath`), so a
    // server matching every route decodes a request's path only once.
    std::optional<QHash<QString, QString>> match(const QList<QString> &pathSegments) const;
    static QList<QString> splitPath(QByteArrayView rawPath);
    // Orders overlapping patterns: true when this one wins over `other`
    // (the first segment where they differ is more literal here).
    bool moreSpecificThan(const PathPattern &other) const;

private:
    struct Segment {
        QString prefix; // whole segment when not a parameter
        QString name;
        QString suffix;
        bool isParam = false;
        int rank() const { return !isParam ? 2 : (prefix.isEmpty() && suffix.isEmpty() ? 0 : 1); }
    };
    QString m_pattern;
    std::vector<Segment> m_segments;
};

} // namespace qiro::common::http
