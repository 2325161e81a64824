// The food form's further routes of the stand-in: a food's out-of-stock
// windows, its own settings per branch, and the AI's recipe draft with a fixed
// sample answer (ingredients, unit categories and recipes are the inventory's
// routes). The windows and the branch settings are kept in the stand-in's file.

#include "common/json/lenient.h"
#include "common/sqlite/statement.h"
#include "common/text/persian_digits.h"
#include "testkit/stand_in_cloud/kept_state.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QUuid>

#include <map>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;

using common::json::Json;

namespace {

// Answers the food form's extra calls from two lists kept per food id, stock windows and branch
// overrides. Handlers check the signed-in user, then the body, and touch the store last, so a
// refused request changes no list. Windows are stored without the fields that depend on the clock;
// present() adds those to a copy for each answer. snapshot() and restore() turn the whole store
// into one JSON value and back, and their key names must stay in step. The recipe draft uses none
// of this state.
struct FoodExtrasStore {
    std::map<QString, std::vector<Json>> windows;   // by food id
    std::map<QString, std::vector<Json>> overrides; // by food id
    // Last number used in a "fun-" window id. It is saved with the lists because restarting at 0
    // would hand out ids that restored windows already carry.
    int counter = 0;

    // Both maps become objects keyed by food id. They start as Json::object() so that an empty map
    // is written as {} and not as null.
    Json snapshot() const {
        Json byFood = Json::object();
        for (const auto &[food, list] : windows)
            byFood[food.toStdString()] = list;
        Json branchesByFood = Json::object();
        for (const auto &[food, list] : overrides)
            branchesByFood[food.toStdString()] = list;
        return Json{{"windows", byFood}, {"branch_overrides", branchesByFood}, {"counter", counter}};
    }

    void restore(const Json &saved) {
        // A saved value that is not an object leaves the store as it is; the maps are cleared only
        // after this check.
        if (!saved.is_object()) return;
        windows.clear();
        overrides.clear();
        // Held in a local because items() refers to the object it is called on. Looping over the
        // temporary that value() returns would read a destroyed object.
        const Json byFood = saved.value("windows", Json::object());
        // An entry that is not an array is skipped, so one damaged food does not stop the others
        // from loading.
        for (const auto &[food, list] : byFood.items())
            if (list.is_array()) windows[QString::fromStdString(food)] = list.get<std::vector<Json>>();
        const Json branchesByFood = saved.value("branch_overrides", Json::object());
        for (const auto &[food, list] : branchesByFood.items())
            if (list.is_array()) overrides[QString::fromStdString(food)] = list.get<std::vector<Json>>();
        counter = saved.value("counter", 0);
    }
};

// The name of one of the stand-in's stored branches; none for another id.
std::optional<QString> storedBranchName(StandInCloud &cloud, const QString &id) {
    // SQLite numbers bound parameters from 1 but result columns from 0, hence the 1 in bind and
    // the 0 in get.
    auto st = cloud.db().prepare("SELECT name FROM branches WHERE id = ?");
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    return st.get<QString>(0);
}

// Builds the error object for one refused field, with the message inside an array, for example
// {"branches.1.branch_id": ["..."]}.
Json refusedOverride(const std::string &key, const QString &message) {
    return Json::object({{key, Json::array({s(message)})}});
}

// Missing or unreadable text gives an invalid QDateTime and no exception, so callers must test
// isValid() before they compare.
QDateTime localTime(const Json &j, const char *key) {
    const QString t = lenient::textOr(j, key);
    if (t.isEmpty()) return {};
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
    return d;
}

// As the cloud writes times for people: Persian digits.
QString formatted(const QDateTime &d) {
    if (!d.isValid()) return {};
    return common::toPersianDigits(d.toString(QStringLiteral("yyyy/MM/dd HH:mm")));
}

// The stored window as the cloud answers it: formatted times and whether it holds now.
Json present(Json w) {
    // w is taken by value: the added fields go into the answer and never into the stored window,
    // where they would go stale.
    const QDateTime start = localTime(w, "starts_at"), end = localTime(w, "ends_at");
    const QDateTime now = QDateTime::currentDateTime();
    w["starts_at_formatted"] = s(formatted(start));
    // A window without an end answers null here, not an empty text, so an open end can be told
    // apart.
    w["ends_at_formatted"] = end.isValid() ? Json(s(formatted(end))) : Json(nullptr);
    // The start gets a minute of slack: at 12:00:00 a window starting at 12:00:45 already counts
    // as active, one starting at 12:01:30 does not. The end has no slack, and a window ending
    // exactly now is over.
    w["is_currently_active"] = start.isValid() && start <= now.addSecs(60) && (!end.isValid() || end > now);
    return w;
}

} // namespace

// Registers the routes on the fake cloud. The handlers copy the shared pointer to the store but
// hold the cloud as a plain pointer, so the cloud must outlive them.
void installFoodExtrasRoutes(StandInCloud &cloud) {
    auto st = std::make_shared<FoodExtrasStore>();
    keepStateInDatabase(
        cloud, QStringLiteral("food_extras_routes"), [st] { return st->snapshot(); },
        [&st](const Json &saved) { st->restore(saved); });
    cloud.keepAlive(st);
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;
    auto authed = [c](const HttpRequest &r) { return c->authenticatedUser(r).has_value(); };
    auto unauthorized = [] { return StandInCloud::error(401, QStringLiteral("Unauthenticated.")); };

    f.answerWith("GET", "/v1/vendor/foods/{id}/unavailabilities", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthorized();
        Json list = Json::array();
        // operator[] adds an empty list for a food not seen before, so the answer is [] and not an
        // error, and the food then also appears in later snapshots.
        for (const Json &w : st->windows[r.param(QStringLiteral("id"))])
            list.push_back(present(w));
        return StandInCloud::ok(list);
    });
    f.answerWith("POST", "/v1/vendor/foods/{id}/unavailabilities", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthorized();
        // With exceptions turned off, a malformed body comes back as a discarded value instead of
        // throwing.
        const Json body = Json::parse(r.body.toStdString(), nullptr, false);
        const QDateTime start = localTime(body, "starts_at"), end = localTime(body, "ends_at");
        if (!start.isValid())
            return StandInCloud::error(422, QStringLiteral("The given data was invalid."),
                                       Json::object({{"starts_at", {"زمان شروع الزامی است."}}}));
        // An end equal to the start is refused too, since such a window would cover no time.
        // Without an end the check is skipped and the window stays open.
        if (end.isValid() && end <= start)
            return StandInCloud::error(422, QStringLiteral("The given data was invalid."),
                                       Json::object({{"ends_at", {"زمان پایان باید بعد از شروع باشد."}}}));
        Json w = Json::object();
        // The counter is raised before use, so the first id in an empty store is "fun-1". Numbers
        // are shared by all foods and not reused after a delete.
        w["id"] = s(QStringLiteral("fun-") + QString::number(++st->counter));
        w["food_id"] = s(r.param(QStringLiteral("id")));
        const QString branch = lenient::textOr(body, "branch_id");
        // A null branch means the window covers all branches; clear-active relies on this when it
        // matches by branch.
        w["branch_id"] = branch.isEmpty() ? Json(nullptr) : Json(s(branch));
        w["branch_name"] = branch.isEmpty() ? Json(nullptr) : Json(s(standin::branchName(branch)));
        // body is const, and operator[] on a const Json needs the key to exist. The valid start
        // checked above shows that it does; ends_at and reason are optional and need contains()
        // first.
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
        // erase_if on the list gives no answer of its own here, so an unchanged size is how an
        // unknown window id is noticed and turned into a 404.
        const auto before = list.size();
        std::erase_if(list,
                      [&](const Json &w) { return lenient::textOr(w, "id") == r.param(QStringLiteral("window")); });
        if (list.size() == before) return StandInCloud::error(404, QStringLiteral("Not found."));
        return StandInCloud::ok(nullptr, QStringLiteral("حذف شد"));
    });
    f.answerWith("POST", "/v1/vendor/foods/{id}/unavailabilities/clear-active", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthorized();
        const Json body = Json::parse(r.body.toStdString(), nullptr, false);
        const QString branch = lenient::textOr(body, "branch_id");
        auto &list = st->windows[r.param(QStringLiteral("id"))];
        // Without a branch every active window ends; with one, that branch's and the all-branch ones.
        std::erase_if(list, [&](const Json &w) {
            // Uses the same rule that the list shows, including the minute of slack. Windows that
            // are over or still to come are kept.
            if (!present(w)["is_currently_active"].get<bool>()) return false;
            return branch.isEmpty() || lenient::textOr(w, "branch_id").isEmpty() ||
                   lenient::textOr(w, "branch_id") == branch;
        });
        return StandInCloud::ok(nullptr);
    });

    // A food's own availability and price per branch; a write replaces the whole list.
    f.answerWith("GET", "/v1/vendor/foods/{id}/branch-overrides", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthorized();
        // find() is used instead of operator[] so that reading a food without overrides adds no
        // empty entry to the store.
        const auto found = st->overrides.find(r.param(QStringLiteral("id")));
        return StandInCloud::ok(found == st->overrides.end() ? Json::array() : Json(found->second));
    });
    f.answerWith("PUT", "/v1/vendor/foods/{id}/branch-overrides", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthorized();
        const Json body = Json::parse(r.body.toStdString(), nullptr, false);
        const QString invalid = QStringLiteral("The given data was invalid.");
        // The order matters: a discarded or non-object body stops at is_object(), and contains()
        // guards the const operator[] after it.
        if (!body.is_object() || !body.contains("branches") || !body["branches"].is_array())
            return StandInCloud::error(422, invalid,
                                       refusedOverride("branches", QStringLiteral("فهرست شعب الزامی است.")));
        // The new list is built aside and stored after the loop, so an error in a late entry
        // leaves the earlier list untouched.
        std::vector<Json> stored;
        for (size_t i = 0; i < body["branches"].size(); ++i) {
            const Json &e = body["branches"][i];
            // Errors name the entry by its zero-based position: a bad branch in the second entry
            // is reported under "branches.1.branch_id".
            const std::string at = "branches." + std::to_string(i);
            const QString branch = lenient::textOr(e, "branch_id");
            const std::optional<QString> name = branch.isEmpty() ? std::nullopt : storedBranchName(*c, branch);
            if (!name)
                return StandInCloud::error(422, invalid,
                                           refusedOverride(at + ".branch_id", QStringLiteral("شعبه معتبر نیست.")));
            Json price = e.contains("price_override") ? e["price_override"] : Json(nullptr);
            // Null, or a missing key, means the branch has no price of its own. 0 is accepted as a
            // price, while -1 and the text "1200" are refused.
            if (!price.is_null() && (!price.is_number() || price.get<double>() < 0))
                return StandInCloud::error(
                    422, invalid,
                    refusedOverride(at + ".price_override", QStringLiteral("قیمت شعبه باید عددی نامنفی باشد.")));
            // The branch name comes from the database and not from the request. An entry that
            // leaves out the flags counts as available and in stock.
            stored.push_back(Json::object({{"branch_id", s(branch)},
                                           {"branch_name", s(*name)},
                                           {"is_available", e.value("is_available", true)},
                                           {"is_out_of_stock", e.value("is_out_of_stock", false)},
                                           {"price_override", price}}));
        }
        // An empty "branches" array passes the checks and so removes all overrides of the food.
        st->overrides[r.param(QStringLiteral("id"))] = stored;
        return StandInCloud::ok(nullptr);
    });

    // A fixed sample: two ingredients inventory knows, two it lacks (one of them tap water).
    f.answerWith("POST", "/v1/vendor/ai/inventory/recipe-draft", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthorized();
        Json data = Json::object();
        // The entries differ in shape on purpose of the sample: one has a numeric portion_quantity
        // of 150, the other a quantity given as the text "30". A reader of the draft has to accept
        // both.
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
