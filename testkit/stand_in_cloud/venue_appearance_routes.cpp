// The look of a venue's public menu: the appearance record, the short-lived
// links of the web theme studio and of the menu's preview, and a small web
// studio and preview page of its own, so that `make run` can change a menu's
// colours in the browser and see them in the app.

#include "common/json/lenient.h"
#include "common/sqlite/statement.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;

using common::json::Json;

namespace {

// The venue's slug when it belongs to the vendor.
std::optional<QString> venueSlug(StandInCloud &cloud, const QString &vendor, const QString &venue) {
    // A venue without a slug of its own goes by its id. An unknown venue and another vendor's
    // venue both give nothing, so the handlers answer 404 for either.
    auto st = cloud.db().prepare("SELECT COALESCE(slug, id) FROM venues WHERE id = ? AND vendor_id = ?");
    st.bind(1, venue).bind(2, vendor);
    if (!st.step()) return std::nullopt;
    return st.get<QString>(0);
}

// The text is UTC with milliseconds, and sessionVenue parses expiry times in that same format, so
// the two have to change together.
QString isoIn(int seconds) { return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODateWithMs); }

// Four random 32-bit numbers give 32 hex digits. Each is padded to eight, so 0x1f becomes
// "0000001f" and the length stays constant.
QString newToken() {
    QString t;
    for (int i = 0; i < 4; ++i)
        t += QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0');
    return t;
}

// The key ties three things together: the slot, the name in color_overrides and the field in the
// studio form. The key "bg" also gives the CSS variable "--menu-bg".
Json colorSlot(const char *key, const char *label, const char *light, const char *dark) {
    Json j = Json::object();
    j["key"] = key;
    j["css_var"] = std::string("--menu-") + key;
    j["label"] = label;
    j["default"] = light;
    j["dark_default"] = dark;
    return j;
}

// Any layout other than "showcase" gets the classic texts, so a layout has to be checked before it
// comes here, as the studio's save does. Both layouts share the same four colour slots.
Json schemaOf(const std::string &layout) {
    Json j = Json::object();
    j["key"] = layout;
    j["label"] = layout == "showcase" ? "شوکیس" : "کلاسیک";
    j["description"] =
        layout == "showcase" ? "منوی تصویرمحور با کارت‌های بزرگ" : "فهرست ساده و خوانا";
    j["suitable_for_suggestions"] = Json::array({"cafe", "restaurant"});
    j["color_slots"] = Json::array(
        {colorSlot("primary", "رنگ اصلی", "#E65100", "#FF8A50"), colorSlot("accent", "رنگ تأکید", "#FFB300", "#FFCA28"),
         colorSlot("bg", "پس‌زمینه", "#FFF8F0", "#1B1410"), colorSlot("card", "کارت", "#FFFFFF", "#2A211B")});
    return j;
}

// Can run again on the same database: the tables are created only when absent, and INSERT OR
// IGNORE keeps a look that was already saved for the sample venue.
void prepare(StandInCloud &cloud) {
    auto &db = cloud.db();
    db.exec(R"SQL(
CREATE TABLE IF NOT EXISTS venue_appearances (venue_id TEXT PRIMARY KEY, data TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS theme_studio_sessions (token TEXT PRIMARY KEY, venue_id TEXT NOT NULL,
                                                  expires_at TEXT NOT NULL);
)SQL");
    // The sample café's menu has a warm orange look of its own.
    Json a = Json::object();
    a["id"] = "apr-0001";
    a["vendor_id"] = s(standin::kVendorId);
    a["venue_id"] = s(standin::kVenueId);
    a["layout"] = "showcase";
    // The overrides are one flat object in which the preset's name and key sit beside the colours.
    // Code that walks it must not take every entry for a colour.
    a["color_overrides"] = Json{{"primary", "#E65100"}, {"accent", "#FFB300"},        {"bg", "#FFF8F0"},
                                {"card", "#FFFFFF"},    {"preset_name", "نارنج گرم"}, {"preset_key", "warm_orange"}};
    a["suitable_for"] = Json::array({"cafe"});
    a["schema"] = schemaOf("showcase");
    a["created_at"] = "2026-01-10T09:00:00.000Z";
    a["updated_at"] = "2026-01-10T09:00:00.000Z";
    auto st = db.prepare("INSERT OR IGNORE INTO venue_appearances VALUES (?, ?)");
    st.bind(1, standin::kVenueId).bind(2, QString::fromStdString(a.dump()));
    st.step();
}

// The fallback record is built for the answer and not stored. Its null created_at is what tells
// the studio's save that this is the first change. The vendor is used only for the fallback; a
// stored record carries its own.
Json storedAppearance(StandInCloud &cloud, const QString &vendor, const QString &venue) {
    auto st = cloud.db().prepare("SELECT data FROM venue_appearances WHERE venue_id = ?");
    st.bind(1, venue);
    if (st.step()) return common::json::parseStrict(st.get<QString>(0).toStdString());
    // A venue whose look was never changed: the classic layout, no overrides.
    Json a = Json::object();
    a["id"] = s(QStringLiteral("apr-") + venue);
    a["vendor_id"] = s(vendor);
    a["venue_id"] = s(venue);
    a["layout"] = "classic";
    a["color_overrides"] = nullptr;
    a["suitable_for"] = nullptr;
    a["schema"] = schemaOf("classic");
    a["created_at"] = nullptr;
    a["updated_at"] = nullptr;
    return a;
}

// Replaces the whole record, so a caller reads the appearance, changes it and hands the full
// object back.
void storeAppearance(StandInCloud &cloud, const QString &venue, const Json &a) {
    auto st = cloud.db().prepare("INSERT OR REPLACE INTO venue_appearances VALUES (?, ?)");
    st.bind(1, venue).bind(2, QString::fromStdString(a.dump()));
    st.step();
}

// The venue of a studio link that has not expired.
std::optional<QString> sessionVenue(StandInCloud &cloud, const QString &token) {
    auto st = cloud.db().prepare("SELECT venue_id, expires_at FROM theme_studio_sessions WHERE token = ?");
    st.bind(1, token);
    if (!st.step()) return std::nullopt;
    // An unknown token and an expired one give the same empty result, so both lead to the 403
    // page. Expired rows are not deleted here. A link made at 12:00:00 with 900 seconds is
    // accepted up to 12:15:00.
    if (QDateTime::fromString(st.get<QString>(1), Qt::ISODateWithMs) < QDateTime::currentDateTimeUtc())
        return std::nullopt;
    return st.get<QString>(0);
}

// The title is escaped here but the body goes in as it is, so callers escape the values they put
// into it. Passing both to one arg() call fills the places in a single pass, and a "%2" inside the
// title is left alone.
HttpResponse page(int status, const QString &title, const QString &body) {
    const QString html = QStringLiteral("<!doctype html><html dir=\"rtl\" lang=\"fa\"><head><meta charset=\"utf-8\">"
                                        "<title>%1</title><style>body{font-family:Vazirmatn,sans-serif;margin:24px;"
                                        "max-width:560px}label{display:block;margin:10px 0 4px}.err{color:#B3261E}"
                                        "</style></head><body><h1>%1</h1>%2</body></html>")
                             .arg(title.toHtmlEscaped(), body);
    return HttpResponse::text(status, html.toUtf8(), "text/html; charset=utf-8");
}

// The studio's form over the current look, with errors under the fields.
HttpResponse studioForm(const QString &token, const Json &a, const QMap<QString, QString> &errors, int status,
                        const QString &notice = {}) {
    // A look without overrides holds null here, and reading a key from null would throw; the
    // is_object test turns that case into empty fields.
    const Json overrides = a.value("color_overrides", Json());
    const auto value = [&](const char *key) {
        return overrides.is_object() ? lenient::textOr(overrides, key) : QString();
    };
    QString form = notice.isEmpty() ? QString() : QStringLiteral("<p>%1</p>").arg(notice.toHtmlEscaped());
    // The token travels in a hidden field because the POST finds the venue through it again. The
    // form is the only thing that carries it from page to page.
    form += QStringLiteral("<form method=\"post\" action=\"/theme-studio\"><input type=\"hidden\" name=\"token\" "
                           "value=\"%1\"><label>چینش</label><select name=\"layout\">"
                           "<option value=\"classic\"%2>کلاسیک (فهرستی)</option>"
                           "<option value=\"showcase\"%3>شوکیس (تصویرمحور)</option></select>")
                .arg(token.toHtmlEscaped(),
                     lenient::textOr(a, "layout") == u"showcase" ? QString() : QStringLiteral(" selected"),
                     lenient::textOr(a, "layout") == u"showcase" ? QStringLiteral(" selected") : QString());
    // These names must match the keys that the POST handler checks and the slots in schemaOf; a
    // new colour has to be added in all three places.
    const std::pair<const char *, const char *> fields[] = {
        {"primary", "رنگ اصلی"}, {"accent", "رنگ تأکید"}, {"bg", "پس‌زمینه"}, {"card", "کارت"}};
    for (const auto &[key, label] : fields) {
        const QString k = QString::fromLatin1(key);
        form += QStringLiteral("<label>%1</label><input name=\"%2\" value=\"%3\" placeholder=\"#RRGGBB\">")
                    .arg(QString::fromUtf8(label), k, value(key).toHtmlEscaped());
        // Errors are looked up by the field's own key, so each message appears directly under the
        // input it belongs to.
        if (errors.contains(k)) form += QStringLiteral("<div class=\"err\">%1</div>").arg(errors[k].toHtmlEscaped());
    }
    form += QStringLiteral("<label>نام قالب</label><input name=\"preset_name\" value=\"%1\">"
                           "<p><button type=\"submit\">ذخیره</button></p></form>")
                .arg(value("preset_name").toHtmlEscaped());
    return page(status, QStringLiteral("استودیوی طراحی تم منو"), form);
}

} // namespace

// The tables are prepared before any handler can run. The handlers capture a plain pointer to the
// cloud, which therefore has to outlive them. They also read venues.slug, a column that
// installVenueRoutes adds where it is lacking.
void installVenueAppearanceRoutes(StandInCloud &cloud) {
    prepare(cloud);
    auto &f = cloud.fake();
    StandInCloud *c = &cloud;

    f.answerWith("GET", "/v1/vendor/venues/{id}/appearance", [c](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        const QString id = r.param(QStringLiteral("id"));
        if (!venueSlug(*c, *vendor, id)) return StandInCloud::error(404, QStringLiteral("یافت نشد."));
        return StandInCloud::ok(storedAppearance(*c, *vendor, id));
    });
    f.answerWith("POST", "/v1/vendor/venues/{id}/theme-studio-token", [c](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        const QString id = r.param(QStringLiteral("id"));
        if (!venueSlug(*c, *vendor, id)) return StandInCloud::error(404, QStringLiteral("یافت نشد."));
        const QString token = newToken();
        // 15 * 60 is 900 seconds. The same text is stored and sent, so the app and sessionVenue
        // work with the same moment of expiry.
        const QString expires = isoIn(15 * 60);
        auto st = c->db().prepare("INSERT INTO theme_studio_sessions VALUES (?, ?, ?)");
        st.bind(1, token).bind(2, id).bind(3, expires);
        st.step();
        Json session = Json::object();
        session["token"] = s(token);
        session["studio_url"] = s(c->baseUrl().toString() + QStringLiteral("/theme-studio?token=") + token);
        session["expires_at"] = s(expires);
        c->say(QStringLiteral("theme studio opened for ") + id);
        return StandInCloud::ok(session);
    });
    f.answerWith("POST", "/v1/vendor/venues/{id}/preview-token", [c](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        const QString id = r.param(QStringLiteral("id"));
        const auto slug = venueSlug(*c, *vendor, id);
        if (!slug) return StandInCloud::error(404, QStringLiteral("یافت نشد."));
        // The preview page is addressed by slug rather than by id; for a venue without a slug,
        // venueSlug has already put the id in its place.
        const QString url =
            c->baseUrl().toString() + QStringLiteral("/menu-preview/%1?token=%2").arg(*slug, newToken());
        return StandInCloud::ok(Json{{"preview_url", s(url)}, {"expires_at", s(isoIn(15 * 60))}});
    });

    // The web studio itself: the link's token opens the venue's look for editing.
    f.answerWith("GET", "/theme-studio", [c](const HttpRequest &r) {
        const QString token = r.queryValue(u"token");
        const auto venue = sessionVenue(*c, token);
        if (!venue)
            return page(403, QStringLiteral("پیوند نامعتبر"), QStringLiteral("<p>این پیوند منقضی شده است.</p>"));
        // The studio page is opened by its link and not by a signed-in vendor, so the vendor id
        // comes from the venue. storedAppearance needs it when it builds the fallback record.
        auto st = c->db().prepare("SELECT vendor_id FROM venues WHERE id = ?");
        st.bind(1, *venue);
        const QString vendor = st.step() ? st.get<QString>(0) : QString();
        return studioForm(token, storedAppearance(*c, vendor, *venue), {}, 200);
    });
    f.answerWith("POST", "/theme-studio", [c](const HttpRequest &r) {
        // Browsers send a space in a form as "+", which QUrlQuery does not turn back, so it is
        // replaced before parsing. A real plus arrives as "%2B" and is decoded later in `field`,
        // which is why the order matters.
        const QUrlQuery form(QString::fromUtf8(r.body).replace(u'+', u' '));
        const auto field = [&form](const char *key) {
            return form.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded).trimmed();
        };
        const QString token = field("token");
        const auto venue = sessionVenue(*c, token);
        if (!venue)
            return page(403, QStringLiteral("پیوند نامعتبر"), QStringLiteral("<p>این پیوند منقضی شده است.</p>"));
        auto st = c->db().prepare("SELECT vendor_id FROM venues WHERE id = ?");
        st.bind(1, *venue);
        const QString vendor = st.step() ? st.get<QString>(0) : QString();
        Json a = storedAppearance(*c, vendor, *venue);
        Json overrides = a.value("color_overrides", Json());
        // Erasing a key from a null value would throw, so a look without overrides starts from an
        // empty object.
        if (!overrides.is_object()) overrides = Json::object();
        static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        QMap<QString, QString> errors;
        for (const char *key : {"primary", "accent", "bg", "card"}) {
            if (!form.hasQueryItem(QString::fromLatin1(key))) continue; // not sent: kept
            const QString v = field(key);
            // A colour sent empty removes the override, which lets the layout's default apply
            // again. A valid one is stored in capitals, so "#ffb300" becomes "#FFB300"; "#fb0"
            // fails the six-digit pattern.
            if (v.isEmpty()) {
                overrides.erase(key);
            } else if (!hex.match(v).hasMatch()) {
                errors.insert(QString::fromLatin1(key), QStringLiteral("رنگ باید به شکل #RRGGBB باشد."));
            } else {
                overrides[key] = s(v.toUpper());
            }
        }
        const QString layout = field("layout");
        // Unlike the colours, the layout is required: a form without it gives an empty string,
        // which is refused here.
        if (layout != u"classic" && layout != u"showcase")
            errors.insert(QStringLiteral("layout"), QStringLiteral("چینش نامعتبر است."));
        // All fields are checked before anything is stored, and `a` has not been changed yet, so
        // one wrong field means that none of the form is saved.
        if (!errors.isEmpty()) return studioForm(token, a, errors, 422);
        const QString preset = field("preset_name");
        // An empty name that was sent clears both the name and the key. A different name drops the
        // key, since that belongs to the earlier preset. The same name changes nothing, so editing
        // one colour of a preset keeps its preset_key.
        if (preset.isEmpty() && form.hasQueryItem(QStringLiteral("preset_name"))) {
            overrides.erase("preset_name");
            overrides.erase("preset_key");
        } else if (!preset.isEmpty() && lenient::textOr(overrides, "preset_name") != preset) {
            overrides["preset_name"] = s(preset);
            overrides.erase("preset_key");
        }
        a["layout"] = s(layout);
        a["schema"] = schemaOf(s(layout));
        // An empty set of overrides is stored as null, the same form a venue has before its first
        // change.
        a["color_overrides"] = overrides.empty() ? Json() : overrides;
        const QString now = isoIn(0);
        // The creation time is set on the first save only, while the update time moves with each
        // one.
        if (a.value("created_at", Json()).is_null()) a["created_at"] = s(now);
        a["updated_at"] = s(now);
        storeAppearance(*c, *venue, a);
        c->say(QStringLiteral("menu look saved for ") + *venue);
        return studioForm(
            token, a, {}, 200,
            QStringLiteral(
                "ذخیره شد. برنامه قیرو با بازکردن دوباره آن را نشان می‌دهد."));
    });
    f.answerWith("GET", "/menu-preview/{slug}", [c](const HttpRequest &r) {
        // The COALESCE mirrors venueSlug, so a link made with an id in place of the slug finds its
        // venue too.
        auto st = c->db().prepare("SELECT id, vendor_id, name FROM venues WHERE COALESCE(slug, id) = ?");
        st.bind(1, r.param(QStringLiteral("slug")));
        if (!st.step()) return page(404, QStringLiteral("یافت نشد"), {});
        const QString venue = st.get<QString>(0), vendor = st.get<QString>(1), name = st.get<QString>(2);
        const Json a = storedAppearance(*c, vendor, venue);
        const Json o = a.value("color_overrides", Json());
        // A colour that is missing or empty falls back to the page's own default. Stored text is
        // escaped because it ends up inside a style attribute.
        const auto colour = [&o](const char *key, const char *fallback) {
            const QString v = o.is_object() ? lenient::textOr(o, key) : QString();
            return v.isEmpty() ? QString::fromLatin1(fallback) : v.toHtmlEscaped();
        };
        // The places are, in order, the outer background, the card, the primary border, the
        // venue's name and the accent dot. One arg() call fills all five in a single pass, so a
        // percent sign in a venue's name cannot take a later value.
        const QString body =
            QStringLiteral(
                "<div style=\"background:%1;padding:16px;border-radius:12px\"><div style=\"background:%2;"
                "padding:16px;border-radius:12px;border-top:6px solid %3\"><p>پیش‌نمایش منوی %4</p>"
                "<span style=\"color:%5\">●</span></div></div>")
                .arg(colour("bg", "#FFFFFF"), colour("card", "#F5F5F5"), colour("primary", "#6750A4"),
                     name.toHtmlEscaped(), colour("accent", "#7D5260"));
        return page(200, name, body);
    });
}

} // namespace qiro::testkit
