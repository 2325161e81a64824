/*
 * Lays out a read-only price card from figures that were worked out beforehand. The constructor
 * does everything in one pass: a header, then the baseline and final prices side by side, then a
 * savings strip if there is a saving. It stores neither the figures nor the item count, so showing
 * new values takes a new card. The only arithmetic is the rounding of the percentage.
 */
#include "core/theme/app_spacing.h"
#include "features/bundles/presentation/bundle_form_parts.h"
#include "features/bundles/presentation/bundles_pages.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/forms/form_save_bar.h"
#include "shared/components/search_select.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace qiro::app {

using namespace bundle_parts;

namespace {

// Returns a function of the theme rather than a fixed colour, so the colour is looked up in
// whichever ThemeData is passed in.
ThemedLabel::ColorRole savingsText() {
    return [](const ThemeData &t) { return t.status.onSuccessSoft; };
}

} // namespace

// Adding 0.5 before floor rounds halves upward: 12.5 gives 13 and 12.4 gives 12. A percentage of
// 0.4 therefore reads as 0 although a saving exists. The leading space lets the caller append the
// result straight to an amount.
QString BundlePricePreviewCard::savingsPercentText(double percentage) {
    // The percentage and the line count are written in ASCII digits on this card.
    return QStringLiteral(" (") + QString::number(qint64(std::floor(percentage + 0.5))) + QStringLiteral("٪)");
}
BundlePricePreviewCard::BundlePricePreviewCard(const BundleFigures &f, int itemCount, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("bundle_price_preview"));
    auto *outer = new QVBoxLayout(this);
    // The inner box brings its own 12-pixel inset, so the outer layout adds none.
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new PreviewBox(PreviewBox::Look::card, QMargins(12, 12, 12, 12));
    outer->addWidget(card);
    auto *col = card->column();
    col->setSpacing(AppSpacing::m);
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::sm);
    head->addWidget(new AppIconView(AppIcon::receiptLong, 20, roles::primary));
    head->addWidget(formLabel(QStringLiteral("پیش‌نمایش قیمت و تخفیف"), 14, 700), 1);
    // A count of zero gets no chip at all; the title's stretch of 1 then takes the whole remaining
    // width.
    if (itemCount > 0) {
        auto *chip = AppStatusChip::success(QString::number(itemCount) + QStringLiteral(" قلم غذا"));
        chip->setObjectName(QStringLiteral("bundle_price_preview_count"));
        head->addWidget(chip);
    }
    col->addLayout(head);
    auto *blocks = new QHBoxLayout;
    blocks->setSpacing(AppSpacing::sm);
    // Builds one labelled price box. The name goes on the box, and with "_value" appended on the
    // amount label, so "bundle_price_final" also yields "bundle_price_final_value". Changing a
    // name changes both lookups.
    const auto block = [](const QString &label, double amount, bool highlight, bool strike, const QString &name) {
        auto *box =
            new PreviewBox(highlight ? PreviewBox::Look::highlight : PreviewBox::Look::plain, QMargins(10, 8, 10, 8));
        box->setObjectName(name);
        box->column()->addWidget(formLabel(label, 11, 500, roles::onSurfaceVariant));
        // Both branches are converted to ColorRole so that the conditional has a single type.
        auto *value = new ThemedLabel(
            MoneyFormatter::formatPriceWithCurrency(QVariant(amount)), AppTypography::figures(15, 800),
            highlight ? ThemedLabel::ColorRole(roles::primary) : ThemedLabel::ColorRole(roles::onSurfaceVariant));
        value->setObjectName(name + QStringLiteral("_value"));
        if (strike) {
            // Works on a copy of the label's current font, so size and weight survive and only the
            // strike-out is added.
            QFont font = value->font();
            font.setStrikeOut(true);
            value->setFont(font);
        }
        box->column()->addWidget(value);
        return box;
    };
    // The baseline is struck through only when there is both a saving and a baseline to compare
    // with. With a baseline of 500000 and a saving of 80000 it is struck; with a baseline of 0 it
    // stays plain, though the strip below still appears.
    blocks->addWidget(block(QStringLiteral("مجموع قیمت پایه"), f.baselineSum, false,
                            f.savingsAmount > 0 && f.baselineSum > 0, QStringLiteral("bundle_price_baseline")),
                      1);
    // From the menu prices to the bundle's own, in reading order.
    blocks->addWidget(new AppIconView(AppIcon::chevronEnd, 18, roles::onSurfaceVariant), 0, Qt::AlignVCenter);
    blocks->addWidget(
        block(QStringLiteral("قیمت نهایی پکیج"), f.finalPrice, true, false, QStringLiteral("bundle_price_final")), 1);
    // Joining the card's column gives the boxes and the arrow their parent widget, and with it an
    // owner.
    col->addLayout(blocks);
    // Tests the amount, not the percentage, so a zero or negative saving leaves the strip out. A
    // saving of 80000 at 16.4 percent shows the formatted amount followed by 16 in brackets.
    if (f.savingsAmount > 0) {
        auto *strip = new PreviewBox(PreviewBox::Look::savings, QMargins(10, 6, 10, 6));
        strip->setObjectName(QStringLiteral("bundle_price_savings"));
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::s);
        row->addWidget(new AppIconView(AppIcon::tag, 16, savingsText()));
        row->addWidget(formLabel(QStringLiteral("سود مشتری از خرید پکیج:"), 12, 600, savingsText()), 1);
        auto *amount = formLabel(MoneyFormatter::formatPriceWithCurrency(QVariant(f.savingsAmount)) +
                                     savingsPercentText(f.savingsPercentage),
                                 12, 700, savingsText());
        amount->setObjectName(QStringLiteral("bundle_price_savings_value"));
        row->addWidget(amount);
        strip->column()->addLayout(row);
        col->addWidget(strip);
    }
}

} // namespace qiro::app
