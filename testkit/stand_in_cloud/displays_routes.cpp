// The stand-in's TV menu displays: three sample displays (online, offline,
// disabled), TVs waiting to be paired by their codes, and every display route.
// A display's configuration is kept whole, keys the app does not read
// included; an appearance change merges into it as the TV's cloud does.

#include "testkit/stand_in_cloud/kept_state.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include "common/json/lenient.h"
#include "common/sqlite/statement.h"

#include <QDateTime>
#include <QUrl>
#include <QVariant>

#include <algorithm>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;
using common::json::Json;

namespace {

std::string dspNow(int secondsAgo = 0) {
    return s(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODate));
}

// Codes the sample TVs show while they wait to be paired.
const QStringList kWaitingCodes{QStringLiteral("AB12CD34"), QStringLiteral("TV8K2M4Q"), QStringLiteral("QR7X9P2L"),
                                QStringLiteral("LOBBY001"), QStringLiteral("PATIO002")};

struct DisplaysStore {
    Json displays = Json::array();
    QStringList waiting = kWaitingCodes;
    int counter = 100;

    Json configuration(const QString &branch, const char *layout, const char *theme) {
        Json settings = Json::object();
        // Keys only the TV program reads: they travel back untouched.
        settings["tv_firmware_hint"] = "v2.3";
        settings["style"] = Json::object({{"show_vendor_info_box", true},
                                          {"show_food_showcase", true},
                                          {"food_showcase_side", "right"},
                                          {"icon_set", "line"},
                                          {"showbox", Json::object({{"mode", "food"}})},
                                          {"palette_name", theme},
                                          {"mode", layout},
                                          {"ticker_text", "به کافه نارنج خوش آمدید"}});
        settings["theme"] = Json::object({{"font_scale", 1.0}});
        settings["background"] =
            Json::object({{"type", "image"}, {"asset_name", "city_01"}, {"overlay_opacity", 0.35}});
        return Json::object({{"branch_id", s(branch)},
                             {"menu_mode", "automatic"},
                             {"theme", theme},
                             {"layout", layout},
                             {"language", "fa"},
                             {"timezone", "Asia/Tehran"},
                             {"refresh_interval_seconds", 120},
                             {"show_prices", true},
                             {"show_unavailable_items", false},
                             {"settings", settings}});
    }

    void add(const char *id, const char *name, const QString &branch, const char *status, bool active,
             int pingSecondsAgo, const char *device, const char *layout, const char *theme) {
        displays.push_back(Json::object({{"id", id},
                                         {"vendor_id", s(standin::kVendorId)},
                                         {"venue_id", s(standin::kVenueId)},
                                         {"branch_id", s(branch)},
                                         {"name", name},
                                         {"device_identifier", device},
                                         {"pairing_identifier", nullptr},
                                         {"pairing_status", "paired"},
                                         {"setup_status", "complete"},
                                         {"connection_status", status},
                                         {"is_active", active},
                                         {"paired_at", dspNow(86400 * 12)},
                                         {"last_ping_at", dspNow(pingSecondsAgo)},
                                         {"last_applied_cache_key", "rev-1"},
                                         {"last_applied_at", dspNow(3600)},
                                         {"configuration", configuration(branch, layout, theme)},
                                         {"selected_menus", Json::array()},
                                         {"category_overrides", Json::array()},
                                         {"food_overrides", Json::array()},
                                         {"created_at", dspNow(86400 * 12)},
                                         {"updated_at", dspNow(3600)}}));
    }

    void seed() {
        add("dsp-0001", "تلویزیون سالن اصلی", standin::kBranchCenterId, "online", true, 20, "ANDROID-TV-7F3A21",
            "classic_showcase", "qiro_dark");
        add("dsp-0002", "مانیتور پیشخوان", standin::kBranchNorthId, "offline", true, 7200, "FIRE-TV-19C0B4",
            "category_wall", "saffron");
        add("dsp-0003", "بورد تراس", standin::kBranchCenterId, "disabled", false, 86400, "TIZEN-88E2D5",
            "minimalist_list_only", "black_white");
    }

    // The TVs that are on keep pinging, once a minute as a real one does: a
    // stored store read days later still has one online, and two reads within
    // the minute give the same display (stamped on every read, a reload
    // across a second's turn brought a changed one).
    void pingOnline() {
        const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-60);
        for (Json &d : displays) {
            if (lenient::textOr(d, "connection_status") != QLatin1String("online") ||
                !lenient::flagOr(d, "is_active", false))
                continue;
            const QDateTime last = QDateTime::fromString(lenient::textOr(d, "last_ping_at"), Qt::ISODate);
            if (!last.isValid() || last < staleBefore) d["last_ping_at"] = dspNow(20);
        }
    }

    Json *find(const QString &id) {
        for (Json &d : displays)
            if (lenient::textOr(d, "id") == id) return &d;
        return nullptr;
    }

    Json snapshot() const {
        Json w = Json::array();
        for (const QString &c : waiting)
            w.push_back(s(c));
        return Json::object({{"displays", displays}, {"waiting", w}, {"counter", counter}});
    }
    void restore(const Json &saved) {
        displays = saved.value("displays", Json::array());
        waiting.clear();
        for (const Json &c : saved.value("waiting", Json::array()))
            if (c.is_string()) waiting << QString::fromStdString(c.get<std::string>());
        counter = saved.value("counter", 100);
    }
};

// Sets `patch`'s keys in `target`; null removes a key, objects merge.
void dspMerge(Json &target, const Json &patch) {
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it.value().is_null())
            target.erase(it.key());
        else if (it.value().is_object() && target.contains(it.key()) && target[it.key()].is_object() &&
                 it.key() != "background" && it.key() != "showbox" && it.key() != "price_leader")
            dspMerge(target[it.key()], it.value());
        else
            target[it.key()] = it.value();
    }
}

Json menuSummary(StandInCloud &c, const QString &id) {
    auto st = c.db().prepare("SELECT name FROM branch_menus WHERE id = ?");
    st.bind(1, id);
    const QString name = st.step() ? st.get<QString>(0) : QStringLiteral("منو");
    return Json::object(
        {{"id", s(id)}, {"name", s(name)}, {"is_active", true}, {"menu", Json::object({{"name", s(name)}})}});
}

HttpResponse dspInvalid(const char *field, const QString &message) {
    return StandInCloud::error(422, message, Json::object({{field, Json::array({s(message)})}}));
}

} // namespace

void installDisplaysRoutes(StandInCloud &cloud) {
    auto st = std::make_shared<DisplaysStore>();
    st->seed();
    cloud.setProperty("qiroStandInDisplays", QVariant::fromValue(static_cast<void *>(st.get())));
    keepStateInDatabase(
        cloud, QStringLiteral("displays_routes"), [st] { return st->snapshot(); },
        [&st](const Json &saved) { st->restore(saved); });
    cloud.keepAlive(st);
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;
    auto authed = [c](const HttpRequest &r) { return vendorOf(*c, r).has_value(); };
    const QString base = QStringLiteral("/v1/vendor/displays");

    f.answerWith("GET", base, [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        st->pingOnline();
        const QString branch = r.queryValue(u"branch_id");
        const QString status = r.queryValue(u"connection_status");
        Json all = Json::array();
        for (const Json &d : st->displays)
            if ((branch.isEmpty() || lenient::textOr(d, "branch_id") == branch) &&
                (status.isEmpty() || lenient::textOr(d, "connection_status") == status))
                all.push_back(d);
        const int perPage = 15;
        const int page = std::max(1, r.queryValue(u"page").toInt());
        const int total = static_cast<int>(all.size());
        Json items = Json::array();
        for (int i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i)
            items.push_back(all[i]);
        Json body = Json::object();
        body["data"] = items;
        body["meta"] = Json::object({{"current_page", page},
                                     {"last_page", std::max(1, (total + perPage - 1) / perPage)},
                                     {"per_page", perPage},
                                     {"total", total}});
        return HttpResponse::json(200, QByteArray::fromStdString(body.dump()));
    });
    f.answerWith("POST", base + QStringLiteral("/pair"), [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const Json b = bodyOf(r);
        const QString code = lenient::textOr(b, "pairing_identifier");
        if (!st->waiting.contains(code))
            return dspInvalid("pairing_identifier", QStringLiteral("کد اتصال نامعتبر است یا منقضی شده است."));
        st->waiting.removeAll(code);
        const QString id = QStringLiteral("dsp-%1").arg(++st->counter, 4, 10, QChar(u'0'));
        const QString branch = lenient::textOr(b, "branch_id");
        const QString name = lenient::textOr(b, "name");
        st->add("", "", branch, "online", true, 0, "", "classic_showcase", "qiro_dark");
        Json &d = st->displays.back();
        d["id"] = s(id);
        d["name"] = name.isEmpty() ? Json(nullptr) : Json(s(name));
        d["device_identifier"] = s(QStringLiteral("QIRO-TV-") + code);
        d["pairing_identifier"] = s(code);
        d["branch_id"] = branch.isEmpty() ? Json(nullptr) : Json(s(branch));
        d["configuration"]["branch_id"] = d["branch_id"];
        d.erase("setup_status"); // set up later: the cloud leaves it out until then
        return StandInCloud::ok(Json::object({{"display", d}}));
    });
    f.answerWith("GET", base + QStringLiteral("/{id}"), [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        st->pingOnline();
        Json *d = st->find(r.param(QStringLiteral("id")));
        return d ? StandInCloud::ok(*d) : notFound();
    });
    f.answerWith("PATCH", base + QStringLiteral("/{id}"), [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *d = st->find(r.param(QStringLiteral("id")));
        if (!d) return notFound();
        const QString name = lenient::textOr(bodyOf(r), "name").trimmed();
        if (name.isEmpty()) return dspInvalid("name", QStringLiteral("نام نمایشگر الزامی است."));
        (*d)["name"] = s(name);
        (*d)["updated_at"] = dspNow();
        return StandInCloud::ok(*d);
    });
    f.answerWith("GET", base + QStringLiteral("/{id}/setup"), [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        if (!st->find(r.param(QStringLiteral("id")))) return notFound();
        Json branches = Json::array();
        Json menus = Json::array();
        auto q = c->db().prepare("SELECT id, name FROM branches ORDER BY id");
        while (q.step())
            branches.push_back(Json::object({{"id", s(q.get<QString>(0))}, {"name", s(q.get<QString>(1))}}));
        auto m = c->db().prepare("SELECT id FROM branch_menus ORDER BY id");
        while (m.step())
            menus.push_back(menuSummary(*c, m.get<QString>(0)));
        return StandInCloud::ok(Json::object({{"available_branches", branches},
                                              {"available_branch_menus", menus},
                                              {"required_steps", Json::array({"branch"})},
                                              {"optional_steps", Json::array({"menus"})}}));
    });
    const auto applyMenus = [=](Json &d, const Json &b) {
        const QString mode = lenient::textOr(b, "menu_mode");
        if (!mode.isEmpty()) d["configuration"]["menu_mode"] = s(mode);
        Json selected = Json::array();
        if (b.contains("branch_menu_ids") && b["branch_menu_ids"].is_array())
            for (const Json &id : b["branch_menu_ids"])
                if (id.is_string()) selected.push_back(menuSummary(*c, QString::fromStdString(id.get<std::string>())));
        if (mode == QLatin1String("specific") || mode.isEmpty()) d["selected_menus"] = selected;
        if (mode == QLatin1String("automatic")) d["selected_menus"] = Json::array();
    };
    f.answerWith("PATCH", base + QStringLiteral("/{id}/setup"), [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *d = st->find(r.param(QStringLiteral("id")));
        if (!d) return notFound();
        const Json b = bodyOf(r);
        const QString branch = lenient::textOr(b, "branch_id");
        if (branch.isEmpty()) return dspInvalid("branch_id", QStringLiteral("انتخاب شعبه الزامی است."));
        if (lenient::textOr(b, "menu_mode") == QLatin1String("specific") &&
            (!b.contains("branch_menu_ids") || !b["branch_menu_ids"].is_array() || b["branch_menu_ids"].empty()))
            return dspInvalid("branch_menu_ids", QStringLiteral("حداقل یک منو را انتخاب کنید."));
        (*d)["branch_id"] = s(branch);
        if (!(*d)["configuration"].is_object())
            (*d)["configuration"] = st->configuration(branch, "classic_showcase", "qiro_dark");
        (*d)["configuration"]["branch_id"] = s(branch);
        applyMenus(*d, b);
        (*d)["setup_status"] = "complete";
        return StandInCloud::ok(*d);
    });
    f.answerWith("PUT", base + QStringLiteral("/{id}/menus"), [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *d = st->find(r.param(QStringLiteral("id")));
        if (!d) return notFound();
        applyMenus(*d, bodyOf(r));
        return StandInCloud::ok(*d);
    });
    f.answerWith("PUT", base + QStringLiteral("/{id}/appearance"), [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *d = st->find(r.param(QStringLiteral("id")));
        if (!d) return notFound();
        Json &config = (*d)["configuration"];
        if (!config.is_object())
            config = st->configuration(lenient::textOr(*d, "branch_id"), "classic_showcase", "qiro_dark");
        const Json b = bodyOf(r);
        for (auto it = b.begin(); it != b.end(); ++it) {
            if (it.key() == "settings" && it.value().is_object()) {
                if (!config["settings"].is_object()) config["settings"] = Json::object();
                dspMerge(config["settings"], it.value());
            } else if (it.key() != "branch_id" && it.key() != "menu_mode") {
                config[it.key()] = it.value();
            }
        }
        // The TV reads its palette and layout from the style too.
        if (config["settings"].contains("style") && config["settings"]["style"].is_object()) {
            config["settings"]["style"]["palette_name"] = config["theme"];
            config["settings"]["style"]["mode"] = config["layout"];
        }
        (*d)["updated_at"] = dspNow();
        return StandInCloud::ok(*d);
    });
    f.answerWith("PUT", base + QStringLiteral("/{id}/overrides"), [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *d = st->find(r.param(QStringLiteral("id")));
        if (!d) return notFound();
        const Json b = bodyOf(r);
        Json cats = Json::array();
        Json foods = Json::array();
        for (const Json &id : b.value("hidden_category_ids", Json::array()))
            if (id.is_string()) cats.push_back(Json::object({{"category_id", id}, {"is_hidden", true}}));
        for (const Json &id : b.value("hidden_food_ids", Json::array()))
            if (id.is_string()) foods.push_back(Json::object({{"food_id", id}, {"is_hidden", true}}));
        (*d)["category_overrides"] = cats;
        (*d)["food_overrides"] = foods;
        return StandInCloud::ok(*d);
    });
    f.answerWith("POST", base + QStringLiteral("/{id}/background-image"), [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        if (!st->find(r.param(QStringLiteral("id")))) return notFound();
        const QString staged = lenient::textOr(bodyOf(r), "staged_upload_id");
        QString media = staged;
        if (media.isEmpty()) {
            // A direct upload is kept as the chunked ones are.
            media = QStringLiteral("dspbg-%1").arg(++st->counter);
            auto ins = c->db().prepare("INSERT OR REPLACE INTO media_files (id, data) VALUES (?, ?)");
            ins.bind(1, media);
            ins.bind(2, common::sqlite::Blob{r.body});
            ins.step();
        }
        const QString url =
            c->baseUrl().toString(QUrl::StripTrailingSlash) + QStringLiteral("/stand-in-media/") + media;
        return StandInCloud::ok(Json::object({{"id", s(media)}, {"file_url", s(url)}, {"url", s(url)}}));
    });
    f.answerWith("POST", base + QStringLiteral("/{id}/regenerate-token"), [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *d = st->find(r.param(QStringLiteral("id")));
        if (!d) return notFound();
        const QString code = QStringLiteral("RG%1").arg(++st->counter, 6, 10, QChar(u'0'));
        (*d)["pairing_identifier"] = s(code);
        (*d)["connection_status"] = "offline";
        return StandInCloud::ok(Json::object({{"pairing_identifier", s(code)}}));
    });
    f.answerWith("POST", base + QStringLiteral("/{id}/disable"), [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *d = st->find(r.param(QStringLiteral("id")));
        if (!d) return notFound();
        const Json b = bodyOf(r);
        // The wanted state when the request names it; an older client's bare request toggles.
        const bool active = b.contains("disabled") && b["disabled"].is_boolean() ? !b["disabled"].get<bool>()
                                                                                 : !d->value("is_active", true);
        (*d)["is_active"] = active;
        (*d)["connection_status"] = active ? "online" : "disabled";
        (*d)["last_ping_at"] = dspNow();
        return StandInCloud::ok(*d);
    });
    f.answerWith("DELETE", base + QStringLiteral("/{id}"), [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const QString id = r.param(QStringLiteral("id"));
        auto &list = st->displays;
        const auto before = list.size();
        list.erase(
            std::remove_if(list.begin(), list.end(), [&](const Json &d) { return lenient::textOr(d, "id") == id; }),
            list.end());
        if (list.size() == before) return notFound();
        return StandInCloud::ok(nullptr, QStringLiteral("حذف شد"));
    });
}

void addStandInDisplays(StandInCloud &cloud, int count, const QString &namePrefix) {
    auto *st = static_cast<DisplaysStore *>(cloud.property("qiroStandInDisplays").value<void *>());
    if (!st) return;
    for (int i = 1; i <= count; ++i) {
        const std::string id = s(QStringLiteral("dsp-%1").arg(++st->counter, 4, 10, QChar(u'0')));
        const std::string name = s(namePrefix + QString::number(i));
        const std::string device = s(QStringLiteral("TV-EXTRA-%1").arg(i));
        st->add(id.c_str(), name.c_str(), standin::kBranchNorthId, "offline", true, 7200, device.c_str(), "hero_stack",
                "jade");
    }
}

} // namespace qiro::testkit
