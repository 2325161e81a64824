#pragma once

// What the order sheet's steps share: its labels, buttons and money, a food's
// cart line and picture, and the steps' scrolling.

#include "common/text/persian_digits.h"
#include "features/orders/data/orders_models.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/components/app_images.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/search_select.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/page_states.h"

#include "common/json/lenient.h"
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::waiter {

inline QString orderMoney(double amount) { return MoneyFormatter::formatPriceWithCurrency(amount); }

// A cart line of the food, before any choice: its name, price and picture.
inline WaiterCartLine orderLineOf(const Json &food) {
    WaiterCartLine line;
    line.foodId = lenient::idOr(food, "id");
    line.name = lenient::textFormOr(food, "name");
    if (line.name.isEmpty()) line.name = QStringLiteral("غذا");
    line.basePrice = orders::menuFoodPrice(food);
    const QString thumbnail = lenient::textFormOr(food, "thumbnail_url");
    const QString image = lenient::textFormOr(food, "image_url");
    if (!thumbnail.isEmpty()) line.thumbnailUrl = thumbnail;
    if (!image.isEmpty()) line.imageUrl = image;
    return line;
}

inline FoodImageSource orderPictureOf(const OptText &thumbnail, const OptText &image) {
    FoodImageSource source;
    source.thumbnailUrl = thumbnail;
    source.imageUrl = image;
    return source;
}

inline bool orderFoodHasGroups(const Json &food) {
    return food.is_object() && food.contains("modifier_groups") && food["modifier_groups"].is_array() &&
           !food["modifier_groups"].empty();
}

inline bool orderFoodHasRequiredGroup(const Json &food) {
    if (!orderFoodHasGroups(food)) return false;
    for (const Json &g : food["modifier_groups"])
        if (g.is_object() && g.value("is_required", Json(false)) == Json(true)) return true;
    return false;
}

inline QLabel *orderLabel(const QString &text, QWidget *parent, int px = 13, bool bold = false) {
    auto *l = new QLabel(common::toPersianDigits(text), parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

inline AppButton *orderButton(const QString &text, const QString &name, AppButtonType type, QWidget *parent,
                              AppIcon icon = AppIcon::none) {
    auto *b = new AppButton(text, type, icon, parent);
    b->setObjectName(name);
    b->setHeight(38);
    return b;
}

// A round control of a stepper.
inline AppIconButton *orderStepButton(AppIcon icon, const QString &name, QWidget *parent,
                                      AppIconButton::ColorRole color = {}) {
    auto *b = new AppIconButton(icon, 18, 32, std::move(color), parent);
    b->setObjectName(name);
    return b;
}

// A step's rows scroll inside the sheet: the cart bar and the footer's buttons
// stay in sight below them at any window height.
inline QScrollArea *scrollingStep(QWidget *step, QWidget *parent, const QString &name) {
    // Rows keep their own heights when the step is shorter than the sheet.
    if (auto *rows = qobject_cast<QBoxLayout *>(step->layout())) rows->addStretch(1);
    QScrollArea *scroll = waiterScroll(step, parent, name);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // It asks for no height of its own: the sheet gives it what the header,
    // the cart panel and the footer leave, so those stay in the window.
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    return scroll;
}

// A list built again keeps the place it was scrolled to: `at` follows the
// user's scrolling, and a new list goes back there once its rows are laid out.
inline void keepScrollPlace(QScrollArea *scroll, int &at) {
    QScrollBar *bar = scroll->verticalScrollBar();
    auto wanted = std::make_shared<int>(at);
    int *store = &at;
    QObject::connect(bar, &QScrollBar::rangeChanged, scroll, [bar, wanted](int, int max) {
        if (*wanted <= 0) return;
        bar->setValue(std::min(*wanted, max));
        if (max >= *wanted) *wanted = 0;
    });
    QObject::connect(bar, &QScrollBar::valueChanged, scroll, [wanted, store](int value) {
        if (*wanted <= 0) *store = value;
    });
    // The user's own scrolling ends the putting back.
    QObject::connect(bar, &QScrollBar::actionTriggered, scroll, [wanted] { *wanted = 0; });
}

} // namespace qiro::app::waiter
