// The activity log's recorder: it watches every request the stand-in routes,
// and each change a signed-in user made (a 2xx answer to POST, PUT, PATCH or
// DELETE on a vendor route) becomes one entry, with the record as its GET
// route answered just before and what the change left. Reads, one-time codes,
// uploads, the print agent's own calls and the assistant's drafts change
// nothing a user would look for, and are left out.

#include "common/json/lenient.h"
#include "common/sqlite/statement.h"
#include "common/text/persian_digits.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QRegularExpression>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;
using common::json::Json;

namespace {

struct ActEntity {
    const char *segment;
    const char *category;
    const char *entity;
    const char *noun;
};

const ActEntity kActEntities[] = {
    {"foods", "catalog", "food", "غذا"},
    {"categories", "catalog", "category", "دسته‌بندی"},
    {"menus", "catalog", "menu", "منو"},
    {"dietary-tags", "catalog", "dietary_tag", "برچسب غذایی"},
    {"bundles", "catalog", "bundle", "بسته"},
    {"catalog", "catalog", "catalog", "منو"},
    {"icon-packs", "catalog", "icon_pack", "بسته آیکون"},
    {"modifier-groups", "catalog", "modifier_group", "گروه افزودنی"},
    {"modifier-items", "catalog", "modifier_item", "آیتم افزودنی"},
    {"category-overrides", "catalog", "category_override", "تنظیم شعبه برای دسته‌بندی"},
    {"modifier-group-overrides", "catalog", "modifier_group_override", "تنظیم شعبه برای گروه افزودنی"},
    {"modifier-item-overrides", "catalog", "modifier_item_override", "تنظیم شعبه برای آیتم افزودنی"},
    {"promotions", "catalog", "promotion", "پروموشن"},
    {"ai", "catalog", "catalog_import", "منوی واردشده"},
    {"ingredients", "inventory", "ingredient", "ماده اولیه"},
    {"inventory", "inventory", "inventory", "موجودی"},
    {"orders", "orders", "order", "سفارش"},
    {"table-sessions", "orders", "table_session", "نشست میز"},
    {"tables", "venues", "table", "میز"},
    {"table-groups", "venues", "table_group", "بخش میزها"},
    {"qr-codes", "venues", "qr_code", "کد QR"},
    {"qr-presets", "venues", "qr_preset", "قالب کد QR"},
    {"displays", "venues", "display", "نمایشگر"},
    {"venues", "venues", "venue", "مجموعه"},
    {"delivery-zones", "venues", "delivery_zone", "محدوده ارسال"},
    {"operating-hours", "venues", "operating_hours", "ساعات کاری"},
    {"couriers", "venues", "courier", "پیک"},
    {"print-agents", "printers", "print_agent", "برنامه چاپ"},
    {"print-routing-rules", "printers", "print_routing_rule", "قانون چاپ"},
    {"printers", "printers", "printer", "چاپگر"},
    {"profile", "settings", "profile", "پروفایل"},
    {"onboarding", "settings", "onboarding", "راه‌اندازی مجموعه"},
};

// Sub-routes whose action has a name of its own.
struct ActSub {
    const char *entity;
    const char *segment;
    const char *action; // appended to the entity: "order.cancel"
    const char *title;
};
const ActSub kActSubs[] = {
    {"order", "cancel", "cancel", "لغو سفارش"},
    {"order", "payments", "payment_create", "ثبت پرداخت سفارش"},
    {"order", "status", "status_update", "تغییر وضعیت سفارش"},
    {"order", "mark-waiting-payment", "status_update", "ثبت سفارش در انتظار پرداخت"},
    {"inventory", "adjustments", "adjust", "تعدیل موجودی"},
    {"inventory", "transfers", "document_create", "ثبت سند انبار"},
    {"table", "join", "join", "ادغام میزها"},
    {"table", "unjoin", "unjoin", "جدا کردن میزها"},
    {"table", "release", "release", "آزاد کردن میز"},
    {"table", "sessions", "session_create", "نشستن مهمان سر میز"},
    {"table_session", "actions", "action_create", "ثبت اقدام نشست میز"},
    {"table_session", "extend-time", "extend", "تمدید زمان نشست میز"},
    {"display", "pair", "pair", "جفت کردن نمایشگر"},
    {"display", "disable", "disable", "غیرفعال کردن نمایشگر"},
    {"display", "regenerate-token", "token_update", "ساخت دوباره پیوند نمایشگر"},
    {"promotion", "codes", "code_create", "افزودن کد تخفیف"},
    {"bundle", "duplicate", "duplicate", "کپی بسته"},
    {"qr_code", "claim", "claim", "ثبت کد QR"},
    {"catalog_import", "commit", "import", "ورود منو از فایل"},
    {"catalog", "bulk", "bulk_create", "ساخت گروهی منو"},
    {"profile", "business", "business_update", "ویرایش پروفایل کسب‌وکار"},
    {"profile", "credentials", "credentials_update", "تغییر اطلاعات ورود"},
    {"profile", "sessions", "session_delete", "خروج یک نشست"},
    {"profile", "revoke-others", "sessions_revoke", "خروج از نشست‌های دیگر"},
    {"venue", "custom-domain", "domain_update", "تغییر دامنه اختصاصی"},
    {"venue", "payment-gateway", "gateway_update", "تغییر درگاه پرداخت"},
    {"venue", "cancel-delete", "delete_cancel", "لغو حذف مجموعه"},
    {"promotion_code", "codes", "code_delete", "حذف کد تخفیف"},
};

// Patterns (below "/v1/vendor/") that change nothing a user looks for, or log themselves.
const QRegularExpression &actSkipped() {
    static const QRegularExpression re(QStringLiteral(
        R"(^(employees|roles)(/|$)|^(refresh|forgot-password|reset-password|select-vendor|sync/push)$|otp|)"
        R"(^media/|^uploads$|^ai/(chat|images|sessions|image-templates|inventory|catalog/(food-draft|import/parse))|)"
        R"(preview-token$|theme-studio-token$|/print$|^print-agents/pair$)"));
    return re;
}

// Keys whose values are never written into the log.
bool actSecret(const std::string &key) {
    static const char *const words[] = {"password", "token", "secret", "otp", "pin", "pairing_code", "api_key"};
    for (const char *w : words)
        if (key.find(w) != std::string::npos) return true;
    return false;
}

// A value small enough to show beside its label: a scalar or a short list of scalars.
bool actSmall(const Json &v) {
    if (v.is_primitive()) return true;
    if (!v.is_array() || v.size() > 20) return false;
    for (const Json &x : v)
        if (!x.is_primitive()) return false;
    return true;
}

Json actData(const std::optional<HttpResponse> &r) {
    if (!r || r->status < 200 || r->status >= 300) return nullptr;
    try {
        Json j = common::json::parseStrict(r->body);
        if (j.is_object() && j.contains("data")) j = j["data"];
        // A record handed back under its own name: {"display": {...}}.
        if (j.is_object() && j.size() == 1 && j.begin()->is_object() && j.begin()->contains("id")) j = Json(*j.begin());
        return j;
    } catch (const std::exception &) {
        return nullptr;
    }
}

// The record's name for the entry's description.
QString actName(const Json &record) {
    if (!record.is_object()) return {};
    for (const char *key : {"name", "title", "full_name", "code", "table_number", "display_name"}) {
        if (record.contains(key) && record[key].is_string()) return lenient::textOr(record, key);
        if (record.contains(key) && record[key].is_number()) return QString::fromStdString(record[key].dump());
    }
    if (record.contains("order_number") && !record["order_number"].is_null())
        return QStringLiteral("سفارش ") + common::toPersianDigits(lenient::textFormOr(record, "order_number"));
    // A stock row is named by its ingredient; a stock document by the ingredients of its lines.
    if (record.contains("ingredient") && record["ingredient"].is_object()) return actName(record["ingredient"]);
    if (record.contains("items") && record["items"].is_array()) {
        QStringList names;
        for (const Json &line : record["items"])
            if (const QString n = actName(line); !n.isEmpty() && !names.contains(n)) names << n;
        return names.join(QStringLiteral("، "));
    }
    return {};
}

// The access token an answer hands out (sign-in), found wherever it sits.
QString actTokenIn(const Json &j) {
    if (j.is_object()) {
        if (j.contains("access_token") && j["access_token"].is_string()) return lenient::textOr(j, "access_token");
        for (const auto &[k, v] : j.items())
            if (const QString t = actTokenIn(v); !t.isEmpty()) return t;
    }
    return {};
}

struct ActPlan {
    StandInActivity activity;
    QString kind; // "create", "update", "delete", "auth"
    QString recordId;
    Json body;
    Json before = nullptr;
};

// What the request is, from its route pattern; none when it is left out of the log.
std::optional<ActPlan> actPlan(const HttpRequest &r) {
    const QString method = r.method;
    if (method != u"POST" && method != u"PUT" && method != u"PATCH" && method != u"DELETE") return std::nullopt;
    const QString prefix = QStringLiteral("/v1/vendor/");
    if (!r.routePattern.startsWith(prefix)) return std::nullopt;
    const QString rest = r.routePattern.mid(prefix.size());
    ActPlan plan;
    plan.body = bodyOf(r);
    if (rest == u"signin" || rest == u"otp/verify") {
        plan.kind = QStringLiteral("auth");
        plan.activity = {{},
                         QStringLiteral("auth"),
                         QStringLiteral("auth.signin"),
                         QStringLiteral("ورود به پنل"),
                         QStringLiteral("ورود با برنامه دسکتاپ"),
                         {},
                         nullptr};
        return plan;
    }
    if (rest == u"signout") {
        plan.kind = QStringLiteral("auth");
        plan.activity = {
            {}, QStringLiteral("auth"), QStringLiteral("auth.signout"), QStringLiteral("خروج از پنل"), {}, {}, nullptr};
        return plan;
    }
    if (actSkipped().match(rest).hasMatch()) return std::nullopt;

    QStringList segs = rest.split(u'/');
    QString branch = r.param(QStringLiteral("branch"));
    if (segs.size() > 2 && segs[0] == u"branches" && segs[1] == u"{branch}") segs = segs.mid(2);
    // A venue's branches are their own records.
    const bool venueBranch = segs.size() >= 3 && segs[0] == u"venues" && segs[2] == u"branches";
    const ActEntity *entity = nullptr;
    for (const ActEntity &e : kActEntities)
        if (segs.value(0) == QLatin1String(e.segment)) entity = &e;
    if (!entity) return std::nullopt;
    QString entityKey = QString::fromLatin1(entity->entity);
    QString noun = QString::fromUtf8(entity->noun);
    if (venueBranch) {
        entityKey = QStringLiteral("branch");
        noun = QStringLiteral("شعبه");
        segs = segs.mid(2);
        if (branch.isEmpty()) branch = r.param(QStringLiteral("branch"));
    }
    if (segs.size() > 1 && segs[1].startsWith(u'{')) plan.recordId = r.param(segs[1].mid(1, segs[1].size() - 2));
    // The literal words after the record's own id: "orders/{id}/cancel" -> "cancel".
    QString sub;
    bool hasId = false;
    for (int i = 1; i < segs.size(); ++i) {
        if (segs[i].startsWith(u'{')) {
            hasId = true;
            continue;
        }
        sub = segs[i];
    }
    if (entityKey == u"promotion" && sub == u"codes" && segs.last().startsWith(u'{') && method == u"DELETE")
        entityKey = QStringLiteral("promotion_code");
    if (branch.isEmpty()) branch = lenient::textOr(plan.body, "branch_id");

    StandInActivity &a = plan.activity;
    a.category = QString::fromLatin1(entity->category);
    a.branchId = branch;
    for (const ActSub &x : kActSubs)
        if (entityKey == QLatin1String(x.entity) && sub == QLatin1String(x.segment)) {
            a.action = entityKey + u'.' + QString::fromLatin1(x.action);
            a.title = QString::fromUtf8(x.title);
        }
    if (a.action == u"inventory.document_create") {
        const QString type = lenient::textOr(plan.body, "type");
        if (type == u"inbound") a.title = QStringLiteral("ثبت رسید ورود به انبار");
        if (type == u"transfer") a.title = QStringLiteral("ثبت انتقال بین شعب");
        if (type == u"dispatch") a.title = QStringLiteral("ثبت خروج از انبار");
        if (type == u"waste") a.title = QStringLiteral("ثبت ضایعات انبار");
    }
    const bool whole = sub.isEmpty() || sub == u"status";
    if (method == u"POST" && !hasId && sub.isEmpty())
        plan.kind = QStringLiteral("create");
    else if (method == u"DELETE" && whole)
        plan.kind = QStringLiteral("delete");
    else
        plan.kind = QStringLiteral("update");
    if (a.action.isEmpty()) {
        const bool reorder = sub == u"reorder";
        if (reorder) {
            a.action = entityKey + QStringLiteral(".reorder");
            a.title = QStringLiteral("تغییر ترتیب ") + noun;
        } else if (plan.kind == u"create") {
            a.action = entityKey + QStringLiteral(".create");
            a.title = QStringLiteral("افزودن ") + noun;
        } else if (plan.kind == u"delete") {
            a.action = entityKey + QStringLiteral(".delete");
            a.title = QStringLiteral("حذف ") + noun;
        } else {
            a.action = entityKey + QStringLiteral(".update");
            a.title = QStringLiteral("ویرایش ") + noun;
        }
    }
    return plan;
}

// The keys the user sent, as the record held them before and after.
Json actChanges(const Json &body, const Json &before, const Json &after) {
    Json oldV = Json::object(), newV = Json::object();
    if (!body.is_object()) return nullptr;
    for (const auto &[key, sent] : body.items()) {
        if (actSecret(key)) continue;
        const Json now = after.is_object() && after.contains(key) ? after[key] : sent;
        if (!actSmall(now)) continue;
        if (before.is_object() && before.contains(key)) {
            if (before[key] == now || !actSmall(before[key])) continue;
            oldV[key] = before[key];
        }
        newV[key] = now;
    }
    if (oldV.empty() && newV.empty()) return nullptr;
    Json out = Json::object({{"new", newV}});
    if (!oldV.empty()) out["old"] = oldV;
    return out;
}

// The record's own small values, for what a delete removed.
Json actSnapshot(const Json &record) {
    Json out = Json::object();
    if (!record.is_object()) return out;
    for (const auto &[key, v] : record.items()) {
        if (actSecret(key) || key == "id" || key.ends_with("_id") || key.ends_with("_at") || !actSmall(v)) continue;
        if (v.is_null()) continue;
        out[key] = v;
        if (out.size() >= 12) break;
    }
    return out;
}

// The records the stand-in last answered, by id: the value before a change
// whose route has no GET of its own (an ingredient, a modifier item).
struct ActSeen {
    QHash<QString, Json> records;

    void take(const Json &data) {
        if (data.is_array()) {
            for (const Json &x : data)
                take(x);
            return;
        }
        if (!data.is_object()) return;
        const QString id = lenient::idOr(data, "id");
        if (id.isEmpty()) return;
        if (records.size() > 20000) records.clear();
        Json small = Json::object();
        for (const auto &[key, v] : data.items())
            if (actSmall(v)) small[key] = v;
        records.insert(id, small);
    }
};

QCoro::Task<std::function<void(const HttpResponse &)>> actWatch(StandInCloud *cloud, std::shared_ptr<ActSeen> seen,
                                                                HttpRequest request) {
    if (request.method == u"GET") {
        if (!request.routePattern.startsWith(QStringLiteral("/v1/vendor/"))) co_return {};
        std::function<void(const HttpResponse &)> look = [seen](const HttpResponse &answer) {
            if (answer.status >= 200 && answer.status < 300 && !answer.stream)
                seen->take(actData(std::optional<HttpResponse>(answer)));
        };
        co_return look;
    }
    std::optional<ActPlan> planned = actPlan(request);
    if (!planned) co_return {};
    ActPlan plan = std::move(*planned);
    if (plan.kind != u"auth" || plan.activity.action == u"auth.signout") {
        const std::optional<QString> user = cloud->authenticatedUser(request);
        if (!user) co_return {};
        plan.activity.userId = *user;
    }
    if (plan.activity.action == u"inventory.adjust") {
        // A count has no record of its own: what it was is the branch's stock row of the ingredient.
        HttpRequest list = request;
        list.routePattern = QStringLiteral("/v1/vendor/branches/{branch}/inventory");
        const std::optional<HttpResponse> got = co_await cloud->fake().answerOfGet(list);
        const Json rows = actData(got);
        const QString ingredient = lenient::textOr(plan.body, "ingredient_id");
        if (rows.is_array())
            for (const Json &row : rows)
                if (row.is_object() && lenient::textOr(row, "ingredient_id") == ingredient) plan.before = row;
    } else if (plan.kind == u"update" || plan.kind == u"delete") {
        const std::optional<HttpResponse> got = co_await cloud->fake().answerOfGet(request);
        plan.before = actData(got);
        if (!plan.before.is_object() && !plan.recordId.isEmpty())
            plan.before = seen->records.value(plan.recordId, Json(nullptr));
    }
    std::function<void(const HttpResponse &)> done = [cloud, seen,
                                                      plan = std::move(plan)](const HttpResponse &answer) mutable {
        if (answer.status < 200 || answer.status >= 300 || answer.stream) return;
        const std::optional<HttpResponse> wrapped = answer;
        const Json after = actData(wrapped);
        seen->take(after);
        StandInActivity &a = plan.activity;
        if (plan.kind == u"auth") {
            if (a.userId.isEmpty()) {
                const QString token = actTokenIn(after);
                if (token.isEmpty()) return;
                auto q = cloud->db().prepare("SELECT user_id FROM tokens WHERE access_token = ?");
                q.bind(1, token);
                if (!q.step()) return;
                a.userId = q.get<QString>(0);
            }
        } else if (plan.kind == u"create") {
            const Json record = after.is_object() ? after : plan.body;
            a.description = actName(record).isEmpty() ? actName(plan.body) : actName(record);
            Json made = actChanges(plan.body, nullptr, after);
            if (a.category == u"orders" && after.is_object()) {
                // An order's entry carries its number and total (the ranking report counts them).
                a.properties = Json::object();
                if (after.contains("order_number")) a.properties["order_number"] = after["order_number"];
                if (after.contains("total")) a.properties["total"] = after["total"];
            } else {
                a.properties = made;
            }
        } else if (plan.kind == u"delete") {
            a.description = actName(plan.before);
            const Json gone = actSnapshot(plan.before);
            if (!gone.empty()) a.properties = Json::object({{"old", gone}});
        } else {
            a.description = actName(after).isEmpty() ? actName(plan.before) : actName(after);
            a.properties = actChanges(plan.body, plan.before, after);
        }
        if (a.description.isEmpty()) a.description = a.title;
        recordStandInActivity(*cloud, a);
    };
    co_return done;
}

} // namespace

void installActivityRecorder(StandInCloud &cloud) {
    StandInCloud *c = &cloud;
    auto seen = std::make_shared<ActSeen>();
    cloud.keepAlive(seen);
    cloud.fake().watchChanges([c, seen](HttpRequest request) { return actWatch(c, seen, std::move(request)); });
}

} // namespace qiro::testkit
