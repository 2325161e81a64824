/*
 * Builds the form on which a user picks one condition for a promotion, fills in its value and
 * hands the result to a callback. The fields write what is entered straight into values_, and
 * rebuildValue draws the input area anew from it whenever the type, a picked time or the loaded
 * menu list changes. The type must therefore be set in values_ before a rebuild. Menu categories
 * and foods arrive through a coroutine that ends in another rebuild. Confirming turns values_ into
 * a rule or an error text, and both that and cancelling report through done, which the owner sets.
 */
#include "features/promotions/presentation/promotion_form_fields.h"
#include "features/promotions/presentation/promotion_sheets.h"

#include "common/async/abandoned.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/promotions/data/promotions_repository.h"
#include "features/promotions/state/promotions_lists.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/pickers/app_time_picker_dialog.h"
#include "shared/components/pickers/persian_date_time_picker.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/search_select.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/compact_ui.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace qiro::app::promotions {

namespace {

// A time of the condition dialog: its label over the time, a clock at the end.
class PromoTimeTile : public QAbstractButton {
public:
    PromoTimeTile(const QString &label, const QTime &at, QWidget *parent) : QAbstractButton(parent), label_(label) {
        // The text is made once, here, so a tile never changes its time: a newly picked one shows
        // up because rebuildValue creates new tiles. For example, 09:05 becomes ۰۹:۰۵.
        time_ = common::toPersianDigits(at.toString(QStringLiteral("HH:mm")));
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(56);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The texts are only painted, so a screen reader needs them as the accessible name.
        setAccessibleName(label_ + u' ' + time_);
    }
    QString timeText() const { return time_; }
    QSize sizeHint() const override { return {140, 56}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The half-pixel inset centres the one-pixel pen inside the pixel row, which keeps the
        // border sharp and unclipped at the widget's edge.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(box, t.colors.surface);
        p.setPen(QPen(underMouse() ? t.colors.primary : t.dividerColor, 1));
        p.drawPath(box);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Icon and text swap sides with the layout direction. At a width of 140, left to right
        // puts the text at 12 to 100 and the icon at 108 to 128; right to left puts the icon at 12
        // to 32 and the text at 40 to 128. Both leave 12 at the edges and 8 between, so a change
        // to one rectangle needs the matching change in the other.
        const QRect icon(rtl ? 12 : width() - 32, (height() - 20) / 2, 20, 20);
        AppIcons::paint(p, AppIcon::clock, icon, t.colors.onSurfaceVariant, rtl);
        const QRect texts = rtl ? QRect(40, 6, width() - 52, height() - 12) : QRect(12, 6, width() - 52, height() - 12);
        // The side is already worked out from the direction. Without AlignAbsolute Qt would mirror
        // it again in a right-to-left layout and push the text to the wrong end.
        const Qt::Alignment side = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        p.setFont(AppTypography::font(11));
        p.setPen(t.colors.onSurfaceVariant);
        // The label sits at the bottom of the upper half and the time at the top of the lower
        // half, so the two meet in the middle. At a height of 56 the halves are 6 to 28 and 28 to
        // 50.
        p.drawText(texts.adjusted(0, 0, 0, -texts.height() / 2), side | Qt::AlignBottom, label_);
        p.setFont(AppTypography::font(15, 700));
        p.setPen(t.colors.onSurface);
        p.drawText(texts.adjusted(0, texts.height() / 2, 0, 0), side | Qt::AlignTop, time_);
    }
    // The border colour depends on underMouse(), so entering and leaving must each ask for a
    // repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QString label_;
    QString time_;
};

} // namespace

PromotionRuleDialog::PromotionRuleDialog(MenuChoices choices, QWidget *parent)
    : QWidget(parent), choices_(std::move(choices)) {
    setObjectName(QStringLiteral("promotion_rule_dialog"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(AppSpacing::all(AppSpacing::md));
    v->setSpacing(AppSpacing::m);
    auto *head = new QHBoxLayout;
    head->addWidget(compact::heading(QStringLiteral("افزودن شرط و محدودیت"), this, 15), 1);
    auto *cross = promoIconButton(AppIcon::close, QStringLiteral("promotion_rule_close"), this, AppButtonType::text);
    head->addWidget(cross);
    v->addLayout(head);
    QList<SearchSelectItem> kinds;
    for (const RuleDefinition &d : ruleDefinitions())
        kinds.append({d.type, d.label, d.description, promoTypeIcon(d.type), {}});
    typeSelect_ =
        promoSelect(QStringLiteral("promotion_rule_type"), QStringLiteral("نوع شرط"), kinds, values_.type, false, this);
    v->addWidget(typeSelect_);
    // This box and its layout live as long as the dialog; only the layout's content is replaced,
    // so the input keeps its place between the type select and the error.
    valueBox_ = new QWidget(this);
    auto *vb = new QVBoxLayout(valueBox_);
    vb->setContentsMargins(0, 0, 0, 0);
    v->addWidget(valueBox_);
    error_ = compact::note({}, QStringLiteral("promotion_rule_error"), this, true);
    error_->hide();
    v->addWidget(error_);
    auto *buttons = new QHBoxLayout;
    auto *cancel =
        compact::button(QStringLiteral("انصراف"), QStringLiteral("promotion_rule_cancel"), this, AppButtonType::text);
    auto *ok =
        compact::button(QStringLiteral("ثبت شرط"), QStringLiteral("promotion_rule_ok"), this, AppButtonType::primary);
    buttons->addWidget(cancel);
    buttons->addWidget(ok, 1);
    v->addLayout(buttons);
    // An empty optional tells the owner that no rule was made. Neither this nor confirm() closes
    // the dialog, so that is left to whoever set done.
    const auto giveUp = [this] {
        if (done) done(std::nullopt);
    };
    connect(cross, &QAbstractButton::clicked, this, giveUp);
    connect(cancel, &QAbstractButton::clicked, this, giveUp);
    connect(ok, &QAbstractButton::clicked, this, [this] { confirm(); });
    // After the select's own handler: the value input is rebuilt.
    typeSelect_->setOnChanged([this](const std::optional<QString> &type) {
        if (!type) return;
        // The call runs later from the event loop, when the reference passed to this handler may
        // no longer be valid, so the string is copied. With this as the context object, Qt drops
        // the call if the dialog is destroyed first.
        const QString chosen = *type;
        QMetaObject::invokeMethod(
            this, [this, chosen] { setType(chosen); }, Qt::QueuedConnection);
    });
    // The starting type takes the same path through values_ as a later change, ahead of the first
    // rebuild.
    values_.setType(values_.type);
    rebuildValue();
}

// Switches the form to another condition type. A call that comes from the select finds its value
// already equal and leaves it alone; a call from elsewhere brings the select into line. The old
// error is hidden because it was about the previous type's value.
void PromotionRuleDialog::setType(const QString &type) {
    if (typeSelect_->value() != type) typeSelect_->setValue(type);
    values_.setType(type);
    error_->hide();
    rebuildValue();
}

// Hands the finished rule to done, or shows the reason there is none and leaves the form open with
// its entries, so the user can correct them and try again.
void PromotionRuleDialog::confirm() {
    const RuleDialogValues::Outcome outcome = values_.confirm();
    if (!outcome.rule) {
        error_->setText(outcome.error);
        error_->show();
        return;
    }
    if (done) done(outcome.rule);
}

// Starts fetching the menu entries of one kind. Since rebuildValue calls this on each pass,
// including the one that follows a finished load, the check on loadedKind_ is what stops a load
// from starting the next one endlessly.
void PromotionRuleDialog::loadChoices(const QString &kind) {
    if (loadedKind_ == kind || !choices_) return;
    // The kind is recorded before the wait starts, and the old entries and failure flag go with
    // it, so foods are never listed under categories while the new list is on its way.
    loadedKind_ = kind;
    loaded_.clear();
    loadFailed_ = false;
    loadingChoices_ = true;
    // The dialog can be destroyed while the coroutine waits, so it holds a guarded pointer and its
    // own copy of the loader, and touches no member until the pointer is checked.
    QPointer<PromotionRuleDialog> self(this);
    MenuChoices choices = choices_;
    const auto run = [self, choices, kind]() -> QCoro::Task<void> {
        QList<MenuChoice> got;
        bool failed = false;
        try {
            got = co_await choices(kind);
        } catch (const common::WaitAbandoned &) {
            // An abandoned wait is passed on, so it is not shown to the user as a failed load.
            throw;
        } catch (...) {
            failed = true;
        }
        // Drops a late answer. If the user goes from categories to foods before the categories
        // arrive, loadedKind_ already names the foods and the category list is ignored.
        if (!self || self->loadedKind_ != kind) co_return;
        self->loaded_ = got;
        self->loadFailed_ = failed;
        self->loadingChoices_ = false;
        self->rebuildValue();
    };
    common::spawn(run, QStringLiteral("promotion rule choices"));
}

// Empties the value area and fills it for the current type; each kind of input has its own branch
// that returns. Everything entered is kept in values_, not in the widgets, so throwing the widgets
// away loses nothing.
void PromotionRuleDialog::rebuildValue() {
    clearLayout(valueBox_->layout());
    // The cast holds because the constructor gives valueBox_ a QVBoxLayout; changing that layout's
    // class means changing this line too.
    auto *v = static_cast<QVBoxLayout *>(valueBox_->layout());
    const QString type = values_.type;
    if (type == QLatin1String("min_order_amount") || type == QLatin1String("max_order_amount") ||
        type == QLatin1String("min_item_count")) {
        const bool count = type == QLatin1String("min_item_count");
        auto *input = promoNumberInput(QStringLiteral("promotion_rule_number"),
                                       count ? QStringLiteral("مثال: ۲") : QStringLiteral("مثال: ۵۰۰۰۰"),
                                       values_.number, valueBox_);
        connect(input, &QLineEdit::textChanged, this, [this](const QString &text) { values_.number = text; });
        const QString label = type == QLatin1String("min_order_amount") ? QStringLiteral("حداقل مبلغ سفارش (تومان)")
                              : type == QLatin1String("max_order_amount")
                                  ? QStringLiteral("حداکثر مبلغ سفارش (تومان)")
                                  : QStringLiteral("حداقل تعداد آیتم در فاکتور");
        v->addWidget(promoField(label, input, valueBox_));
        return;
    }
    if (type == QLatin1String("fulfillment_type") || type == QLatin1String("order_source") ||
        type == QLatin1String("day_of_week")) {
        QString label;
        QList<SearchSelectItem> items;
        if (type == QLatin1String("fulfillment_type")) {
            label = QStringLiteral("نوع تحویل مجاز");
            items = {
                {QStringLiteral("delivery"), QStringLiteral("ارسال با پیک"), {}, AppIcon::none, {}},
                {QStringLiteral("takeaway"), QStringLiteral("سفارش بیرون‌بر"), {}, AppIcon::none, {}},
                {QStringLiteral("dine_in"), QStringLiteral("سفارش در سالن"), {}, AppIcon::none, {}}};
        } else if (type == QLatin1String("order_source")) {
            label = QStringLiteral("منبع مجاز ثبت سفارش");
            items = {{QStringLiteral("customer_app"),
                      QStringLiteral("اپلیکیشن و وب‌سایت مشتری"),
                      {},
                      AppIcon::none,
                      {}},
                     {QStringLiteral("qr"), QStringLiteral("اسکن کیوآرکد روی میز"), {}, AppIcon::none, {}}};
        } else {
            label = QStringLiteral("روز هفته");
            for (const auto &[value, name] : weekDays())
                items.append({value, name, {}, AppIcon::none, {}});
        }
        // value_or evaluates its argument even when an option is set, so items must have at least
        // one entry here.
        auto *select = promoSelect(QStringLiteral("promotion_rule_option"), label, items,
                                   values_.option.value_or(items.first().value), false, valueBox_);
        select->setOnChanged([this](const std::optional<QString> &chosen) {
            if (chosen) values_.option = *chosen;
        });
        v->addWidget(select);
        return;
    }
    if (type == QLatin1String("time_window")) {
        auto *row = new QHBoxLayout;
        for (bool start : {true, false}) {
            const QTime at = start ? values_.from : values_.to;
            const QString label = start ? QStringLiteral("از ساعت") : QStringLiteral("تا ساعت");
            auto *tile = new PromoTimeTile(label, at, valueBox_);
            tile->setObjectName(start ? QStringLiteral("promotion_rule_from") : QStringLiteral("promotion_rule_to"));
            QPointer<PromotionRuleDialog> self(this);
            // The handler belongs to the dialog and captures which end it edits, not the tile,
            // because the rebuild after a pick replaces both tiles.
            connect(tile, &QAbstractButton::clicked, this, [self, start, label] {
                const auto run = [self, start, label]() -> QCoro::Task<void> {
                    if (!self) co_return;
                    // Read at the click, so the picker opens on the time now held in values_.
                    const QTime now = start ? self->values_.from : self->values_.to;
                    const std::optional<TimeOfDay> initial = TimeOfDay{now.hour(), now.minute()};
                    QWidget *context = self;
                    const QString title = label;
                    const std::optional<QTime> picked = co_await AppTimePickerDialog::show(context, initial, title);
                    // The dialog may be gone once the picker returns, and no picked time means the
                    // old one stays.
                    if (!self || !picked) co_return;
                    (start ? self->values_.from : self->values_.to) = *picked;
                    self->rebuildValue();
                };
                common::spawn(run, QStringLiteral("promotion rule time"));
            });
            row->addWidget(tile);
        }
        v->addLayout(row);
        return;
    }
    // A category or a food of the menu.
    loadChoices(type);
    // Any type not matched above ends up here and is passed to the loader as the kind; all but
    // category_id get the food texts.
    const bool category = type == QLatin1String("category_id");
    // Tested after loadChoices, which resets the flags for a new kind, so a failure with
    // categories does not show up under foods.
    if (loadedKind_ == type && loadFailed_) {
        v->addWidget(compact::note(category ? QStringLiteral("خطا در بارگذاری دسته‌بندی‌ها")
                                            : QStringLiteral("خطا در بارگذاری غذاها"),
                                   QStringLiteral("promotion_rule_choices_error"), valueBox_, true));
        return;
    }
    if (loadingChoices_) {
        // A thin bar in the select's place while the list comes.
        auto *bar = new QProgressBar(valueBox_);
        bar->setObjectName(QStringLiteral("promotion_rule_choices_loading"));
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        v->addWidget(bar);
        return;
    }
    QList<SearchSelectItem> items;
    for (const MenuChoice &c : loaded_) {
        // Only foods that have a price get a second line.
        const QString price = !category && c.price ? promoPrice(*c.price) + QStringLiteral(" تومان") : QString();
        items.append({c.id, c.name, price, AppIcon::none, {}});
    }
    std::optional<QString> chosen;
    // An id means something only within its own kind, so a chosen category is not preselected in
    // the food list.
    if (values_.choiceKind == type && values_.choiceId) chosen = values_.choiceId;
    auto *select = promoSelect(QStringLiteral("promotion_rule_choice"),
                               category ? QStringLiteral("انتخاب دسته‌بندی منو")
                                        : QStringLiteral("انتخاب غذای منو"),
                               items, chosen, true, valueBox_);
    select->setOnChanged([this, type](const std::optional<QString> &id) {
        // A cleared select may report no value or an empty id; both count as nothing chosen.
        if (!id || id->isEmpty()) {
            values_.choiceId.reset();
            return;
        }
        values_.choiceId = *id;
        values_.choiceKind = type;
        // Cleared before the search, so an id that is not in the list cannot keep the previous
        // choice's name.
        values_.choiceName.clear();
        for (const MenuChoice &c : loaded_)
            if (c.id == *id) values_.choiceName = c.name;
    });
    v->addWidget(select);
}

} // namespace qiro::app::promotions
