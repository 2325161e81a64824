#include "core/platform/networking/http_request.h"

namespace qiro::app {

namespace {
bool sameName(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() &&
           QByteArray(a.data(), a.size()).compare(QByteArray(b.data(), b.size()), Qt::CaseInsensitive) == 0;
}
} // namespace

HttpHeaderList::HttpHeaderList(std::initializer_list<Entry> entries) {
    for (const auto &e : entries)
        set(e.first, e.second);
}

void HttpHeaderList::set(const QByteArray &name, const QByteArray &value) {
    for (auto &entry : entries_) {
        if (sameName(entry.first, name)) {
            entry.second = value;
            return;
        }
    }
    entries_.emplace_back(name, value);
}

void HttpHeaderList::setIfAbsent(const QByteArray &name, const QByteArray &value) {
    if (!contains(name)) entries_.emplace_back(name, value);
}

void HttpHeaderList::remove(QByteArrayView name) {
    std::erase_if(entries_, [&](const Entry &e) { return sameName(e.first, name); });
}

bool HttpHeaderList::contains(QByteArrayView name) const {
    for (const auto &entry : entries_) {
        if (sameName(entry.first, name)) return true;
    }
    return false;
}

QByteArray HttpHeaderList::value(QByteArrayView name) const {
    for (const auto &entry : entries_) {
        if (sameName(entry.first, name)) return entry.second;
    }
    return {};
}

} // namespace qiro::app
