#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QUrl>

#include <utility>
#include <vector>

namespace qiro::app {

// Request headers in order, looked up without regard to case.
class HttpHeaderList {
public:
    using Entry = std::pair<QByteArray, QByteArray>;

    HttpHeaderList() = default;
    HttpHeaderList(std::initializer_list<Entry> entries);

    // Replaces the header of that name (at its place) or appends it.
    void set(const QByteArray &name, const QByteArray &value);
    // Sets only when the name is absent.
    void setIfAbsent(const QByteArray &name, const QByteArray &value);
    void remove(QByteArrayView name);
    bool contains(QByteArrayView name) const;
    QByteArray value(QByteArrayView name) const;
    const std::vector<Entry> &entries() const { return entries_; }
    bool isEmpty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
};

struct HttpRequest {
    QByteArray method;
    QUrl url;
    HttpHeaderList headers;
    QByteArray body;
};

} // namespace qiro::app
