#pragma once

// Small helpers every route installer of the stand-in cloud uses.

#include "common/json/json.h"
#include "testkit/cloud/fake_cloud.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace qiro::testkit {

class StandInCloud;

namespace routes {

inline std::string s(const QString &t) { return t.toStdString(); }
// The signed-in user's vendor, or nothing for an anonymous request.
std::optional<QString> vendorOf(StandInCloud &cloud, const HttpRequest &r);
// 401 "Unauthenticated."
HttpResponse unauthenticated();
// A route only a signed-in vendor reaches: the handler is called with the
// request and the vendor's id; an anonymous request gets unauthenticated().
template <class Handler>
auto forVendor(StandInCloud &cloud, Handler handler) {
    return [&cloud, handler = std::move(handler)](const HttpRequest &r) -> HttpResponse {
        const std::optional<QString> vendor = vendorOf(cloud, r);
        if (!vendor) return unauthenticated();
        return handler(r, *vendor);
    };
}
// The routes of one installer that only a signed-in vendor reaches (forVendor).
struct VendorRoutes {
    FakeCloud &fake;
    StandInCloud &cloud;
    template <class Handler>
    void answer(const QString &method, const QString &path, Handler handler) const {
        fake.answerWith(method, path, forVendor(cloud, std::move(handler)));
    }
};
// 404 "یافت نشد."
HttpResponse notFound();
// The request's JSON object; an empty object for no body, bad JSON or another kind of value.
common::json::Json bodyOf(const HttpRequest &r);
// 422 with the message under one field.
HttpResponse invalid(const char *field, const QString &message);
// A part of a multipart/form-data body: its bytes as sent, and a file part's name.
struct FormPart {
    QByteArray data;
    std::optional<QString> fileName;
};
std::map<QString, FormPart> multipartParts(const HttpRequest &r);
// The same, name -> bytes (a file part's bytes as sent).
std::map<QString, QByteArray> multipartFormParts(const HttpRequest &r);

} // namespace routes
} // namespace qiro::testkit
