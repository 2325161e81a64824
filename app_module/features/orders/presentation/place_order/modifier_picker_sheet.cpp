#include "modifier_picker_sheet.h"

#include "common/async/spawn.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiro::app::orders {

namespace {
QString textAt(const Json &m, const char *key) {
    auto it = m.find(key);
    if (it == m.end() || it->is_null()) return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}
int intAt(const Json &m, const char *key) {
    auto it = m.find(key);
    if (it == m.end()) return 0;
    return common::json::checkedNumber<int>(*it, common::json::Fraction::truncate).value_or(0);
}
} // namespace

ModifierPickerSheet::ModifierPickerSheet(const Json &food, Confirm onConfirm, QWidget *parent)
    : QWidget(parent), onConfirm_(std::move(onConfirm)) {
    setObjectName(QStringLiteral("modifierPickerSheet"));
    if (food.contains("modifier_groups") && food["modifier_groups"].is_array())
        for (const Json &g : food["modifier_groups"]) {
            if (!g.is_object()) continue;
            Group group;
            group.name = textAt(g, "name");
            group.min = intAt(g, "min_selections");
            group.max = intAt(g, "max_selections");
            if (g.contains("items") && g["items"].is_array())
                for (const Json &i : g["items"]) {
                    if (!i.is_object()) continue;
                    Item item{textAt(i, "id"), textAt(i, "name"), 0, false};
                    if (i.contains("price_adjustment") && i["price_adjustment"].is_number())
                        item.price = i["price_adjustment"].get<double>();
                    group.items.push_back(item);
                }
            groups_.push_back(std::move(group));
        }

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    for (int g = 0; g < int(groups_.size()); ++g) {
        const Group &group = groups_[std::size_t(g)];
        QString label = group.name;
        if (group.min > 0) label += QStringLiteral(" (الزامی)");
        col->addWidget(new ThemedLabel(label, AppTypography::font(14, 600), roles::onSurface));
        auto *row = new QWidget;
        auto *flow = new QVBoxLayout(row);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setSpacing(6);
        QList<QWidget *> chips;
        for (int i = 0; i < int(group.items.size()); ++i) {
            const Item &item = group.items[std::size_t(i)];
            QString text = item.name;
            if (item.price > 0) text += QStringLiteral(" (+") + MoneyFormatter::formatPrice(item.price) + u')';
            auto *chip = new AppSelectableChip(text, false);
            chip->setObjectName(QStringLiteral("modifier_%1_%2").arg(g).arg(i));
            chip->setOnSelected([this, g, i](bool) { toggle(g, i); });
            flow->addWidget(chip, 0, Qt::AlignRight);
            chips << chip;
        }
        chips_ << chips;
        col->addWidget(row);
    }
    note_ = new AppTextField;
    note_->setObjectName(QStringLiteral("modifierNote"));
    note_->setLabel(QStringLiteral("یادداشت (اختیاری)"));
    note_->setHint(QStringLiteral("مثلاً کم‌شیرین"));
    col->addWidget(note_);
    errorLabel_ = new ThemedLabel(QString(), AppTypography::font(13), roles::error);
    errorLabel_->setWordWrap(true);
    errorLabel_->hide();
    col->addWidget(errorLabel_);
    auto *add = new AppButton(QStringLiteral("افزودن به سبد"), AppButtonType::primary, AppIcon::add);
    add->setObjectName(QStringLiteral("modifierConfirm"));
    add->setOnPressed([this] { confirm(); });
    col->addWidget(add);
}

void ModifierPickerSheet::toggle(int g, int i) {
    if (g < 0 || g >= int(groups_.size())) return;
    Group &group = groups_[std::size_t(g)];
    if (i < 0 || i >= int(group.items.size())) return;
    Item &item = group.items[std::size_t(i)];
    if (group.max == 1) {
        // One choice: picking another replaces it.
        for (Item &other : group.items)
            other.chosen = false;
        item.chosen = true;
    } else {
        int chosen = 0;
        for (const Item &other : group.items)
            chosen += other.chosen ? 1 : 0;
        if (!item.chosen && group.max > 0 && chosen >= group.max) return;
        item.chosen = !item.chosen;
    }
    refresh();
}

void ModifierPickerSheet::refresh() {
    for (int g = 0; g < chips_.size() && g < int(groups_.size()); ++g)
        for (int i = 0; i < chips_[g].size(); ++i)
            static_cast<AppSelectableChip *>(chips_[g][i])
                ->setSelected(groups_[std::size_t(g)].items[std::size_t(i)].chosen);
    errorLabel_->setVisible(!error_.isEmpty());
    errorLabel_->setText(error_);
}

void ModifierPickerSheet::confirm() {
    std::vector<DraftModifierSelection> chosen;
    for (const Group &group : groups_) {
        int n = 0;
        for (const Item &item : group.items) {
            if (!item.chosen) continue;
            ++n;
            chosen.push_back(DraftModifierSelection{item.id, item.name, group.name, item.price, 1, 0});
        }
        if (n < group.min) {
            error_ = QStringLiteral("از «%1» دست‌کم %2 مورد انتخاب کنید.")
                         .arg(group.name, MoneyFormatter::convertEnglishToPersianNumbers(QString::number(group.min)));
            refresh();
            return;
        }
    }
    error_.clear();
    const QString note = note_->text().trimmed();
    if (onConfirm_) onConfirm_(std::move(chosen), note.isEmpty() ? OptText() : OptText(note));
    if (auto *route = QiroModalRoute::of(this)) route->pop();
}

void ModifierPickerSheet::show(QWidget *context, const Json &food, Confirm onConfirm) {
    common::spawn(
        [](QWidget *ctx, Json f, Confirm done) -> QCoro::Task<void> {
            auto builder = [f, done]() -> QWidget * {
                QiroBottomSheet::Params p;
                const QString name = textAt(f, "name");
                p.title = name.isEmpty() ? QStringLiteral("سفارشی‌سازی غذا") : name;
                p.subtitle = QStringLiteral("انتخاب افزودنی‌ها و مشخصات");
                p.body = new ModifierPickerSheet(f, done);
                return new QiroBottomSheet(std::move(p));
            };
            co_await QiroBottomSheet::show(ctx, builder);
        }(context, food, std::move(onConfirm)),
        QStringLiteral("modifier picker"));
}

} // namespace qiro::app::orders
