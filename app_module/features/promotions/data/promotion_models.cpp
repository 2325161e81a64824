/*
 * Turns promotion JSON from the cloud into typed values, and the edit form's draft back into the
 * JSON body that is sent. The fromJson methods read strictly where a promotion makes no sense
 * without a field and fall back to defaults elsewhere; a refusal is thrown as PromotionParseError.
 * For editing, PromotionDraft::fromPromotion splits the one discount from the conditions, the
 * dialog adds conditions through RuleDialogValues::confirm and putRule, and toBody joins both
 * again into one rules list. Rule types and their values travel as plain strings, so the tables,
 * the labels and the dialog branches here must agree on the same words.
 */
#include "features/promotions/data/promotion_models.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include "common/json/lenient_time.h"
#include "common/text/persian_digits.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"

#include <QVariant>

#include <algorithm>
#include <cmath>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::promotions {

namespace {

// A date with a zone designator is an instant, kept in UTC; one without is local time.
constexpr lenient::TimeRules kPromotionTime{.zone = lenient::TimeZoneKept::utcWhenZoned};

// Handed to lenient::requiredText as its failure callback, which is why it takes a second argument
// it ignores. It throws, so a required field never ends up as an empty default.
[[noreturn]] void missingText(std::string_view key, std::string_view) {
    throw PromotionParseError("missing text: " + std::string(key));
}

// A list that is no list, or holds an element that is no object, fails the promotion.
[[noreturn]] void notRows(std::string_view key, std::string_view problem) {
    // The problem text is compared word for word with the lenient reader's wording. Any other
    // wording is reported as a bad element inside the list.
    const char *what = problem == "is not a list" ? "not a list: " : "not a list of objects: ";
    throw PromotionParseError(what + std::string(key));
}

// Trims first, so a text of spaces counts as blank and becomes JSON null. PromotionDraft::toBody
// relies on that null to decide whether the key is left out or sent.
Json promoTextOrNull(const QString &text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? Json(nullptr) : Json(t.toStdString());
}

// A value outside the three known ones is returned unchanged, so a fulfillment type this code does
// not know still shows as its raw word instead of an empty label. sourceLabel does the same.
QString fulfillmentLabel(const QString &value) {
    if (value == QLatin1String("dine_in")) return QStringLiteral("سفارش در سالن");
    if (value == QLatin1String("takeaway")) return QStringLiteral("سفارش بیرون‌بر");
    if (value == QLatin1String("delivery")) return QStringLiteral("ارسال با پیک");
    return value;
}

QString sourceLabel(const QString &value) {
    if (value == QLatin1String("customer_app")) return QStringLiteral("اپلیکیشن و وب‌سایت مشتری");
    if (value == QLatin1String("qr")) return QStringLiteral("اسکن کیوآرکد روی میز");
    return value;
}

// Formats the text as a price if it parses as a number; otherwise the stored text is shown
// untouched, so a label never hides an odd value behind a zero.
QString priceOfText(const QString &value) {
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok ? promoPrice(d) : value;
}

} // namespace

// Typed numbers go through here before they are parsed or sent, so digits typed on a Persian or
// Arabic keyboard become English ones. The outer trim lets callers test for blank with isEmpty.
QString promoCleanNumber(const QString &text) { return MoneyFormatter::cleanPersianAndArabicToEnglish(text).trimmed(); }
QString promoPrice(double amount) { return MoneyFormatter::formatPrice(QVariant(amount)); }

PromotionRule PromotionRule::fromJson(const Json &j) {
    PromotionRule r;
    // A rule without an id or a type is refused through missingText. The value and the cap are
    // optional, since some rules may come without them.
    r.id = lenient::requiredText(j, "id", missingText);
    r.ruleType = lenient::requiredText(j, "rule_type", missingText);
    if (j.contains("rule_value") && !j["rule_value"].is_null()) {
        const Json &v = j["rule_value"];
        // The value is kept as text whatever its JSON type: the string "20" and the number 20 both
        // become 20, and an object such as a time window becomes its JSON text, which
        // ruleDisplayLabel can parse again.
        r.ruleValue = v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
    }
    // Stays unset when there is no cap, and toJson then omits the key; an absent cap must not turn
    // into a cap of zero.
    r.maxDiscountAmount = lenient::number(j, "max_discount_amount", lenient::NumericText::accepted);
    return r;
}

// The value is written as a string even if it was read as a number or an object. fromJson takes a
// string as it is, so reading this output back gives the same rule value.
Json PromotionRule::toJson() const {
    Json j = Json::object(
        {{"id", id.toStdString()}, {"rule_type", ruleType.toStdString()}, {"rule_value", ruleValue.toStdString()}});
    if (maxDiscountAmount) j["max_discount_amount"] = *maxDiscountAmount;
    return j;
}

PromotionCode PromotionCode::fromJson(const Json &j) {
    PromotionCode c;
    c.id = lenient::requiredText(j, "id", missingText);
    c.code = lenient::requiredText(j, "code", missingText);
    // Both limits stay optional, so a code without a limit differs from one with a limit of 0. The
    // use counter has no such difference to keep and falls back to 0.
    c.maxUsesTotal = lenient::truncated<int>(j, "max_uses_total", lenient::NumericText::accepted);
    c.maxUsesPerCustomer = lenient::truncated<int>(j, "max_uses_per_customer", lenient::NumericText::accepted);
    c.usesCount = lenient::truncated<int>(j, "uses_count", lenient::NumericText::accepted).value_or(0);
    c.isActive = lenient::flagOr(j, "is_active", true);
    return c;
}

// Unlike a rule's cap, a missing limit is written as an explicit null here.
Json PromotionCode::toJson() const {
    return Json::object({{"id", id.toStdString()},
                         {"code", code.toStdString()},
                         {"max_uses_total", maxUsesTotal ? Json(*maxUsesTotal) : Json(nullptr)},
                         {"max_uses_per_customer", maxUsesPerCustomer ? Json(*maxUsesPerCustomer) : Json(nullptr)},
                         {"uses_count", usesCount},
                         {"is_active", isActive}});
}

Promotion Promotion::fromJson(const Json &j) {
    // Checked before any field is read, so an element of the wrong kind gives this clear message
    // and not one about a missing id.
    if (!j.is_object()) throw PromotionParseError("a promotion is not an object");
    Promotion p;
    p.id = lenient::requiredText(j, "id", missingText);
    p.vendorId = lenient::requiredText(j, "vendor_id", missingText);
    p.venueId = lenient::text(j, "venue_id");
    p.branchId = lenient::text(j, "branch_id");
    p.name = lenient::requiredText(j, "name", missingText);
    p.internalNote = lenient::text(j, "internal_note");
    p.displayMessage = lenient::text(j, "display_message");
    // A promotion that names no activation type is treated as automatic. The flags below have
    // defaults too: public and active start as true, while stackable, the timer and display before
    // the start begin as false.
    p.activationType = lenient::text(j, "activation_type").value_or(QStringLiteral("automatic"));
    p.isPublic = lenient::flagOr(j, "is_public", true);
    p.isStackable = lenient::flagOr(j, "is_stackable", false);
    p.startsAt = lenient::dateTime(j, "starts_at", kPromotionTime);
    p.endsAt = lenient::dateTime(j, "ends_at", kPromotionTime);
    p.showTimer = lenient::flagOr(j, "show_timer", false);
    p.isDisplayableBeforeStart = lenient::flagOr(j, "is_displayable_before_start", false);
    p.displayPriority = lenient::truncated<int>(j, "display_priority", lenient::NumericText::accepted).value_or(0);
    p.isActive = lenient::flagOr(j, "is_active", true);
    p.rules = lenient::listOf<PromotionRule, QList<PromotionRule>>(j, "rules", lenient::Rows::refuseBad, notRows);
    p.codes = lenient::listOf<PromotionCode, QList<PromotionCode>>(j, "codes", lenient::Rows::refuseBad, notRows);
    p.createdAt = lenient::dateTime(j, "created_at", kPromotionTime);
    p.updatedAt = lenient::dateTime(j, "updated_at", kPromotionTime);
    return p;
}

PromotionAnalytics PromotionAnalytics::fromJson(const Json &j) {
    PromotionAnalytics a;
    // Figures that are no object are not an error, unlike a promotion: the result is returned as
    // constructed, so a missing summary does not raise an exception.
    if (!j.is_object()) return a;
    a.totalOrders = lenient::truncated<int>(j, "total_orders", lenient::NumericText::accepted).value_or(0);
    a.totalDiscountGiven = lenient::number(j, "total_discount_given", lenient::NumericText::accepted).value_or(0);
    return a;
}

// Null means no promotions and gives an empty list, but any other value that is no array throws.
// An exception from one promotion leaves the loop too, so the caller gets the whole list or none
// of it.
QList<Promotion> promotionsFromJson(const Json &data) {
    QList<Promotion> out;
    if (data.is_null()) return out;
    if (!data.is_array()) throw PromotionParseError("the promotions are not a list");
    for (const Json &p : data)
        out << Promotion::fromJson(p);
    return out;
}

// The word "all" stands for no activation filter and is not sent. The active filter has three
// states: unset sends nothing, while true and false are both sent, so false asks for the inactive
// promotions.
Json promotionsListQuery(const PromotionsFilterState &filter, int page, int perPage) {
    Json q = Json::object({{"page", page}, {"per_page", perPage}});
    if (filter.activationType != QLatin1String("all")) q["activation_type"] = filter.activationType.toStdString();
    if (filter.isActive) q["is_active"] = *filter.isActive;
    return q;
}

// Filters an already loaded list, ignoring case and outer spaces, and keeps its order. A blank
// search returns everything. One hit in the name, the display message, the internal note or a code
// is enough.
QList<Promotion> matchPromotions(const QList<Promotion> &promotions, const QString &search) {
    const QString wanted = search.trimmed().toLower();
    if (wanted.isEmpty()) return promotions;
    // An unset optional text never matches; testing it first keeps the dereference valid.
    const auto holds = [&wanted](const std::optional<QString> &text) {
        return text && text->toLower().contains(wanted);
    };
    QList<Promotion> out;
    for (const Promotion &p : promotions) {
        const bool byCode = std::any_of(p.codes.begin(), p.codes.end(),
                                        [&](const PromotionCode &c) { return c.code.toLower().contains(wanted); });
        if (p.name.toLower().contains(wanted) || holds(p.displayMessage) || holds(p.internalNote) || byCode) out << p;
    }
    return out;
}

// For example, 12:30 picked at UTC+3:30 is sent with the time 09:00:00.000Z.
QString promotionDateText(const QDateTime &at) {
    // A picked time goes as its instant in UTC with "Z": a time without a zone
    // would be read in the cloud's own zone and start or end the campaign at another hour.
    return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

// Membership in this list is what separates a discount from a condition when a promotion is
// loaded. A discount type missing here would land among the draft's conditions, and toBody would
// send it beside the draft's own discount.
const QStringList &discountTypes() {
    static const QStringList types = {
        QStringLiteral("discount_order_pct"),    QStringLiteral("discount_order_fixed"),
        QStringLiteral("discount_item_pct"),     QStringLiteral("discount_item_fixed"),
        QStringLiteral("discount_delivery_pct"), QStringLiteral("discount_delivery_fixed")};
    return types;
}

// Relies on the naming of the types: the three that end in _pct match, the _fixed ones do not.
// valueError uses it for the limit of 100.
bool isPercentDiscount(const QString &discountType) { return discountType.contains(QLatin1String("pct")); }
bool isDiscountType(const QString &ruleType) { return discountTypes().contains(ruleType); }

PromotionDraft PromotionDraft::fromPromotion(const Promotion &p) {
    PromotionDraft d;
    // Together with the had flags set below, this lets toBody tell a field the user emptied from
    // one that was never filled.
    d.editing = true;
    d.name = p.name;
    d.displayMessage = p.displayMessage.value_or(QString());
    d.internalNote = p.internalNote.value_or(QString());
    d.venueId = p.venueId;
    d.branchId = p.branchId;
    d.activationType = p.activationType;
    d.isPublic = p.isPublic;
    d.isStackable = p.isStackable;
    d.isActive = p.isActive;
    d.startsAt = p.startsAt;
    d.endsAt = p.endsAt;
    d.showTimer = p.showTimer;
    // Trimmed like promoTextOrNull does, so a loaded message made of spaces does not count as a
    // value that needs clearing.
    d.hadDisplayMessage = !d.displayMessage.trimmed().isEmpty();
    d.hadInternalNote = !d.internalNote.trimmed().isEmpty();
    d.hadStartsAt = p.startsAt.has_value();
    d.hadEndsAt = p.endsAt.has_value();
    for (const PromotionRule &r : p.rules) {
        if (isDiscountType(r.ruleType)) {
            // One discount per promotion here: the last one wins.
            d.discountType = r.ruleType;
            d.discountValue = r.ruleValue;
            // Truncated before formatting because formatting to zero decimals would round:
            // 50000.75 becomes 50000, not 50001. The 'f' format keeps large amounts out of
            // exponent notation, so the input shows plain digits.
            if (r.maxDiscountAmount) d.maxDiscount = QString::number(std::trunc(*r.maxDiscountAmount), 'f', 0);
        } else {
            // A loaded rule carries no label, so it is built from the type and the value. For a
            // category or a food this gives a general text, since the value is just an id.
            d.rules << PromotionRuleDraft{r.ruleType, r.ruleValue, r.maxDiscountAmount,
                                          ruleDisplayLabel(r.ruleType, r.ruleValue)};
        }
    }
    return d;
}

std::optional<QString> PromotionDraft::nameError() const {
    if (name.trimmed().isEmpty()) return QStringLiteral("نام الزامی است");
    return std::nullopt;
}

// Returns the first problem found, or nothing if the value may be used. The order matters: a blank
// is reported as missing, not as invalid. For a percent type 0 is refused, 100 passes and 101 is
// too much; a fixed amount has no upper limit here.
std::optional<QString> PromotionDraft::valueError() const {
    if (promoCleanNumber(discountValue).isEmpty()) return QStringLiteral("مقدار الزامی است");
    const std::optional<double> v = number_text::asDoubleOrNull(discountValue);
    if (!v || *v <= 0) return QStringLiteral("مقدار نامعتبر است");
    if (isPercentDiscount(discountType) && *v > 100) return QStringLiteral("حداکثر ۱۰۰ درصد");
    return std::nullopt;
}

// Replaces the first rule of the same type in its place, so confirming a second minimum amount
// changes the existing entry and keeps its position. A type not yet present goes to the end.
void PromotionDraft::putRule(const PromotionRuleDraft &rule) {
    for (PromotionRuleDraft &r : rules)
        if (r.ruleType == rule.ruleType) {
            r = rule;
            return;
        }
    rules << rule;
}

// Builds the body for both creating and editing. It validates nothing itself; nameError and
// valueError hold those checks. The discount goes first in the rules list, followed by the
// conditions in the draft's order.
Json PromotionDraft::toBody() const {
    Json list = Json::array();
    Json discount = Json::object(
        {{"rule_type", discountType.toStdString()}, {"rule_value", promoCleanNumber(discountValue).toStdString()}});
    // Read whatever the type: switching to a fixed amount hides the input, not the value.
    if (const std::optional<double> cap = number_text::asDoubleOrNull(maxDiscount))
        discount["max_discount_amount"] = *cap;
    list.push_back(discount);
    for (const PromotionRuleDraft &r : rules) {
        // Condition values are sent as stored: confirm has already cleaned typed numbers, and
        // loaded values go back unchanged.
        Json rule = Json::object({{"rule_type", r.ruleType.toStdString()}, {"rule_value", r.ruleValue.toStdString()}});
        if (r.maxDiscountAmount) rule["max_discount_amount"] = *r.maxDiscountAmount;
        list.push_back(rule);
    }
    Json body = Json::object({{"name", name.trimmed().toStdString()},
                              {"activation_type", activationType.toStdString()},
                              {"is_public", isPublic},
                              {"is_stackable", isStackable},
                              {"is_active", isActive},
                              {"show_timer", showTimer},
                              {"rules", list}});
    // Blank is left out; null only where the loaded promotion had a value the user emptied.
    const auto put = [&](const char *key, const Json &value, bool had) {
        // With an empty note, a new draft leaves the key out, an edited promotion that had a note
        // sends null, and an edited one that never had it leaves the key out. A filled field is
        // sent in each case.
        if (!value.is_null() || (editing && had)) body[key] = value;
    };
    put("display_message", promoTextOrNull(displayMessage), hadDisplayMessage);
    put("internal_note", promoTextOrNull(internalNote), hadInternalNote);
    // The venue and the branch bypass put: they are sent when set and are never sent as null.
    if (venueId) body["venue_id"] = venueId->toStdString();
    if (branchId) body["branch_id"] = branchId->toStdString();
    put("starts_at", startsAt ? Json(promotionDateText(*startsAt).toStdString()) : Json(nullptr), hadStartsAt);
    put("ends_at", endsAt ? Json(promotionDateText(*endsAt).toStdString()) : Json(nullptr), hadEndsAt);
    return body;
}

// Describes a stored rule from its type and value alone. The wording follows
// RuleDialogValues::confirm, so a condition reads much the same before saving and after loading;
// change both together. An unknown type falls through to the raw type and value.
QString ruleDisplayLabel(const QString &type, const QString &value) {
    if (type == QLatin1String("min_order_amount"))
        return QStringLiteral("حداقل خرید ") + priceOfText(value) + QStringLiteral(" تومان");
    if (type == QLatin1String("max_order_amount"))
        return QStringLiteral("حداکثر خرید ") + priceOfText(value) + QStringLiteral(" تومان");
    if (type == QLatin1String("min_item_count"))
        return QStringLiteral("حداقل ") + value + QStringLiteral(" آیتم در سفارش");
    if (type == QLatin1String("fulfillment_type")) return QStringLiteral("فقط ") + fulfillmentLabel(value);
    if (type == QLatin1String("order_source")) return QStringLiteral("منبع سفارش: ") + sourceLabel(value);
    if (type == QLatin1String("day_of_week")) {
        // dayName gives an empty text for a value outside the week table, and the label then falls
        // back to a general one rather than ending after "days".
        const QString day = dayName(value);
        return day.isEmpty() ? QStringLiteral("روز هفته") : QStringLiteral("فقط روزهای ") + day;
    }
    if (type == QLatin1String("time_window")) {
        // The last argument turns parse exceptions off, so broken text yields a discarded value
        // that is no object and gets the general label. A value of {"from":"08:00","to":"12:00"}
        // shows both hours, in Persian digits.
        const Json j = Json::parse(value.toStdString(), nullptr, false);
        if (!j.is_object()) return QStringLiteral("بازه زمانی روزانه");
        const QString from = lenient::textOr(j, "from");
        const QString to = lenient::textOr(j, "to");
        return QStringLiteral("ساعت ") + common::toPersianDigits(from) + QStringLiteral(" الی ") +
               common::toPersianDigits(to);
    }
    // The rule holds the id and not the name, so only the kind of restriction can be told here;
    // the dialog's own label includes the chosen name.
    if (type == QLatin1String("category_id")) return QStringLiteral("دسته‌بندی خاص");
    if (type == QLatin1String("food_id")) return QStringLiteral("آیتم غذایی خاص");
    return type + QStringLiteral(": ") + value;
}

// The condition types with their titles and descriptions, built once and returned by reference. A
// type added here also needs a branch in confirm, which otherwise answers with an error, and one
// in ruleDisplayLabel, which otherwise shows the raw type.
const QList<RuleDefinition> &ruleDefinitions() {
    static const QList<RuleDefinition> list = {
        {QStringLiteral("min_order_amount"), QStringLiteral("حداقل مبلغ سفارش"),
         QStringLiteral("فعال‌سازی تنها در صورت رسیدن فاکتور به مبلغ مشخص")},
        {QStringLiteral("max_order_amount"), QStringLiteral("حداکثر مبلغ سفارش"),
         QStringLiteral("سقف مبلغ سفارش برای اعمال این تخفیف")},
        {QStringLiteral("min_item_count"), QStringLiteral("حداقل تعداد آیتم سفارش"),
         QStringLiteral("تعداد کل اقلام سفارش جهت دریافت تخفیف")},
        {QStringLiteral("fulfillment_type"), QStringLiteral("نوع تحویل سفارش"),
         QStringLiteral("محدود کردن تخفیف به سالن، بیرون‌بر یا ارسال پیک")},
        {QStringLiteral("order_source"), QStringLiteral("منبع ثبت سفارش"),
         QStringLiteral("محدود کردن به وب‌اپلیکیشن یا اسکن کیوآرکد میز")},
        {QStringLiteral("day_of_week"), QStringLiteral("روزهای هفته"),
         QStringLiteral("فعال بودن تخفیف در روز مشخصی از هفته")},
        {QStringLiteral("time_window"), QStringLiteral("بازه ساعتی در روز"),
         QStringLiteral("فعال بودن تخفیف فقط در ساعات مشخصی از شبانه‌روز")},
        {QStringLiteral("category_id"), QStringLiteral("دسته‌بندی خاص منو"),
         QStringLiteral("محدود کردن اثر تخفیف به یک دسته‌بندی منو")},
        {QStringLiteral("food_id"), QStringLiteral("آیتم خاص منو (غذا)"),
         QStringLiteral("محدود کردن اثر تخفیف به یک غذای خاص")},
    };
    return list;
}

// Listed from Saturday, the first day of the Persian week, while the values count from Sunday as
// 0. The position is therefore not the value: Saturday comes first but is "6".
const QList<QPair<QString, QString>> &weekDays() {
    static const QList<QPair<QString, QString>> days = {
        {QStringLiteral("6"), QStringLiteral("شنبه")},     {QStringLiteral("0"), QStringLiteral("یکشنبه")},
        {QStringLiteral("1"), QStringLiteral("دوشنبه")},   {QStringLiteral("2"), QStringLiteral("سه‌شنبه")},
        {QStringLiteral("3"), QStringLiteral("چهارشنبه")}, {QStringLiteral("4"), QStringLiteral("پنج‌شنبه")},
        {QStringLiteral("5"), QStringLiteral("جمعه")}};
    return days;
}

// Compares the text exactly, so "6" finds Saturday and "06" finds nothing. An empty result tells
// the caller the day is unknown.
QString dayName(const QString &value) {
    for (const auto &[v, name] : weekDays())
        if (v == value) return name;
    return {};
}

// Puts a valid default into the option that several types share. Without it, "delivery" picked for
// the fulfillment type would remain as the order source after a switch. Types that do not use the
// option leave it as it was.
void RuleDialogValues::setType(const QString &next) {
    type = next;
    if (next == QLatin1String("fulfillment_type")) option = QStringLiteral("delivery");
    if (next == QLatin1String("order_source")) option = QStringLiteral("customer_app");
    if (next == QLatin1String("day_of_week")) option = QStringLiteral("6");
}

// Checks the input of the current type and returns either a finished rule or an error text. Inputs
// left over from other types are ignored.
RuleDialogValues::Outcome RuleDialogValues::confirm() const {
    Outcome out;
    const QString clean = promoCleanNumber(number);
    // Fills the outcome captured by reference and returns a copy, so each branch can end in one
    // statement. Rules made here have no discount cap.
    const auto made = [&](const QString &value, const QString &label) {
        out.rule = PromotionRuleDraft{type, value, std::nullopt, label};
        return out;
    };
    if (type == QLatin1String("min_order_amount") || type == QLatin1String("max_order_amount")) {
        bool ok = false;
        const double v = clean.toDouble(&ok);
        if (!ok || v <= 0) {
            out.error = QStringLiteral("لطفاً مبلغ معتبری وارد کنید");
            return out;
        }
        const QString head =
            type == QLatin1String("min_order_amount") ? QStringLiteral("حداقل خرید ") : QStringLiteral("حداکثر خرید ");
        // The rule keeps the cleaned digits, while the formatted price goes into the label alone;
        // a formatted price in the value might not parse as a number later.
        return made(clean, head + promoPrice(v) + QStringLiteral(" تومان"));
    }
    if (type == QLatin1String("min_item_count")) {
        bool ok = false;
        // Must parse as a whole number of at least 1, since a minimum of 0 items would restrict
        // nothing.
        const int v = clean.toInt(&ok);
        if (!ok || v < 1) {
            out.error = QStringLiteral("لطفاً تعداد معتبری وارد کنید");
            return out;
        }
        return made(clean, QStringLiteral("حداقل ") + QString::number(v) + QStringLiteral(" آیتم در سفارش"));
    }
    if (type == QLatin1String("fulfillment_type")) {
        // Covers a dialog confirmed without a pick: the fallback is the same default that setType
        // sets for this type. The order source and the weekday below follow the same pattern.
        const QString v = option.value_or(QStringLiteral("delivery"));
        return made(v, QStringLiteral("فقط ") + fulfillmentLabel(v));
    }
    if (type == QLatin1String("order_source")) {
        const QString v = option.value_or(QStringLiteral("customer_app"));
        return made(v, QStringLiteral("منبع سفارش: ") + sourceLabel(v));
    }
    if (type == QLatin1String("day_of_week")) {
        const QString v = option.value_or(QStringLiteral("6"));
        return made(v, QStringLiteral("فقط روزهای ") + dayName(v));
    }
    if (type == QLatin1String("time_window")) {
        const QString f = from.toString(QStringLiteral("HH:mm")), t = to.toString(QStringLiteral("HH:mm"));
        // The JSON is put together by hand, which works without escaping because the HH:mm format
        // yields just digits and a colon. The keys must stay "from" and "to", as ruleDisplayLabel
        // reads them. Persian digits go into the label and not into the value.
        const QString value =
            QStringLiteral("{\"from\":\"") + f + QStringLiteral("\",\"to\":\"") + t + QStringLiteral("\"}");
        return made(value, QStringLiteral("ساعت ") + common::toPersianDigits(f) + QStringLiteral(" الی ") +
                               common::toPersianDigits(t));
    }
    if (type == QLatin1String("category_id") || type == QLatin1String("food_id")) {
        const bool category = type == QLatin1String("category_id");
        // A choice counts only for the type it was made for. If a category was picked and the type
        // then changed to food_id, choiceKind still says category_id, so the category's id is
        // refused as a food.
        if (!choiceId || choiceKind != type) {
            out.error = category ? QStringLiteral("لطفاً دسته‌بندی را انتخاب کنید")
                                 : QStringLiteral("لطفاً غذا را انتخاب کنید");
            return out;
        }
        const QString name = choiceName.isEmpty() ? QStringLiteral("انتخاب‌شده") : choiceName;
        return made(*choiceId, (category ? QStringLiteral("دسته‌بندی: ") : QStringLiteral("غذای: ")) + name);
    }
    // Reached when the type matches none of the branches above; no rule is made.
    out.error = QStringLiteral("لطفاً مبلغ معتبری وارد کنید");
    return out;
}

// The code is trimmed and put in upper case, so " spring10 " is sent as SPRING10.
Json promotionCodeBody(const QString &code, const QString &maxTotal, const QString &maxPerCustomer) {
    Json body = Json::object({{"code", code.trimmed().toUpper().toStdString()}});
    // A blank limit, or one that does not parse as an int, gives no value and its key is left out
    // of the body; the typed text is not reported as an error here.
    const auto limit = [](const QString &typed) -> std::optional<int> {
        bool ok = false;
        const int v = promoCleanNumber(typed).toInt(&ok);
        return ok ? std::optional<int>(v) : std::nullopt;
    };
    if (const auto total = limit(maxTotal)) body["max_uses_total"] = *total;
    if (const auto per = limit(maxPerCustomer)) body["max_uses_per_customer"] = *per;
    return body;
}

} // namespace qiro::app::promotions
