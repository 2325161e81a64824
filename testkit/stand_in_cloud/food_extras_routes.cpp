// The food form's further routes of the stand-in: a food's out-of-stock
// windows, the inventory's ingredients and unit categories, a food's recipe
// (formula) and the AI's recipe draft with a fixed sample answer. Kept in
// memory for the stand-in's lifetime.

#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QUuid>

#include <map>

namespace qiro::testkit {

using namespace routes;

using common::json::Json;

namespace {

QString extrasText(const Json &j, const char *key) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_string()) return {};
    return QString::fromStdString(j[key].get<std::string>());
}

Json scale(const char *id, const char *category, const char *name, const char *symbol, double multiplier, bool base) {
    return Json::object({{"id", id},
                         {"unit_category_id", category},
                         {"name", name},
                         {"symbol", symbol},
                         {"multiplier", multiplier},
                         {"is_base", base},
                         {"is_variable", false}});
}

Json category(const char *id, const char *name, Json scales) {
    Json base;
    for (const Json &sc : scales)
        if (sc["is_base"].get<bool>()) base = sc;
    return Json::object({{"id", id}, {"name", name}, {"scales", scales}, {"base_scale", base}});
}

struct FoodExtrasStore {
    Json unitCategories = Json::array();
    std::vector<Json> ingredients;
    std::map<QString, std::vector<Json>> windows; // by food id
    std::map<QString, Json> formulas; // by food id: {"notes", "ingredients": [{"ingredient_id", "quantity"}]}
    int counter = 0;

    FoodExtrasStore() {
        unitCategories.push_back(category("uc-weight", "وزن",
                                          Json::array({scale("us-gram", "uc-weight", "گرم", "g", 1, true),
                                                       scale("us-kilo", "uc-weight", "کیلوگرم", "kg", 1000, false)})));
        unitCategories.push_back(category("uc-volume", "حجم",
                                          Json::array({scale("us-ml", "uc-volume", "میلیلیتر", "ml", 1, true),
                                                       scale("us-liter", "uc-volume", "لیتر", "l", 1000, false)})));
        unitCategories.push_back(
            category("uc-count", "تعداد", Json::array({scale("us-piece", "uc-count", "عدد", "pcs", 1, true)})));
        // Prices per base unit (toman per gram, per millilitre, per piece).
        add("ing-rice", "برنج ایرانی", "uc-weight", 250, {});
        add("ing-meat", "گوشت چرخکرده", "uc-weight", 900, {{"brn-0001", 950}, {"brn-0002", 980}});
        add("ing-onion", "پیاز", "uc-weight", 40, {});
        add("ing-saffron", "زعفران", "uc-weight", std::nullopt, {});
        add("ing-tomato", "گوجه فرنگی", "uc-weight", 60, {});
    }

    Json categoryById(const QString &id) const {
        for (const Json &c : unitCategories)
            if (extrasText(c, "id") == id) return c;
        return nullptr;
    }

    void add(const char *id, const char *name, const char *cat, std::optional<double> price,
             std::vector<std::pair<const char *, double>> branchPrices) {
        Json i = Json::object();
        i["id"] = id;
        i["vendor_id"] = s(standin::kVendorId);
        i["name"] = name;
        i["unit_category_id"] = cat;
        i["unit_category"] = categoryById(QString::fromLatin1(cat));
        i["unit_price"] = price ? Json(*price) : Json(nullptr);
        i["is_infinite"] = false;
        i["is_active"] = true;
        Json inv = Json::array();
        for (const auto &[branch, p] : branchPrices)
            inv.push_back(Json::object({{"branch_id", branch}, {"unit_price", p}}));
        i["branch_inventories"] = inv;
        ingredients.push_back(i);
    }

    const Json *ingredient(const QString &id) const {
        for (const Json &i : ingredients)
            if (extrasText(i, "id") == id) return &i;
        return nullptr;
    }
};

QDateTime localTime(const Json &j, const char *key) {
    const QString t = extrasText(j, key);
    if (t.isEmpty()) return {};
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
    return d;
}

// As the cloud writes times for people: Persian digits.
QString formatted(const QDateTime &d) {
    if (!d.isValid()) return {};
    QString out = d.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
    for (QChar &ch : out)
        if (ch >= u'0' && ch <= u'9') ch = QChar(0x06F0 + (ch.unicode() - u'0'));
    return out;
}

// The stored window as the cloud answers it: formatted times and whether it holds now.
Json present(Json w) {
    const QDateTime start = localTime(w, "starts_at"), end = localTime(w, "ends_at");
    const QDateTime now = QDateTime::currentDateTime();
    w["starts_at_formatted"] = s(formatted(start));
    w["ends_at_formatted"] = end.isValid() ? Json(s(formatted(end))) : Json(nullptr);
    w["is_currently_active"] = start.isValid() && start <= now.addSecs(60) && (!end.isValid() || end > now);
    return w;
}

QString branchName(const QString &id) {
    if (id == standin::kBranchCenterId) return QStringLiteral("شعبه مرکزی");
    if (id == standin::kBranchNorthId) return QStringLiteral("شعبه شمال");
    return {};
}

} // namespace

std::optional<Json> standInIngredient(StandInCloud &cloud, const QString &id) {
    auto *st = static_cast<FoodExtrasStore *>(cloud.property("qiroStandInFoodExtras").value<void *>());
    if (!st) return std::nullopt;
    if (const Json *i = st->ingredient(id)) return *i;
    return std::nullopt;
}

void installFoodExtrasRoutes(StandInCloud &cloud) {
    auto st = std::make_shared<FoodExtrasStore>();
    cloud.keepAlive(st);
    cloud.setProperty("qiroStandInFoodExtras", QVariant::fromValue(static_cast<void *>(st.get())));
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;
    auto authed = [c](const HttpRequest &r) { return c->authenticatedUser(r).has_value(); };
    auto unauthorized = [] { return StandInCloud::error(401, QStringLiteral("Unauthenticated.")); };

    f.answerWith("GET", "/v1/vendor/foods/{id}/unavailabilities", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthorized();
        Json list = Json::array();
        for (const Json &w : st->windows[r.param(QStringLiteral("id"))])
            list.push_back(present(w));
        return StandInCloud::ok(list);
    });
    f.answerWith("POST", "/v1/vendor/foods/{id}/unavailabilities", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthorized();
        const Json body = Json::parse(r.body.toStdString(), nullptr, false);
        const QDateTime start = localTime(body, "starts_at"), end = localTime(body, "ends_at");
        if (!start.isValid())
            return StandInCloud::error(422, QStringLiteral("The given data was invalid."),
                                       Json::object({{"starts_at", {"زمان شروع الزامی است."}}}));
        if (end.isValid() && end <= start)
            return StandInCloud::error(422, QStringLiteral("The given data was invalid."),
                                       Json::object({{"ends_at", {"زمان پایان باید بعد از شروع باشد."}}}));
        Json w = Json::object();
        w["id"] = s(QStringLiteral("fun-") + QString::number(++st->counter));
        w["food_id"] = s(r.param(QStringLiteral("id")));
        const QString branch = extrasText(body, "branch_id");
        w["branch_id"] = branch.isEmpty() ? Json(nullptr) : Json(s(branch));
        w["branch_name"] = branch.isEmpty() ? Json(nullptr) : Json(s(branchName(branch)));
        w["starts_at"] = body["starts_at"];
        w["ends_at"] = body.contains("ends_at") ? body["ends_at"] : Json(nullptr);
        w["status"] = body.value("status", "out_of_stock");
        w["reason"] = body.contains("reason") ? body["reason"] : Json(nullptr);
        w["is_active"] = true;
        st->windows[r.param(QStringLiteral("id"))].push_back(w);
        return StandInCloud::ok(present(w));
    });
    f.answerWith("DELETE", "/v1/vendor/foods/{id}/unavailabilities/{window}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthorized();
        auto &list = st->windows[r.param(QStringLiteral("id"))];
        const auto before = list.size();
        std::erase_if(list, [&](const Json &w) { return extrasText(w, "id") == r.param(QStringLiteral("window")); });
        if (list.size() == before) return StandInCloud::error(404, QStringLiteral("Not found."));
        return StandInCloud::ok(nullptr, QStringLiteral("حذف شد"));
    });
    f.answerWith("POST", "/v1/vendor/foods/{id}/unavailabilities/clear-active", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthorized();
        const Json body = Json::parse(r.body.toStdString(), nullptr, false);
        const QString branch = extrasText(body, "branch_id");
        auto &list = st->windows[r.param(QStringLiteral("id"))];
        // Without a branch every active window ends; with one, that branch's and the all-branch ones.
        std::erase_if(list, [&](const Json &w) {
            if (!present(w)["is_currently_active"].get<bool>()) return false;
            return branch.isEmpty() || extrasText(w, "branch_id").isEmpty() || extrasText(w, "branch_id") == branch;
        });
        return StandInCloud::ok(nullptr);
    });

    f.answerWith("GET", "/v1/vendor/unit-categories", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthorized();
        return StandInCloud::ok(st->unitCategories);
    });
    f.answerWith("GET", "/v1/vendor/ingredients", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthorized();
        const QString search = r.queryValue(u"search").trimmed();
        Json list = Json::array();
        for (const Json &i : st->ingredients)
            if (search.isEmpty() || extrasText(i, "name").contains(search, Qt::CaseInsensitive)) list.push_back(i);
        return StandInCloud::ok(list);
    });
    f.answerWith("POST", "/v1/vendor/ingredients", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthorized();
        const Json body = Json::parse(r.body.toStdString(), nullptr, false);
        const QString name = extrasText(body, "name").trimmed();
        if (name.isEmpty())
            return StandInCloud::error(422, QStringLiteral("The given data was invalid."),
                                       Json::object({{"name", {"نام ماده اولیه الزامی است."}}}));
        const QString id = QStringLiteral("ing-") + QUuid::createUuid().toString(QUuid::Id128).left(10);
        std::optional<double> price;
        if (body.contains("unit_price") && body["unit_price"].is_number()) price = body["unit_price"].get<double>();
        std::vector<std::pair<const char *, double>> none;
        const std::string idText = s(id), nameText = s(name), category = s(extrasText(body, "unit_category_id"));
        st->add(idText.c_str(), nameText.c_str(), category.c_str(), price, none);
        Json &made = st->ingredients.back();
        made["is_infinite"] = body.value("is_infinite", false);
        if (body.contains("branch_prices") && body["branch_prices"].is_array())
            made["branch_inventories"] = body["branch_prices"];
        if (body.contains("venue_id")) made["venue_id"] = body["venue_id"];
        return StandInCloud::ok(made);
    });

    f.answerWith("GET", "/v1/vendor/foods/{id}/formula", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthorized();
        const auto it = st->formulas.find(r.param(QStringLiteral("id")));
        if (it == st->formulas.end()) return StandInCloud::ok(nullptr);
        Json formula = Json::object();
        formula["food_id"] = s(r.param(QStringLiteral("id")));
        formula["formula_type"] = "recipe";
        formula["notes"] = it->second.value("notes", Json(nullptr));
        Json entries = Json::array();
        for (const Json &e : it->second["ingredients"]) {
            Json entry = Json::object();
            entry["ingredient_id"] = e["ingredient_id"];
            entry["quantity"] = e["quantity"];
            if (const Json *i = st->ingredient(extrasText(e, "ingredient_id"))) entry["ingredient"] = *i;
            entries.push_back(entry);
        }
        formula["ingredients"] = entries;
        return StandInCloud::ok(formula);
    });
    f.answerWith("PUT", "/v1/vendor/foods/{id}/formula", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthorized();
        const Json body = Json::parse(r.body.toStdString(), nullptr, false);
        if (!body.is_object() || !body.contains("ingredients") || !body["ingredients"].is_array())
            return StandInCloud::error(422, QStringLiteral("The given data was invalid."),
                                       Json::object({{"ingredients", {"فهرست مواد الزامی است."}}}));
        for (const Json &e : body["ingredients"])
            if (!st->ingredient(extrasText(e, "ingredient_id")))
                return StandInCloud::error(422, QStringLiteral("The given data was invalid."),
                                           Json::object({{"ingredients", {"ماده اولیه ناشناخته است."}}}));
        st->formulas[r.param(QStringLiteral("id"))] = body;
        return StandInCloud::ok(body);
    });
    f.answerWith("DELETE", "/v1/vendor/foods/{id}/formula", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthorized();
        st->formulas.erase(r.param(QStringLiteral("id")));
        return StandInCloud::ok(nullptr);
    });

    // A fixed sample: two ingredients inventory knows, two it lacks (one of them tap water).
    f.answerWith("POST", "/v1/vendor/ai/inventory/recipe-draft", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthorized();
        Json data = Json::object();
        data["ingredients"] =
            Json::array({Json::object({{"ingredient_id", "ing-rice"},
                                       {"ingredient_name", "برنج ایرانی"},
                                       {"portion_quantity", 150},
                                       {"unit_hint", "گرم"}}),
                         Json::object({{"ingredient_id", ""}, {"ingredient_name", "پیاز"}, {"quantity", "30"}})});
        data["suggested_new_ingredients"] = Json::array(
            {Json::object({{"name", "کره حیوانی"},
                           {"portion_quantity", 20},
                           {"unit_category_id", "uc-weight"},
                           {"unit_scale_name", "کیلوگرم"},
                           {"estimated_unit_price", 800000}}),
             Json::object({{"name", "آب شهری"}, {"suggested_quantity", "200"}, {"unit_category_name", "حجم"}})});
        data["preparation_notes"] = "برنج را دم کنید و کره را در پایان اضافه کنید.";
        data["is_low_margin"] = false;
        return StandInCloud::ok(data);
    });
}

} // namespace qiro::testkit
