/*
 * Wraps a numeric text field and puts the amount's unit into its prefix or suffix slot, as plain
 * text or as a tappable chip. The options are the state: the setters change them and rebuildUnit()
 * derives the unit widget afresh. A tap on the chip starts handleScaleTap(), which awaits a picker
 * and reports the choice through onScaleChanged. The shown scale stays as it was until the owner
 * answers with setScale().
 */
#include "shared/components/inputs/app_amount_text_field.h"

#include "common/text/persian_digits.h"

#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

#include "common/async/spawn.h"
#include "core/theme/app_typography.h"
#include "shared/components/inputs/input_parts.h"
#include "shared/components/search_select.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

AppAmountTextField::AppAmountTextField(AppTextController *controller, Options options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)), field_(new AppTextField(controller, this)) {
    setObjectName(QStringLiteral("app_amount_text_field"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(field_);
    field_->setLabel(options_.label);
    field_->setHint(options_.hint.value_or(QStringLiteral("۰")));
    field_->setHelperText(options_.helperText);
    if (options_.validator) field_->setValidator(options_.validator);
    field_->setKeyboardType(AppKeyboardType::numberDecimal);
    field_->setTextInputAction(AppTextInputAction::next);
    field_->setMaxLines(1);
    field_->setTextDirection(Qt::LeftToRight);
    field_->setFormatAsPersianNumber(true);
    field_->setUseGrouping(options_.useGrouping);
    field_->setContentPadding(options_.contentPadding.value_or(QMargins(12, 10, 12, 10)));
    field_->setEnabled(options_.enabled);
    connect(field_, &AppTextField::changed, this, [this](const QString &text) {
        if (options_.onChanged) options_.onChanged(text);
    });
    rebuildUnit();
}

// Does not call onScaleChanged, so the owner can call it from that very callback without a loop.
void AppAmountTextField::setScale(UnitScaleRef scale) {
    options_.scale = std::move(scale);
    rebuildUnit();
}

// The unit is rebuilt too, since the chip is shown only while the field is enabled.
void AppAmountTextField::setAmountEnabled(bool enabled) {
    options_.enabled = enabled;
    field_->setEnabled(enabled);
    rebuildUnit();
}

// The first non-empty text wins: unitText, then name, then symbol. A scale with an empty name and
// the symbol "kg" shows "kg"; an empty result means no unit widget.
QString AppAmountTextField::effectiveScaleText() const {
    if (!options_.unitText.isEmpty()) return options_.unitText;
    if (options_.scale && !options_.scale->name.isEmpty()) return options_.scale->name;
    if (options_.scale && !options_.scale->symbol.isEmpty()) return options_.scale->symbol;
    return {};
}

// An explicit flag overrides the rest, even the number of scales. Otherwise a callback and at
// least two scales are needed, as one scale leaves nothing to choose.
bool AppAmountTextField::effectiveIsSelectable() const {
    if (options_.isScaleSelectable) return *options_.isScaleSelectable;
    return options_.onScaleChanged && options_.scales.size() >= 2;
}

bool AppAmountTextField::showsScaleChip() const { return unit_ && unit_->property("qiroScaleChip").toBool(); }

void AppAmountTextField::rebuildUnit() {
    const QString text = effectiveScaleText();
    QWidget *unit = nullptr;
    if (!text.isEmpty()) {
        inputs::Badge::Look look;
        if (effectiveIsSelectable() && options_.enabled) {
            look.fill = inputs::mintFill;
            look.border = inputs::mintBorder;
            look.ink = roles::primary;
            look.padding = QMargins(7, 3, 7, 4);
            look.font = AppTypography::figures(12, 600);
            auto *chip = new inputs::Badge(look);
            chip->setText(text);
            chip->setTrailingIcon(AppIcon::chevronDown);
            chip->setOnTap([this] { common::spawn(handleScaleTap(), QStringLiteral("amount scale")); });
            // Both variants are badges; this property is what showsScaleChip() tells them apart
            // by.
            chip->setProperty("qiroScaleChip", true);
            chip->setObjectName(QStringLiteral("amount_scale_chip"));
            chip->setContentsMargins(0, 0, 0, 0);
            unit = chip;
        } else {
            look.ink = [](const ThemeData &t) { return t.colors.onSurfaceVariant; };
            look.padding = QMargins(4, 0, 12, 0);
            look.font = AppTypography::figures(13, 500);
            auto *plain = new inputs::Badge(look);
            plain->setText(text);
            plain->setObjectName(QStringLiteral("amount_unit_text"));
            unit = plain;
        }
    }
    unit_ = unit;
    // In right-to-left surroundings the unit leads the (left-to-right) number.
    if (layoutDirection() == Qt::RightToLeft) {
        // The other slot is emptied first, so a rebuild after a direction change does not leave a
        // unit at both ends.
        field_->setSuffixWidget(nullptr);
        field_->setPrefixWidget(unit);
    } else {
        field_->setPrefixWidget(nullptr);
        field_->setSuffixWidget(unit);
    }
}

QString AppAmountTextField::shortestNumber(double value) {
    // The shortest text that reads back as the same number: a factor of
    // 0.0000001 stays that, where six fixed decimals made it 0.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

// Each row's value is its index in the list, which handleScaleTap() turns back into a scale, so
// the rows must keep the order of scales. The entries must not be null, as each is dereferenced.
QList<SearchSelectItem> AppAmountTextField::scaleItems(const QList<UnitScaleRef> &scales, const UnitScale *reference) {
    QList<SearchSelectItem> items;
    const QString refUnit = !reference ? QString() : !reference->symbol.isEmpty() ? reference->symbol : reference->name;
    for (qsizetype i = 0; i < scales.size(); ++i) {
        const UnitScale &s = *scales[i];
        SearchSelectItem item;
        item.value = QString::number(i);
        item.label = s.name;
        // Variable is tested before base, so a scale with both flags gets the variable text. Only
        // the last case shows the multiplier: 12 with the reference symbol "kg" ends in "12 kg".
        if (s.isVariable)
            item.subtitle = QStringLiteral("بسته‌بندی متغیر (ضریب در بارنامه)");
        else if (s.isBase)
            item.subtitle = QStringLiteral("واحد پایه ذخیره انبار (ضریب ۱)");
        else
            // The factor stays in ASCII digits, as stock sheets and delivery notes write it.
            item.subtitle = QStringLiteral("ضریب ثابت: ") + shortestNumber(s.multiplier) + u' ' + refUnit;
        item.leading = [] {
            inputs::Badge::Look look;
            look.ink = roles::primary;
            look.padding = QMargins();
            look.iconSize = 18;
            auto *b = new inputs::Badge(look);
            b->setGlyph(inputs::Glyph::scale);
            return static_cast<QWidget *>(b);
        };
        items << item;
    }
    return items;
}

QCoro::Task<void> AppAmountTextField::handleScaleTap() {
    if (!options_.enabled || options_.scales.isEmpty()) co_return;
    // The widget can be destroyed while the dialog is open, so self is checked after the co_await
    // before any member is touched.
    const QPointer<AppAmountTextField> self(this);
    const UnitScale *reference = options_.baseScale.get();
    // Without a given base scale, the first entry marked isBase names the unit in the factors. If
    // there is none, reference stays null and that unit is left blank.
    if (!reference)
        for (const UnitScaleRef &s : options_.scales)
            if (s->isBase) {
                reference = s.get();
                break;
            }
    // The answer is an index, so it is resolved against the same copy that the rows were built
    // from.
    const QList<UnitScaleRef> scales = options_.scales;
    std::optional<QString> initial;
    // Only the very record that stands in the list counts as chosen.
    if (const qsizetype at = scales.indexOf(options_.scale); options_.scale && at >= 0) initial = QString::number(at);
    SearchSelectOptions pickerOptions;
    pickerOptions.showSearch = false;
    const auto picked = co_await SearchSelectDialog::show(
        this, initial, scaleItems(scales, reference), QStringLiteral("جستجوی واحد..."),
        options_.scalePickerTitle.value_or(QStringLiteral("انتخاب واحد / مقیاس")), pickerOptions);
    if (!self || !picked || picked->isEmpty()) co_return;
    bool ok = false;
    const int index = picked->toInt(&ok);
    // With three scales only 0 to 2 pass; text that is not a number leaves ok false.
    if (!ok || index < 0 || index >= scales.size()) co_return;
    if (options_.onScaleChanged) options_.onScaleChanged(scales[index]);
}

} // namespace qiro::app
