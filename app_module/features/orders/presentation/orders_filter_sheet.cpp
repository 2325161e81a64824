/*
 * Builds the filter sheet from the current filter state and writes the chosen values back in one
 * call. fieldsFor describes the fields and their starting values, build wraps them in a sheet with
 * its apply and clear actions, and apply translates the sheet's value map into the notifier's
 * filters. The two sides meet only through the field keys, so a key must be spelled the same in
 * fieldsFor and in apply. The date scope has its own editor, which reports each change as a
 * complete new value.
 */
#include "features/orders/presentation/orders_filter_sheet.h"

#include "common/async/spawn.h"
#include "core/calendar/jalali_calendar.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "features/orders/presentation/order_badges.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/pickers/persian_date_picker_dialog.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_button.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qiro::app::orders {

namespace {

// Shared by the date field and by apply. With two different spellings, apply would find no date
// value and keep the old date scope.
const QString kDate = QStringLiteral("dateFilter");

struct PresetChip {
    const char *label;
    OrderDatePreset preset;
};
// The labels that begin with a digit carry a right-to-left mark, because a digit alone does not
// set the direction of the text.
const PresetChip kPresets[] = {{"امروز", OrderDatePreset::today},
                               {"دیروز", OrderDatePreset::yesterday},
                               {"\u200F۷ روز گذشته", OrderDatePreset::last7Days},
                               {"\u200F۳۰ روز گذشته", OrderDatePreset::last30Days},
                               {"همه روزها", OrderDatePreset::all},
                               {"بازه دلخواه", OrderDatePreset::custom}};

// A null option stands for no restriction and becomes an invalid QVariant, which textOf turns back
// into no value.
QVariant optionValue(const char *v) { return v ? QVariant(QString::fromUtf8(v)) : QVariant(); }

std::shared_ptr<ChoiceFilterField> choice(const char *key, const char *label, const OptText &current,
                                          std::initializer_list<std::pair<const char *, const char *>> options) {
    auto f = std::make_shared<ChoiceFilterField>();
    f->key = QString::fromLatin1(key);
    f->label = QString::fromUtf8(label);
    for (const auto &[l, v] : options)
        f->options.append(FilterOption{QString::fromUtf8(l), optionValue(v)});
    // With no current value the start is the same invalid QVariant that the option for everything
    // holds.
    f->initialValue = current ? QVariant(*current) : QVariant();
    return f;
}

// An empty string counts as no choice too, so the filter does not receive a restriction to an
// empty text.
OptText textOf(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    const QString s = v.toString();
    return s.isEmpty() ? std::nullopt : OptText(s);
}

// Dates travel as Gregorian yyyy-MM-dd text and are formatted only for display. Without a date the
// button shows its prompt.
QString dateButtonText(const QString &prefix, const QString &empty, const OptText &date) {
    if (!date) return empty;
    return prefix + AppDateFormatter::formatDate(QDate::fromString(*date, QStringLiteral("yyyy-MM-dd")).startOfDay());
}

// The date editor: six preset chips, and for a custom range two date buttons.
QWidget *dateEditor(const QVariant &value, std::function<void(const QVariant &)> onChanged) {
    // A missing or foreign value falls back to the default, whose preset is today with no custom
    // dates.
    const OrderDateFilterValue current =
        value.canConvert<OrderDateFilterValue>() ? value.value<OrderDateFilterValue>() : OrderDateFilterValue{};
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("orders_date_editor"));
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::sm);
    auto *chipHost = new QWidget;
    auto *flow = new FlowLayout(chipHost, AppSpacing::sm);
    for (const PresetChip &p : kPresets) {
        auto *chip = new AppSelectableChip(QString::fromUtf8(p.label), p.preset == current.preset);
        chip->setObjectName(QStringLiteral("date_preset_") + datePresetName(p.preset));
        const OrderDatePreset preset = p.preset;
        // The change starts from a copy of the value this editor was built with, so switching the
        // preset carries the custom dates along. The editor does not alter itself: the new value
        // goes out through onChanged, and the range buttons exist only in an editor built with the
        // custom preset.
        chip->setOnSelected([current, preset, onChanged](bool) {
            OrderDateFilterValue next = current;
            next.preset = preset;
            onChanged(QVariant::fromValue(next));
        });
        flow->addWidget(chip);
    }
    col->addWidget(chipHost);
    if (current.preset == OrderDatePreset::custom) {
        auto *row = new QHBoxLayout;
        auto *from =
            new AppButton(dateButtonText(QStringLiteral("از: "), QStringLiteral("از تاریخ..."), current.customFrom),
                          AppButtonType::outline, AppIcon::dateRange);
        from->setObjectName(QStringLiteral("custom_from"));
        auto *to =
            new AppButton(dateButtonText(QStringLiteral("تا: "), QStringLiteral("تا تاریخ..."), current.customTo),
                          AppButtonType::outline, AppIcon::event);
        to->setObjectName(QStringLiteral("custom_to"));
        // A button that holds its date is framed in the primary colour.
        const auto frame = [](AppButton *button, bool set) {
            button->setBorderOverride([set](const ThemeData &t) { return set ? t.colors.primary : t.dividerColor; });
        };
        frame(from, current.customFrom.has_value());
        frame(to, current.customTo.has_value());
        const auto pick = [current, onChanged](QWidget *button, bool start) {
            QPointer<QWidget> guard(button);
            // The lambda is handed over itself instead of its started task, since a coroutine
            // lambda keeps its captures in the lambda object and reads them after the co_await.
            common::spawnCallable(
                [guard, current, onChanged, start]() -> QCoro::Task<void> {
                    PersianDatePickerDialog::Options options;
                    options.title = start ? QStringLiteral("از تاریخ") : QStringLiteral("تا تاریخ");
                    const OptText date = start ? current.customFrom : current.customTo;
                    if (date)
                        options.initialDate = JalaliDateTime::fromLocal(
                            QDate::fromString(*date, QStringLiteral("yyyy-MM-dd")).startOfDay());
                    const auto picked = co_await PersianDatePickerDialog::show(guard, options);
                    // Closing the picker, or leaving it without a date, changes nothing.
                    if (!picked || !picked->date) co_return;
                    // The picked Jalali day is converted to the Gregorian text form that the
                    // button and the picker's initial date parse.
                    const QString text = picked->date->date.toGregorian().toString(QStringLiteral("yyyy-MM-dd"));
                    OrderDateFilterValue next = current;
                    (start ? next.customFrom : next.customTo) = text;
                    onChanged(QVariant::fromValue(next));
                },
                QStringLiteral("orders date pick"));
        };
        // pick is captured by value because the local is gone by the time the button is pressed.
        from->setOnPressed([pick, from] { pick(from, true); });
        to->setOnPressed([pick, to] { pick(to, false); });
        row->addWidget(from, 1);
        row->addWidget(to, 1);
        col->addLayout(row);
    }
    return w;
}

// Each initial value comes from the filter's current state, so opening the sheet and applying it
// untouched writes the same choices back.
FilterFields fieldsFor(const OrdersFilterState &s) {
    FilterFields fields;
    auto date = std::make_shared<CustomFilterField>();
    date->key = kDate;
    date->label = QStringLiteral("بازه زمانی ثبت سفارش");
    date->icon = AppIcon::calendar;
    date->valueType = QMetaType::fromType<OrderDateFilterValue>();
    // Preset and both dates form one value, so that apply gets them from a single entry and cannot
    // mix an old range with a new preset.
    date->initialValue = QVariant::fromValue(OrderDateFilterValue{s.datePreset, s.dateFrom, s.dateTo});
    date->builder = dateEditor;
    fields << date;
    auto price = std::make_shared<RangeSliderFilterField>();
    price->key = QStringLiteral("priceRange");
    price->label = QStringLiteral("محدوده مبلغ سفارش");
    price->min = 0;
    price->max = OrdersFilterState::kPriceMax;
    price->divisions = 100;
    price->initialValue = QVariant::fromValue(FilterRange{s.priceFrom, s.priceTo});
    fields << price;
    fields << choice("fulfillmentType", "نوع تحویل سفارش", s.fulfillmentType,
                     {{"همه", nullptr},
                      {"سالن (حضوری)", "dine_in"},
                      {"بیرون‌بر", "takeaway"},
                      {"ارسال (پیک)", "delivery"}});
    fields << choice("status", "وضعیت سفارش", s.status,
                     {{"همه", nullptr},
                      {"در انتظار تایید", "pending"},
                      {"تایید شده", "confirmed"},
                      {"در حال آماده‌سازی", "preparing"},
                      {"آماده تحویل", "ready"},
                      {"تحویل داده شده", "delivered"},
                      {"در انتظار پرداخت", "waiting_payment"},
                      {"لغو شده", "cancelled"}});
    fields << choice("orderSource", "منبع ثبت سفارش", s.orderSource,
                     {{"همه روش‌ها", nullptr},
                      {"اپ فروشنده (صندوق)", "pos_app"},
                      {"شبکه محلی (هاب)", "pos_lan"},
                      {"وب‌سایت مشتری (آنلاین)", "online_web"},
                      {"ثبت آنلاین فروشنده", "online_app"}});
    return fields;
}

} // namespace

// Missing values are treated in two ways. A price range or date that is absent, or of another
// type, keeps what the filter has now. An absent status, service mode or source clears that
// restriction, because absent and "all" look the same there. Everything goes through one
// setFilters call, so f must be complete before it.
void OrdersFilterSheet::apply(OrdersFilterNotifier &filter, const QVariantMap &values) {
    const OrdersFilterState &s = filter.state();
    OrdersFilterNotifier::Filters f;
    const QVariant range = values.value(QStringLiteral("priceRange"));
    if (range.canConvert<FilterRange>()) {
        const FilterRange r = range.value<FilterRange>();
        f.priceRange = std::make_pair(r.start, r.end);
    } else {
        f.priceRange = std::make_pair(s.priceFrom, s.priceTo);
    }
    const QVariant date = values.value(kDate);
    const OrderDateFilterValue d = date.canConvert<OrderDateFilterValue>()
                                       ? date.value<OrderDateFilterValue>()
                                       : OrderDateFilterValue{s.datePreset, s.dateFrom, s.dateTo};
    f.status = textOf(values.value(QStringLiteral("status")));
    f.fulfillmentType = textOf(values.value(QStringLiteral("fulfillmentType")));
    f.orderSource = textOf(values.value(QStringLiteral("orderSource")));
    f.datePreset = d.preset;
    f.dateFrom = d.customFrom;
    f.dateTo = d.customTo;
    filter.setFilters(f);
}

QWidget *OrdersFilterSheet::build(OrdersFilterNotifier &filter, QiroFilterBottomSheet **sheetOut) {
    QPointer<OrdersFilterNotifier> target(&filter);
    // The callbacks are needed to construct the sheet, yet they must reach the sheet. They share
    // this slot, which is filled once the sheet exists. It holds a QPointer, so it neither owns
    // the sheet nor keeps it alive.
    auto self = std::make_shared<QPointer<QiroFilterBottomSheet>>();
    QiroFilterBottomSheet::Params p;
    p.title = QStringLiteral("فیلتر سفارش‌ها");
    p.subtitle = QStringLiteral("انتخاب و محدودسازی لیست سفارش‌ها");
    p.fields = fieldsFor(filter.state());
    // Writes the filter first and closes afterwards. A sheet that stands outside a modal route
    // still applies its values; only the closing is skipped.
    p.onApply = [target, self](const QVariantMap &values) {
        if (target) apply(*target, values);
        if (*self)
            if (auto *r = QiroModalRoute::of(*self)) r->pop(QVariant(true));
    };
    p.onReset = [target, self] {
        if (target) target->reset();
        if (*self)
            if (auto *r = QiroModalRoute::of(*self)) r->pop(QVariant(true));
    };
    auto *sheet = new QiroFilterBottomSheet(std::move(p));
    sheet->setObjectName(QStringLiteral("orders_filter_sheet"));
    *self = sheet;
    if (sheetOut) *sheetOut = sheet;
    return sheet->buildFrame();
}

QCoro::Task<void> OrdersFilterSheet::show(QWidget *context, OrdersFilterNotifier &filter) {
    QPointer<OrdersFilterNotifier> target(&filter);
    // The builder tests the notifier when it runs, and gives an empty widget if the notifier is
    // gone by then.
    const auto builder = [target]() -> QWidget * { return target ? build(*target) : new QWidget; };
    co_await QiroBottomSheet::show(context, builder);
}

} // namespace qiro::app::orders
