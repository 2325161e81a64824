/*
 * Lets the user choose modifiers and a note for one food, and hands the choice to a callback. The
 * constructor copies the food's JSON into groups_, and the quantities there are the state that the
 * rules, the sums and the final result are read from; the widgets only mirror them. A tap goes
 * through change(), which applies the group's limits, and then refresh() repaints from groups_.
 * Upper limits are enforced at each tap, lower ones only in confirm(). order_ holds the chosen
 * item ids beside the quantities, so the two must change together.
 */
#include "modifier_picker_sheet.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "features/orders/data/orders_models.h"
#include "features/orders/presentation/order_badges.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/themed_label.h"

#include "common/json/lenient.h"
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::orders {

namespace {

// "+۲۵٬۰۰۰ تومان", "-۵٬۰۰۰ تومان", nothing for 0.
QString signedPrice(double price) {
    if (price > 0) return QStringLiteral("+") + MoneyFormatter::formatPriceWithCurrency(price);
    // The amount is negated so that the formatter gets a positive number and the minus comes from
    // the prefix alone.
    if (price < 0) return QStringLiteral("-") + MoneyFormatter::formatPriceWithCurrency(-price);
    return {};
}

} // namespace

// Reads the food into groups_ first, because the widgets, their object names and the tap handlers
// address groups and items by position there. The closing refresh() needs total_ and errorLabel_
// to exist, so it comes after the whole column is built.
ModifierPickerSheet::ModifierPickerSheet(const Json &food, Confirm onConfirm, QWidget *parent)
    : QWidget(parent), onConfirm_(std::move(onConfirm)) {
    setObjectName(QStringLiteral("modifierPickerSheet"));
    basePrice_ = menuFoodPrice(food);
    if (food.contains("modifier_groups") && food["modifier_groups"].is_array())
        for (const Json &g : food["modifier_groups"]) {
            // A group that is not a JSON object is skipped, so g counts the groups kept and can
            // differ from the position in the food's JSON.
            if (!g.is_object()) continue;
            Group group;
            group.name = lenient::textFormOr(g, "name");
            // The stock heading is for a group with no name key at all; a name that is present is
            // used as it was read, even when empty.
            if (!g.contains("name")) group.name = QStringLiteral("افزودنی");
            // Only a JSON true counts; a missing key, 1 or "true" leaves the flag off.
            group.required = g.value("is_required", Json(false)) == Json(true);
            group.stackable = g.value("is_stackable", Json(false)) == Json(true);
            // Without an explicit minimum, a required group asks for 1 and an optional one for 0.
            group.min = lenient::truncated<int>(g, "min_selections").value_or(group.required ? 1 : 0);
            // A group that gives no maximum allows one unit in total, and that holds for a
            // stackable group too.
            group.max = lenient::truncated<int>(g, "max_selections").value_or(1);
            // Stays empty when the food gives no limit per item; then only the group's maximum
            // bounds a stackable item.
            group.cap = lenient::truncated<int>(g, "max_item_quantity");
            if (g.contains("items") && g["items"].is_array())
                for (const Json &i : g["items"]) {
                    // An item the branch switched off is not offered.
                    if (!i.is_object() || i.value("is_available", Json(true)) == Json(false)) continue;
                    // Each item starts at quantity 0, so nothing is chosen when the sheet opens.
                    Item item{lenient::textFormOr(i, "id"), lenient::textFormOr(i, "name"), modifierItemPrice(i), 0};
                    group.items.push_back(item);
                }
            groups_.push_back(std::move(group));
        }

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::md);
    if (groups_.empty()) {
        auto *none = new ThemedLabel(QStringLiteral("افزودنی خاصی برای این غذا تعریف نشده است."),
                                     AppTypography::font(13), roles::onSurfaceVariant);
        none->setObjectName(QStringLiteral("modifierPickerNone"));
        col->addWidget(none);
    }
    groupsColumn_ = col;
    // One empty slot per group is made before any group is built: buildGroup() assigns by index,
    // and refresh() finds nothing to paint in a slot still empty.
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        chips_ << QList<QWidget *>();
        counts_ << QList<ThemedLabel *>();
        names_ << QList<ThemedLabel *>();
    }
    // The first groups are built at once, the rest right after the first frame:
    // a food with many groups opens without waiting for the ones out of sight.
    const int firstGroups = std::min<int>(int(groups_.size()), kGroupsBuiltAtOnce);
    for (int g = 0; g < firstGroups; ++g)
        buildGroup(g);
    // The timer is bound to this sheet, so the call is dropped if the sheet is destroyed first.
    // Until it runs, confirm() still checks the later groups, since it reads groups_ and not the
    // widgets.
    if (firstGroups < int(groups_.size()))
        QTimer::singleShot(0, this, [this, firstGroups] {
            for (int g = firstGroups; g < int(groups_.size()); ++g)
                buildGroup(g);
            // The new rows have no count text or visibility set yet; this brings them in line with
            // the quantities.
            refresh();
        });
    note_ = new AppTextField;
    note_->setObjectName(QStringLiteral("modifierNote"));
    note_->setPrefixIcon(AppIcon::note);
    note_->setHint(QStringLiteral("یادداشت این غذا (مثلاً بدون پیاز، کم‌روغن)..."));
    col->addWidget(note_);
    errorLabel_ = new ThemedLabel(QString(), AppTypography::font(13), roles::error);
    errorLabel_->setObjectName(QStringLiteral("modifierPickerError"));
    errorLabel_->setWordWrap(true);
    errorLabel_->hide();
    col->addWidget(errorLabel_);
    auto *footer = new QHBoxLayout;
    auto *sums = new QVBoxLayout;
    sums->setSpacing(0);
    sums->addWidget(
        new ThemedLabel(QStringLiteral("مبلغ نهایی آیتم"), AppTypography::font(12), roles::onSurfaceVariant));
    total_ = new ThemedLabel(QString(), AppTypography::font(16, 800), roles::primary);
    total_->setObjectName(QStringLiteral("modifierPickerTotal"));
    sums->addWidget(total_);
    footer->addLayout(sums, 1);
    auto *add = new AppButton(QStringLiteral("افزودن به سفارش"), AppButtonType::primary, AppIcon::check);
    add->setObjectName(QStringLiteral("modifierConfirm"));
    add->setOnPressed([this] { confirm(); });
    footer->addWidget(add);
    col->addLayout(footer);
    refresh();
}

// Builds the card of one group and records its widgets in three lists that run parallel to
// group.items. For a stackable group the chips list holds the minus buttons, otherwise the
// selectable chips; refresh() relies on this when it casts.
void ModifierPickerSheet::buildGroup(int g) {
    const Group &group = groups_[std::size_t(g)];
    auto *card = new AppCard(nullptr, QMargins(12, 10, 12, 12));
    card->setObjectName(QStringLiteral("modifier_group_%1").arg(g));
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::sm);
    head->addWidget(new ThemedLabel(group.name, AppTypography::font(14, 700), roles::onSurface));
    if (group.stackable) head->addWidget(new AppStatusChip(QStringLiteral("تکرارپذیر"), AppStatusChipType::info));
    head->addStretch(1);
    auto *rule = new AppStatusChip(ruleText(g), group.required ? AppStatusChipType::error : AppStatusChipType::neutral);
    rule->setObjectName(QStringLiteral("modifier_rule_%1").arg(g));
    head->addWidget(rule);
    card->contentLayout()->addLayout(head);
    QList<QWidget *> chips;
    QList<ThemedLabel *> counts;
    QList<ThemedLabel *> names;
    if (!group.stackable) {
        auto *wrap = new QWidget;
        auto *flow = new FlowLayout(wrap, AppSpacing::s);
        for (int i = 0; i < int(group.items.size()); ++i) {
            const Item &item = group.items[std::size_t(i)];
            QString text = item.name;
            // The sign is part of the text: a price of 5000 adds "(+" and the amount, -5000 adds
            // "(-" and the amount, and 0 adds nothing.
            if (item.price > 0)
                text += QStringLiteral(" (+") + MoneyFormatter::formatPriceWithCurrency(item.price) + u')';
            else if (item.price < 0)
                text += QStringLiteral(" (-") + MoneyFormatter::formatPriceWithCurrency(-item.price) + u')';
            auto *chip = new AppSelectableChip(text, false);
            chip->setObjectName(QStringLiteral("modifier_%1_%2").arg(g).arg(i));
            chip->setOnSelected([this, g, i](bool) { toggle(g, i); });
            flow->addWidget(chip);
            chips << chip;
            // Null entries keep the lists the same length as the items; refresh() does not touch
            // them for a group that is not stackable.
            counts << nullptr;
            names << nullptr;
        }
        card->contentLayout()->addWidget(wrap);
    } else {
        for (int i = 0; i < int(group.items.size()); ++i) {
            const Item &item = group.items[std::size_t(i)];
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("modifier_%1_%2").arg(g).arg(i));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            // Bold once chosen (refresh sets it).
            auto *name = new ThemedLabel(item.name, AppTypography::font(13), roles::onSurface);
            name->setObjectName(QStringLiteral("modifier_name_%1_%2").arg(g).arg(i));
            texts->addWidget(name);
            names << name;
            if (item.price != 0)
                texts->addWidget(new ThemedLabel(signedPrice(item.price), AppTypography::font(12),
                                                 item.price > 0 ? roles::primary : roles::error));
            line->addLayout(texts, 1);
            auto *minus = new AppIconButton(AppIcon::remove, 18, 32);
            minus->setObjectName(QStringLiteral("modifier_minus_%1_%2").arg(g).arg(i));
            minus->setOnPressed([this, g, i] { decrement(g, i); });
            line->addWidget(minus);
            auto *count = new ThemedLabel(QString(), AppTypography::figures(14, 700), roles::onSurface);
            count->setObjectName(QStringLiteral("modifier_count_%1_%2").arg(g).arg(i));
            count->setAlignment(Qt::AlignCenter);
            count->setFixedWidth(24);
            line->addWidget(count);
            auto *plus = new AppIconButton(AppIcon::add, 18, 32);
            plus->setObjectName(QStringLiteral("modifier_plus_%1_%2").arg(g).arg(i));
            plus->setOnPressed([this, g, i] { increment(g, i); });
            line->addWidget(plus);
            card->contentLayout()->addWidget(row);
            chips << minus;
            counts << count;
        }
    }
    chips_[g] = chips;
    counts_[g] = counts;
    names_[g] = names;
    // The card goes in at the group's own position. With five groups and three built at first, the
    // later ones land at 3 and 4, above the note field that is already in the column. This holds
    // only while groups are built in ascending order and nothing else is put above them.
    groupsColumn_->insertWidget(g, card);
}

// Words the rule for the chip in the group's heading. Required with minimum 1 and maximum 1 reads
// as exactly 1, required with 1 and 3 as at least 1; optional with maximum 3 reads as at most 3,
// and with maximum 1 simply as optional.
QString ModifierPickerSheet::ruleText(int g) const {
    if (g < 0 || g >= int(groups_.size())) return {};
    const Group &group = groups_[std::size_t(g)];
    if (group.required && group.min == group.max)
        return QStringLiteral("اجباری (") + common::toPersianDigits(group.min) + QStringLiteral(" انتخاب)");
    if (group.required) return QStringLiteral("اجباری (حداقل ") + common::toPersianDigits(group.min) + u')';
    if (group.max < 2) return QStringLiteral("اختیاری");
    return QStringLiteral("اختیاری (حداکثر ") + common::toPersianDigits(group.max) + u')';
}

// An index out of range gives 0 rather than failing; toggle() then asks for one unit more, and
// change() drops the request by its own range check.
int ModifierPickerSheet::quantity(int g, int i) const {
    if (g < 0 || g >= int(groups_.size())) return 0;
    const Group &group = groups_[std::size_t(g)];
    if (i < 0 || i >= int(group.items.size())) return 0;
    return group.items[std::size_t(i)].quantity;
}

// Negative prices lower the sum: two units at 25000 and one at -5000 give 45000.
double ModifierPickerSheet::modifiersTotal() const {
    double sum = 0;
    for (const Group &group : groups_)
        for (const Item &item : group.items)
            sum += item.price * item.quantity;
    return sum;
}

// A chosen item is taken back and an unchosen one added, so a chip can be switched off even when
// its group is full.
void ModifierPickerSheet::toggle(int g, int i) { change(g, i, quantity(g, i) == 0 ? 1 : -1); }
void ModifierPickerSheet::increment(int g, int i) { change(g, i, 1); }
void ModifierPickerSheet::decrement(int g, int i) { change(g, i, -1); }

// Shows the toast at once but only stores the text for the label in the sheet; the caller must run
// refresh() afterwards for it to appear.
void ModifierPickerSheet::refuse(const QString &title, const QString &message) {
    errorTitle_ = title;
    error_ = message;
    QiroToast::showWarning(message, title, this);
}

// One unit more or less, within the group's rules; a refused unit changes nothing.
void ModifierPickerSheet::change(int g, int i, int delta) {
    if (g < 0 || g >= int(groups_.size())) return;
    Group &group = groups_[std::size_t(g)];
    if (i < 0 || i >= int(group.items.size())) return;
    Item &item = group.items[std::size_t(i)];
    // Counts units over the whole group, not distinct items, and is taken before the change.
    int total = 0;
    for (const Item &other : group.items)
        total += other.quantity;
    // Each valid tap withdraws the last refusal, including one from confirm(); a new refusal below
    // sets it again.
    error_.clear();
    errorTitle_.clear();
    if (delta > 0 && group.stackable) {
        // The item's own limit is tested before the group's. With 2 per item and 3 per group, a
        // third unit of the first item is refused here, one unit of a second item still fits, and
        // after that the group's total refuses more.
        if (group.cap && item.quantity >= *group.cap) {
            refuse(QStringLiteral("محدودیت تعداد گزینه"),
                   QStringLiteral("حداکثر ") + common::toPersianDigits(*group.cap) + QStringLiteral(" عدد از «") +
                       item.name + QStringLiteral("» قابل انتخاب است."));
        } else if (total >= group.max) {
            refuse(QStringLiteral("محدودیت کل گروه"),
                   QStringLiteral("مجموع تعداد انتخاب‌های گروه «") + group.name +
                       QStringLiteral("» نمی‌تواند بیش از ") + common::toPersianDigits(group.max) +
                       QStringLiteral(" باشد."));
        } else {
            ++item.quantity;
        }
    } else if (delta > 0) {
        // With a maximum of 1 a second choice swaps instead of being refused. With a maximum of 2
        // and two items chosen, a third is refused until one is switched off.
        if (group.max == 1) {
            // One choice: the new one replaces the old.
            for (Item &other : group.items)
                if (other.quantity > 0) {
                    other.quantity = 0;
                    // The replaced item must leave order_ as well, as the clean-up at the end
                    // looks only at the tapped item.
                    order_.removeAll(other.id);
                }
            item.quantity = 1;
        } else if (total >= group.max) {
            refuse(QStringLiteral("محدودیت انتخاب"),
                   QStringLiteral("حداکثر می‌توانید ") + common::toPersianDigits(group.max) +
                       QStringLiteral(" گزینه برای «") + group.name + QStringLiteral("» انتخاب کنید."));
        } else {
            item.quantity = 1;
        }
    } else if (item.quantity > 0) {
        // Taking a unit from an item at 0 does nothing, so quantities never go below zero.
        --item.quantity;
    }
    // An id is added with its first unit and keeps its place as the count grows. Dropping to 0
    // removes it, so choosing it again puts it last.
    if (item.quantity > 0 && !order_.contains(item.id)) order_ << item.id;
    if (item.quantity == 0) order_.removeAll(item.id);
    // Runs after a refusal too, since this is what shows the stored message in the sheet.
    refresh();
}

// Repaints from groups_ and the stored error alone, so it can be called at any time once the
// constructor has made the total and error labels.
void ModifierPickerSheet::refresh() {
    for (int g = 0; g < chips_.size() && g < int(groups_.size()); ++g) {
        const Group &group = groups_[std::size_t(g)];
        for (int i = 0; i < chips_[g].size(); ++i) {
            const int q = group.items[std::size_t(i)].quantity;
            if (!group.stackable) {
                // The cast holds because buildGroup() puts only selectable chips in the list of a
                // group that is not stackable. This is also where the chip of a replaced choice is
                // switched off.
                static_cast<AppSelectableChip *>(chips_[g][i])->setSelected(q > 0);
            } else {
                // At 0 the row keeps only its plus button; the minus and the count appear with the
                // first unit.
                chips_[g][i]->setVisible(q > 0);
                counts_[g][i]->setVisible(q > 0);
                counts_[g][i]->setText(common::toPersianDigits(q));
                names_[g][i]->setFont(AppTypography::font(13, q > 0 ? 700 : 400));
            }
        }
    }
    total_->setText(MoneyFormatter::formatPriceWithCurrency(totalPrice()));
    errorLabel_->setVisible(!error_.isEmpty());
    errorLabel_->setText(error_);
}

// Checks the minimums, then hands over the choice and closes the sheet. It stops at the first
// group that falls short, so one message is shown at a time and the callback is not run.
void ModifierPickerSheet::confirm() {
    // Every group's least: a group that is not required but asks for some still needs them.
    for (const Group &group : groups_) {
        int n = 0;
        for (const Item &item : group.items)
            n += item.quantity;
        // Units count here, not distinct items: in a stackable group with minimum 2, two units of
        // one item are enough.
        if (n < group.min) {
            refuse(QStringLiteral("انتخاب اجباری"), QStringLiteral("لطفاً حداقل ") + common::toPersianDigits(group.min) +
                                                        QStringLiteral(" گزینه برای «") + group.name +
                                                        QStringLiteral("» انتخاب کنید."));
            refresh();
            return;
        }
    }
    // The selections follow order_, the order in which the user chose them, and not the order of
    // the groups.
    std::vector<DraftModifierSelection> chosen;
    const auto add = [&](const QString &id) {
        for (const Group &group : groups_)
            for (const Item &item : group.items)
                if (item.id == id && item.quantity > 0) {
                    // An item without a name still gets a readable label in the result.
                    const QString name = item.name.isEmpty() ? QStringLiteral("گزینه") : item.name;
                    chosen.push_back(DraftModifierSelection{item.id, name, group.name, item.price, item.quantity, 0});
                    return;
                }
    };
    for (const QString &id : order_)
        add(id);
    error_.clear();
    // A note of nothing but spaces counts as no note and is passed as an empty optional.
    const QString note = note_->text().trimmed();
    // The callback runs before the sheet is closed and must not delete it, because the route is
    // looked up from this sheet right after.
    if (onConfirm_) onConfirm_(std::move(chosen), note.isEmpty() ? OptText() : OptText(note));
    if (auto *route = QiroModalRoute::of(this)) route->pop();
}

// Opens the picker in a bottom sheet titled with the food's name, or a stock title when it has
// none. The choice comes back through onConfirm, not as a return value.
void ModifierPickerSheet::show(QWidget *context, const Json &food, Confirm onConfirm) {
    // The lambda captures nothing and takes its data as parameters by value: these are kept in the
    // coroutine's frame across the co_await, while captures would die with the temporary lambda.
    // So the caller's food need not outlive this call.
    common::spawn(
        [](QWidget *ctx, Json f, Confirm done) -> QCoro::Task<void> {
            // Holds its own copies of the food and the callback, so it depends on nothing from the
            // caller when the sheet is built.
            const std::function<QWidget *()> builder = [f, done]() -> QWidget * {
                QiroBottomSheet::Params p;
                const QString name = lenient::textFormOr(f, "name");
                p.title = name.isEmpty() ? QStringLiteral("سفارشی‌سازی غذا") : name;
                p.subtitle = QStringLiteral("انتخاب افزودنی‌ها و مشخصات");
                p.body = new ModifierPickerSheet(f, done);
                auto *sheet = new QiroBottomSheet(std::move(p));
                // Sheets are hosted above the root view: the reading order is set here, not inherited.
                sheet->setLayoutDirection(Qt::RightToLeft);
                return sheet;
            };
            co_await QiroBottomSheet::show(ctx, builder);
        }(context, food, std::move(onConfirm)),
        QStringLiteral("modifier picker"));
}

} // namespace qiro::app::orders
