#pragma once

// Ordered HTTP header list with case-insensitive lookup. Names and values are
// kept as the bytes that came over the wire (values trimmed).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <utility>
#include <vector>

namespace qiro::common::http {

class HttpHeaders {
public:
    using Entry = std::pair<QByteArray, QByteArray>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Entry> entries);

    // Appends, keeping any earlier header of the same name.
    void add(QByteArray name, QByteArray value);
    // Replaces every header of that name by one (at the first one's place).
    void set(QByteArray name, QByteArray value);
    void remove(QByteArrayView name);

    bool contains(QByteArrayView name) const;
    // First value of that name, or `fallback`.
    QByteArray value(QByteArrayView name, const QByteArray &fallback = {}) const;
    QList<QByteArray> values(QByteArrayView name) const;
    // True when a comma-separated value of that header equals `token`
    // ignoring case ("Connection: keep-alive, Upgrade" has "upgrade").
    bool hasToken(QByteArrayView name, QByteArrayView token) const;

    const std::vector<Entry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.empty(); }
    qsizetype size() const { return qsizetype(m_entries.size()); }

private:
    std::vector<Entry> m_entries;
};

bool headerNameEquals(QByteArrayView a, QByteArrayView b);

} // namespace qiro::common::http
