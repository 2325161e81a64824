#include "features/venues/data/geocoding_service.h"

#include "common/json/lenient.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "core/networking/reply_wait.h"

#include <QCoro/QCoroNetworkReply>
#include <QDebug>
#include <QFile>
#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

using common::json::Json;

namespace {

constexpr int kTimeoutMs = 4000;
const char *kUserAgent = "QiroVendorApp/1.0 (Qt; Mobile)";

bool containsAny(const QString &text, std::initializer_list<const char *> words) {
    for (const char *w : words)
        if (text.contains(QLatin1String(w))) return true;
    return false;
}

bool isOneOf(const QString &text, std::initializer_list<const char *> words) {
    for (const char *w : words)
        if (text == QLatin1String(w)) return true;
    return false;
}

// The map service answers areas, not streets or shops.
bool acceptsKind(const std::optional<QString> &kind) {
    if (!kind) return true;
    const QString k = *kind;
    if (isOneOf(k, {"street", "road", "highway", "poi", "building", "house_number", "shop", "amenity", "restaurant"}))
        return false;
    if (isOneOf(k,
                {"city",    "cities",   "province",       "provinces",     "state",        "states",  "county", "town",
                 "village", "district", "districts",      "neighbourhood", "suburb",       "quarter", "zone",   "zones",
                 "area",    "areas",    "administrative", "region",        "municipality", "place",   "places"}))
        return true;
    if (containsAny(k, {"city", "province", "admin", "area", "district", "zone"})) return true;
    if (containsAny(k, {"street", "road", "poi", "shop"})) return false;
    return true;
}

// Both parts present and non-empty, joined by the Arabic comma.
QString joinParts(const std::optional<QString> &a, const std::optional<QString> &b) {
    QStringList parts;
    if (a && !a->isEmpty()) parts << *a;
    if (b && !b->isEmpty()) parts << *b;
    return parts.join(QStringLiteral("، "));
}

} // namespace

HttpGavrelGeocodingService::HttpGavrelGeocodingService(Settings settings)
    : settings_(std::move(settings)), network_(std::make_unique<QNetworkAccessManager>()) {}

HttpGavrelGeocodingService::~HttpGavrelGeocodingService() = default;

HttpGavrelGeocodingService::Settings HttpGavrelGeocodingService::settingsFor(const QString &apiBaseUrl,
                                                                             const QString &mapServiceKey) {
    Settings s;
    s.mapServiceKey = mapServiceKey;
    const QUrl base(apiBaseUrl);
    const bool onThisMachine =
        base.host() == QLatin1String("localhost") || base.host().startsWith(QLatin1String("127."));
    const QString map = qEnvironmentVariable("QIRO_MAP_SERVICE_URL");
    const QString osm = qEnvironmentVariable("QIRO_NOMINATIM_URL");
    if (!map.isEmpty())
        s.mapServiceBase = QUrl(map);
    else if (onThisMachine)
        s.mapServiceBase = QUrl(apiBaseUrl + QStringLiteral("/map"));
    if (!osm.isEmpty())
        s.nominatimBase = QUrl(osm);
    else if (onThisMachine)
        s.nominatimBase = QUrl(apiBaseUrl + QStringLiteral("/nominatim"));
    else
        s.nominatimBase = QUrl(QStringLiteral("https://nominatim.openstreetmap.org"));
    return s;
}

QStringList HttpGavrelGeocodingService::tileTemplatesFor(const QString &apiBaseUrl, const Settings &settings) {
    const QString given = qEnvironmentVariable("QIRO_MAP_TILE_URL");
    if (!given.isEmpty()) return {given};
    const QUrl base(apiBaseUrl);
    if (base.host() == QLatin1String("localhost") || base.host().startsWith(QLatin1String("127.")))
        return {apiBaseUrl + QStringLiteral("/tiles/{z}/{x}/{y}")};
    QStringList out;
    if (settings.mapServiceBase.isValid() && !settings.mapServiceBase.isEmpty()) {
        QString service = settings.mapServiceBase.toString();
        if (service.endsWith(u'/')) service.chop(1);
        out << service + QStringLiteral("/{style}/{z}/{x}/{y}.png");
    }
    out << QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    return out;
}

QString HttpGavrelGeocodingService::coordinateText(double value) {
    QString t = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!t.contains(u'.') && !t.contains(u'e') && !t.contains(u'n') && !t.contains(u'i')) t += QStringLiteral(".0");
    return t;
}

namespace {
// Deletes the reply later unless its network access already deleted it.
struct GeocodeReplyHolder {
    QPointer<QNetworkReply> reply;
    ~GeocodeReplyHolder() {
        if (reply) reply->deleteLater();
    }
    QNetworkReply *get() const { return reply.data(); }
    QNetworkReply *operator->() const { return reply.data(); }
};
} // namespace

QCoro::Task<HttpGavrelGeocodingService::Answer> HttpGavrelGeocodingService::get(QUrl url, bool mapService) {
    QNetworkRequest request(url);
    if (mapService) {
        request.setRawHeader("X-Gavrel-Key", settings_.mapServiceKey.toUtf8());
        request.setRawHeader("Authorization", "Bearer " + settings_.mapServiceKey.toUtf8());
    }
    request.setRawHeader("User-Agent", kUserAgent);
    if (mapService) request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply *sent = network_->get(request);
    const GeocodeReplyHolder reply{sent};
    // Our wait, not QCoro's: a reply deleted with its network access ends it
    // (WaitAbandoned) instead of leaving this suspended for good.
    co_await waitForReply(sent, ReplyStage::Finished, common::systemClock(), std::nullopt);
    if (!reply.get()) throw common::WaitAbandoned{};
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (answer.status != 200) co_return answer;
    try {
        // The body is UTF-8 whatever the reply says.
        answer.body = common::json::parseStrict(reply->readAll().toStdString());
    } catch (const std::exception &) {
    }
    co_return answer;
}

QCoro::Task<QList<LocationSearchResult>> HttpGavrelGeocodingService::searchLocations(QString query, double latitude,
                                                                                     double longitude) {
    const QString q = query.trimmed();
    if (q.isEmpty()) co_return QList<LocationSearchResult>{};
    if (!settings_.mapServiceBase.isEmpty()) {
        try {
            QUrl url = settings_.mapServiceBase;
            url.setPath(url.path() + QStringLiteral("/api/search/places"));
            QUrlQuery params;
            params.addQueryItem(QStringLiteral("q"), q);
            params.addQueryItem(QStringLiteral("type"), QStringLiteral("areas"));
            params.addQueryItem(QStringLiteral("limit"), QStringLiteral("10"));
            params.addQueryItem(QStringLiteral("lat"), coordinateText(latitude));
            params.addQueryItem(QStringLiteral("lng"), coordinateText(longitude));
            url.setQuery(params.query(QUrl::FullyEncoded), QUrl::StrictMode);
            const Answer a = co_await get(url, true);
            if (a.status == 200 && a.body) {
                auto hits = parseGavrelSearchResults(*a.body);
                if (!hits.isEmpty()) co_return hits;
            }
        } catch (const std::exception &e) {
            qWarning().noquote() << "[Geocoding] map service search failed:" << e.what();
        }
    }
    if (settings_.nominatimBase.isEmpty()) co_return QList<LocationSearchResult>{};
    try {
        QUrl url = settings_.nominatimBase;
        url.setPath(url.path() + QStringLiteral("/search"));
        url.setQuery(QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(q)) +
                         QStringLiteral("&format=json&accept-language=fa,en&addressdetails=1&limit=10"),
                     QUrl::StrictMode);
        const Answer a = co_await get(url, false);
        if (a.status == 200 && a.body && a.body->is_array()) co_return parseOsmSearchResults(*a.body);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Geocoding] Nominatim search failed:" << e.what();
    }
    co_return QList<LocationSearchResult>{};
}

QCoro::Task<std::optional<ReverseGeocodeResult>> HttpGavrelGeocodingService::reverseGeocode(double latitude,
                                                                                            double longitude) {
    if (!settings_.mapServiceBase.isEmpty()) {
        try {
            QUrl url = settings_.mapServiceBase;
            url.setPath(url.path() + QStringLiteral("/reverse"));
            url.setQuery(QStringLiteral("lat=%1&lng=%2").arg(coordinateText(latitude), coordinateText(longitude)));
            const Answer a = co_await get(url, true);
            if (a.status == 200 && a.body && a.body->is_object()) co_return parseGavrelResponse(*a.body);
        } catch (const std::exception &e) {
            qWarning().noquote() << "[Geocoding] map service reverse lookup failed:" << e.what();
        }
    }
    if (settings_.nominatimBase.isEmpty()) co_return std::nullopt;
    try {
        QUrl url = settings_.nominatimBase;
        url.setPath(url.path() + QStringLiteral("/reverse"));
        url.setQuery(QStringLiteral("lat=%1&lon=%2&format=json&accept-language=fa,en")
                         .arg(coordinateText(latitude), coordinateText(longitude)));
        const Answer a = co_await get(url, false);
        if (a.status == 200 && a.body && a.body->is_object()) co_return parseOsmResponse(*a.body);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Geocoding] Nominatim reverse lookup failed:" << e.what();
    }
    co_return std::nullopt;
}

QList<LocationSearchResult> HttpGavrelGeocodingService::parseGavrelSearchResults(const Json &body) {
    Json items = Json::array();
    if (body.is_array()) {
        items = body;
    } else if (body.is_object()) {
        const Json &list = lenient::at(body, {"items", "results", "places", "data", "value"});
        if (list.is_array())
            items = list;
        else
            items.push_back(body);
    }
    QList<LocationSearchResult> out;
    for (const Json &item : items) {
        if (!item.is_object()) continue;
        auto kind = lenient::textForm(item, {"type", "category", "class", "fclass"});
        if (kind) *kind = kind->toLower();
        if (!acceptsKind(kind)) continue;
        std::optional<double> lat, lng;
        // The first of the names that is there decides, read or not.
        if (lenient::firstPresentKey(item, {"lat", "latitude"})) {
            lat = lenient::number(item, {"lat", "latitude"}, lenient::NumericText::accepted);
        } else if (const Json &geom = lenient::at(item, "geom");
                   geom.is_object() && lenient::at(geom, "coordinates").is_array()) {
            const Json &c = lenient::at(geom, "coordinates");
            if (c.size() >= 2) {
                lng = lenient::numberValue(c[0], lenient::NumericText::accepted);
                lat = lenient::numberValue(c[1], lenient::NumericText::accepted);
            }
        } else if (const Json &loc = lenient::at(item, "location"); loc.is_object()) {
            const Json &la = lenient::at(loc, {"lat", "latitude"});
            const Json &lo = lenient::at(loc, {"lng", "lon", "longitude"});
            lat = lenient::numberValue(la, lenient::NumericText::accepted);
            lng = lenient::numberValue(lo, lenient::NumericText::accepted);
        }
        if (lenient::firstPresentKey(item, {"lng", "lon", "longitude"}))
            lng = lenient::number(item, {"lng", "lon", "longitude"}, lenient::NumericText::accepted);
        if (!lat || !lng) continue;
        LocationSearchResult r;
        r.lat = *lat;
        r.lng = *lng;
        r.title = lenient::textFormOr(item, {"title", "name", "text", "display_name", "formatted_address"},
                                      QStringLiteral("موقعیت"));
        const auto sub = lenient::textForm(
            item, {"address", "formatted_address", "description", "neighbourhood", "district", "city"});
        if (sub && *sub != r.title) r.subtitle = sub;
        out << r;
    }
    return out;
}

QList<LocationSearchResult> HttpGavrelGeocodingService::parseOsmSearchResults(const Json &body) {
    QList<LocationSearchResult> out;
    if (!body.is_array()) return out;
    for (const Json &item : body) {
        if (!item.is_object()) continue;
        const QString cls = lenient::textFormOr(item, "class").toLower();
        const QString type = lenient::textFormOr(item, "type").toLower();
        const bool accepted =
            cls == u"place" || cls == u"boundary" ||
            isOneOf(type, {"city", "town", "village", "state", "province", "administrative", "suburb", "neighbourhood",
                           "district", "borough", "quarter", "region", "county", "municipality", "city_district"});
        if (!accepted) continue;
        const auto lat = lenient::number(item, "lat", lenient::NumericText::accepted);
        const auto lng = lenient::number(item, "lon", lenient::NumericText::accepted);
        if (!lat || !lng) continue;
        const QString display = lenient::textFormOr(item, "display_name");
        const QString name = lenient::textFormOr(item, "name");
        LocationSearchResult r;
        r.lat = *lat;
        r.lng = *lng;
        r.title = !name.isEmpty() ? name : display.section(u',', 0, 0).trimmed();
        if (!display.isEmpty() && display != r.title) r.subtitle = display;
        out << r;
    }
    return out;
}

ReverseGeocodeResult HttpGavrelGeocodingService::parseGavrelResponse(const Json &body) {
    const Json &address = lenient::at(body, "address");
    if (!address.is_null() && !address.is_object())
        throw common::json::JsonError("key \"address\": expected an object");
    const auto pick = [&](lenient::Keys top, lenient::Keys nested) {
        if (const Json &v = lenient::at(body, top); !v.is_null()) return lenient::textFormValue(v);
        return lenient::textForm(address, nested);
    };
    ReverseGeocodeResult r;
    r.province = pick({"province", "state"}, {"province", "state"});
    r.city = pick({"city", "county", "town"}, {"city", "county", "town"});
    const auto district = pick({"district", "neighbourhood"}, {"district", "neighbourhood"});
    const auto street = pick({"street", "road"}, {"street", "road"});
    std::optional<QString> text = lenient::textForm(body, {"formatted_address", "display_name"});
    if (!text) text = lenient::textForm(address, {"formatted_address", "display_name"});
    if (!text) text = lenient::textForm(body, "name");
    if (!text && (district || street)) text = joinParts(district, street);
    r.address = text;
    return r;
}

ReverseGeocodeResult HttpGavrelGeocodingService::parseOsmResponse(const Json &body) {
    const Json &a = lenient::at(body, "address");
    if (!a.is_null() && !a.is_object()) throw common::json::JsonError("key \"address\": expected an object");
    ReverseGeocodeResult r;
    r.province = lenient::textForm(a, {"state", "province", "region"});
    r.city = lenient::textForm(a, {"city", "town", "county", "municipality", "village"});
    const auto neighbourhood = lenient::textForm(a, {"neighbourhood", "suburb", "city_district"});
    const auto road = lenient::textForm(a, {"road", "pedestrian", "street"});
    if (neighbourhood || road)
        r.address = joinParts(neighbourhood, road);
    else
        r.address = lenient::textFormOr(body, "display_name");
    return r;
}

namespace {

QString nameOf(const Json &o) { return lenient::textFormOr(o, "name").trimmed(); }

} // namespace

QList<IranProvince> readIranProvinces(const QByteArray &json) {
    try {
        const Json root = common::json::parseStrict(json.toStdString());
        if (!root.is_array()) return {};
        QList<IranProvince> out;
        for (const Json &p : root) {
            if (!p.is_object()) continue;
            lenient::integer<qint64>(p, "id", lenient::refuseAsJsonError);
            IranProvince province;
            province.name = nameOf(p);
            const Json &cities = lenient::at(p, "cities");
            if (!cities.is_null() && !cities.is_array())
                throw common::json::JsonError("key \"cities\": expected a list");
            if (cities.is_array()) {
                for (const Json &c : cities) {
                    if (!c.is_object()) continue;
                    lenient::integer<qint64>(c, "id", lenient::refuseAsJsonError);
                    // Read for their types only; nothing else uses them.
                    if (const Json &e = lenient::at(c, "english_name"); !e.is_null() && !e.is_string())
                        throw common::json::JsonError("key \"english_name\": expected text");
                    for (const char *k : {"latitude", "longitude"})
                        if (lenient::present(c, k) && !lenient::number(c, k, lenient::NumericText::accepted))
                            throw common::json::JsonError(std::string("key \"") + k + "\": expected a number");
                    if (!lenient::at(c, "provinceId").is_null())
                        lenient::integer<qint64>(c, "provinceId", lenient::refuseAsJsonError);
                    else
                        lenient::integer<qint64>(c, "province_id", lenient::refuseAsJsonError);
                    province.cities << nameOf(c);
                }
            }
            out << province;
        }
        return out;
    } catch (const std::exception &e) {
        qWarning().noquote() << "[IranLocations] provinces file unreadable:" << e.what();
        return {};
    }
}

namespace {
QCoro::Task<std::shared_ptr<const IranLocationsService>> readBundled() {
    QFile file(QStringLiteral(":/qiro/app/assets/data/iran_provinces_cities.json"));
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    co_return std::make_shared<const IranLocationsService>(readIranProvinces(bytes));
}
} // namespace

IranLocationsProvider *makeBundledIranLocationsProvider(QObject *parent) {
    return new IranLocationsProvider([] { return readBundled(); }, parent);
}

} // namespace qiro::app
