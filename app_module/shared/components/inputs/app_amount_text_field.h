#pragma once

#include <QCoro/QCoroTask>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

#include "shared/components/app_text_field.h"
#include "shared/components/inputs/unit_scale.h"

namespace qiro::app {

struct SearchSelectItem;

// An amount with its unit: grouped Persian digits (left to right) and the
// unit inside the field; with several scales of one category the unit is a
// chip that picks another scale. The form owns the text and the scale.
class AppAmountTextField : public QWidget {
    Q_OBJECT
public:
    // Not an aggregate on purpose: fill a named variable.
    struct Options {
        Options() {}
        QString label;
        std::optional<QString> hint; // none: "۰"
        QString helperText;
        AppTextField::Validator validator;
        std::function<void(const QString &)> onChanged;
        bool enabled = true;
        std::optional<QMargins> contentPadding; // none: 12 across, 10 down
        bool useGrouping = true;                // on for prices, off for quantities
        QString unitText;                       // wins over the scale's name
        UnitScaleRef scale;
        QList<UnitScaleRef> scales;
        UnitScaleRef baseScale; // none: the first scale marked as base
        std::optional<bool> isScaleSelectable;
        std::function<void(const UnitScaleRef &)> onScaleChanged;
        std::optional<QString> scalePickerTitle; // none: "انتخاب واحد / مقیاس"
    };

    AppAmountTextField(AppTextController *controller, Options options, QWidget *parent = nullptr);

    // The form passes the newly chosen scale back in.
    void setScale(UnitScaleRef scale);
    void setAmountEnabled(bool enabled);

    QString effectiveScaleText() const;
    bool effectiveIsSelectable() const;
    AppTextField *textField() const { return field_; }
    // The unit shown in the field (a chip, plain text or nothing).
    QWidget *unitWidget() const { return unit_; }
    bool showsScaleChip() const;

    // The picker's rows for the scales; the subtitle tells each factor.
    static QList<SearchSelectItem> scaleItems(const QList<UnitScaleRef> &scales, const UnitScale *reference);
    // "1000" for 1000.0, "0.5" for 0.5.
    static QString shortestNumber(double value);
    QCoro::Task<void> handleScaleTap();

private:
    void rebuildUnit();

    Options options_;
    AppTextField *field_;
    QWidget *unit_ = nullptr;
};

} // namespace qiro::app
