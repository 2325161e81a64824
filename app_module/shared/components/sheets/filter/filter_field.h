#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

#include "shared/widgets/app_icons.h"

class QWidget;

namespace qiro::app {

// A chosen range of a range field (start <= end).
struct FilterRange {
    double start = 0;
    double end = 0;
    bool operator==(const FilterRange &o) const { return start == o.start && end == o.end; }
};

// How a choice field shows its options: adaptive gives a segmented bar for
// up to 4 options and a scrolling chip row above that.
enum class FilterFieldLayoutMode { adaptive, segmented, wrap };

// One choice; a null value is the "all" choice.
struct FilterOption {
    QString label;
    QVariant value;
    AppIcon icon = AppIcon::none;
};

// One section of the filter sheet; its value travels under `key`.
class FilterField {
public:
    enum class Kind { switchField, choice, rangeSlider, custom };
    virtual ~FilterField() = default;
    virtual Kind kind() const = 0;
    // The value that reset gives the field.
    virtual QVariant clearedValue() const { return QVariant(); }

    QString key;
    QString label;
    QVariant initialValue; // null: nothing applied
    AppIcon icon = AppIcon::none;
};

class SwitchFilterField : public FilterField {
public:
    Kind kind() const override { return Kind::switchField; }
    QVariant clearedValue() const override { return false; }
    QString subtitle;
};

class ChoiceFilterField : public FilterField {
public:
    Kind kind() const override { return Kind::choice; }
    QList<FilterOption> options;
    FilterFieldLayoutMode layoutMode = FilterFieldLayoutMode::adaptive;
    // What the options are shown as.
    enum class Control { segmentedBar, wrappedChips, chipRow };
    Control control() const;
};

class RangeSliderFilterField : public FilterField {
public:
    Kind kind() const override { return Kind::rangeSlider; }
    QVariant clearedValue() const override { return QVariant::fromValue(FilterRange{min, max}); }
    double min = 0;
    double max = 1000000;
    int divisions = 100;
    QString unit = QStringLiteral("تومان");
};

// A section the page builds itself. The builder gets the current value (of
// `valueType`, or null) and a callback taking a new value.
class CustomFilterField : public FilterField {
public:
    using Builder = std::function<QWidget *(const QVariant &value, std::function<void(const QVariant &)> onChanged)>;
    Kind kind() const override { return Kind::custom; }
    // Checks the value's type (another type is a programming error and
    // throws std::logic_error), then builds.
    QWidget *buildWidget(const QVariant &value, std::function<void(const QVariant &)> onChanged) const;
    QMetaType valueType;
    Builder builder;
};

using FilterFields = QList<std::shared_ptr<FilterField>>;

} // namespace qiro::app

Q_DECLARE_METATYPE(qiro::app::FilterRange)
