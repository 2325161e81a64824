#pragma once

// One promotion's tile in the list (type, status, rule and code chips, dates,
// the active switch), what its options menu lists, and the texts they show.

#include "features/promotions/data/promotion_models.h"
#include "shared/widgets/app_icons.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

namespace qiro::app {
class AppSwitch;
}

namespace qiro::app::promotions {

enum class PromotionStatus { expired, upcoming, active, inactive };
PromotionStatus promotionStatus(const Promotion &p, const QDateTime &now);
QString promotionStatusLabel(PromotionStatus status);
// The chip a rule shows on the card; none for rules without one.
std::optional<QString> ruleChipText(const PromotionRule &rule);
// The first code, and "(+n)" for the others.
std::optional<QString> codeChipText(const Promotion &p);
QString promotionDateRange(const Promotion &p);
QString activationTypeLabel(const QString &type);
// The type's mark: a flame for a sale on the menu, a ticket for codes, a bolt for the rest.
AppIcon promotionTypeIcon(const QString &type);
// The options menu: key and label, in order ("edit", "analytics", "codes", "toggle", "delete").
QList<QPair<QString, QString>> promotionMenuEntries(bool active, bool isCode, bool canManage);
// The mark of a menu entry: pencil, chart, ticket, pause or play, bin.
AppIcon promotionMenuIcon(const QString &key, bool active);

class PromotionCard : public QWidget {
public:
    PromotionCard(const Promotion &promotion, const QDateTime &now, QWidget *parent = nullptr);

    std::function<void()> onTap;
    std::function<void()> onOptions;
    std::function<void()> onSwitch; // none: no switch shown

    const Promotion &promotion() const { return promotion_; }
    // Shows the switch when a switch action was set and the promotion has not ended.
    void finish();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Promotion promotion_;
    PromotionStatus status_;
    QWidget *switchSlot_ = nullptr;
};

} // namespace qiro::app::promotions
