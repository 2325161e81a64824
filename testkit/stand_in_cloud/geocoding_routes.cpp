// The map service's place search and reverse geocoding under "/map", and a
// Nominatim-shaped fallback under "/nominatim", over a few sample places in
// Tehran and Mashhad, so the map screens work without the internet.

#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <cmath>

namespace qiro::testkit {

using common::json::Json;

namespace {

// Answers place searches and reverse lookups from one constant table, in two response shapes. Text
// queries go through matching(), which compares folded names, and coordinates go through
// nearest(), which picks the closest entry within a limit. The map routes and the Nominatim ones
// share both helpers and differ in field names, in how they give numbers and in how they report
// that nothing was found. No handler changes any state.
struct Place {
    const char *name;
    const char *kind; // as the map service names it
    const char *province;
    const char *city;
    // District and street are null for whole cities, so they must not be turned into text without
    // a check.
    const char *district;
    const char *street;
    double lat;
    double lng;
};

// Shops and streets are here too: the app leaves them out of its results.
const Place kPlaces[] = {
    {"ونک", "neighbourhood", "تهران", "تهران", "ونک", "خیابان ملاصدرا", 35.7575, 51.4098},
    {"تجریش", "neighbourhood", "تهران", "تهران", "تجریش", "خیابان شهرداری", 35.8045, 51.4330},
    {"یوسف‌آباد", "district", "تهران", "تهران", "یوسف‌آباد",
     "خیابان سید جمال‌الدین اسدآبادی", 35.7330, 51.4115},
    {"تهران", "city", "تهران", "تهران", nullptr, nullptr, 35.6892, 51.3890},
    {"خیابان ولیعصر", "street", "تهران", "تهران", "ونک", "خیابان ولیعصر", 35.7560, 51.4110},
    {"کافه ونک", "restaurant", "تهران", "تهران", "ونک", "خیابان ملاصدرا", 35.7580, 51.4080},
    {"مشهد", "city", "خراسان رضوی", "مشهد", nullptr, nullptr, 36.2970, 59.6062},
    {"احمدآباد", "neighbourhood", "خراسان رضوی", "مشهد", "احمدآباد", "خیابان قائم", 36.3050, 59.5750},
    {"وکیل‌آباد", "admin_level_10", "خراسان رضوی", "مشهد", "وکیل‌آباد",
     "بلوار وکیل‌آباد", 36.3330, 59.5230},
    {"بلوار سجاد", "street", "خراسان رضوی", "مشهد", "سجاد", "بلوار سجاد", 36.3180, 59.5630},
};

// Arabic letter forms and half-spaces written either way match.
QString folded(const QString &text) {
    QString t = text;
    // Arabic yeh and kaf become their Persian forms and the zero-width non-joiner becomes a space.
    // simplified() has to run last, to trim and merge the spaces this leaves.
    t.replace(QChar(0x064A), QChar(0x06CC)).replace(QChar(0x0643), QChar(0x06A9)).replace(QChar(0x200C), u' ');
    return t.simplified();
}

QList<const Place *> matching(const QString &query) {
    QList<const Place *> out;
    const QString q = folded(query);
    // Every name contains the empty string, so without this a blank query would return the whole
    // table.
    if (q.isEmpty()) return out;
    for (const Place &p : kPlaces) {
        const QString name = folded(QString::fromUtf8(p.name));
        // Matching works both ways: "ونک" finds "کافه ونک", and the longer "تهران ونک" finds both
        // "ونک" and "تهران". Results keep the table's order.
        if (name.contains(q) || q.contains(name)) out << &p;
    }
    return out;
}

// The sample place nearest to a point, within 30 km.
const Place *nearest(double lat, double lng) {
    const Place *best = nullptr;
    // Doubles as the limit: a place must be closer than 30 km to be taken at all, and then closer
    // than the best so far. Null means that none was.
    double bestKm = 30;
    for (const Place &p : kPlaces) {
        const double dy = (p.lat - lat) * 111.0;
        // A degree is about 111 km north to south, but a degree of longitude shrinks with the
        // cosine of the latitude. At 35.7 degrees the factor is about 0.81, so 0.1 degree east is
        // about 9 km.
        const double dx = (p.lng - lng) * 111.0 * std::cos(lat * M_PI / 180.0);
        const double km = std::hypot(dx, dy);
        if (km < bestKm) {
            bestKm = km;
            best = &p;
        }
    }
    return best;
}

// Building a JSON string from a null pointer is undefined, so a missing text becomes JSON null
// here.
Json jsonText(const char *t) { return t ? Json(t) : Json(); }

// An optional is needed because 0 is a valid coordinate and cannot stand for a missing one.
std::optional<double> number(const HttpRequest &r, const char *name) {
    bool ok = false;
    const double d = r.queryValue(QString::fromLatin1(name)).toDouble(&ok);
    return ok ? std::optional(d) : std::nullopt;
}

HttpResponse json(const Json &body) { return HttpResponse::json(200, QByteArray::fromStdString(body.dump())); }

} // namespace

void installGeocodingRoutes(StandInCloud &cloud) {
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;

    f.answerWith("GET", "/map/api/search/places", [c](const HttpRequest &r) {
        // Either header is enough; the request is refused when both are missing or empty.
        if (r.header("X-Gavrel-Key").isEmpty() && r.header("Authorization").isEmpty())
            return StandInCloud::error(401, QStringLiteral("Missing map key."));
        const QString q = r.queryValue(u"q");
        c->say(QStringLiteral("[map] search: ") + q);
        Json items = Json::array();
        for (const Place *p : matching(q)) {
            Json item = Json::object();
            item["name"] = p->name;
            item["type"] = p->kind;
            item["lat"] = p->lat;
            item["lng"] = p->lng;
            const QString line =
                QStringLiteral("%1، %2").arg(QString::fromUtf8(p->province), QString::fromUtf8(p->city));
            item["address"] = line.toStdString();
            items.push_back(item);
        }
        return json(Json{{"items", items}});
    });
    f.answerWith("GET", "/map/reverse", [](const HttpRequest &r) {
        const auto lat = number(r, "lat");
        const auto lng = number(r, "lng");
        if (!lat || !lng) return StandInCloud::error(422, QStringLiteral("lat and lng are required."));
        const Place *p = nearest(*lat, *lng);
        // A point far from all samples is a normal answer with status 200 and an empty object, not
        // an error.
        if (!p) return json(Json::object()); // nothing known here
        Json body = Json::object();
        body["province"] = p->province;
        body["city"] = p->city;
        // Both keys are present even for a whole city, with null as their value; the Nominatim
        // answer below leaves them out instead.
        body["district"] = jsonText(p->district);
        body["street"] = jsonText(p->street);
        return json(body);
    });

    // The fallback, shaped as OpenStreetMap's Nominatim answers.
    f.answerWith("GET", "/nominatim/search", [](const HttpRequest &r) {
        Json list = Json::array();
        for (const Place *p : matching(r.queryValue(u"q"))) {
            const QString kind = QString::fromLatin1(p->kind);
            Json item = Json::object();
            // Translates the table's kinds to OpenStreetMap's: a street becomes highway/primary, a
            // restaurant amenity/restaurant, and other kinds become "place" with their own name as
            // type.
            item["class"] = kind == u"street" ? "highway" : kind == u"restaurant" ? "amenity" : "place";
            item["type"] = kind == u"street" ? "primary" : p->kind;
            // Nominatim gives coordinates as text, so 35.7575 goes out as "35.7575000", unlike the
            // plain numbers of the map search.
            item["lat"] = QString::number(p->lat, 'f', 7).toStdString();
            item["lon"] = QString::number(p->lng, 'f', 7).toStdString();
            item["name"] = p->name;
            item["display_name"] =
                QStringLiteral("%1, %2, %3, ایران")
                    .arg(QString::fromUtf8(p->name), QString::fromUtf8(p->city), QString::fromUtf8(p->province))
                    .toStdString();
            list.push_back(item);
        }
        return json(list);
    });
    f.answerWith("GET", "/nominatim/reverse", [](const HttpRequest &r) {
        const auto lat = number(r, "lat");
        // Nominatim calls the longitude "lon", while the map route above reads "lng".
        const auto lng = number(r, "lon");
        // Failures, here and for an unknown point, are sent with status 200 and an "error" key, so
        // a client has to look into the body to notice them.
        if (!lat || !lng) return json(Json{{"error", "Unable to geocode"}});
        const Place *p = nearest(*lat, *lng);
        if (!p) return json(Json{{"error", "Unable to geocode"}});
        Json address = Json::object();
        address["state"] = p->province;
        address["city"] = p->city;
        if (p->district) address["suburb"] = p->district;
        if (p->street) address["road"] = p->street;
        Json body = Json::object();
        body["address"] = address;
        body["display_name"] =
            QStringLiteral("%1, %2").arg(QString::fromUtf8(p->city), QString::fromUtf8(p->province)).toStdString();
        return json(body);
    });
}

} // namespace qiro::testkit
