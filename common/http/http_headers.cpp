#include "common/http/http_headers.h"

#include <algorithm>

namespace qiro::common::http {

bool headerNameEquals(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

HttpHeaders::HttpHeaders(std::initializer_list<Entry> entries) {
    for (const auto &e : entries)
        add(e.first, e.second);
}

void HttpHeaders::add(QByteArray name, QByteArray value) { m_entries.emplace_back(std::move(name), std::move(value)); }

void HttpHeaders::set(QByteArray name, QByteArray value) {
    auto first = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const Entry &e) { return headerNameEquals(e.first, name); });
    if (first == m_entries.end()) {
        add(std::move(name), std::move(value));
        return;
    }
    first->first = std::move(name);
    first->second = std::move(value);
    const QByteArray &kept = first->first;
    m_entries.erase(std::remove_if(std::next(first), m_entries.end(),
                                   [&](const Entry &e) { return headerNameEquals(e.first, kept); }),
                    m_entries.end());
}

void HttpHeaders::remove(QByteArrayView name) {
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry &e) { return headerNameEquals(e.first, name); }),
                    m_entries.end());
}

bool HttpHeaders::contains(QByteArrayView name) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry &e) { return headerNameEquals(e.first, name); });
}

QByteArray HttpHeaders::value(QByteArrayView name, const QByteArray &fallback) const {
    for (const auto &e : m_entries)
        if (headerNameEquals(e.first, name)) return e.second;
    return fallback;
}

QList<QByteArray> HttpHeaders::values(QByteArrayView name) const {
    QList<QByteArray> out;
    for (const auto &e : m_entries)
        if (headerNameEquals(e.first, name)) out.append(e.second);
    return out;
}

bool HttpHeaders::hasToken(QByteArrayView name, QByteArrayView token) const {
    for (const auto &e : m_entries) {
        if (!headerNameEquals(e.first, name)) continue;
        for (const QByteArray &part : e.second.split(','))
            if (headerNameEquals(part.trimmed(), token)) return true;
    }
    return false;
}

} // namespace qiro::common::http
