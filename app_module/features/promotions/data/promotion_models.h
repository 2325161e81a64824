#pragma once

// Promotions as the cloud sends them (discounts by percent or amount with
// their conditions, automatic, on the menu or by code), their coupon codes and
// figures, the list's filter, and the bodies the form and the codes sheet send.

#include "core/errors/api_response.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace qiro::app::promotions {

// A record that lacks a required text, or lists that are not lists of objects.
class PromotionParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PromotionRule {
    QString id;
    QString ruleType;
    QString ruleValue; // any JSON value in its text form: 20 reads "20"
    std::optional<double> maxDiscountAmount;

    static PromotionRule fromJson(const Json &j);
    Json toJson() const;
    friend bool operator==(const PromotionRule &, const PromotionRule &) = default;
};

struct PromotionCode {
    QString id;
    QString code;
    std::optional<int> maxUsesTotal;
    std::optional<int> maxUsesPerCustomer;
    int usesCount = 0;
    bool isActive = true;

    static PromotionCode fromJson(const Json &j);
    Json toJson() const;
    friend bool operator==(const PromotionCode &, const PromotionCode &) = default;
};

struct Promotion {
    QString id;
    QString vendorId;
    std::optional<QString> venueId;
    std::optional<QString> branchId;
    QString name;
    std::optional<QString> internalNote;
    std::optional<QString> displayMessage;
    QString activationType = QStringLiteral("automatic");
    bool isPublic = true;
    bool isStackable = false;
    std::optional<QDateTime> startsAt; // UTC when the text named a zone
    std::optional<QDateTime> endsAt;
    bool showTimer = false;
    bool isDisplayableBeforeStart = false;
    int displayPriority = 0;
    bool isActive = true;
    QList<PromotionRule> rules;
    QList<PromotionCode> codes;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    static Promotion fromJson(const Json &j);
    Promotion copyWith(bool active) const {
        Promotion p = *this;
        p.isActive = active;
        return p;
    }
    friend bool operator==(const Promotion &, const Promotion &) = default;
};

struct PromotionAnalytics {
    int totalOrders = 0;
    double totalDiscountGiven = 0;
    static PromotionAnalytics fromJson(const Json &j);
};

QList<Promotion> promotionsFromJson(const Json &data);

// The list's filter. The search text travels to the cloud with the type and status.
struct PromotionsFilterState {
    QString activationType = QStringLiteral("all");
    QString searchQuery;
    std::optional<bool> isActive;

    // How many of type and status are set (the search does not count).
    int activeCount() const { return (activationType != QLatin1String("all") ? 1 : 0) + (isActive ? 1 : 0); }
    friend bool operator==(const PromotionsFilterState &, const PromotionsFilterState &) = default;
};

// The list request's query for one page: the type and the status. The search
// is matched here, over every page (the route takes none).
Json promotionsListQuery(const PromotionsFilterState &filter, int page, int perPage = 20);
// Those whose name, display message, internal note or one of whose codes holds
// the trimmed search, in any case, in the given order; all when it is blank.
QList<Promotion> matchPromotions(const QList<Promotion> &promotions, const QString &search);

// ---- dates ----

// Every date goes out as UTC with a trailing Z: 2025-03-21T11:00:00.000Z.
QString promotionDateText(const QDateTime &at);

// ---- the form ----

bool isPercentDiscount(const QString &discountType);
const QStringList &discountTypes();
bool isDiscountType(const QString &ruleType);

// A condition as the form holds it.
struct PromotionRuleDraft {
    QString ruleType;
    QString ruleValue;
    std::optional<double> maxDiscountAmount;
    QString displayLabel;
    friend bool operator==(const PromotionRuleDraft &, const PromotionRuleDraft &) = default;
};

// What the form holds, and the body it sends.
struct PromotionDraft {
    bool editing = false;
    QString name;
    QString displayMessage;
    QString internalNote;
    std::optional<QString> venueId;
    std::optional<QString> branchId;
    QString activationType = QStringLiteral("automatic");
    bool isPublic = true;
    bool isStackable = false;
    bool isActive = true;
    QString discountType = QStringLiteral("discount_order_pct");
    QString discountValue; // as typed (Persian digits and separators allowed)
    QString maxDiscount;   // as typed
    QList<PromotionRuleDraft> rules;
    std::optional<QDateTime> startsAt;
    std::optional<QDateTime> endsAt;
    bool showTimer = false;
    // What the loaded promotion held, so an edit clears only what the user emptied.
    bool hadDisplayMessage = false;
    bool hadInternalNote = false;
    bool hadStartsAt = false;
    bool hadEndsAt = false;

    static PromotionDraft fromPromotion(const Promotion &p);
    // The create or update body. A blank message or note and an unset date are
    // left out, so the cloud keeps what it holds; only one the loaded promotion
    // had and the user emptied goes as null, so the save really clears it. A
    // typed maximum goes with any discount type, also after a switch hid it.
    Json toBody() const;
    // The message under the value input, none when it is acceptable.
    std::optional<QString> valueError() const;
    std::optional<QString> nameError() const;
    // Adds a condition, replacing one of its type in place.
    void putRule(const PromotionRuleDraft &rule);
};

// The label the form shows for a loaded condition.
QString ruleDisplayLabel(const QString &ruleType, const QString &ruleValue);

// ---- the condition dialog ----

struct RuleDefinition {
    QString type;
    QString label;
    QString description;
};
const QList<RuleDefinition> &ruleDefinitions();
// Week days, Saturday first: value ("6", "0"...) and name.
const QList<QPair<QString, QString>> &weekDays();
QString dayName(const QString &value);

// What the dialog holds; confirm() gives the rule or the error to show.
struct RuleDialogValues {
    QString type = QStringLiteral("min_order_amount");
    QString number;                // the number input as typed
    std::optional<QString> option; // fulfillment, source or day
    QTime from = QTime(12, 0);
    QTime to = QTime(16, 0);
    std::optional<QString> choiceId; // the chosen category or food
    QString choiceName;
    QString choiceKind; // "category_id" or "food_id": a choice of one kind never goes out as the other

    void setType(const QString &type);
    struct Outcome {
        std::optional<PromotionRuleDraft> rule;
        QString error;
    };
    Outcome confirm() const;
};

// ---- codes ----

// The add-code body: the code trimmed and upper-cased, limits only when set.
Json promotionCodeBody(const QString &code, const QString &maxTotal, const QString &maxPerCustomer);

// Text helpers.
QString promoCleanNumber(const QString &text);
QString promoPrice(double amount);

} // namespace qiro::app::promotions
