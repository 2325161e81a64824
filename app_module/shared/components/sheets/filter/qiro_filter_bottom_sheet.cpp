/*
 * Builds a sheet with one section per filter field, and keeps the edited values in `values_` until
 * the user applies or resets. Controls report through `setValue`, which stores the value and then
 * runs that field's entry in `refreshers_`, so what a control shows is read back from the map.
 * `buildFrame` wraps the sections with the two footer buttons, and `show` runs the whole as a
 * modal whose result is either the value map or a reset marker.
 */
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/inputs/app_range_slider.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {

// Icon (18, primary) and the title (title-small, bold, primary).
class SectionHeader : public QWidget {
public:
    SectionHeader(AppIcon icon, QString label, QWidget *parent = nullptr)
        : QWidget(parent), icon_(icon), label_(std::move(label)) {
        setFixedHeight(24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // 22 is the 18 wide icon plus a gap of 4, the same offset that painting uses.
    QSize sizeHint() const override {
        return {int(textWidth(label_, font_())) + (icon_ != AppIcon::none ? 22 : 0) + 2, 24};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // `x` is the reading-start edge of the space still free. In right-to-left it begins at the
        // full width and moves left past the icon, so the text takes 0 to `x`.
        qreal x = rtl ? width() : 0;
        if (icon_ != AppIcon::none) {
            AppIcons::paint(p, icon_, QRectF(rtl ? x - 18 : x, 3, 18, 18), t.colors.primary, rtl);
            x = rtl ? x - 22 : x + 22;
        }
        const QRectF tr = rtl ? QRectF(0, 0, x, height()) : QRectF(x, 0, width() - x, height());
        drawElidedText(p, tr, label_, font_(), t.colors.primary, Qt::AlignVCenter | Qt::AlignLeading, rtl);
    }

private:
    static QFont font_() { return AppTypography::font(14, 700); }
    AppIcon icon_;
    QString label_;
};

// Stacks the widgets without margins; null entries are skipped. The layout makes the new widget
// the parent of its children.
QWidget *column(std::initializer_list<QWidget *> children, int spacing) {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget *c : children)
        if (c) l->addWidget(c);
    return w;
}

} // namespace

QiroFilterBottomSheet::QiroFilterBottomSheet(Params params, QWidget *parent) : QWidget(parent), p_(std::move(params)) {
    setObjectName(QStringLiteral("qiro_filter_bottom_sheet"));
    // All values go in before the first section is built, because the sections read their starting
    // state from `values_`.
    for (const auto &field : p_.fields)
        values_.insert(field->key, field->initialValue);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, AppSpacing::xxl);
    l->setSpacing(AppSpacing::lg);
    for (const auto &field : p_.fields)
        l->addWidget(buildSection(*field));
}

// Returns the section's widget and registers its control and its refresher under the field's key.
// A refresher reads `values_` when it runs, so it shows the current value and not the one from
// build time.
QWidget *QiroFilterBottomSheet::buildSection(const FilterField &field) {
    auto *header = new SectionHeader(field.icon, field.label);
    const QString key = field.key;
    switch (field.kind()) {
    case FilterField::Kind::switchField: {
        const auto &f = static_cast<const SwitchFilterField &>(field);
        auto *row = new QWidget;
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        QWidget *texts = header;
        if (!f.subtitle.isEmpty()) {
            auto *sub = new ThemedLabel(f.subtitle, AppTypography::font(12), roles::onSurfaceVariant);
            sub->setWordWrap(true);
            texts = column({header, sub}, 2);
        }
        rl->addWidget(texts, 1);
        auto *sw = new AppSwitch(values_.value(key).toBool());
        sw->setObjectName(QStringLiteral("filter_switch_") + key);
        sw->setOnChanged([this, key](bool v) { setValue(key, v); });
        rl->addWidget(sw, 0, Qt::AlignVCenter);
        controls_.insert(key, sw);
        refreshers_.insert(key, [this, sw, key] { sw->setValue(values_.value(key).toBool()); });
        return row;
    }
    case FilterField::Kind::rangeSlider: {
        const auto &f = static_cast<const RangeSliderFilterField &>(field);
        const QVariant v = values_.value(key);
        // With no range applied the slider shows the full span. This is display only: `values_`
        // stays null until the user moves a thumb or resets.
        const FilterRange shown =
            v.canConvert<FilterRange>() && !v.isNull() ? v.value<FilterRange>() : FilterRange{f.min, f.max};
        auto *slider = new AppRangeSlider(
            RangeValues{shown.start, shown.end}, f.max,
            [this, key](RangeValues r) {
                setValue(key, QVariant::fromValue(FilterRange{r.start, r.end}));
            },
            f.unit);
        controls_.insert(key, slider);
        // Copied into the refresher, which runs long after this call and falls back to the full
        // span when the value is null.
        const FilterRange full{f.min, f.max};
        refreshers_.insert(key, [this, slider, key, full] {
            const QVariant cur = values_.value(key);
            const FilterRange r = cur.isNull() ? full : cur.value<FilterRange>();
            slider->setValues(RangeValues{r.start, r.end});
        });
        return column({header, slider}, 8);
    }
    case FilterField::Kind::choice:
        return column({header, buildChoice(static_cast<const ChoiceFilterField &>(field))}, 8);
    case FilterField::Kind::custom: {
        // The field's own widget is built again from each new value (a chip
        // of it, a reset): it shows what it holds, as the other controls do.
        const CustomFilterField f = static_cast<const CustomFilterField &>(field);
        // The holder keeps the section's place in the sheet while the widget inside it is
        // replaced.
        auto *holder = new QWidget;
        auto *hl = new QVBoxLayout(holder);
        hl->setContentsMargins(0, 0, 0, 0);
        const auto build = [this, holder, hl, f, key] {
            QWidget *custom = f.buildWidget(values_.value(key), [this, key](const QVariant &v) { setValue(key, v); });
            // The first run finds no stored control and only adds one. The parent check limits the
            // removal to a widget that this holder contains.
            if (QWidget *old = controls_.value(key); old && old->parentWidget() == holder) {
                // Its own chip may be the caller: gone after this event.
                old->hide();
                hl->removeWidget(old);
                old->deleteLater();
            }
            if (custom) {
                hl->addWidget(custom);
                controls_.insert(key, custom);
            } else {
                // The builder may give no widget for a value; the key is then dropped so that
                // `controls_` does not keep the one being deleted.
                controls_.remove(key);
            }
        };
        // Runs once now for the initial value, then serves as the refresher for each later one.
        build();
        refreshers_.insert(key, build);
        return column({header, holder}, 8);
    }
    }
    return new QWidget;
}

QWidget *QiroFilterBottomSheet::buildChoice(const ChoiceFilterField &f) {
    const QString key = f.key;
    if (f.control() == ChoiceFilterField::Control::segmentedBar) {
        AppSlidingTabBar::Params tp;
        for (const FilterOption &o : f.options)
            tp.items.append(AppTabItem{o.value, o.label, o.icon, nullptr});
        tp.selectedValue = values_.value(key);
        tp.height = 40;
        tp.padding = 4;
        tp.iconOnly = false;
        tp.showSelectedLabel = false;
        tp.compactIconTabs = false;
        tp.onChanged = [this, key](const QVariant &v) { setValue(key, v); };
        auto *bar = new AppSlidingTabBar(std::move(tp));
        bar->setObjectName(QStringLiteral("filter_tabs_") + key);
        controls_.insert(key, bar);
        refreshers_.insert(key, [this, bar, key] { bar->setSelectedValue(values_.value(key)); });
        return bar;
    }
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("filter_chips_") + key);
    QList<AppSelectableChip *> chips;
    for (const FilterOption &o : f.options) {
        // Chosen means equal to the stored value. Two invalid variants compare equal, so an "all"
        // option without a value shows as selected while nothing is applied.
        auto *chip = new AppSelectableChip(o.label, values_.value(key) == o.value);
        chip->setIcon(o.icon);
        chip->setShowCheckmark(true);
        const QVariant value = o.value;
        // Tapping the selected chip keeps it: only "all" or reset clears a choice.
        chip->setOnSelected([this, key, value](bool) { setValue(key, value); });
        chips << chip;
    }
    if (f.control() == ChoiceFilterField::Control::wrappedChips) {
        // Chips wrapped over several lines, 4 apart.
        class WrapBox : public QWidget {
        public:
            // The box becomes the chips' parent, since it places them itself and has no layout
            // that would do so.
            explicit WrapBox(QList<AppSelectableChip *> chips) : chips_(std::move(chips)) {
                for (auto *c : chips_)
                    c->setParent(this);
                setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            }
            // The height depends on how many lines the chips need, so the surrounding layout has
            // to ask for it by width.
            bool hasHeightForWidth() const override { return true; }
            int heightForWidth(int w) const override { return layoutFor(w, false); }
            QSize sizeHint() const override { return {300, layoutFor(300, false)}; }

        protected:
            void resizeEvent(QResizeEvent *) override { layoutFor(width(), true); }

        private:
            // Measures and places with the same loop, so the reported height matches the result.
            // At width 100, chips 40, 50 and 30 wide and 32 high go at x = 0 and 44; the third
            // would end at 128 and starts a new line at y = 36, for a total height of 68.
            int layoutFor(int w, bool apply) const {
                const bool rtl = layoutDirection() == Qt::RightToLeft;
                int x = 0, y = 0, lineH = 0;
                for (auto *c : chips_) {
                    const QSize s = c->sizeHint();
                    // Without `x > 0` a chip wider than the box would wrap on an empty line and
                    // leave a gap above it.
                    if (x > 0 && x + s.width() > w) {
                        x = 0;
                        y += lineH + 4;
                        lineH = 0;
                    }
                    // Right-to-left mirrors the position: at width 100 the first chip, 40 wide,
                    // goes to x = 60.
                    if (apply) c->setGeometry(rtl ? w - x - s.width() : x, y, s.width(), s.height());
                    x += s.width() + 4;
                    lineH = std::max(lineH, s.height());
                }
                return y + lineH;
            }
            QList<AppSelectableChip *> chips_;
        };
        auto *box = new WrapBox(chips);
        auto *l = new QVBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(box);
    } else {
        // One row of chips 4 apart that scrolls sideways, on the shared chip row.
        auto *row = new ChipRow(QStringLiteral("filter_chip_row"));
        row->row()->setSpacing(AppSpacing::xs);
        row->setFixedHeight(38);
        for (auto *c : chips)
            row->addChip(c);
        auto *l = new QVBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(row);
    }
    controls_.insert(key, holder);
    // Parallel to `chips`: both lists follow the order of the options, so one index serves both in
    // the refresher.
    QList<QVariant> values;
    for (const FilterOption &o : f.options)
        values << o.value;
    // Goes over all chips, as a new choice must also unselect the previous one.
    refreshers_.insert(key, [this, chips, values, key] {
        for (int i = 0; i < chips.size(); ++i)
            chips[i]->setSelected(values_.value(key) == values[i]);
    });
    return holder;
}

// The store comes first because the refresher reads the value back from `values_`.
void QiroFilterBottomSheet::setValue(const QString &key, const QVariant &value) {
    values_.insert(key, value);
    refresh(key);
}

void QiroFilterBottomSheet::refresh(const QString &key) {
    if (auto it = refreshers_.find(key); it != refreshers_.end()) (*it)();
}

void QiroFilterBottomSheet::apply() {
    // A copy: later edits in the sheet cannot reach what the page received.
    const QVariantMap copy = values_;
    if (p_.onApply) p_.onApply(copy);
}

// Goes to each field's cleared value, not its initial one: false for a switch, the full span for a
// range, null for the others unless overridden. The controls are updated before `onReset` is
// called, and `onApply` is not involved.
void QiroFilterBottomSheet::reset() {
    for (const auto &field : p_.fields) {
        values_.insert(field->key, field->clearedValue());
        refresh(field->key);
    }
    if (p_.onReset) p_.onReset();
}

// Puts this widget into a new frame as its only child and creates the footer buttons. The clicks
// are connected with this widget as context, so they end with it.
QiroBottomSheet *QiroFilterBottomSheet::buildFrame() {
    QiroBottomSheet::Params sp;
    sp.title = p_.title;
    sp.subtitle = p_.subtitle;
    sp.children = {this};
    reset_ = new AppButton(p_.resetLabel, AppButtonType::secondary);
    reset_->setObjectName(QStringLiteral("filter_reset"));
    apply_ = new AppButton(p_.applyLabel, AppButtonType::primary, AppIcon::check);
    apply_->setObjectName(QStringLiteral("filter_apply"));
    connect(reset_, &QAbstractButton::clicked, this, [this] { reset(); });
    connect(apply_, &QAbstractButton::clicked, this, [this] { apply(); });
    // Two equal buttons; where the frame limits its footer (tablet and wider)
    // they take all of the room it allows.
    class FooterRow : public QWidget {
    public:
        QSize sizeHint() const override { return {320, QWidget::sizeHint().height()}; }
    };
    auto *footer = new FooterRow;
    auto *fl = new QHBoxLayout(footer);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(AppSpacing::sm);
    // Equal stretch factors share the width evenly between the buttons.
    fl->addWidget(reset_, 1);
    fl->addWidget(apply_, 1);
    sp.footer = footer;
    return new QiroBottomSheet(std::move(sp));
}

QCoro::Task<std::optional<QVariantMap>> QiroFilterBottomSheet::show(QWidget *context, FilterFields fields,
                                                                    QString title, QString subtitle) {
    // Captures copies, so building the sheet does not depend on the caller's arguments.
    auto builder = [fields, title, subtitle]() -> QWidget * {
        Params p;
        p.title = title;
        p.subtitle = subtitle;
        p.fields = fields;
        auto *sheet = new QiroFilterBottomSheet(std::move(p));
        // Set after construction because the callbacks need the sheet itself to find its route.
        // Applying closes the route with the value of every field, changed or not.
        sheet->p_.onApply = [sheet](const QVariantMap &values) {
            if (auto *r = QiroModalRoute::of(sheet)) r->pop(values);
        };
        // A reset closes with a map that holds just `kResetKey`, which lets the caller tell it
        // from applied values.
        sheet->p_.onReset = [sheet] {
            if (auto *r = QiroModalRoute::of(sheet)) r->pop(QVariantMap{{kResetKey, true}});
        };
        return sheet->buildFrame();
    };
    const auto result = co_await QiroBottomSheet::show(context, builder);
    // No result means the sheet was closed without applying or resetting; that is different from a
    // map whose values are null.
    if (!result) co_return std::nullopt;
    co_return result->toMap();
}

} // namespace qiro::app
