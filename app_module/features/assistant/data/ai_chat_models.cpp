#include "features/assistant/data/ai_chat_models.h"
#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include "common/text/persian_digits.h"

#include <QUuid>

#include <functional>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::assistant {

AiPendingClarification AiPendingClarification::fromJson(const Json &j) {
    return {lenient::textForm(j, "call_id"), lenient::textForm(j, "field"), lenient::textForm(j, "message")};
}

AiExecutedAction AiExecutedAction::fromJson(const Json &j) {
    AiExecutedAction a;
    if (!j.is_object()) return a;
    a.tool = lenient::textFormOr(j, "tool");
    a.status = lenient::textForm(j, "status").value_or(QStringLiteral("unknown"));
    if (j.contains("data") && j["data"].is_object()) a.data = j["data"];
    if (j.contains("errors") && j["errors"].is_object()) a.errors = j["errors"];
    return a;
}

Json AiExecutedAction::value(const char *key) const {
    if (!data || !data->contains(key)) return nullptr;
    return (*data)[key];
}

std::optional<Json> AiExecutedAction::objectAt(const char *key) const {
    const Json v = value(key);
    if (v.is_object()) return v;
    return std::nullopt;
}

QList<Json> AiExecutedAction::objectsAt(const char *key) const {
    QList<Json> out;
    const Json v = value(key);
    if (!v.is_array()) return out;
    for (const auto &e : v)
        if (e.is_object()) out << e;
    return out;
}

bool AiExecutedAction::isVisibleToUser() const {
    if (tool == u"get_app_guide") return false;
    const bool readOnly = tool.startsWith(u"query_") || tool.startsWith(u"get_") || tool.startsWith(u"search_");
    if (!readOnly) return true;
    const Json d = data.value_or(Json::object());
    for (const char *key : {"presentation_modes", "metrics", "foods", "popular_items", "low_stock_items"})
        if (lenient::arrayLength(d, key) > 0) return true;
    return lenient::present(d, "total_sales") || lenient::present(d, "total_inventory_value");
}

QStringList AiExecutedAction::presentationModes() const {
    const Json v = value("presentation_modes");
    if (!v.is_array()) return {QStringLiteral("carousel")};
    QStringList out;
    for (const auto &e : v)
        out << lenient::textFormValue(e).value_or(QString());
    return out;
}

bool AiExecutedAction::hasInventorySummaryMode() const {
    return presentationModes().contains(QStringLiteral("inventory_summary")) ||
           (tool == u"get_inventory_analytics_summary" && !value("total_inventory_value").is_null());
}

bool AiExecutedAction::hasPopularItemsMode() const {
    return presentationModes().contains(QStringLiteral("popular_items")) ||
           (tool == u"get_popular_items_report" && !popularItems().isEmpty());
}

bool AiExecutedAction::hasAnalyticsSummaryMode() const {
    return presentationModes().contains(QStringLiteral("analytics_summary")) ||
           (tool == u"get_sales_analytics_summary" && !value("total_sales").is_null());
}

bool AiExecutedAction::isNoneMode() const {
    const QStringList modes = presentationModes();
    return modes.size() == 1 && modes.first() == u"none";
}

Json AiExecutedAction::foods() const {
    const Json v = value("foods");
    return v.is_array() ? v : Json::array();
}

std::optional<QString> AiExecutedAction::chartType() const {
    const auto c = chart();
    if (!c || !c->contains("type") || (*c)["type"].is_null()) return std::nullopt;
    return lenient::textFormValue((*c)["type"]).value_or(QString());
}

bool AiExecutedAction::hasValidChart() const {
    const auto c = chart();
    if (!c) return false;
    const QString type = c->contains("type") ? lenient::textFormValue((*c)["type"]).value_or(QString()) : QString();
    const char *key = nullptr;
    std::size_t least = 0;
    if (type == u"line")
        key = "points", least = 3;
    else if (type == u"bar")
        key = "bars", least = 2;
    else if (type == u"pie")
        key = "slices", least = 2;
    else
        return false;
    return c->contains(key) && (*c)[key].is_array() && (*c)[key].size() >= least;
}

QString AiExecutedAction::displayName() const {
    const Json d = data.value_or(Json::object());
    const auto nameOr = [&](const char *nested) {
        QString n = lenient::textFormOr(d, "name");
        if (n.isEmpty() && nested && d.contains(nested) && d[nested].is_object())
            n = lenient::textFormOr(d[nested], "name");
        return n;
    };
    // `opening` ends with the opening quote, `closing` starts with the closing one.
    const auto quoted = [](const QString &plain, const QString &opening, const QString &name,
                           const QString &closing = QStringLiteral("»")) {
        return name.isEmpty() ? plain : opening + name + closing;
    };
    // Counts and pages in Persian digits, as everywhere in the app.
    const auto digits = [](int n) { return common::toPersianDigits(QString::number(n)); };
    const auto counted = [digits](const QString &plain, int count, const QString &prefix, const QString &suffix) {
        return count >= 1 ? prefix + digits(count) + suffix : plain;
    };
    const auto totalOr = [&](const char *list) {
        if (lenient::present(d, "total")) return lenient::textFormValue(d["total"]).value_or(QString()).toInt();
        return int(lenient::arrayLength(d, list));
    };

    // Tools whose title never carries a detail.
    static const QHash<QString, QString> plain = {
        {QStringLiteral("delete_food"), QStringLiteral("حذف غذا از کاتالوگ")},
        {QStringLiteral("reorder_foods"), QStringLiteral("تغییر چینش غذاها")},
        {QStringLiteral("delete_menu"), QStringLiteral("حذف منو")},
        {QStringLiteral("delete_category"), QStringLiteral("حذف دسته‌بندی")},
        {QStringLiteral("reorder_categories"), QStringLiteral("تغییر ترتیب دسته‌بندی‌ها")},
        {QStringLiteral("update_modifier_group"), QStringLiteral("ویرایش تنظیمات گروه افزودنی")},
        {QStringLiteral("delete_modifier_group"), QStringLiteral("حذف گروه افزودنی")},
        {QStringLiteral("update_modifier_item"), QStringLiteral("ویرایش گزینه افزودنی")},
        {QStringLiteral("delete_modifier_item"), QStringLiteral("حذف گزینه افزودنی")},
        {QStringLiteral("attach_modifier_group_to_food"), QStringLiteral("اتصال گروه افزودنی به غذا")},
        {QStringLiteral("attach_dietary_tag_to_food"),
         QStringLiteral("تنظیم برچسب‌های رژیمی غذا")},
        {QStringLiteral("update_branch_food_override"), QStringLiteral("شخصی‌سازی غذا برای شعبه")},
        {QStringLiteral("get_catalog_overview"), QStringLiteral("دریافت ساختار کلی کاتالوگ")},
        {QStringLiteral("update_ingredient"), QStringLiteral("ویرایش اطلاعات ماده اولیه")},
        {QStringLiteral("delete_ingredient"), QStringLiteral("حذف ماده اولیه از انبار")},
        {QStringLiteral("query_food_formula"), QStringLiteral("استعلام فرمول رسپی غذا")},
        {QStringLiteral("upsert_modifier_formula"), QStringLiteral("تنظیم مصرف انبار برای گزینه افزودنی")},
        {QStringLiteral("get_app_guide"), QStringLiteral("راهنمای کار با سیستم")},
    };
    if (const auto it = plain.constFind(tool); it != plain.cend()) return *it;

    if (tool == u"create_category")
        return quoted(QStringLiteral("ایجاد دسته‌بندی جدید"),
                      QStringLiteral("ایجاد دسته‌بندی «"), nameOr("category"));
    if (tool == u"create_food")
        return quoted(QStringLiteral("ایجاد غذای جدید"), QStringLiteral("ایجاد غذای «"), nameOr("food"));
    if (tool == u"update_food")
        return quoted(QStringLiteral("ویرایش اطلاعات غذا"), QStringLiteral("ویرایش غذای «"), nameOr("food"));
    if (tool == u"attach_category_to_menu") {
        const QString category = lenient::textFormOr(d, "category_name"), menu = lenient::textFormOr(d, "menu_name");
        if (category.isEmpty() || menu.isEmpty()) return QStringLiteral("اتصال دسته‌بندی به منو");
        return QStringLiteral("اتصال دسته‌بندی «") + category + QStringLiteral("» به «") + menu +
               QStringLiteral("»");
    }
    if (tool == u"query_foods") {
        const int count = totalOr("foods");
        const int page = lenient::present(d, "current_page")
                             ? lenient::textFormValue(d["current_page"]).value_or(QString()).toInt()
                             : 1;
        if (count <= 0) return QStringLiteral("استعلام کاتالوگ (موردی یافت نشد)");
        return QStringLiteral("یافتن %1 غذا در کاتالوگ (صفحه %2)").arg(digits(count), digits(page));
    }
    if (tool == u"query_menus")
        return counted(QStringLiteral("استعلام منوها"), int(lenient::arrayLength(d, "menus")),
                       QStringLiteral("استعلام منوها ("), QStringLiteral(" مورد)"));
    if (tool == u"create_menu")
        return quoted(QStringLiteral("ایجاد منوی جدید"), QStringLiteral("ایجاد منوی «"), nameOr(nullptr));
    if (tool == u"update_menu")
        return quoted(QStringLiteral("ویرایش منو"), QStringLiteral("ویرایش منوی «"), nameOr(nullptr));
    if (tool == u"query_categories")
        return counted(QStringLiteral("استعلام دسته‌بندی‌ها"),
                       int(lenient::arrayLength(d, "categories")),
                       QStringLiteral("یافتن دسته‌بندی‌ها ("), QStringLiteral(" دسته)"));
    if (tool == u"update_category")
        return quoted(QStringLiteral("ویرایش دسته‌بندی"),
                      QStringLiteral("ویرایش دسته‌بندی «"), nameOr(nullptr));
    if (tool == u"query_modifiers")
        return counted(QStringLiteral("استعلام افزودنی‌ها"), int(lenient::arrayLength(d, "groups")),
                       QStringLiteral("استعلام گروه‌های افزودنی ("), QStringLiteral(" گروه)"));
    if (tool == u"create_modifier_group")
        return quoted(QStringLiteral("ایجاد گروه افزودنی"), QStringLiteral("ایجاد گروه افزودنی «"), nameOr(nullptr));
    if (tool == u"create_modifier_item")
        return quoted(QStringLiteral("افزودن گزینه جدید افزودنی"), QStringLiteral("افزودن گزینه «"), nameOr(nullptr),
                      QStringLiteral("» به افزودنی"));
    if (tool == u"query_dietary_tags")
        return counted(QStringLiteral("استعلام برچسب‌های رژیمی"),
                       int(lenient::arrayLength(d, "tags")),
                       QStringLiteral("استعلام برچسب‌های رژیمی ("), QStringLiteral(" برچسب)"));
    if (tool == u"create_dietary_tag")
        return quoted(QStringLiteral("ایجاد برچسب رژیمی"), QStringLiteral("ایجاد برچسب رژیمی «"), nameOr(nullptr));
    if (tool == u"query_ingredients")
        return counted(QStringLiteral("استعلام مواد اولیه انبار"), int(lenient::arrayLength(d, "ingredients")),
                       QStringLiteral("یافتن مواد اولیه ("), QStringLiteral(" ماده)"));
    if (tool == u"create_ingredient")
        return quoted(QStringLiteral("تعریف ماده اولیه جدید"), QStringLiteral("تعریف ماده اولیه «"), nameOr(nullptr));
    if (tool == u"upsert_food_formula")
        return lenient::textFormOr(d, "formula_type") == u"retail" ? QStringLiteral("تنظیم فرمول کالای فروشگاهی")
                                                                   : QStringLiteral("تنظیم فرمول رسپی پخت غذا");
    if (tool == u"get_sales_analytics_summary") {
        const QString label = lenient::textFormOr(d, "period_label");
        return label.isEmpty() ? QStringLiteral("گزارش تحلیل و آمار فروش")
                               : QStringLiteral("گزارش تحلیل و آمار فروش (") + label + QStringLiteral(")");
    }
    if (tool == u"get_popular_items_report") {
        const QString label = lenient::textFormOr(d, "period_label");
        if (label.isEmpty()) return QStringLiteral("گزارش غذاهای پرفروش");
        const QString basis = lenient::textFormOr(d, "sort_by") == u"revenue" ? QStringLiteral("بر اساس درآمد")
                                                                              : QStringLiteral("بر اساس تعداد");
        return QStringLiteral("گزارش غذاهای پرفروش (") + basis + QStringLiteral(" - ") + label + QStringLiteral(")");
    }
    if (tool == u"get_inventory_analytics_summary") {
        const QString label = lenient::textFormOr(d, "branch_name");
        return label.isEmpty() ? QStringLiteral("گزارش ارزش و گردش انبار")
                               : QStringLiteral("گزارش ارزش و گردش انبار (") + label + QStringLiteral(")");
    }
    if (tool == u"get_inventory_low_stock_alerts")
        return counted(QStringLiteral("هشدار کسری موجودی انبار"), int(lenient::arrayLength(d, "low_stock_items")),
                       QStringLiteral("هشدار کسری موجودی انبار ("), QStringLiteral(" قلم)"));
    if (tool == u"query_orders") {
        const int count = totalOr("orders");
        return count > 0 ? QStringLiteral("استعلام سفارش‌ها (%1 سفارش)").arg(digits(count))
                         : QStringLiteral("استعلام سفارش‌های ثبت‌شده");
    }
    return QStringLiteral("عملیات سیستمی");
}

AiSseDone AiSseDone::fromJson(const Json &j) {
    AiSseDone d;
    if (!j.is_object()) return d;
    const Json *actions = nullptr;
    if (j.contains("executed_actions") && !j["executed_actions"].is_null())
        actions = &j["executed_actions"];
    else if (j.contains("tool_results"))
        actions = &j["tool_results"];
    if (actions && actions->is_array())
        for (const auto &a : *actions)
            if (a.is_object()) d.executedActions << AiExecutedAction::fromJson(a);
    if (j.contains("follow_up_suggestions") && j["follow_up_suggestions"].is_array())
        for (const auto &s : j["follow_up_suggestions"])
            d.followUpSuggestions << lenient::textFormValue(s).value_or(QString());
    if (j.contains("pending_clarifications") && j["pending_clarifications"].is_array())
        for (const auto &c : j["pending_clarifications"])
            if (c.is_object()) d.pendingClarifications << AiPendingClarification::fromJson(c);
    d.conversationId = lenient::textFormOr(j, "conversation_id");
    d.replyText = lenient::textFormOr(j, "reply_text");
    return d;
}

QString AiChatMessage::newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

AiChatMessage AiChatMessage::user(const QString &text) {
    AiChatMessage m;
    m.id = newId();
    m.role = QStringLiteral("user");
    m.content = text;
    m.createdAt = QDateTime::currentDateTime();
    m.isOptimistic = true;
    return m;
}

AiChatMessage AiChatMessage::streaming(const QString &id) {
    AiChatMessage m;
    m.id = id;
    m.role = QStringLiteral("assistant");
    m.createdAt = QDateTime::currentDateTime();
    m.isStreaming = true;
    return m;
}

AiChatMessage AiChatMessage::error(const QString &text) {
    AiChatMessage m;
    m.id = newId();
    m.role = QStringLiteral("assistant");
    m.content = text.trimmed().isEmpty() ? kAiGenericFailure : text;
    m.createdAt = QDateTime::currentDateTime();
    m.isError = true;
    return m;
}

QList<AiExecutedAction> AiChatMessage::visibleExecutedActions() const {
    QList<AiExecutedAction> out;
    for (const auto &a : executedActions)
        if (a.isVisibleToUser()) out << a;
    return out;
}

AiChatMessage AiChatMessage::copyWith(std::optional<QString> newContent, std::optional<bool> optimistic,
                                      std::optional<bool> streamingNow) const {
    AiChatMessage m = *this;
    if (newContent) m.content = *newContent;
    if (optimistic) m.isOptimistic = *optimistic;
    if (streamingNow) m.isStreaming = *streamingNow;
    return m;
}

} // namespace qiro::app::assistant
