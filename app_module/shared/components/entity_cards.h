#pragma once

#include <QDateTime>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "shared/components/app_images.h"

namespace qiro::app {

class AppCard;
class AppIconButton;

// A dietary tag's venue: its name on the brand teal, or the warning "بدون مجموعه"
// when the tag has no venue at all; null for a venue id without a name.
QWidget *dietaryTagVenueChip(const QString &venueName, const QString &venueId, QWidget *parent);

// Why an entity is hidden from customers, as its feature resolved it.
struct VisibilityBadgeData {
    QString status = QStringLiteral("visible");
    QString importance = QStringLiteral("none");
    QString label;
    bool hasBadge() const { return status != QStringLiteral("visible") && !label.isEmpty(); }
};

// The facts a catalog record gives for its customer visibility; the resolvers
// pick the first rule that applies (the card then shows the badge).
struct FoodVisibilityFacts {
    bool isAiProcessing = false;
    struct Unavailability {
        QString status = QStringLiteral("out_of_stock");
        std::optional<QDateTime> endsAt;
    };
    std::optional<Unavailability> activeUnavailability;
    std::optional<VisibilityBadgeData> serverVisibility;
    QString availability = QStringLiteral("active");
    int categoryCount = 0;
    bool anyActiveCategory = false;
    int assignedMenuCount = 0;
    bool anyActiveAssignedMenu = false;
};
struct CategoryVisibilityFacts {
    std::optional<VisibilityBadgeData> serverVisibility;
    bool isActive = true;
    int menuCount = 0;
    bool anyActiveMenu = false;
};
struct MenuVisibilityFacts {
    std::optional<VisibilityBadgeData> serverVisibility;
    bool isActive = true;
    int branchMenuCount = 0;
    bool anyActiveBranchMenu = false;
};
struct VisibilityRules {
    static VisibilityBadgeData food(const FoodVisibilityFacts &f);
    static VisibilityBadgeData category(const CategoryVisibilityFacts &c);
    static VisibilityBadgeData menu(const MenuVisibilityFacts &m);
};

// What a food card shows; the catalog maps its Food records onto this.
struct FoodCardData {
    QString name, description, venueName, venueId, priceText;
    QStringList categories, menus, modifierGroups, dietaryTags;
    bool hasUpcomingSchedules = false;
    bool isAiProcessing = false;
    VisibilityBadgeData visibility;
    FoodImageSource image;
};

struct CategoryCardData {
    QString name, description, venueName, venueId;
    QString iconUrl; // empty: the drawn category icon
    QStringList menus;
    std::optional<int> foodCount;
    VisibilityBadgeData visibility;
};

struct MenuCardData {
    QString name, description, venueName, venueId;
    int branchMenuCount = 0;
    VisibilityBadgeData visibility;
};

struct IngredientCardData {
    QString name, description, displayUnit, venueName;
    std::optional<double> unitPrice;
    bool unlimitedStock = false;
    bool isActive = true;
    std::optional<QString> thumbnailUrl, imageUrl;
};

// The frame shared by the catalog cards: 12 free above for the top-edge
// badge, the card, and the badge standing on its edge.
class EntityCardFrame : public QWidget {
    Q_OBJECT
public:
    explicit EntityCardFrame(QWidget *parent = nullptr, bool spaceAbove = true);
    AppCard *card() const { return card_; }
    void setTopBadge(QWidget *badge, int startInset);
    void setReorderIndex(std::optional<int> i) { reorderIndex_ = i; }
    std::optional<int> reorderIndex() const { return reorderIndex_; }
    QWidget *topBadge() const { return badge_; }
    AppIconButton *optionsButton() const { return options_; }
    void setOptionsButton(AppIconButton *b) { options_ = b; }

signals:
    void tapped();
    void optionsTapped();

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    AppCard *card_;
    QWidget *badge_ = nullptr;
    int badgeInset_ = 14;
    bool spaceAbove_;
    std::optional<int> reorderIndex_;
    AppIconButton *options_ = nullptr;
};

class FoodCard : public EntityCardFrame {
public:
    FoodCard(const FoodCardData &food, bool hasOptions, std::optional<int> reorderIndex = std::nullopt,
             bool showDragHandle = false, QWidget *parent = nullptr);
    static QWidget *skeleton(qreal phaseOffset, QWidget *parent = nullptr);
    // Which icon the visibility badge carries.
    static AppIcon visibilityIcon(const VisibilityBadgeData &v);
};

// What a bundle card shows; the bundles feature maps its Bundle records onto this.
struct BundleCardData {
    QString name, badgeText, description, venueName, venueId;
    QString resolvedStatus = QStringLiteral("active");
    bool isFeatured = false;
    double finalPrice = 0, baselineSum = 0, savingsAmount = 0, savingsPercentage = 0;
    FoodImageSource image;
    QStringList menus, items, dietaryTags;
    int itemCount = 0;
    friend bool operator==(const BundleCardData &, const BundleCardData &) = default;
};

class BundleCard : public EntityCardFrame {
public:
    BundleCard(const BundleCardData &bundle, bool hasOptions, std::optional<int> reorderIndex = std::nullopt,
               bool showDragHandle = false, QWidget *parent = nullptr);
    static QWidget *skeleton(qreal phaseOffset, QWidget *parent = nullptr);
    // "۱۲٪ تخفیف": the saving rounded to a whole percent.
    static QString savingsPillText(double percentage);
};

class CategoryCard : public EntityCardFrame {
public:
    CategoryCard(const CategoryCardData &category, int reorderIndex, bool hasOptions, QWidget *parent = nullptr);
    static QString menusLabel(const QStringList &menus);
    static QWidget *skeleton(qreal phaseOffset, QWidget *parent = nullptr);
};

class MenuCard : public EntityCardFrame {
public:
    MenuCard(const MenuCardData &menu, bool hasOptions, QWidget *parent = nullptr);
    static QWidget *skeleton(qreal phaseOffset, QWidget *parent = nullptr);
};

class IngredientCard : public EntityCardFrame {
public:
    IngredientCard(const IngredientCardData &ingredient, bool hasOptions, QWidget *parent = nullptr);
    static QWidget *skeleton(qreal phaseOffset, QWidget *parent = nullptr);
};

} // namespace qiro::app
