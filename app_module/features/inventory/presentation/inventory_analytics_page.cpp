/*
 * Draws the stock analytics of one branch and date range and keeps the page in step with their
 * loading state. The scaffold's builder looks up the result for the chosen branch and dates,
 * starts its load and returns the figures, a notice, an error with a retry or a skeleton. When the
 * result changes, a shared context notifies and the body is built anew, so the cards have no code
 * for updating figures in place, and the pie selection and the turnover list start afresh. Colours
 * are mostly passed as functions of the theme rather than as fixed values.
 */
#include "features/inventory/presentation/inventory_analytics_page.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/inventory/presentation/inventory_cards.h"
#include "features/inventory/presentation/inventory_charts.h"
#include "features/inventory/presentation/inventory_widgets.h"
#include "features/inventory/state/inventory_state.h"
#include "shared/components/analytics_page_scaffold.h"
#include "shared/components/app_motion.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace qiro::app::inventory {

namespace {

// Persian digits with the Persian decimal sign ("۲٫۸"), as the money formatter writes quantities.
QString oneDecimal(double value) {
    // QString::number writes a dot whatever the system locale is, so one replacement is enough:
    // 2.84 is rounded to 2.8 and then reads ۲٫۸.
    return common::toPersianDigits(QString::number(value, 'f', 1)).replace(QLatin1Char('.'), QChar(0x066B));
}
QString percentText(double value) { return oneDecimal(value) + QStringLiteral("٪"); }

} // namespace

// The level is 1, 0 or -1, and its sign later picks the colours. A ratio of exactly 5 is still
// optimal and exactly 15 still moderate, while 15.1 is high. NaN is tested by itself because
// ordered comparisons with it are false, and it would otherwise fall through to moderate.
WasteGrade wasteGrade(double ratio) {
    if (std::isnan(ratio) || ratio > 15) return {QStringLiteral("ضایعات بالا (بحرانی)"), -1};
    if (ratio <= 5) return {QStringLiteral("بازدهی بهینه (عالی)"), 1};
    return {QStringLiteral("نیاز به پایش (متوسط)"), 0};
}

// Keeps the last seven by position, without sorting or reading the dates, so the points have to
// come oldest first. Ten points give those at index 3 to 9. The size test must come first, because
// stepping back seven from the end of a shorter vector is undefined.
std::vector<InventoryTrendPoint> keptTrendPoints(const std::vector<InventoryTrendPoint> &points) {
    if (points.size() <= 7) return points;
    return {points.end() - 7, points.end()};
}

// The start value of 100 keeps the axis from collapsing when the flows are tiny or there are no
// points, and a fifth is added as headroom: a peak of 500 gives 600, an empty list gives 120. A
// NaN amount cannot become the top, since top stands first and comparisons with NaN are false.
double trendAxisTop(const std::vector<InventoryTrendPoint> &kept) {
    double top = 100;
    for (const InventoryTrendPoint &p : kept)
        top = std::max({top, p.consumptionValue, p.wasteValue});
    return top * 1.2;
}

namespace {

// Positive levels count as good, negative ones as bad, and zero lies between. gradeBackground has
// to keep the same order, or the text and its fill would tell different grades.
QColor gradeText(int level, const ThemeData &t) {
    return level > 0   ? ThemeContextX::successText(t)
           : level < 0 ? ThemeContextX::dangerText(t)
                       : ThemeContextX::warningText(t);
}
QColor gradeBackground(int level, const ThemeData &t) {
    return level > 0   ? ThemeContextX::softSuccessBackground(t)
           : level < 0 ? ThemeContextX::softDangerBackground(t)
                       : ThemeContextX::softWarningBackground(t);
}
QColor analyticsTeal(const ThemeData &t) { return t.colors.primary; }
QColor analyticsRed(const ThemeData &t) { return ThemeContextX::dangerText(t); }

// Consumption against waste: the grade, the split of all stock that left,
// and the last seven days as paired bars.
AppCard *consumptionWasteCard(const InventoryKpiSummary &s, const std::vector<InventoryTrendPoint> &trends) {
    // Works in two stages: the grade, the legend and the split bar come first, and the daily bars
    // follow if a kept day has a flow. The first stage reads the period summary and the second the
    // trend points, and neither is computed from the other.
    auto *card = new AppCard(nullptr, {16, 14, 16, 14});
    card->setObjectName(QStringLiteral("inventory_analytics_trend_chart"));
    QVBoxLayout *v = card->contentLayout();
    v->setSpacing(AppSpacing::m);
    const WasteGrade grade = wasteGrade(s.wasteToConsumptionRatio);
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::sm);
    head->addWidget(new InventoryIcon(AppIcon::analytics, 22, analyticsTeal), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(AppSpacing::xxs);
    titles->addWidget(invLabel(QStringLiteral("بازدهی مصرف انبار"), AppTypography::font(15, 700)));
    titles->addWidget(invLabel(QStringLiteral("نسبت مصرف مواد در سفارش‌ها به ضایعات"),
                               AppTypography::font(12), roles::onSurfaceVariant));
    head->addLayout(titles, 1);
    // The colour functions can run after this function has returned, so they capture the int by
    // value and not the local grade.
    const int level = grade.level;
    QWidget *pill = inventoryPill(
        grade.text, [level](const ThemeData &t) { return gradeText(level, t); },
        [level](const ThemeData &t) { return gradeBackground(level, t); }, 12,
        [level](const ThemeData &t) {
            QColor c = gradeText(level, t);
            // The last colour is the grade's own text colour at 35 percent in the dark theme and
            // fully transparent in the light one.
            c.setAlphaF(t.isDark ? 0.35 : 0);
            return c;
        });
    pill->setObjectName(QStringLiteral("inventory_analytics_grade"));
    head->addWidget(pill, 0, Qt::AlignTop);
    v->addLayout(head);

    auto *legend = new QHBoxLayout;
    legend->setSpacing(AppSpacing::s);
    const auto dot = [](InventoryRole role) {
        auto *d = new InventoryBox(std::move(role), {}, 5);
        d->setFixedSize(10, 10);
        return d;
    };
    legend->addWidget(dot(analyticsTeal));
    const auto legendText = [](const QString &text) {
        auto *l = invLabel(text, AppTypography::figures(12));
        l->setWordWrap(false);
        return l;
    };
    legend->addWidget(
        legendText(QStringLiteral("مصرف: ") + MoneyFormatter::formatPriceWithCurrency(s.periodConsumptionValue)));
    legend->addSpacing(12);
    legend->addWidget(dot(analyticsRed));
    legend->addWidget(
        legendText(QStringLiteral("ضایعات: ") + MoneyFormatter::formatPriceWithCurrency(s.periodWasteValue)));
    legend->addStretch();
    v->addLayout(legend);

    // The split bar: teal for what was consumed, red for what was wasted.
    const double total = s.periodConsumptionValue + s.periodWasteValue;
    // With 900 consumed and 100 wasted the shares are 90 and 10. A period without outflow would
    // divide by zero, so it shows as a full consumption bar, 100 and 0. The clamp matters when one
    // amount is negative: 120 and -20 add up to 100, and the shares are held at 100 and 0.
    const double useShare = total > 0 ? std::clamp(s.periodConsumptionValue / total * 100, 0.0, 100.0) : 100.0;
    const double wasteShare = total > 0 ? std::clamp(s.periodWasteValue / total * 100, 0.0, 100.0) : 0.0;
    v->addWidget(new InventorySplitBar(useShare, wasteShare));
    auto *shares = new QHBoxLayout;
    auto *useText = invLabel(oneDecimal(useShare) + QStringLiteral("٪ کل خروجی"), AppTypography::figures(12),
                             roles::onSurfaceVariant);
    useText->setObjectName(QStringLiteral("inventory_analytics_consumption_share"));
    shares->addWidget(useText, 1);
    // The rate is the summary's ratio as it stands and not wasteShare, which is waste over all
    // outflow, so the two figures can differ. It takes the colour of the grade, which comes from
    // the same ratio.
    auto *rateText =
        invLabel(QStringLiteral("نرخ ضایعات: ") + percentText(s.wasteToConsumptionRatio),
                 AppTypography::figures(12, 600), [level](const ThemeData &t) { return gradeText(level, t); });
    rateText->setObjectName(QStringLiteral("inventory_analytics_waste_rate"));
    shares->addWidget(rateText);
    v->addLayout(shares);

    const std::vector<InventoryTrendPoint> kept = keptTrendPoints(trends);
    bool anyFlow = false;
    for (const InventoryTrendPoint &p : kept)
        anyFlow = anyFlow || p.consumptionValue > 0 || p.wasteValue > 0;
    // With no flow on a kept day, or no points at all, the chart would be blank, so the card ends
    // here without divider, title or bars.
    if (!anyFlow) return card;
    auto *divider = new InventoryBox([](const ThemeData &t) { return t.dividerColor; }, {}, 0);
    divider->setFixedHeight(1);
    v->addWidget(divider);
    auto *titleRow = new QHBoxLayout;
    auto *trendTitle = invLabel(QStringLiteral("روند ۷ روز اخیر"), AppTypography::font(13, 700));
    trendTitle->setObjectName(QStringLiteral("inventory_analytics_trend_title"));
    titleRow->addWidget(trendTitle, 1);
    // The hovered day, in full; nothing while no bar is under the pointer.
    auto *dayLabel = invLabel(QString(), AppTypography::figures(12, 600), analyticsTeal);
    dayLabel->setObjectName(QStringLiteral("inventory_analytics_trend_day"));
    dayLabel->setWordWrap(false);
    titleRow->addWidget(dayLabel);
    v->addLayout(titleRow);
    QStringList fullDays;
    // One text for each kept point, in the same order, because the bars report an index into that
    // list. The first ten characters are the date part of an ISO timestamp; if they do not parse,
    // the raw text is shown instead.
    for (const InventoryTrendPoint &p : kept) {
        const QDate day = QDate::fromString(p.date.left(10), Qt::ISODate);
        const QString full = day.isValid() ? AppDateFormatter::formatJalaliFullNamed(day) : QString();
        fullDays << (full.isEmpty() ? p.date : full);
    }
    auto *bars = new InventoryTrendBars(kept);
    // The chosen day fades in; no choice, no date.
    auto *dayFade = new QGraphicsOpacityEffect(dayLabel);
    dayFade->setOpacity(1);
    // The label takes ownership of the effect, and the animation is a child of the label too, so
    // neither outlives it.
    dayLabel->setGraphicsEffect(dayFade);
    auto *dayIn = new QPropertyAnimation(dayFade, "opacity", dayLabel);
    dayIn->setStartValue(0.0);
    dayIn->setEndValue(1.0);
    // An index of -1, or one past the end, clears the text and starts no fade. Stopping the
    // animation first ends the fade of the previous day, so moving from bar to bar starts again
    // from zero. The texts are copied into the handler because the local list ends with this
    // function.
    QObject::connect(bars, &InventoryTrendBars::selectedIndexChanged, dayLabel, [dayLabel, dayIn, fullDays](int index) {
        const bool shown = index >= 0 && index < fullDays.size();
        dayLabel->setText(shown ? QStringLiteral("تاریخ: ") + fullDays[index] : QString());
        dayIn->stop();
        const int ms = appMotionDuration(dayLabel, 200);
        if (!shown || ms <= 0) return;
        dayIn->setDuration(ms);
        dayIn->start();
    });
    v->addWidget(bars);
    return card;
}

// The stock's value over its most valuable ingredients: a ring and a legend.
AppCard *valueCard(const std::vector<InventoryValuableItem> &all, double totalValue) {
    auto *card = new AppCard(nullptr, {16, 14, 16, 14});
    card->setObjectName(QStringLiteral("inventory_analytics_value_chart"));
    QVBoxLayout *v = card->contentLayout();
    v->setSpacing(AppSpacing::m);
    // Items without a positive value are dropped first, and from here on the position in this
    // filtered list is the common key. With values of 50, 0 and 30 the last item gets index 1 in
    // the pie, the palette and the legend alike.
    std::vector<InventoryValuableItem> items;
    for (const InventoryValuableItem &i : all)
        if (i.totalValue > 0) items.push_back(i);
    // A total that is not a number counts as above zero.
    if (items.empty() || totalValue <= 0) {
        auto *empty = new QHBoxLayout;
        empty->addStretch();
        empty->addWidget(new PieGlyph(28, roles::onSurfaceVariant));
        auto *text =
            invLabel(QStringLiteral("داده‌ای برای ارزش‌گذاری موجودی وجود ندارد"),
                     AppTypography::font(13), roles::onSurfaceVariant);
        text->setObjectName(QStringLiteral("inventory_analytics_value_empty"));
        empty->addWidget(text);
        empty->addStretch();
        v->addLayout(empty);
        return card;
    }
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::sm);
    head->addWidget(new PieGlyph(22, analyticsTeal), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(AppSpacing::xxs);
    titles->addWidget(invLabel(QStringLiteral("ارزش دارایی انبار"), AppTypography::font(15, 700)));
    titles->addWidget(invLabel(QStringLiteral("تحلیل طبقه‌بندی ABC و سهم اقلام کلیدی"),
                               AppTypography::font(12), roles::onSurfaceVariant));
    head->addLayout(titles, 1);
    head->addWidget(inventoryPill(
                        MoneyFormatter::formatPriceWithCurrency(totalValue), analyticsTeal,
                        [](const ThemeData &t) {
                            QColor c = t.colors.primary;
                            c.setAlphaF(0.12);
                            return c;
                        },
                        12),
                    0, Qt::AlignTop);
    v->addLayout(head);
    // The percentage is the one that the item carries; it is not worked out again from the items
    // left after the filter.
    std::vector<InventoryValuePie::Section> sections;
    for (const InventoryValuableItem &i : items)
        sections.push_back({i.totalValue, i.sharePercentage});
    auto *pie = new InventoryValuePie(std::move(sections));
    v->addWidget(pie);
    auto *divider = new InventoryBox([](const ThemeData &t) { return t.dividerColor; }, {}, 0);
    divider->setFixedHeight(1);
    v->addWidget(divider);
    // The pie and the legend share one selection: a row's tap selects its
    // item and a second tap clears it; a hover on the pie selects too.
    std::vector<std::pair<InventoryBox *, ThemedLabel *>> rows;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const InventoryValuableItem &item = items[i];
        const int index = int(i);
        // The row's handlers reach the pie through a guarded pointer, so a call that comes after
        // the pie is gone does nothing instead of reading freed memory.
        QPointer<InventoryValuePie> chosen(pie);
        auto *rowBox = new InventoryBox(
            [chosen, index](const ThemeData &t) -> QColor {
                // The tint is worked out from the pie's current selection when the colour is asked
                // for, so a row keeps no flag of its own that could fall out of step.
                if (!chosen || chosen->selectedIndex() != index) return Qt::transparent;
                QColor c = valuePaletteColour(index, t);
                c.setAlphaF(0.1);
                return c;
            },
            {}, AppRadius::sm);
        rowBox->setObjectName(QStringLiteral("inventory_analytics_legend_") + QString::number(index));
        rowBox->setCursor(Qt::PointingHandCursor);
        rowBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        // A tap on row 2 while 2 is selected sets -1, which stands for no selection; a tap on row
        // 3 then selects 3. The row's look is not changed here but in the handler of the pie's
        // signal below.
        rowBox->setOnTap([chosen, index] {
            if (chosen) chosen->setSelectedIndex(chosen->selectedIndex() == index ? -1 : index);
        });
        auto *row = new QHBoxLayout(rowBox);
        row->setContentsMargins(AppSpacing::insets(AppSpacing::sm, AppSpacing::s));
        row->setSpacing(AppSpacing::sm);
        auto *dot = new InventoryBox([index](const ThemeData &t) { return valuePaletteColour(index, t); }, {}, 5);
        dot->setFixedSize(10, 10);
        row->addWidget(dot);
        auto *name = invLabel(item.name, AppTypography::font(13, 500));
        name->setObjectName(QStringLiteral("inventory_analytics_legend_name"));
        name->setWordWrap(false);
        name->setElide(true);
        // The Ignored policy lets the layout shrink the label below the width of its text.
        // Together with the elision, a long name is cut short instead of pushing the amount and
        // the share out of the row.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *col = new QVBoxLayout;
        col->setSpacing(AppSpacing::xxs);
        col->addWidget(name);
        // The quantity line is left out unless the quantity is above zero, even though the item
        // has a value. A blank unit falls back to the general word for a unit.
        if (item.quantityOnHand > 0)
            col->addWidget(invLabel(MoneyFormatter::formatQuantity(item.quantityOnHand) + u' ' +
                                        (item.unit.isEmpty() ? QStringLiteral("واحد") : item.unit),
                                    AppTypography::figures(11), roles::onSurfaceVariant));
        row->addLayout(col, 1);
        auto *value = invLabel(MoneyFormatter::formatPriceWithCurrency(item.totalValue), AppTypography::figures(12));
        value->setWordWrap(false);
        row->addWidget(value);
        auto *share = invLabel(percentText(item.sharePercentage), AppTypography::figures(12, 700),
                               [index](const ThemeData &t) { return valuePaletteColour(index, t); });
        share->setWordWrap(false);
        // Short percentages get at least this width, which helps the amounts beside them line up
        // from row to row.
        share->setMinimumWidth(48);
        row->addWidget(share);
        v->addWidget(rowBox);
        rows.emplace_back(rowBox, name);
    }
    // The vector is copied into the handler because the local one ends with this call; its
    // pointers refer to widgets inside the card, which is also the context of the connection. The
    // font is set directly, while update() repaints the box so that its colour function reads the
    // new selection.
    QObject::connect(pie, &InventoryValuePie::selectedIndexChanged, card, [rows](int selected) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i].second->setFont(AppTypography::font(13, int(i) == selected ? 700 : 500));
            rows[i].first->update();
        }
    });
    return card;
}

// Fast movers and idle stock, one list at a time.
AppCard *velocityCard(const std::vector<InventoryVelocityItem> &fast,
                      const std::vector<InventorySlowMovingItem> &slow) {
    // Both lists are built in full here, and the chips later switch which of them shows, so a tap
    // neither loads nor builds anything. Rows keep the order of the incoming vectors.
    auto *card = new AppCard(nullptr, {16, 14, 16, 14});
    card->setObjectName(QStringLiteral("inventory_analytics_velocity"));
    QVBoxLayout *v = card->contentLayout();
    v->setSpacing(AppSpacing::m);
    auto *head = new QHBoxLayout;
    head->addWidget(invLabel(QStringLiteral("سرعت گردش کالا (تحلیل FSN)"), AppTypography::font(15, 700)), 1);
    auto *toggle = new QHBoxLayout;
    toggle->setSpacing(AppSpacing::xs);
    auto *fastChip =
        new VelocityToggleButton(QStringLiteral("پرگردش"), VelocityToggleButton::Glyph::rising, analyticsTeal);
    fastChip->setObjectName(QStringLiteral("inventory_analytics_fast"));
    auto *slowChip = new VelocityToggleButton(QStringLiteral("راکد"), VelocityToggleButton::Glyph::hourglass,
                                              [](const ThemeData &t) { return ThemeContextX::warningText(t); });
    slowChip->setObjectName(QStringLiteral("inventory_analytics_slow"));
    toggle->addWidget(fastChip);
    toggle->addWidget(slowChip);
    head->addLayout(toggle);
    v->addLayout(head);
    auto *subtitle = invLabel(QString(), AppTypography::font(12), roles::onSurfaceVariant);
    v->addWidget(subtitle);
    auto *divider = new InventoryBox([](const ThemeData &t) { return t.dividerColor; }, {}, 0);
    divider->setFixedHeight(1);
    v->addWidget(divider);

    const auto list = [](QWidget *host) {
        auto *l = new QVBoxLayout(host);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(AppSpacing::s);
        return l;
    };
    const auto emptyText = [](const QString &text) {
        auto *l = invLabel(text, AppTypography::font(13), roles::onSurfaceVariant);
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    auto *fastList = new QWidget;
    fastList->setObjectName(QStringLiteral("inventory_analytics_fast_list"));
    QVBoxLayout *fl = list(fastList);
    if (fast.empty()) fl->addWidget(emptyText(QStringLiteral("هنوز مصرفی در این دوره برای اقلام ثبت نشده است")));
    for (std::size_t i = 0; i < fast.size(); ++i) {
        const InventoryVelocityItem &item = fast[i];
        // The rank is the position plus one and nothing is sorted here, so the accent on the first
        // row marks the top mover as long as the items come in ranked.
        const bool first = i == 0;
        auto *row = new InventoryBox(
            [first](const ThemeData &t) {
                QColor c = first ? t.colors.primary : t.colors.surfaceContainerHigh;
                c.setAlphaF(first ? 0.1 : 0.6);
                return c;
            },
            {}, AppRadius::md);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::sm));
        h->setSpacing(AppSpacing::m);
        auto *rank = new InventoryBox(
            [first](const ThemeData &t) { return first ? t.colors.primary : t.colors.surfaceContainerHighest; }, {},
            12);
        rank->setFixedSize(24, 24);
        auto *rl = new QHBoxLayout(rank);
        rl->setContentsMargins(0, 0, 0, 0);
        auto *rankText =
            invLabel(common::toPersianDigits(QString::number(i + 1)), AppTypography::figures(11, 700),
                     [first](const ThemeData &t) { return first ? t.colors.onPrimary : t.colors.onSurface; });
        rankText->setAlignment(Qt::AlignCenter);
        rl->addWidget(rankText);
        h->addWidget(rank);
        auto *mid = new QVBoxLayout;
        mid->setSpacing(AppSpacing::xxs);
        mid->addWidget(invLabel(item.name, AppTypography::font(13, 600)));
        mid->addWidget(invLabel(MoneyFormatter::formatQuantity(item.quantity) + u' ' + item.unit +
                                    QStringLiteral(" (") + common::toPersianDigits(QString::number(item.txCount)) +
                                    QStringLiteral(" بار مصرف)"),
                                AppTypography::figures(11), roles::onSurfaceVariant));
        h->addLayout(mid, 1);
        auto *end = new QVBoxLayout;
        end->setSpacing(AppSpacing::xxs);
        end->addWidget(invLabel(MoneyFormatter::formatPriceWithCurrency(item.totalCost),
                                AppTypography::figures(12, 700), analyticsTeal));
        end->addWidget(invLabel(QStringLiteral("ارزش مصرف"), AppTypography::font(11), roles::onSurfaceVariant));
        h->addLayout(end);
        fl->addWidget(row);
    }
    auto *slowList = new QWidget;
    slowList->setObjectName(QStringLiteral("inventory_analytics_slow_list"));
    QVBoxLayout *sl = list(slowList);
    if (slow.empty()) sl->addWidget(emptyText(QStringLiteral("هیچ قلم کالای راکدی یافت نشد. گردش انبار مطلوب است!")));
    // These rows show the stock on hand and its value, where the fast rows show the amount used
    // and its cost, so the sums in the two lists measure different things.
    for (const InventorySlowMovingItem &item : slow) {
        auto *row = new InventoryBox([](const ThemeData &t) { return ThemeContextX::softWarningBackground(t); }, {},
                                     AppRadius::md);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::sm));
        h->setSpacing(AppSpacing::m);
        h->addWidget(new InventoryIcon(AppIcon::warningRounded, 20,
                                       [](const ThemeData &t) { return ThemeContextX::warningText(t); }));
        auto *mid = new QVBoxLayout;
        mid->setSpacing(AppSpacing::xxs);
        mid->addWidget(invLabel(item.name, AppTypography::font(13, 600)));
        mid->addWidget(invLabel(QStringLiteral("موجودی: ") + MoneyFormatter::formatQuantity(item.quantityOnHand) +
                                    u' ' + item.unit,
                                AppTypography::figures(11), roles::onSurfaceVariant));
        h->addLayout(mid, 1);
        auto *end = new QVBoxLayout;
        end->setSpacing(AppSpacing::xxs);
        end->addWidget(invLabel(MoneyFormatter::formatPriceWithCurrency(item.totalValue),
                                AppTypography::figures(12, 700),
                                [](const ThemeData &t) { return ThemeContextX::warningText(t); }));
        end->addWidget(invLabel(QStringLiteral("سرمایه راکد"), AppTypography::font(11), roles::onSurfaceVariant));
        h->addLayout(end);
        sl->addWidget(row);
    }
    // Both lists sit in one place; a mode change cross-fades them.
    auto *lists = new QWidget;
    // Both lists share one grid cell, so during a fade they overlap instead of standing one below
    // the other. A hidden widget takes no room in a layout, so at rest the cell follows the height
    // of the list in use. The top alignment keeps the shorter list from being centred while both
    // are visible.
    auto *stack = new QGridLayout(lists);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(fastList, 0, 0, Qt::AlignTop);
    stack->addWidget(slowList, 0, 0, Qt::AlignTop);
    v->addWidget(lists);
    // The effect is on during a fade and off at rest, so a still list is painted directly and not
    // through an offscreen image. The finished signal comes when a fade runs to its end and not
    // when stop() cuts it short, so a list is hidden after a completed fade-out but not after an
    // interrupted one.
    const auto fader = [](QWidget *list) {
        auto *effect = new QGraphicsOpacityEffect(list);
        effect->setEnabled(false);
        list->setGraphicsEffect(effect);
        auto *a = new QPropertyAnimation(effect, "opacity", list);
        QObject::connect(a, &QAbstractAnimation::finished, list, [effect, list] {
            if (effect->opacity() <= 0) list->hide();
            effect->setEnabled(false);
        });
        return a;
    };
    QPropertyAnimation *fastFade = fader(fastList), *slowFade = fader(slowList);
    // show is copied into both tap handlers, so the mode sits behind a shared pointer. A plain
    // bool captured by value would give each copy its own idea of the last mode.
    auto mode = std::make_shared<bool>(true);
    // Serves the first display, a tap on the other chip and a tap on the active one. The chips and
    // the subtitle take the requested mode at once; the lists then either fade or switch directly.
    const auto show = [=](bool fastMode, bool animate) {
        fastChip->setActive(fastMode);
        slowChip->setActive(!fastMode);
        subtitle->setText(
            fastMode
                ? QStringLiteral(
                      "اقلامی که بالاترین حجم مصرف و گردش مالی را در منو داشته‌اند")
                : QStringLiteral("اقلام موجود در انبار با کمترین یا بدون مصرف (هشدار خواب سرمایه و فساد)"));
        // Compared before the next statement overwrites the mode; the other way round changed
        // would be false each time and no switch would fade.
        const bool changed = *mode != fastMode;
        *mode = fastMode;
        QWidget *incoming = fastMode ? fastList : slowList;
        QWidget *outgoing = fastMode ? slowList : fastList;
        QPropertyAnimation *in = fastMode ? fastFade : slowFade;
        QPropertyAnimation *out = fastMode ? slowFade : fastFade;
        // Both fades are stopped before new ones are set up, so after a quick second tap the
        // earlier fade-out cannot finish and hide the list that is coming back.
        in->stop();
        out->stop();
        const int ms = animate && changed ? appMotionDuration(lists, 250) : 0;
        if (ms <= 0) {
            // The first call, a tap on the active chip and a motion duration of zero end up here.
            // The effects are switched off because an earlier fade-out may have left an opacity of
            // 0, with which a shown list would stay invisible.
            for (QPropertyAnimation *a : {in, out})
                static_cast<QGraphicsOpacityEffect *>(a->targetObject())->setEnabled(false);
            incoming->show();
            outgoing->hide();
            return;
        }
        incoming->show();
        // Both lists are visible until the fade ends, and raising the incoming one puts it on top
        // for painting and for the mouse.
        incoming->raise();
        // The cast holds because fader creates both animations on an opacity effect, and nothing
        // here gives them another target.
        for (QPropertyAnimation *a : {in, out})
            static_cast<QGraphicsOpacityEffect *>(a->targetObject())->setEnabled(true);
        in->setDuration(ms);
        in->setEasingCurve(QEasingCurve::OutCubic);
        in->setStartValue(0.0);
        in->setEndValue(1.0);
        out->setDuration(ms);
        out->setEasingCurve(QEasingCurve::InCubic);
        out->setStartValue(1.0);
        out->setEndValue(0.0);
        in->start();
        out->start();
    };
    fastChip->setOnTap([show] { show(true, true); });
    slowChip->setOnTap([show] { show(false, true); });
    // The mode already starts as true, so this call counts as unchanged and sets the chips, the
    // subtitle and the visible list without a fade. Without it both lists would show on top of
    // each other.
    show(true, false);
    return card;
}

} // namespace

// Turns one loaded result into a scrolling page of five sections, stacked in the order in which
// they are added. The figures are formatted into the labels during this call, so a new result
// needs a new call and not an update of the old widgets.
QWidget *buildInventoryAnalyticsContent(const InventoryAnalytics &a, QWidget *header) {
    QList<QWidget *> sections;
    const InventoryKpiSummary &s = a.summary;

    // Capital and health.
    auto *capital = new AppCard(nullptr, {16, 14, 16, 14});
    capital->setObjectName(QStringLiteral("inventory_analytics_capital"));
    auto *cv = capital->contentLayout();
    cv->setSpacing(AppSpacing::sm);
    // The title with its wallet, and the item count opposite it.
    auto *capitalHead = new QHBoxLayout;
    capitalHead->setSpacing(AppSpacing::sm);
    capitalHead->addWidget(new InventoryIcon(AppIcon::payments, 22, analyticsTeal), 0, Qt::AlignTop);
    auto *capitalTitles = new QVBoxLayout;
    capitalTitles->setSpacing(AppSpacing::xxs);
    capitalTitles->addWidget(invLabel(QStringLiteral("ارزش سرمایه انبار"), AppTypography::font(15, 700)));
    capitalTitles->addWidget(
        invLabel(QStringLiteral("مجموع بهای اقلام موجود در انبار"), AppTypography::font(12), roles::onSurfaceVariant));
    capitalHead->addLayout(capitalTitles, 1);
    QWidget *itemsPill = inventoryPill(
        common::toPersianDigits(QString::number(s.totalItemsCount)) + QStringLiteral(" قلم کالا"),
        roles::onSurfaceVariant, [](const ThemeData &t) { return t.colors.surfaceContainerHigh; }, 12);
    itemsPill->setObjectName(QStringLiteral("inventory_analytics_items_count"));
    capitalHead->addWidget(itemsPill, 0, Qt::AlignTop);
    cv->addLayout(capitalHead);
    auto *value = invLabel(MoneyFormatter::formatPrice(s.totalInventoryValue) + QStringLiteral(" تومان"),
                           AppTypography::figures(24, 800), [](const ThemeData &t) { return t.colors.primary; });
    value->setObjectName(QStringLiteral("inventory_analytics_total_value"));
    cv->addWidget(value);
    auto *capitalDivider = new InventoryBox([](const ThemeData &t) { return t.dividerColor; }, {}, 0);
    capitalDivider->setFixedHeight(1);
    cv->addWidget(capitalDivider);
    auto *health = new QHBoxLayout;
    health->addWidget(
        new AppStatusChip(common::toPersianDigits(QString::number(s.inStockItemsCount)) + QStringLiteral(" موجود"),
                          AppStatusChipType::success, AppIcon::checkCircleOutline),
        1);
    // The chips for sold-out and deficit items take their warning or error style from one item
    // upwards and turn neutral at zero, so a strong colour means that there is something to act
    // on. The in-stock chip keeps its style even at zero.
    health->addWidget(
        new AppStatusChip(common::toPersianDigits(QString::number(s.outOfStockItemsCount)) + QStringLiteral(" اتمام"),
                          s.outOfStockItemsCount > 0 ? AppStatusChipType::warning : AppStatusChipType::neutral,
                          AppIcon::minusCircle),
        1);
    health->addWidget(
        new AppStatusChip(common::toPersianDigits(QString::number(s.deficitItemsCount)) + QStringLiteral(" دارای کسری"),
                          s.deficitItemsCount > 0 ? AppStatusChipType::error : AppStatusChipType::neutral,
                          AppIcon::warningRounded),
        1);
    cv->addLayout(health);
    sections << capital;

    // The period's flows.
    auto *flows = new QWidget;
    auto *fl = new QHBoxLayout(flows);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(AppSpacing::md);
    // A flow card: its icon and badge on one line, then the label and the amount.
    const auto flowCard = [](const QString &name, AppIcon icon, InventoryRole iconColour, QWidget *badge,
                             const QString &label, double amount) {
        // The badge comes in ready-made because the two cards use different kinds, a pill for
        // consumption and a status chip for waste. Adding it to the card's layout gives it its
        // place in the card's widget tree.
        auto *card = new AppCard(nullptr, {16, 14, 16, 14});
        card->setObjectName(name);
        QVBoxLayout *v = card->contentLayout();
        v->setSpacing(AppSpacing::sm);
        auto *top = new QHBoxLayout;
        top->setSpacing(AppSpacing::sm);
        top->addWidget(new InventoryIcon(icon, 22, std::move(iconColour)), 0, Qt::AlignVCenter);
        top->addStretch(1);
        top->addWidget(badge, 0, Qt::AlignVCenter);
        v->addLayout(top);
        v->addWidget(invLabel(label, AppTypography::font(13, 600), roles::onSurfaceVariant));
        auto *value =
            invLabel(MoneyFormatter::formatPrice(amount) + QStringLiteral(" تومان"), AppTypography::figures(18, 700));
        value->setWordWrap(false);
        value->setElide(true);
        // The two cards split the row evenly, and a long amount must not widen one of them, so the
        // label may shrink and elide.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        v->addWidget(value);
        return card;
    };
    QWidget *ordersBadge = inventoryPill(
        QStringLiteral("سفارش‌ها"), analyticsTeal,
        [](const ThemeData &t) {
            QColor c = t.colors.primary;
            c.setAlphaF(0.12);
            return c;
        },
        12);
    AppCard *consumption = flowCard(QStringLiteral("inventory_analytics_consumption"), AppIcon::dinnerDining,
                                    analyticsTeal, ordersBadge, QStringLiteral("مصرف دوره"), s.periodConsumptionValue);
    // This chip has its own limit of 10, apart from the 5 and 15 of wasteGrade: a ratio of 12
    // takes the error style here while the grade further down reads moderate. Exactly 10 keeps the
    // warning style.
    auto *ratio =
        new AppStatusChip(oneDecimal(s.wasteToConsumptionRatio) + QStringLiteral("٪ نرخ"),
                          s.wasteToConsumptionRatio > 10 ? AppStatusChipType::error : AppStatusChipType::warning);
    ratio->setObjectName(QStringLiteral("inventory_analytics_waste_ratio"));
    AppCard *waste = flowCard(QStringLiteral("inventory_analytics_waste"), AppIcon::deleteOutline, analyticsRed, ratio,
                              QStringLiteral("ضایعات دوره"), s.periodWasteValue);
    fl->addWidget(consumption, 1);
    fl->addWidget(waste, 1);
    sections << flows;

    // Value shares.
    sections << valueCard(a.topValuableItems, s.totalInventoryValue);

    // Consumption against waste, its grade and the last seven days.
    sections << consumptionWasteCard(s, a.trends);

    // Fast and slow movers.
    AppCard *velocity = velocityCard(a.fastMovingItems, a.slowMovingItems);
    sections << velocity;
    return AnalyticsPageScaffold::scrollBody(header, sections);
}

// Joins three parts: a context that answers the scaffold's questions about rights, branches and
// connection, the parameters with the refresh and the builder, and the scaffold itself. The
// closures keep a raw pointer to the inventory state, which therefore has to outlive the returned
// widget. branchesChanged may be null; otherwise it receives a function for the caller to run when
// the branches have changed.
QWidget *createInventoryAnalyticsPage(InventoryAnalyticsRouteDeps deps, std::function<void()> *branchesChanged) {
    auto *context = new FunctionAnalyticsContext;
    const InventoryPageDeps page = deps.page;
    // The frame asks for "analytics"; the figures are the inventory's, so both rights count.
    context->canViewModule = [page](const QString &code) {
        // A code other than "analytics" is answered with true, so this function restricts nothing
        // else that it may be asked about.
        return code == QLatin1String("analytics") ? page.context.state().canView(code) && page.canView() : true;
    };
    // The branches are read again on each call and not stored, so a query after a notify gets the
    // current ones. With no list function set, the answer is an empty list as loaded data, not a
    // loading or error state.
    context->branches = [list = page.branches] {
        QList<BranchLookupItem> out;
        if (list)
            for (const InventoryBranch &b : list()) {
                BranchLookupItem item;
                item.id = b.id;
                item.name = b.name;
                out << item;
            }
        return AsyncValue<QList<BranchLookupItem>>::data(out);
    };
    context->offline = deps.offline;
    context->go = deps.go;
    InventoryState *state = &deps.page.state;
    AnalyticsPageScaffold::Params p;
    p.title = QStringLiteral("تحلیل موجودی انبار");
    p.currentPath = QStringLiteral("/inventory/analytics");
    p.analyticsKey = QStringLiteral("inventory_analytics");
    p.initialBranchId = deps.branchId;
    // Invalidates the result for the selected branch and dates and returns without waiting for new
    // figures; those reach the page through the result's changed signal. Results for other
    // selections are left alone, and without a branch nothing happens.
    p.onRefresh = [state](AnalyticsFilterSelection sel) -> QCoro::Task<void> {
        if (sel.branchId) state->analytics({*sel.branchId, sel.dateFrom, sel.dateTo}).invalidate();
        co_return;
    };
    QPointer<FunctionAnalyticsContext> notifyContext(context);
    // Holds the keys whose results are already connected. The builder runs again after a notify,
    // and without this set each run would add a connection, so that after three builds a single
    // change would notify three times. The shared pointer lets copies of the builder work on one
    // set.
    auto watched = std::make_shared<std::set<AnalyticsKey>>();
    p.builder = [state, notifyContext, watched](QWidget *, const AnalyticsFilterSelection &sel,
                                                QWidget *header) -> QWidget * {
        // An empty id counts the same as none. Returning here means that no result is looked up
        // and no load starts without a branch.
        if (!sel.branchId || sel.branchId->isEmpty()) {
            auto *empty = new EmptyStateView(QStringLiteral("شعبه‌ای یافت نشد"),
                                             QStringLiteral("لطفاً ابتدا یک شعبه برای این مجموعه ایجاد کنید."),
                                             AppIcon::storefront);
            return AnalyticsPageScaffold::scrollBody(header, {empty});
        }
        AnalyticsState &result = state->analytics({*sel.branchId, sel.dateFrom, sel.dateTo});
        // The body is built again when this key's result moves.
        const AnalyticsKey watchedKey{*sel.branchId, sel.dateFrom, sel.dateTo};
        // insert reports true the first time a key is seen, so later builds for the same selection
        // skip the connection. The context object is the receiver, so Qt drops the connection when
        // it is destroyed.
        if (notifyContext && watched->insert(watchedKey).second)
            QObject::connect(&result, &StateBase::changed, notifyContext, [notifyContext] {
                if (notifyContext) notifyContext->notify();
            });
        // Called after the connection is made, so a change raised by the load itself is not
        // missed.
        result.ensureLoaded();
        // A value is looked for first, so figures that the state still holds stay on screen even
        // when the device is offline or a reload has failed. The cases below apply when there is
        // nothing to show.
        if (const InventoryAnalytics *value = result.valueOrNull())
            return buildInventoryAnalyticsContent(*value, header);
        // Tested before the error, because a load that failed for want of a connection would
        // otherwise be shown as a server problem with a retry button.
        if (sel.isOffline)
            return AnalyticsPageScaffold::scrollBody(
                header,
                {new AppOfflineIndicator({}, QStringLiteral("عدم اتصال به اینترنت"),
                                         QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید."))});
        if (result.state().hasError()) {
            // The retry can be tapped long after sel has gone, so the handler takes its own copy
            // of the key and looks the result up again.
            const AnalyticsKey key{*sel.branchId, sel.dateFrom, sel.dateTo};
            return AnalyticsPageScaffold::scrollBody(
                header,
                {new EmptyStateView(QStringLiteral("خطا در بارگذاری تحلیل انبار"),
                                    QStringLiteral("امکان برقراری ارتباط با سرور برای دریافت تحلیل موجودی وجود ندارد."),
                                    AppIcon::errorOutline, QStringLiteral("تلاش مجدد"),
                                    [state, key] { state->analytics(key).invalidate(); })});
        }
        // With no value, no offline flag and no error, the load is taken to be still under way;
        // the change that ends it builds the body again.
        return AnalyticsPageScaffold::scrollBody(header, {inventoryAnalyticsSkeleton(0)});
    };
    auto *scaffold = new AnalyticsPageScaffold(std::move(p), *context, *deps.page.tracker, *deps.page.clock);
    scaffold->setObjectName(QStringLiteral("inventory_analytics_page"));
    // The context has to exist before the scaffold that takes it, so it gets its parent
    // afterwards. From here on the scaffold deletes it along with itself; without a parent it
    // would leak.
    context->setParent(scaffold);
    // Each arrival of a result builds the body again through the context's change.
    QPointer<FunctionAnalyticsContext> guard(context);
    // The caller may keep this function longer than the page lives; the guard then reads null and
    // the call does nothing.
    if (branchesChanged)
        *branchesChanged = [guard] {
            if (guard) guard->notify();
        };
    return scaffold;
}

} // namespace qiro::app::inventory
