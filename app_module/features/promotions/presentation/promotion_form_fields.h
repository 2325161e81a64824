#pragma once

// The inputs, labelled fields, icon buttons and selects the promotion form and
// its condition dialog share.

#include "features/promotions/presentation/promotion_sheets.h"

#include "core/theme/app_spacing.h"
#include "features/promotions/data/promotions_repository.h"
#include "features/promotions/state/promotions_lists.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/pickers/app_time_picker_dialog.h"
#include "shared/components/pickers/persian_date_time_picker.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/search_select.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/utils/persian_number_input_formatter.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/compact_ui.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace qiro::app::promotions {

inline QLineEdit *promoInput(const QString &name, const QString &hint, QWidget *parent) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    e->setMinimumHeight(36);
    return e;
}

// A number input: it shows and keeps grouped Persian digits while the user
// types; the draft's readers take them back to ASCII.
inline QLineEdit *promoNumberInput(const QString &name, const QString &hint, const QString &text, QWidget *parent,
                                   bool decimal = false) {
    QLineEdit *e = promoInput(name, hint, parent);
    auto formatter = std::make_shared<PersianNumberInputFormatter>(decimal);
    e->setText(formatter->format(text));
    LineEditFormatterBinding::attach(e, formatter);
    return e;
}

// A label over an input.
inline QWidget *promoField(const QString &label, QWidget *input, QWidget *parent, QLabel *error = nullptr) {
    auto *box = new QWidget(parent);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::xs);
    v->addWidget(compact::note(label, {}, box));
    input->setParent(box);
    v->addWidget(input);
    if (error) {
        error->setParent(box);
        v->addWidget(error);
    }
    return box;
}

// A button that shows only an icon (the fonts have no glyph for a cross or a bin).
inline AppButton *promoIconButton(AppIcon icon, const QString &name, QWidget *parent, AppButtonType type,
                                  int size = 32) {
    auto *b = new AppButton(QString(), type, icon, parent);
    b->setObjectName(name);
    b->setHeight(size);
    b->setFixedWidth(size + 8);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The mark of a discount kind or a condition in its select.
inline AppIcon promoTypeIcon(const QString &type) {
    if (type == QLatin1String("discount_order_pct")) return AppIcon::percent;
    if (type == QLatin1String("discount_order_fixed")) return AppIcon::coin;
    if (type.startsWith(QLatin1String("discount_item"))) return AppIcon::tag;
    if (type.startsWith(QLatin1String("discount_delivery"))) return AppIcon::deliveryScooter;
    if (type == QLatin1String("min_order_amount")) return AppIcon::arrowUpward;
    if (type == QLatin1String("max_order_amount")) return AppIcon::arrowDownward;
    if (type == QLatin1String("min_item_count")) return AppIcon::numberedList;
    if (type == QLatin1String("fulfillment_type")) return AppIcon::deliveryScooter;
    if (type == QLatin1String("order_source")) return AppIcon::qrScanner;
    if (type == QLatin1String("day_of_week")) return AppIcon::calendar;
    if (type == QLatin1String("time_window")) return AppIcon::clock;
    if (type == QLatin1String("category_id")) return AppIcon::category;
    if (type == QLatin1String("food_id")) return AppIcon::restaurantMenu;
    return AppIcon::none;
}

// A select over fixed choices, its label above it.
inline AppSelectInputField *promoSelect(const QString &name, const QString &label, const QList<SearchSelectItem> &items,
                                        const std::optional<QString> &value, bool search, QWidget *parent) {
    auto *select = new AppSelectInputField(parent);
    select->setObjectName(name);
    select->setLabel(label);
    select->setShowSearch(search);
    if (search) select->setSearchHint(QStringLiteral("جستجو..."));
    select->setShowClear(false);
    select->setItems(items);
    select->setValue(value);
    return select;
}

} // namespace qiro::app::promotions
