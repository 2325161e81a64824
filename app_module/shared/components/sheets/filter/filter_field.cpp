/*
 * Picks the control that shows a choice field's options, and checks a custom field's value before
 * passing it to the caller's builder.
 */
#include "shared/components/sheets/filter/filter_field.h"

#include <stdexcept>

namespace qiro::app {

ChoiceFilterField::Control ChoiceFilterField::control() const {
    switch (layoutMode) {
    case FilterFieldLayoutMode::segmented: return Control::segmentedBar;
    case FilterFieldLayoutMode::wrap: return Control::wrappedChips;
    case FilterFieldLayoutMode::adaptive: break;
    }
    return options.size() <= 4 ? Control::segmentedBar : Control::chipRow;
}

QWidget *CustomFilterField::buildWidget(const QVariant &value, std::function<void(const QVariant &)> onChanged) const {
    // Null skips the check, since it means nothing is applied; a field that leaves `valueType`
    // unset accepts any type.
    if (!value.isNull() && valueType.isValid() && value.metaType() != valueType)
        throw std::logic_error("custom filter field '" + key.toStdString() + "' got a value of type " +
                               std::string(value.metaType().name() ? value.metaType().name() : "?"));
    if (!builder) return nullptr;
    return builder(value, std::move(onChanged));
}

} // namespace qiro::app
