#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include "shared/widgets/app_icons.h"

class QScrollArea;

class QGraphicsOpacityEffect;

namespace qiro::app {

class QiroModalRoute;
struct FoodCardData;
struct CategoryCardData;
struct MenuCardData;
struct IngredientCardData;
struct DietaryTagData;

// Option values of the catalog cards, in display order.
enum class FoodCardOption { details, formula, delete_ };
enum class CategoryCardOption { edit, delete_ };
enum class MenuCardOption { edit, branchAssignments, operatingHours, delete_ };
enum class IngredientCardOption { edit, insights, delete_ };
enum class DietaryTagCardOption { edit, toggleStatus, delete_ };

// "FoodCardOption.details" and so on.
QString toString(FoodCardOption v);
QString toString(CategoryCardOption v);
QString toString(MenuCardOption v);
QString toString(IngredientCardOption v);
QString toString(DietaryTagCardOption v);

struct QiroOverlayOption {
    QVariant value;
    AppIcon icon = AppIcon::none;
    QString label;
    bool isDestructive = false;
};

// Where the options menu goes relative to the pressed card.
struct CardOptionsPlacement {
    bool above = false;
    qreal maxMenuHeight = 0;
    QRectF menuRect; // the menu's box (height = min(expected, max))

    static qreal expectedMenuHeight(int optionCount, bool hasDestructive);
    // area: the overlay's height H; card in overlay coordinates; wide = 900+.
    static CardOptionsPlacement compute(qreal areaHeight, const QRectF &card, bool wideScreen, qreal topLimit,
                                        qreal bottomInset, int optionCount, bool hasDestructive);
};

// The option sets of the catalog cards (values are the enums above as int).
struct CardOptionSets {
    static QList<QiroOverlayOption> food();
    static QList<QiroOverlayOption> category();
    static QList<QiroOverlayOption> menu();
    static QList<QiroOverlayOption> ingredient();
    // The toggle entry follows the tag's active flag.
    static QList<QiroOverlayOption> dietaryTag(bool isActive);
};

// Scroll maths of ensureCardFullyVisible, in viewport coordinates: the card's
// top T and bottom B, viewport height V, top limit L, bottom inset D. Returns
// the wanted change of the offset (0: no scroll).
qreal cardVisibilityScrollDelta(qreal T, qreal B, qreal V, qreal L, qreal D, qreal menuHeight);

// The top limit a header scope publishes: the nearest ancestor of `w` with the
// "contentTopInset" property set; none without a scope.
std::optional<qreal> headerScopeTopInset(const QWidget *w);

// Scrolls the card's list so the card and the expected menu fit between the
// page header and the bottom inset; completes when that scroll has finished.
QCoro::Task<void> ensureCardFullyVisible(QWidget *page, QWidget *card, bool hasDestructive, int optionCount);

// The steps every opener takes, for features with option sets of their own:
// scroll the card into place, then open (none when the card went away). A
// preview whose options button should close the overlay pops
// QiroModalRoute::of(preview).
QCoro::Task<std::optional<QVariant>>
showCardOptionsOverlay(QWidget *page, QWidget *card, QList<QiroOverlayOption> options, QWidget *cardPreview = nullptr);

// Openers of the catalog cards: scroll, then open the overlay over `card` with
// a copy of the card; complete with the chosen option, none when dismissed or
// when the card went away meanwhile.
QCoro::Task<std::optional<FoodCardOption>> showFoodCardOptionsOverlay(QWidget *page, QWidget *card, FoodCardData food,
                                                                      int index);
QCoro::Task<std::optional<CategoryCardOption>> showCategoryCardOptionsOverlay(QWidget *page, QWidget *card,
                                                                              CategoryCardData category, int index);
QCoro::Task<std::optional<MenuCardOption>> showMenuCardOptionsOverlay(QWidget *page, QWidget *card, MenuCardData menu);
QCoro::Task<std::optional<DietaryTagCardOption>> showDietaryTagCardOptionsOverlay(QWidget *page, QWidget *card,
                                                                                  DietaryTagData tag);
QCoro::Task<std::optional<IngredientCardOption>> showIngredientCardOptionsOverlay(QWidget *page, QWidget *card,
                                                                                  IngredientCardData ingredient);

// Dims the screen, redraws the pressed card at its place and opens a small
// menu of its actions below it (or above when there is no room).
class QiroCardOptionsOverlay : public QWidget {
    Q_OBJECT
public:
    QiroCardOptionsOverlay(QWidget *cardBox, QRect cardRect, QList<QiroOverlayOption> options, QWidget *cardPreview,
                           QWidget *parent = nullptr);

    // Opens the overlay for `card` and completes with the chosen value (none
    // when dismissed).
    static QCoro::Task<std::optional<QVariant>> show(QWidget *card, QList<QiroOverlayOption> options,
                                                     QWidget *cardPreview = nullptr);
    static QiroModalRoute *open(QWidget *card, QList<QiroOverlayOption> options, QWidget *cardPreview = nullptr);

    const CardOptionsPlacement &placement() const { return placement_; }
    QWidget *menu() const { return menu_; }
    QList<QWidget *> tiles() const { return tiles_; }
    void setAnimationValue(qreal v);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void relayout();
    QRect currentCardRect() const;
    QPointer<QWidget> cardBox_;
    QRect cardRect_;
    QList<QiroOverlayOption> options_;
    QWidget *preview_ = nullptr;
    QWidget *menu_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QList<QWidget *> tiles_;
    CardOptionsPlacement placement_;
    qreal anim_ = 1;
    QGraphicsOpacityEffect *menuFade_ = nullptr;
};

} // namespace qiro::app
