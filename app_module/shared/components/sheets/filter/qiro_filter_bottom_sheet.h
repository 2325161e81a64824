#pragma once

#include <QHash>
#include <QVariantMap>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "shared/components/sheets/filter/filter_field.h"

namespace qiro::app {

class AppButton;
class QiroBottomSheet;

// The one filter dialog of list pages. The page describes its filters as
// fields; the sheet edits a private copy of their values and hands them back
// only on apply (all keys), or a reset marker on reset. Dismissed: nothing.
class QiroFilterBottomSheet : public QWidget {
    Q_OBJECT
public:
    static inline const QString kResetKey = QStringLiteral("__is_reset__");

    struct Params {
        QString title;
        QString subtitle;
        FilterFields fields;
        std::function<void(const QVariantMap &)> onApply;
        std::function<void()> onReset;
        QString applyLabel = QStringLiteral("اعمال فیلتر");
        QString resetLabel = QStringLiteral("پاک کردن");
    };

    explicit QiroFilterBottomSheet(Params params, QWidget *parent = nullptr);

    // The sheet frame around the sections, with the reset and apply buttons.
    QiroBottomSheet *buildFrame();
    // Opens the sheet and completes with the applied values, the reset marker
    // or none when dismissed.
    using QWidget::show;
    static QCoro::Task<std::optional<QVariantMap>> show(QWidget *context, FilterFields fields, QString title,
                                                        QString subtitle = {});
    static bool isReset(const QVariantMap &result) { return result.value(kResetKey).toBool(); }

    const QVariantMap &values() const { return values_; }
    // Stores a value as a control would (the sheet shows it at once).
    void setValue(const QString &key, const QVariant &value);
    void apply();
    void reset();

    AppButton *applyButton() const { return apply_; }
    AppButton *resetButton() const { return reset_; }
    // The control of a field's section (tab bar, chip row, switch, slider, custom).
    QWidget *controlFor(const QString &key) const { return controls_.value(key); }

private:
    QWidget *buildSection(const FilterField &field);
    QWidget *buildChoice(const ChoiceFilterField &field);
    void refresh(const QString &key);

    Params p_;
    QVariantMap values_;
    QHash<QString, QWidget *> controls_;
    QHash<QString, std::function<void()>> refreshers_;
    AppButton *apply_ = nullptr;
    AppButton *reset_ = nullptr;
};

} // namespace qiro::app
