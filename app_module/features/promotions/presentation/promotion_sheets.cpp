/*
 * Builds the widgets with which a vendor edits a promotion, adds conditions to it, manages its
 * coupon codes, reads its figures and filters the promotions list. The sheets share one pattern:
 * state lives in members, a rebuild method clears a layout and makes the widgets anew from that
 * state, and input handlers write back to the state. Network work runs in spawned coroutines that
 * hold the sheet through a QPointer and check it after each wait, because the sheet may be closed
 * meanwhile. A rebuild that would destroy the widget whose handler is running is mostly queued
 * instead of called directly. The condition dialog hands its result to the form through a
 * callback, and the form puts it into its draft; saving and adding a code then refresh the shared
 * promotions list.
 */
#include "features/promotions/presentation/promotion_sheets.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/toast_service.h"
#include "core/undo/delete_with_undo.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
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
#include "shared/utils/persian_number_input_formatter.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/compact_ui.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qiro::app::promotions {

namespace {

QLineEdit *promoInput(const QString &name, const QString &hint, QWidget *parent) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    e->setMinimumHeight(36);
    return e;
}

// A number input: it shows and keeps grouped Persian digits while the user
// types; the draft's readers take them back to ASCII.
QLineEdit *promoNumberInput(const QString &name, const QString &hint, const QString &text, QWidget *parent,
                            bool decimal = false) {
    QLineEdit *e = promoInput(name, hint, parent);
    auto formatter = std::make_shared<PersianNumberInputFormatter>(decimal);
    // The starting text is formatted and set here, before any caller connects to textChanged, so
    // filling the input does not count as an edit by the user.
    e->setText(formatter->format(text));
    LineEditFormatterBinding::attach(e, formatter);
    return e;
}

// A label over an input.
QWidget *promoField(const QString &label, QWidget *input, QWidget *parent, QLabel *error = nullptr) {
    // The input and the optional error label are moved into the box whatever parent they were made
    // with, so the box owns them and deleting it removes the whole field. A null error leaves no
    // gap under the input.
    auto *box = new QWidget(parent);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::xs);
    v->addWidget(compact::note(label, {}, box));
    input->setParent(box);
    v->addWidget(input);
    if (error) {
        error->setParent(box);
        v->addWidget(error);
    }
    return box;
}

// A button that shows only an icon (the fonts have no glyph for a cross or a bin).
AppButton *promoIconButton(AppIcon icon, const QString &name, QWidget *parent, AppButtonType type, int size = 32) {
    auto *b = new AppButton(QString(), type, icon, parent);
    b->setObjectName(name);
    b->setHeight(size);
    // The button is 8 wider than it is high: the default size of 32 gives 40 by 32, and the 28
    // used for the condition rows gives 36 by 28.
    b->setFixedWidth(size + 8);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A bold title over a card, for one section of the form.
QVBoxLayout *promoSection(QVBoxLayout *into, const QString &title, QWidget *parent, QWidget *trailing = nullptr) {
    // Returns the layout inside the card, not the one that holds the section, so callers add their
    // fields to the card. The heading takes all spare width, which pushes the trailing widget, if
    // there is one, to the far end of the title row.
    auto *head = new QHBoxLayout;
    head->addWidget(compact::heading(title, parent, 14), 1);
    if (trailing) head->addWidget(trailing);
    into->addLayout(head);
    auto *card = new compact::Panel(parent);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(AppSpacing::all(AppSpacing::md));
    v->setSpacing(AppSpacing::m);
    into->addWidget(card);
    return v;
}

QWidget *promoSwitchRow(const QString &text, const QString &name, bool value, bool enabled,
                        std::function<void(bool)> onChanged, QWidget *parent) {
    // The handler is attached only to an enabled switch, so onChanged is not called for a row
    // built as read-only, such as one made while a save runs.
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(compact::heading(text, row, 13, false), 1);
    auto *sw = new AppSwitch(value, row);
    sw->setObjectName(name);
    sw->setEnabled(enabled);
    if (enabled) {
        // The switch is held through a QPointer because its own handler refers back to it, and a
        // plain pointer would not tell whether it still exists.
        QPointer<AppSwitch> self(sw);
        sw->setOnChanged([self, onChanged](bool next) {
            if (self) self->setValue(next);
            onChanged(next);
        });
    }
    h->addWidget(sw);
    return row;
}

// Plain C strings, so the table can be written as literals. The type is an ASCII key and is read
// with fromLatin1; label and subtitle hold Persian text and must be read with fromUtf8, or they
// come out garbled.
struct DiscountKind {
    const char *type;
    const char *label;
    const char *subtitle;
};

const QList<DiscountKind> &discountKinds() {
    // Built once, on the first call, and shared afterwards. The order here is the order of the
    // choices in the form's select. The type keys are compared as text with the draft's discount
    // type and in promoTypeIcon, so a changed key must be changed there too.
    static const QList<DiscountKind> kinds = {
        {"discount_order_pct", "درصد تخفیف از کل فاکتور (%)", "کسر درصد مشخصی از مبلغ کل سفارش"},
        {"discount_order_fixed", "مبلغ ثابت از کل فاکتور (تومان)", "کسر مبلغ ثابت مشخصی از کل فاکتور"},
        {"discount_item_pct", "درصد تخفیف اقلام منو (%)",
         "اعمال درصد تخفیف روی آیتم‌های سفارش"},
        {"discount_item_fixed", "مبلغ ثابت تخفیف اقلام منو (تومان)", "کسر مبلغ ثابت مشخصی از هر آیتم"},
        {"discount_delivery_pct", "درصد تخفیف هزینه ارسال (%)", "کسر درصد مشخصی از هزینه پیک و تحویل"},
        {"discount_delivery_fixed", "مبلغ ثابت تخفیف هزینه ارسال (تومان)", "کسر مبلغ ثابت از کرایه ارسال"},
    };
    return kinds;
}

// The mark of a discount kind or a condition in its select.
AppIcon promoTypeIcon(const QString &type) {
    // The two whole-order kinds are matched in full because each has its own mark. The item and
    // delivery kinds are matched by their beginning, so discount_item_pct and discount_item_fixed
    // both get the tag.
    if (type == QLatin1String("discount_order_pct")) return AppIcon::percent;
    if (type == QLatin1String("discount_order_fixed")) return AppIcon::coin;
    if (type.startsWith(QLatin1String("discount_item"))) return AppIcon::tag;
    if (type.startsWith(QLatin1String("discount_delivery"))) return AppIcon::deliveryScooter;
    if (type == QLatin1String("min_order_amount")) return AppIcon::arrowUpward;
    if (type == QLatin1String("max_order_amount")) return AppIcon::arrowDownward;
    if (type == QLatin1String("min_item_count")) return AppIcon::numberedList;
    if (type == QLatin1String("fulfillment_type")) return AppIcon::deliveryScooter;
    if (type == QLatin1String("order_source")) return AppIcon::qrScanner;
    if (type == QLatin1String("day_of_week")) return AppIcon::calendar;
    if (type == QLatin1String("time_window")) return AppIcon::clock;
    if (type == QLatin1String("category_id")) return AppIcon::category;
    if (type == QLatin1String("food_id")) return AppIcon::restaurantMenu;
    // A type without a mark of its own is not an error: its entry is just shown without an icon.
    return AppIcon::none;
}

// A select over fixed choices, its label above it.
AppSelectInputField *promoSelect(const QString &name, const QString &label, const QList<SearchSelectItem> &items,
                                 const std::optional<QString> &value, bool search, QWidget *parent) {
    // The same builder serves the short lists of a condition and the long, searchable ones. A
    // value of nullopt means that nothing is chosen yet.
    auto *select = new AppSelectInputField(parent);
    select->setObjectName(name);
    select->setLabel(label);
    select->setShowSearch(search);
    if (search) select->setSearchHint(QStringLiteral("جستجو..."));
    // The user gets no clear mark, as these selects stand for a choice that has to be made. The
    // change handlers still deal with an empty value.
    select->setShowClear(false);
    select->setItems(items);
    select->setValue(value);
    return select;
}

// A time of the condition dialog: its label over the time, a clock at the end.
class PromoTimeTile : public QAbstractButton {
public:
    PromoTimeTile(const QString &label, const QTime &at, QWidget *parent) : QAbstractButton(parent), label_(label) {
        // The time is turned into text once, so a tile does not follow later changes; whoever
        // changes the time has to make a new tile. As an example, 09:05 becomes ۰۹:۰۵, with the
        // leading zeros kept.
        time_ = common::toPersianDigits(at.toString(QStringLiteral("HH:mm")));
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(56);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Both texts are painted by hand and the button has no text of its own, so a screen reader
        // needs them given as the accessible name.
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
        // The half-pixel inset puts the middle of the 1 pixel border on pixel centres and keeps
        // the whole border inside the widget; without it the outer half would be cut off.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(box, t.colors.surface);
        p.setPen(QPen(underMouse() ? t.colors.primary : t.dividerColor, 1));
        p.drawPath(box);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The clock stands at the end of the reading direction: 12 from the left edge in a
        // right-to-left layout, 12 from the right edge otherwise. At a width of 140 its left edge
        // is at 12 or at 108.
        const QRect icon(rtl ? 12 : width() - 32, (height() - 20) / 2, 20, 20);
        AppIcons::paint(p, AppIcon::clock, icon, t.colors.onSurfaceVariant, rtl);
        // The texts take what the clock leaves, with 12 to the outer edge and 8 between them. At a
        // width of 140 that is 88 wide: from 40 to 128 in a right-to-left layout, from 12 to 100
        // otherwise.
        const QRect texts = rtl ? QRect(40, 6, width() - 52, height() - 12) : QRect(12, 6, width() - 52, height() - 12);
        // The side is already worked out from the layout direction. AlignAbsolute keeps Qt from
        // mirroring left and right a second time.
        const Qt::Alignment side = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        p.setFont(AppTypography::font(11));
        p.setPen(t.colors.onSurfaceVariant);
        // The label sits at the bottom of the upper half and the time at the top of the lower
        // half, so they meet in the middle. At a height of 56 the text area is 44 high and each
        // half gets 22.
        p.drawText(texts.adjusted(0, 0, 0, -texts.height() / 2), side | Qt::AlignBottom, label_);
        p.setFont(AppTypography::font(15, 700));
        p.setPen(t.colors.onSurface);
        p.drawText(texts.adjusted(0, texts.height() / 2, 0, 0), side | Qt::AlignTop, time_);
    }
    // The border colour depends on underMouse(), which is read only while painting, so entering
    // and leaving both have to ask for a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QString label_;
    QString time_;
};

// A figure of the analytics sheet: on its colour at 6 %, bordered with it at 15 %.
class PromoMetricCard : public QWidget {
public:
    PromoMetricCard(ColorRole tone, QWidget *parent) : QWidget(parent), tone_(std::move(tone)) {
        setMinimumHeight(100);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // The colour is worked out from the theme at each paint, not stored, so the card follows a
        // change of theme at its next repaint.
        p.fillPath(box, withOpacity(tone_(AppTheme::of(this)), 0.06));
        p.setPen(QPen(withOpacity(tone_(AppTheme::of(this)), 0.15), 1));
        p.drawPath(box);
    }

private:
    // A function from theme to colour, not a colour, so it must be callable whenever the card
    // paints.
    ColorRole tone_;
};

} // namespace

// ---- the condition dialog ----

PromotionRuleDialog::PromotionRuleDialog(MenuChoices choices, QWidget *parent)
    : QWidget(parent), choices_(std::move(choices)) {
    // The constructor makes the parts that stay for the dialog's whole life: the type select, an
    // empty box for the value, a hidden error line and the buttons. What stands in the value box
    // depends on the type and is made by rebuildValue().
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
    // The cross and the cancel button both report nullopt, meaning no condition. The dialog does
    // not close itself; whoever set done has to remove it. done is assigned after construction, so
    // it is looked at when the click comes and not here.
    const auto giveUp = [this] {
        if (done) done(std::nullopt);
    };
    connect(cross, &QAbstractButton::clicked, this, giveUp);
    connect(cancel, &QAbstractButton::clicked, this, giveUp);
    connect(ok, &QAbstractButton::clicked, this, [this] { confirm(); });
    // After the select's own handler: the value input is rebuilt.
    typeSelect_->setOnChanged([this](const std::optional<QString> &type) {
        if (!type) return;
        // Copied out, because the queued call runs after this handler has returned and the
        // reference may no longer be valid by then.
        const QString chosen = *type;
        QMetaObject::invokeMethod(
            this, [this, chosen] { setType(chosen); }, Qt::QueuedConnection);
    });
    // The starting type goes through the same step as a type chosen later, before its input is
    // built, so the first view is made in the same way as the following ones.
    values_.setType(values_.type);
    rebuildValue();
}

void PromotionRuleDialog::setType(const QString &type) {
    // When the change comes from the select itself, it already shows this type and is left alone.
    // The value is set only when the call comes from elsewhere and the select still shows another
    // type.
    if (typeSelect_->value() != type) typeSelect_->setValue(type);
    values_.setType(type);
    // The message belonged to the value of the previous type, so it is taken away together with
    // that type's input.
    error_->hide();
    rebuildValue();
}

void PromotionRuleDialog::confirm() {
    // The outcome holds either a condition or an error text. On an error the dialog stays open
    // with everything the user entered, and done is not called.
    const RuleDialogValues::Outcome outcome = values_.confirm();
    if (!outcome.rule) {
        error_->setText(outcome.error);
        error_->show();
        return;
    }
    if (done) done(outcome.rule);
}

void PromotionRuleDialog::loadChoices(const QString &kind) {
    // loadedKind_ is set when a load starts, not when it ends, so the rebuilds in between do not
    // start another. A failed load is therefore not repeated by a rebuild either; it is tried
    // again once the other kind has been asked for in between. With no loader there is nothing to
    // ask and the select stays empty.
    if (loadedKind_ == kind || !choices_) return;
    loadedKind_ = kind;
    // The state of the previous kind is dropped at once. Otherwise the categories could stand
    // under the food select, or an old error could show, while the new list is on its way.
    loaded_.clear();
    loadFailed_ = false;
    loadingChoices_ = true;
    QPointer<PromotionRuleDialog> self(this);
    MenuChoices choices = choices_;
    // The captures of a coroutine lambda live in the lambda object and not in the coroutine's
    // frame, which is why spawn is handed the lambda itself and not a task already made from it.
    // The loader is captured as a copy, so the wait does not depend on the dialog.
    const auto run = [self, choices, kind]() -> QCoro::Task<void> {
        QList<MenuChoice> got;
        bool failed = false;
        try {
            got = co_await choices(kind);
        } catch (const common::WaitAbandoned &) {
            // An abandoned wait is not a failed load, so it is passed on and sets no error.
            throw;
        } catch (...) {
            failed = true;
        }
        // Drops an answer nobody waits for: the dialog is gone, or another kind was chosen
        // meanwhile. If the categories arrive after the user has moved on to category_id's
        // counterpart food_id, loadedKind_ is already food_id and they are ignored.
        if (!self || self->loadedKind_ != kind) co_return;
        self->loaded_ = got;
        self->loadFailed_ = failed;
        self->loadingChoices_ = false;
        self->rebuildValue();
    };
    common::spawn(run, QStringLiteral("promotion rule choices"));
}

void PromotionRuleDialog::rebuildValue() {
    // Makes the input for the current type, filled from values_. The handlers below write each
    // change straight back to values_, so a rebuild at any time shows what was entered before.
    // Nothing may be kept in the widgets alone, as they do not outlive this call.
    clearLayout(valueBox_->layout());
    // The cast relies on the constructor having given the box a QVBoxLayout.
    auto *v = static_cast<QVBoxLayout *>(valueBox_->layout());
    const QString type = values_.type;
    if (type == QLatin1String("min_order_amount") || type == QLatin1String("max_order_amount") ||
        type == QLatin1String("min_item_count")) {
        const bool count = type == QLatin1String("min_item_count");
        auto *input = promoNumberInput(QStringLiteral("promotion_rule_number"),
                                       count ? QStringLiteral("مثال: ۲") : QStringLiteral("مثال: ۵۰۰۰۰"),
                                       values_.number, valueBox_);
        // The text is stored as the input shows it, with Persian digits and grouping, and is
        // connected after the input was filled. The two amount types and the item count share this
        // one field.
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
        // With no option held, the select shows the first entry, which is delivery for
        // fulfillment_type. items.first() needs a list that is not empty, so each branch above has
        // to supply at least one entry.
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
        // One pass for each end of the window, so both tiles share the same code. The start flag
        // is captured by each handler and decides which of the two times is shown, picked and
        // written.
        for (bool start : {true, false}) {
            const QTime at = start ? values_.from : values_.to;
            const QString label = start ? QStringLiteral("از ساعت") : QStringLiteral("تا ساعت");
            auto *tile = new PromoTimeTile(label, at, valueBox_);
            tile->setObjectName(start ? QStringLiteral("promotion_rule_from") : QStringLiteral("promotion_rule_to"));
            QPointer<PromotionRuleDialog> self(this);
            connect(tile, &QAbstractButton::clicked, this, [self, start, label] {
                const auto run = [self, start, label]() -> QCoro::Task<void> {
                    if (!self) co_return;
                    // Read when the picker opens and not when the tile was made, so the picker
                    // starts from the time held at that moment.
                    const QTime now = start ? self->values_.from : self->values_.to;
                    const std::optional<TimeOfDay> initial = TimeOfDay{now.hour(), now.minute()};
                    QWidget *context = self;
                    const QString title = label;
                    const std::optional<QTime> picked = co_await AppTimePickerDialog::show(context, initial, title);
                    // The dialog may have been closed while the picker was open, and a picker left
                    // without a choice gives nullopt; in both cases the times stay as they were.
                    if (!self || !picked) co_return;
                    (start ? self->values_.from : self->values_.to) = *picked;
                    // A tile's text is fixed when it is made, so the new time shows only after
                    // both tiles are made again.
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
    const bool category = type == QLatin1String("category_id");
    // The error is looked at before the loading state and only for the kind now shown, so a failed
    // load replaces the select with a message instead of showing an empty list.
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
        // An empty range turns the bar into a busy indicator without a percentage, as there is no
        // progress to measure.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        v->addWidget(bar);
        return;
    }
    QList<SearchSelectItem> items;
    for (const MenuChoice &c : loaded_) {
        // A price is shown for foods that have one. Categories and foods without a price get an
        // empty second line.
        const QString price = !category && c.price ? promoPrice(*c.price) + QStringLiteral(" تومان") : QString();
        items.append({c.id, c.name, price, AppIcon::none, {}});
    }
    std::optional<QString> chosen;
    // A choice counts only for the kind it was made in. After a food was chosen and the type
    // changed to category_id, choiceKind is still food_id, so the category select starts empty
    // instead of looking for a food's id among the categories.
    if (values_.choiceKind == type && values_.choiceId) chosen = values_.choiceId;
    auto *select = promoSelect(QStringLiteral("promotion_rule_choice"),
                               category ? QStringLiteral("انتخاب دسته‌بندی منو")
                                        : QStringLiteral("انتخاب غذای منو"),
                               items, chosen, true, valueBox_);
    select->setOnChanged([this, type](const std::optional<QString> &id) {
        if (!id || id->isEmpty()) {
            // Clearing the id is enough to undo the choice here: the check above needs both a
            // matching kind and an id before it shows anything as chosen.
            values_.choiceId.reset();
            return;
        }
        values_.choiceId = *id;
        values_.choiceKind = type;
        // Emptied first, so the name of an earlier choice cannot stay beside the new id if the id
        // is not found in the loaded list.
        values_.choiceName.clear();
        for (const MenuChoice &c : loaded_)
            if (c.id == *id) values_.choiceName = c.name;
    });
    v->addWidget(select);
}

// ---- the form ----

PromotionFormSheet::PromotionFormSheet(PromotionSheetDeps deps, std::optional<QString> promotionId, QWidget *parent)
    : PromotionSheet(parent), d_(std::move(deps)), id_(std::move(promotionId)) {
    // The id decides the mode for the sheet's whole life: with one the form loads and updates that
    // promotion, without one it starts from an empty draft and creates a promotion.
    setObjectName(QStringLiteral("promotion_form"));
    draft_.editing = id_.has_value();
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(AppSpacing::all(AppSpacing::lg));
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("promotion_form_content"));
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(AppSpacing::md);
    v->addWidget(content);
    // The save button stays under the form while the form scrolls.
    foot_ = new QVBoxLayout(footer());
    foot_->setContentsMargins(0, 0, 0, 0);
    foot_->setSpacing(AppSpacing::sm);
    if (id_) {
        // Set before the rebuild() below, so a form opened for an existing promotion starts with
        // the loading view and not with empty fields that the answer would then overwrite.
        loading_ = true;
        common::spawn(load(), QStringLiteral("promotion load"));
    }
    rebuild();
}

bool PromotionFormSheet::canManage() const {
    // The right asked for is the one for menus. It is read at each call instead of being stored,
    // so a change of rights takes effect at the next rebuild and is checked once more when saving.
    return d_.app.vendorContext().state().hasManagePermission(QStringLiteral("menus"));
}

QCoro::Task<void> PromotionFormSheet::load() {
    // Used for the first load and for the retry button. id_ must hold a value: the constructor
    // checks it, and the retry button appears only after a load has failed. The id and the
    // repository pointer are taken before the wait, so nothing is read from the sheet until the
    // check after it.
    QPointer<PromotionFormSheet> self(this);
    loading_ = true;
    loadError_.reset();
    rebuild();
    const QString id = *id_;
    PromotionsRepository *repo = &d_.lists.repository();
    std::optional<Promotion> got;
    std::exception_ptr failure;
    try {
        got = co_await repo->getPromotion(id);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    loading_ = false;
    // Either the error is set or the whole draft is replaced, so got holds a value in the second
    // case. With an error the form shows no fields and no footer, which keeps an empty draft from
    // being saved over the real promotion.
    if (failure) {
        loadError_ = QStringLiteral("خطا در بارگذاری اطلاعات: ") + userMessage(failure, UserMessageDetail::firstField);
    } else {
        draft_ = PromotionDraft::fromPromotion(*got);
        // What was just loaded equals what is stored, so the save button stays disabled until the
        // first edit.
        dirty_ = false;
    }
    rebuild();
}

void PromotionFormSheet::markDirty() {
    // Called for each typed character, so just the first edit does any work. It enables the save
    // button directly instead of rebuilding, because a rebuild would replace the input being typed
    // in and lose focus and cursor. save_ may be null, as a user without the right gets a button
    // that is not stored there.
    if (dirty_) return;
    dirty_ = true;
    if (save_) save_->setEnabled(!saving_);
}

void PromotionFormSheet::setStart(std::optional<QDateTime> at) {
    draft_.startsAt = std::move(at);
    markDirty();
    // The end's date field takes its first day from the start, so it has to be made again and not
    // just the start's own field.
    rebuild();
}

void PromotionFormSheet::setEnd(std::optional<QDateTime> at) {
    draft_.endsAt = std::move(at);
    markDirty();
    rebuild();
}

void PromotionFormSheet::setDiscountType(const QString &type) {
    // Choosing the kind that is already set must not count as an edit, or the save button would be
    // enabled with nothing changed.
    if (type == draft_.discountType) return;
    draft_.discountType = type;
    markDirty();
    // The inputs differ between kinds: a percentage has a decimal input and a second field for the
    // cap, a fixed amount has one whole-number input.
    rebuild();
}

void PromotionFormSheet::setActivationType(const QString &type) {
    // A click on the chip already chosen ends here, so it neither marks the form as changed nor
    // rebuilds it.
    if (type == draft_.activationType) return;
    draft_.activationType = type;
    markDirty();
    rebuild();
}

void PromotionFormSheet::removeRule(int index) {
    // The index was fixed when the rows were last made, so it is checked against the rules as they
    // are now; an index that no longer exists is ignored.
    if (index < 0 || index >= draft_.rules.size()) return;
    draft_.rules.removeAt(index);
    markDirty();
    rebuild();
}

void PromotionFormSheet::openRuleDialog() {
    // One condition dialog at a time: a second click on the button while it is open does nothing.
    if (ruleDialog_) return;
    auto *dialog = new PromotionRuleDialog(d_.menuChoices, this);
    auto *frame = new compact::Panel(this, 16);
    frame->setObjectName(QStringLiteral("promotion_rule_frame"));
    auto *fv = new QVBoxLayout(frame);
    fv->setContentsMargins(0, 0, 0, 0);
    // The frame becomes the dialog's owner, so taking the frame away takes the dialog with it.
    dialog->setParent(frame);
    fv->addWidget(dialog);
    frame->setMaximumWidth(440);
    ruleDialog_ = dialog;
    showAside(frame);
    QPointer<PromotionFormSheet> self(this);
    QPointer<compact::Panel> box(frame);
    // A confirmed condition goes into the draft at once, while nullopt, from cancel or the cross,
    // just closes the dialog.
    dialog->done = [self, box](std::optional<PromotionRuleDraft> rule) {
        if (!self) return;
        if (rule) {
            self->draft_.putRule(*rule);
            self->markDirty();
        }
        // done is called from inside a click handler of one of the dialog's own buttons. Removing
        // the frame there would delete the button while its handler is still running, so the
        // removal and the rebuild wait for the event loop. Both pointers are captured as
        // QPointers, since either widget may be gone by then.
        QMetaObject::invokeMethod(
            self,
            [self, box] {
                if (!self) return;
                self->dropAside(box);
                self->rebuild();
            },
            Qt::QueuedConnection);
    };
}

QCoro::Task<void> PromotionFormSheet::save() {
    // Without its record the form holds nothing worth sending.
    if (saving_ || loading_ || loadError_ || !canManage()) co_return;
    // Errors are not shown before the first attempt to save, so a new form does not open with
    // complaints about empty fields. From here on, each rebuild shows them as long as they apply.
    showErrors_ = true;
    if (draft_.nameError() || draft_.valueError()) {
        rebuild();
        co_return;
    }
    QPointer<PromotionFormSheet> self(this);
    saving_ = true;
    // Building the form anew with saving_ set disables its inputs and puts the save button into
    // its loading state, so the draft cannot be edited while its contents are being sent.
    rebuild();
    // The body and the pointers to the list and the repository are taken before the wait, so the
    // request and the refresh after it can go on when the sheet has been closed.
    const Json body = draft_.toBody();
    PromotionsLists *lists = &d_.lists;
    PromotionsRepository *repo = &lists->repository();
    std::exception_ptr failure;
    try {
        if (id_) {
            const QString id = *id_;
            co_await repo->updatePromotion(id, body);
        } else {
            co_await repo->createPromotion(body);
        }
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The list reloads whether or not the sheet is still open; the sheet
        // closes on the reloaded list, which shows the save, with no toast.
        try {
            co_await lists->refreshList();
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
            // Saved all the same: the list shows its own load error.
        }
        if (self) {
            // Cleared before finish(), so the sheet does not end while still marked as saving. The
            // result true reports that something changed.
            self->saving_ = false;
            self->finish(true);
        }
        co_return;
    }
    if (!self) co_return;
    // After a failure the sheet stays open with its draft. dirty_ is still set, so the rebuild at
    // the end enables both the inputs and the save button for another try.
    saving_ = false;
    d_.app.toastService().showError(this, QStringLiteral("خطا در ثبت پروموشن"),
                                    userMessage(failure, UserMessageDetail::firstField));
    rebuild();
}

void PromotionFormSheet::askDelete() {
    // A promotion that was not saved yet has nothing to delete, and asking_ keeps a second click
    // from opening a second question.
    if (!id_ || asking_) return;
    asking_ = true;
    QPointer<PromotionFormSheet> self(this);
    const QString message = QStringLiteral("آیا از حذف پروموشن \"") + draft_.name.trimmed() +
                            QStringLiteral("\" اطمینان دارید؟ این عملیات غیرقابل بازگشت است.");
    const auto ask = [self, message]() -> QCoro::Task<void> {
        QWidget *context = self;
        const bool yes = co_await AppConfirmDialog::show(context, QStringLiteral("حذف پروموشن"), message,
                                                         QStringLiteral("حذف پروموشن"), QStringLiteral("انصراف"), true);
        if (!self) co_return;
        // Cleared for either answer, so the user can ask again after having refused.
        self->asking_ = false;
        if (yes) self->deletePromotion();
    };
    common::spawn(ask, QStringLiteral("promotion delete"));
}

void PromotionFormSheet::deletePromotion() {
    if (!id_) return;
    // A blank name is passed on as nullopt, so it can be told apart from a real name.
    const QString name = draft_.name.trimmed();
    // This sheet finishes right after the call, so the parent is preferred as the widget the undo
    // belongs to; the sheet itself is used just when it has no parent.
    d_.lists.deletePromotionWithUndo(parentWidget() ? parentWidget() : this, *id_,
                                     name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    finish(true);
}

void PromotionFormSheet::rebuild() {
    // Makes the whole form anew from draft_ and the flags, so whatever must survive has to be in a
    // member before this is called. There are three outcomes: the loading view, the error with a
    // retry button, or the full form. Each of them emits contentChanged() at its end, once the new
    // widgets are in place.
    clearLayout(body_);
    clearLayout(foot_);
    // Nothing to save until the promotion is in the form.
    setFooterShown(!loading_ && !loadError_);
    const bool manage = canManage();
    // manage is about the user's right and stays the same during a save; enabled also turns false
    // while saving. The inputs follow enabled, while the delete section and the kind of save
    // button follow manage.
    const bool enabled = manage && !saving_;
    QString title = draft_.name.trimmed();
    if (title.isEmpty()) title = id_ ? QStringLiteral("ویرایش پروموشن") : QStringLiteral("پروموشن جدید");
    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    QLabel *t = compact::heading(title, this, 17);
    t->setObjectName(QStringLiteral("promotion_form_title"));
    titles->addWidget(t);
    titles->addWidget(compact::note(id_ ? QStringLiteral("مدیریت و ویرایش مشخصات طرح تخفیف")
                                        : QStringLiteral("ایجاد طرح تخفیف جدید برای سفارشات آنلاین"),
                                    {}, this));
    head->addLayout(titles, 1);
    auto *status = new AppStatusChip(draft_.isActive ? QStringLiteral("فعال") : QStringLiteral("غیرفعال"),
                                     draft_.isActive ? AppStatusChipType::success : AppStatusChipType::neutral,
                                     AppIcon::none, this);
    status->setObjectName(QStringLiteral("promotion_form_status"));
    head->addWidget(status, 0, Qt::AlignTop);
    body_->addLayout(head);

    if (loading_) {
        auto *loading = new LoadingView(QStringLiteral("در حال بارگذاری..."), this);
        loading->setObjectName(QStringLiteral("promotion_form_loading"));
        body_->addWidget(loading);
        emit contentChanged();
        return;
    }
    if (loadError_) {
        QLabel *banner = compact::banner(QStringLiteral("promotion_form_error"), this);
        banner->setText(*loadError_);
        banner->show();
        body_->addWidget(banner);
        auto *retry = compact::button(QStringLiteral("تلاش مجدد"), QStringLiteral("promotion_form_retry"), this);
        connect(retry, &QAbstractButton::clicked, this,
                [this] { common::spawn(load(), QStringLiteral("promotion reload")); });
        body_->addWidget(retry, 0, Qt::AlignHCenter);
        emit contentChanged();
        return;
    }

    // Basic information.
    QVBoxLayout *general = promoSection(body_, QStringLiteral("اطلاعات پایه کمپین"), this);
    // Makes one text field bound to one member of the draft. The member is passed as a pointer to
    // member and captured by value, because the handler runs long after this lambda and the locals
    // it refers to are gone.
    const auto text = [&](const QString &name, const QString &label, const QString &hint,
                          QString PromotionDraft::*field, const std::optional<QString> &error) {
        QLineEdit *input = promoInput(name, hint, this);
        // The text is set before the handler is connected. The other way round, each rebuild would
        // mark the form as changed.
        input->setText(draft_.*field);
        input->setEnabled(enabled);
        connect(input, &QLineEdit::textChanged, this, [this, field](const QString &typed) {
            draft_.*field = typed;
            markDirty();
        });
        QLabel *err = nullptr;
        if (error && showErrors_) err = compact::note(*error, name + QStringLiteral("_error"), this, true);
        general->addWidget(promoField(label, input, this, err));
        return input;
    };
    text(QStringLiteral("promotion_form_name"), QStringLiteral("نام پروموشن *"),
         QStringLiteral("مثال: تخفیف افتتاحیه / حراج پاییزی"), &PromotionDraft::name, draft_.nameError());
    text(QStringLiteral("promotion_form_message"), QStringLiteral("پیام نمایشی برای مشتریان"),
         QStringLiteral("مثال: ۲۰٪ تخفیف روی تمام سفارشات"), &PromotionDraft::displayMessage, std::nullopt);
    text(QStringLiteral("promotion_form_note"), QStringLiteral("یادداشت داخلی (اختیاری)"),
         QStringLiteral("یادداشت برای پرسنل و مدیران"), &PromotionDraft::internalNote, std::nullopt);

    // Activation.
    QVBoxLayout *activation = promoSection(body_, QStringLiteral("نوع پروموشن و فعال‌سازی"), this);
    activation->addWidget(compact::note(QStringLiteral("نحوه دریافت تخفیف توسط مشتری"), {}, this));
    auto *types = new FlowLayout(nullptr, AppSpacing::sm);
    for (const auto &[value, label] :
         QList<QPair<QString, QString>>{{QStringLiteral("automatic"), QStringLiteral("تخفیف خودکار (سبد)")},
                                        {QStringLiteral("display"), QStringLiteral("حراج روی منو")},
                                        {QStringLiteral("code"), QStringLiteral("کد کوپن تخفیف")}}) {
        auto *chip = new AppSelectableChip(label, draft_.activationType == value, this);
        chip->setObjectName(QStringLiteral("promotion_form_activation_") + value);
        chip->setEnabled(enabled);
        // Copied, because value refers to a list that lives only as long as this loop, while the
        // chip's handler runs later.
        const QString chosen = value;
        // After the chip's own handler: the form is rebuilt.
        chip->setOnSelected([this, chosen](bool) {
            QMetaObject::invokeMethod(
                this, [this, chosen] { setActivationType(chosen); }, Qt::QueuedConnection);
        });
        types->addWidget(chip);
    }
    activation->addLayout(types);
    const auto flag = [&](const QString &label, const QString &name, bool PromotionDraft::*field) {
        activation->addWidget(promoSwitchRow(
            label, name, draft_.*field, enabled,
            [this, field, name](bool next) {
                draft_.*field = next;
                markDirty();
                // The status chip in the header shows whether the promotion is active, so this
                // flag needs a rebuild. The other flags show nowhere but in their own switch.
                if (name == QLatin1String("promotion_form_active")) rebuild();
            },
            this));
    };
    flag(QStringLiteral("وضعیت فعال بودن کمپین"), QStringLiteral("promotion_form_active"), &PromotionDraft::isActive);
    flag(QStringLiteral("عمومی و قابل مشاهده در لیست"), QStringLiteral("promotion_form_public"),
         &PromotionDraft::isPublic);
    flag(QStringLiteral("امکان هم‌پوشانی با سایر تخفیف‌ها"),
         QStringLiteral("promotion_form_stackable"), &PromotionDraft::isStackable);

    // The discount.
    QVBoxLayout *discount = promoSection(body_, QStringLiteral("مقدار و نوع تخفیف"), this);
    QList<SearchSelectItem> kinds;
    for (const DiscountKind &k : discountKinds())
        kinds.append({QString::fromLatin1(k.type),
                      QString::fromUtf8(k.label),
                      QString::fromUtf8(k.subtitle),
                      promoTypeIcon(QString::fromLatin1(k.type)),
                      {}});
    auto *select = promoSelect(QStringLiteral("promotion_form_discount_type"),
                               QStringLiteral("نحوه محاسبه و نوع تخفیف"), kinds, draft_.discountType, true, this);
    select->setEnabled(enabled);
    // After the select's own handler: the form is rebuilt.
    select->setOnChanged([this](const std::optional<QString> &type) {
        if (!type) return;
        const QString chosen = *type;
        QMetaObject::invokeMethod(
            this, [this, chosen] { setDiscountType(chosen); }, Qt::QueuedConnection);
    });
    discount->addWidget(select);
    // Repeats the explanation of the chosen kind under the select, where it stays visible after
    // the list closes. A type that is not in the table gets no hint.
    for (const DiscountKind &k : discountKinds())
        if (draft_.discountType == QLatin1String(k.type))
            discount->addWidget(
                compact::note(QString::fromUtf8(k.subtitle), QStringLiteral("promotion_form_discount_hint"), this));
    auto *amounts = new QHBoxLayout;
    // Settles three things below: whether the value input accepts decimals, how it is labelled,
    // and whether a field for the cap stands beside it.
    const bool percent = isPercentDiscount(draft_.discountType);
    QLineEdit *value =
        promoNumberInput(QStringLiteral("promotion_form_value"), {}, draft_.discountValue, this, percent);
    value->setEnabled(enabled);
    connect(value, &QLineEdit::textChanged, this, [this](const QString &typed) {
        draft_.discountValue = typed;
        markDirty();
    });
    const std::optional<QString> valueError = draft_.valueError();
    // The value is checked at each rebuild, but the message is made only after the first attempt
    // to save. A null label makes promoField leave the error line out.
    QLabel *valueErr = valueError && showErrors_
                           ? compact::note(*valueError, QStringLiteral("promotion_form_value_error"), this, true)
                           : nullptr;
    amounts->addWidget(
        promoField(percent ? QStringLiteral("درصد تخفیف (مثال: ۲۰)") : QStringLiteral("مبلغ تخفیف (تومان)"), value,
                   this, valueErr),
        1);
    // The cap stays in the draft when a fixed kind is chosen and its field is gone, so it appears
    // again if the user goes back to a percentage.
    if (percent) {
        QLineEdit *cap =
            promoNumberInput(QStringLiteral("promotion_form_max"), QStringLiteral("نامحدود"), draft_.maxDiscount, this);
        cap->setEnabled(enabled);
        connect(cap, &QLineEdit::textChanged, this, [this](const QString &typed) {
            draft_.maxDiscount = typed;
            markDirty();
        });
        amounts->addWidget(promoField(QStringLiteral("سقف مبلغ تخفیف (تومان)"), cap, this), 1);
    }
    discount->addLayout(amounts);

    // Conditions.
    AppButton *addRule = nullptr;
    // Without the right, or during a save, the button stays null and the section's title row is
    // built without it.
    if (enabled) {
        addRule = compact::button(QStringLiteral("افزودن شرط"), QStringLiteral("promotion_form_add_rule"), this,
                                  AppButtonType::text, 32);
        addRule->setLeadingIcon(AppIcon::add);
        connect(addRule, &QAbstractButton::clicked, this, [this] { openRuleDialog(); });
    }
    QVBoxLayout *restrictions =
        promoSection(body_, QStringLiteral("شرایط و محدودیت‌ها"), this, addRule);
    if (draft_.rules.isEmpty())
        restrictions->addWidget(compact::note(
            QStringLiteral(
                "هیچ شرط یا محدودیتی ثبت نشده است (اعمال روی تمامی سفارش‌ها)"),
            QStringLiteral("promotion_form_no_rules"), this));
    for (int i = 0; i < draft_.rules.size(); ++i) {
        // Lines stand between conditions and not above the first: three conditions get two lines.
        if (i > 0) {
            auto *line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            restrictions->addWidget(line);
        }
        auto *row = new QHBoxLayout;
        row->addWidget(new AppIconView(AppIcon::check, 16, roles::primary, this), 0, Qt::AlignVCenter);
        QLabel *label = compact::heading(draft_.rules[i].displayLabel, this, 13);
        label->setObjectName(QStringLiteral("promotion_form_rule_%1").arg(i));
        row->addWidget(label, 1);
        if (enabled) {
            auto *remove = promoIconButton(AppIcon::close, QStringLiteral("promotion_form_rule_remove_%1").arg(i), this,
                                           AppButtonType::dangerText, 28);
            // The row's index is captured by value. It stays correct because each removal rebuilds
            // all the rows: after the first of three is removed, the former second row is made
            // again with index 0.
            connect(remove, &QAbstractButton::clicked, this, [this, i] { removeRule(i); });
            row->addWidget(remove);
        }
        restrictions->addLayout(row);
    }

    // Schedule.
    QVBoxLayout *schedule = promoSection(body_, QStringLiteral("زمان‌بندی و انقضا"), this);
    // Midnight of the current local day, taken from the app's clock and not from the system
    // directly, so both date fields and their limits follow the same clock.
    const QDateTime today = QDateTime(d_.app.clock().now().toLocalTime().date(), QTime(0, 0));
    QPointer<PromotionFormSheet> self(this);
    const auto dateField = [&](const QString &label, const QString &name, const std::optional<QDateTime> &value,
                               const QDateTime &first, bool start) {
        // The field works in local time whatever time zone the draft's value is held in. The draft
        // itself is not changed by this.
        const std::optional<QDateTime> shown =
            value ? std::optional<QDateTime>(value->toLocalTime()) : std::optional<QDateTime>();
        auto *field = new PersianDateTimePickerField(
            label, shown,
            [self, start](std::optional<QDateTime> picked) {
                if (!self) return;
                // Run after the field's own handler returns: the form is rebuilt.
                QMetaObject::invokeMethod(
                    self,
                    [self, start, picked] {
                        if (!self) return;
                        if (start)
                            self->setStart(picked);
                        else
                            self->setEnd(picked);
                    },
                    Qt::QueuedConnection);
            },
            QStringLiteral("نامحدود"), first, false, this);
        field->setObjectName(name);
        field->setClock(&d_.app.clock());
        field->setEnabled(enabled);
        schedule->addWidget(field);
    };
    dateField(QStringLiteral("شروع کمپین"), QStringLiteral("promotion_form_start"), draft_.startsAt, today, true);
    // The end field's first day is the day of the start, cut back to midnight: a start on the 10th
    // at 14:30 gives the 10th at 00:00, so an end later on the same day can still be chosen.
    // Without a start it is today.
    const QDateTime endFirst = draft_.startsAt ? QDateTime(draft_.startsAt->toLocalTime().date(), QTime(0, 0)) : today;
    dateField(QStringLiteral("پایان کمپین"), QStringLiteral("promotion_form_end"), draft_.endsAt, endFirst, false);
    schedule->addWidget(promoSwitchRow(
        QStringLiteral("نمایش تایمر شمارش معکوس به مشتریان"), QStringLiteral("promotion_form_timer"), draft_.showTimer,
        enabled,
        [this](bool next) {
            draft_.showTimer = next;
            markDirty();
        },
        this));

    // The delete section needs a stored promotion as well as the right, so a new form does not
    // have it.
    if (id_ && manage) {
        QPointer<PromotionFormSheet> guard(this);
        auto *danger = new AppDangerZoneSection(
            QStringLiteral("حذف پروموشن"),
            QStringLiteral("با حذف این پروموشن، تمامی قوانین تخفیف و کدهای کوپن وابسته به آن غیرفعال و حذف خواهند شد."),
            QStringLiteral("حذف پروموشن"),
            [guard] {
                if (guard) guard->askDelete();
            },
            saving_, !saving_, this);
        danger->setObjectName(QStringLiteral("promotion_form_danger"));
        danger->button()->setObjectName(QStringLiteral("promotion_form_delete"));
        body_->addWidget(danger);
    }

    if (manage) {
        auto *save = compact::button(id_ ? QStringLiteral("ذخیره تغییرات") : QStringLiteral("ایجاد پروموشن"),
                                     QStringLiteral("promotion_form_save"), footer(), AppButtonType::primary, 44);
        // The button needs an unsaved edit, so it starts disabled in a new or freshly loaded form.
        // markDirty() enables it on the first edit without waiting for the next rebuild.
        save->setEnabled(dirty_ && !saving_);
        save->setLoading(saving_);
        save_ = save;
        connect(save, &QAbstractButton::clicked, this,
                [this] { common::spawn(this->save(), QStringLiteral("promotion save")); });
        foot_->addWidget(save);
    } else {
        auto *save = compact::button(QStringLiteral("ذخیره"), QStringLiteral("promotion_form_save"), footer(),
                                     AppButtonType::primary, 44);
        // Without the right the button is still shown, but disabled and with the reason under it,
        // so the user sees why the form cannot be changed.
        save->setEnabled(false);
        foot_->addWidget(save);
        QLabel *why = compact::note(QStringLiteral("شما دسترسی ویرایش ندارید"),
                                    QStringLiteral("promotion_form_no_right"), footer(), true);
        why->setAlignment(Qt::AlignCenter);
        foot_->addWidget(why);
    }
    emit contentChanged();
}

// ---- codes ----

PromotionCodesSheet::PromotionCodesSheet(PromotionSheetDeps deps, Promotion promotion, QWidget *parent)
    : PromotionSheet(parent), d_(std::move(deps)), promotion_(std::move(promotion)), codes_(promotion_.codes) {
    // The sheet works on its own copy of the codes, so an added or removed code shows here without
    // waiting for the promotions list. codes_ is initialised from promotion_, because the
    // parameter has already been moved from by then; this needs promotion_ to be declared before
    // codes_ in the class.
    setObjectName(QStringLiteral("promotion_codes"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, AppSpacing::xxl);
    v->setSpacing(AppSpacing::m);
    addHeader(v, QStringLiteral("promotion_codes"), QStringLiteral("مدیریت کدهای تخفیف"), promotion_.name,
              AppIcon::ticket);
    auto *box = new compact::Panel(this);
    auto *bv = new QVBoxLayout(box);
    bv->setContentsMargins(AppSpacing::all(AppSpacing::md));
    bv->addWidget(compact::heading(QStringLiteral("افزودن کد جدید"), box, 13));
    auto *row = new QHBoxLayout;
    code_ = promoInput(QStringLiteral("promotion_codes_code"), QStringLiteral("OFF20"), box);
    total_ = promoNumberInput(QStringLiteral("promotion_codes_total"), QStringLiteral("نامحدود"), {}, box);
    perCustomer_ = promoNumberInput(QStringLiteral("promotion_codes_per_customer"), QStringLiteral("نامحدود"), {}, box);
    // The label is made once with its text and then just shown or hidden, as a missing code is the
    // one mistake checked in this sheet itself.
    codeError_ =
        compact::note(QStringLiteral("کد الزامی است"), QStringLiteral("promotion_codes_code_error"), box, true);
    codeError_->hide();
    row->addWidget(promoField(QStringLiteral("کد تخفیف (مثال: OFF20)"), code_, box, codeError_), 2);
    row->addWidget(promoField(QStringLiteral("سقف کل"), total_, box), 1);
    row->addWidget(promoField(QStringLiteral("سقف کاربر"), perCustomer_, box), 1);
    bv->addLayout(row);
    add_ =
        compact::button(QStringLiteral("ثبت کد"), QStringLiteral("promotion_codes_add"), box, AppButtonType::primary);
    add_->setLeadingIcon(AppIcon::add);
    connect(add_, &QAbstractButton::clicked, this,
            [this] { common::spawn(createCode(), QStringLiteral("promotion code create")); });
    bv->addWidget(add_);
    v->addWidget(box);
    count_ = compact::heading({}, this, 13);
    count_->setObjectName(QStringLiteral("promotion_codes_count"));
    v->addWidget(count_);
    // At most 250 high; longer lists scroll inside.
    listScroll_ = new QScrollArea(this);
    listScroll_->setObjectName(QStringLiteral("promotion_codes_scroll"));
    listScroll_->setWidgetResizable(true);
    listScroll_->setFrameShape(QFrame::NoFrame);
    listScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listScroll_->viewport()->setAutoFillBackground(false);
    list_ = new QWidget(listScroll_);
    list_->setObjectName(QStringLiteral("promotion_codes_list"));
    list_->setAutoFillBackground(false);
    auto *lv = new QVBoxLayout(list_);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(AppSpacing::xs);
    listScroll_->setWidget(list_);
    v->addWidget(listScroll_);
    rebuildList();
}

void PromotionCodesSheet::rebuildList() {
    // The count and the rows are both taken from codes_, so codes_ has to be changed first and
    // this called afterwards. The form for a new code lies outside the list and keeps its text.
    count_->setText(QStringLiteral("کدهای فعال (") + common::toPersianDigits(QString::number(codes_.size())) + u')');
    clearLayout(list_->layout());
    auto *lv = static_cast<QVBoxLayout *>(list_->layout());
    if (codes_.isEmpty()) {
        QLabel *none = compact::note(QStringLiteral("هیچ کدی برای این پروموشن ثبت نشده است."),
                                     QStringLiteral("promotion_codes_empty"), list_);
        none->setAlignment(Qt::AlignCenter);
        lv->addWidget(none);
    }
    for (const PromotionCode &c : codes_) {
        auto *row = new compact::Panel(list_, 10);
        row->setObjectName(QStringLiteral("promotion_code_") + c.id);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(AppSpacing::m, AppSpacing::s, AppSpacing::s, AppSpacing::s);
        auto *badge = new compact::Label(
            [](const ThemeData &t) { return qMakePair(t.hues.indigo, withOpacity(t.hues.indigo, 0.12)); }, c.code, row);
        badge->setObjectName(QStringLiteral("promotion_code_text_") + c.id);
        QFont f = badge->font();
        f.setBold(true);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        badge->setFont(f);
        badge->setMargin(6);
        h->addWidget(badge);
        auto *texts = new QVBoxLayout;
        // A code's use count and limits are written in ASCII digits, like the code itself.
        const QString limit = c.maxUsesTotal ? QString::number(*c.maxUsesTotal) : QStringLiteral("نامحدود");
        QLabel *used = compact::heading(QStringLiteral("استفاده شده: ") + QString::number(c.usesCount) +
                                            QStringLiteral(" از ") + limit,
                                        row, 12, false);
        used->setObjectName(QStringLiteral("promotion_code_used_") + c.id);
        texts->addWidget(used);
        texts->addWidget(compact::note(QStringLiteral("سقف هر مشتری: ") + (c.maxUsesPerCustomer
                                                                               ? QString::number(*c.maxUsesPerCustomer)
                                                                               : QStringLiteral("نامحدود")),
                                       QStringLiteral("promotion_code_per_customer_") + c.id, row));
        h->addLayout(texts, 1);
        auto *del = promoIconButton(AppIcon::deleteOutline, QStringLiteral("promotion_code_delete_") + c.id, row,
                                    AppButtonType::dangerText);
        // c refers into codes_, which may have changed or moved its elements by the time the
        // button is clicked, so the handler keeps its own copy.
        const PromotionCode code = c;
        connect(del, &QAbstractButton::clicked, this, [this, code] { deleteCode(code); });
        h->addWidget(del);
        lv->addWidget(row);
    }
    // The height depends on the rows just made, so it is set after the loop and before
    // contentChanged() tells others about the new size.
    fitList();
    emit contentChanged();
}

void PromotionCodesSheet::fitList() {
    // Summed from the rows themselves: rows just made are not shown yet, and a
    // layout leaves hidden widgets out.
    auto *lv = static_cast<QVBoxLayout *>(list_->layout());
    // The viewport may have no width before the first layout, so at least 1 is used to ask the
    // rows for their height. resizeEvent() measures again once the real width is known.
    const int width = std::max(1, listScroll_->viewport()->width());
    int wanted = 0, rows = 0;
    for (int i = 0; i < lv->count(); ++i) {
        QWidget *w = lv->itemAt(i)->widget();
        if (!w) continue;
        wanted += w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
        ++rows;
    }
    // Spacing counts between rows, not after the last. Three rows of 60 want 180 plus two spacings
    // and are shown in full; five such rows want 300 or more, so the area stops at its limit and
    // scrolls.
    if (rows > 1) wanted += lv->spacing() * (rows - 1);
    const int height = std::min(kListMaxHeight, wanted);
    // The height is set only when it differs. This also runs from resizeEvent(), and setting a
    // height there can cause another resize, so the check lets the exchange come to rest.
    if (listScroll_->minimumHeight() != height || listScroll_->maximumHeight() != height)
        listScroll_->setFixedHeight(height);
}

void PromotionCodesSheet::resizeEvent(QResizeEvent *event) {
    PromotionSheet::resizeEvent(event);
    // A new width can change how the text in a row wraps and with it the row's height, so the list
    // is measured again.
    fitList();
}

QCoro::Task<void> PromotionCodesSheet::createCode() {
    // The flag, and not just the button's loading state, keeps a second request from starting
    // while one is under way.
    if (saving_) co_return;
    if (code_->text().trimmed().isEmpty()) {
        codeError_->show();
        // The error line makes the sheet taller, so the change has to be announced although the
        // list was not rebuilt.
        emit contentChanged();
        co_return;
    }
    codeError_->hide();
    QPointer<PromotionCodesSheet> self(this);
    // The body is read from the inputs before the wait, so it holds what was there at the click.
    const Json body = promotionCodeBody(code_->text(), total_->text(), perCustomer_->text());
    saving_ = true;
    add_->setLoading(true);
    const QString id = promotion_.id;
    PromotionsLists *lists = &d_.lists;
    PromotionsRepository *repo = &lists->repository();
    std::optional<PromotionCode> made;
    std::exception_ptr failure;
    try {
        made = co_await repo->createPromotionCode(id, body);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the check for the sheet, so the list learns about the new code even if the
    // sheet was closed meanwhile. It runs as a task of its own, and the new row appears here
    // without waiting for it.
    if (made) common::spawn(lists->refreshList(), QStringLiteral("promotions refresh"));
    if (!self) co_return;
    saving_ = false;
    add_->setLoading(false);
    if (failure) {
        d_.app.toastService().showError(this, QStringLiteral("خطا در ایجاد کد"),
                                        userMessage(failure, UserMessageDetail::firstField));
        co_return;
    }
    // No failure means that made holds the new code. The inputs are emptied only on this path, so
    // after an error the user can correct the text and try again.
    codes_.append(*made);
    code_->clear();
    total_->clear();
    perCustomer_->clear();
    rebuildList();
}

void PromotionCodesSheet::deleteCode(const PromotionCode &code) {
    if (asking_) return;
    asking_ = true;
    QPointer<PromotionCodesSheet> self(this);
    // The code is captured by value, because the question stays open after this method has
    // returned and the caller's reference may have ended by then.
    const auto ask = [self, code]() -> QCoro::Task<void> {
        QWidget *context = self;
        const bool yes = co_await QiroConfirmBottomSheet::show(
            context, QStringLiteral("حذف کد"),
            QStringLiteral("آیا از حذف کد «") + code.code + QStringLiteral("» مطمئن هستید؟"),
            QStringLiteral("حذف کد تخفیف"), QStringLiteral("انصراف"), true);
        if (!self) co_return;
        // Cleared before the code is removed and for either answer, so the next delete button
        // works again.
        self->asking_ = false;
        if (yes) self->removeCode(code);
    };
    common::spawn(ask, QStringLiteral("promotion code delete"));
}

void PromotionCodesSheet::removeCode(const PromotionCode &code) {
    // Made once, at the first removal, and used again for later ones. The hooks work on codes_ and
    // heldOut_ of this sheet, and the view is a child of the sheet.
    if (!codesHeldOut_) {
        // Back where it stood; a code added meanwhile stays.
        HoldOutView::Hooks hooks;
        hooks.hide = [this](const QString &id) {
            const auto found =
                std::find_if(codes_.cbegin(), codes_.cend(), [&](const PromotionCode &c) { return c.id == id; });
            if (found == codes_.cend()) return;
            // The code and its position are stored before it is removed, because the removal makes
            // the iterator invalid. The position is what lets an undo put it back in the same
            // place.
            heldOut_.insert(id, {*found, found - codes_.cbegin()});
            codes_.removeIf([&](const PromotionCode &c) { return c.id == id; });
            rebuildList();
        };
        hooks.unhide = [this](const QString &id, bool restore) {
            // take() also forgets the entry, so a code can be put back only once. For an id that
            // is not held it gives a default pair, which the next line sorts out; without restore
            // the code simply stays away.
            const auto kept = heldOut_.take(id);
            if (!restore || kept.first.id.isEmpty()) return;
            // The code may already be in the list again, and adding it a second time would show it
            // twice.
            for (const PromotionCode &c : std::as_const(codes_))
                if (c.id == id) return;
            // The list may have become shorter meanwhile, so the stored position is limited to its
            // size: a code that stood at 4 goes to the end, at 2, when just two are left.
            codes_.insert(std::min(kept.second, codes_.size()), kept.first);
            rebuildList();
        };
        // Guarded, because the refresh may be asked for at a time when the lists object no longer
        // exists.
        QPointer<PromotionsLists> lists(&d_.lists);
        hooks.refresh = [lists]() -> QCoro::Task<void> {
            if (lists) co_await lists->refreshList();
        };
        codesHeldOut_ = new HoldOutView(std::move(hooks), this);
    }
    QPointer<PromotionsLists> lists(&d_.lists);
    const QString promotionId = promotion_.id;
    const QString codeId = code.id;
    DeleteWithUndo request;
    request.entityId = code.id;
    request.entityName = QStringLiteral("کد «") + code.code + QStringLiteral("»");
    request.entityType = QStringLiteral("promotion_code");
    // The deletion itself is put off, so it captures copies of the ids and a guarded pointer to
    // the lists, and nothing of the sheet, which may be closed by then. If the lists are gone,
    // nothing is sent.
    request.commit = [lists, promotionId, codeId]() -> QCoro::Task<void> {
        if (!lists) co_return;
        PromotionsRepository *repo = &lists->repository();
        co_await repo->deletePromotionCode(promotionId, codeId);
    };
    // The parent is preferred as the owner of the undo, so that it does not hang on this sheet;
    // the sheet stands in only when it has no parent.
    scheduleDeleteWithUndo(&d_.app.undoDeleteManager(), parentWidget() ? parentWidget() : this, *codesHeldOut_,
                           std::move(request));
}

// ---- figures ----

PromotionAnalyticsSheet::PromotionAnalyticsSheet(PromotionSheetDeps deps, Promotion promotion, QWidget *parent)
    : PromotionSheet(parent), d_(std::move(deps)), promotion_(std::move(promotion)) {
    setObjectName(QStringLiteral("promotion_analytics"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, AppSpacing::xxl);
    v->setSpacing(AppSpacing::md);
    addHeader(v, QStringLiteral("promotion_analytics"), QStringLiteral("گزارش و عملکرد پروموشن"), promotion_.name,
              AppIcon::insights);
    body_ = new QVBoxLayout;
    v->addLayout(body_);
    // Neither an error nor figures exist yet, so this first call shows the skeleton. The load
    // starts after it, when body_ is ready to be rebuilt with the answer.
    rebuild();
    common::spawn(load(), QStringLiteral("promotion analytics"));
}

QCoro::Task<void> PromotionAnalyticsSheet::load() {
    QPointer<PromotionAnalyticsSheet> self(this);
    // The id and the repository are taken before the wait, so the sheet is not touched again until
    // the check after it.
    const QString id = promotion_.id;
    PromotionsRepository *repo = &d_.lists.repository();
    std::optional<PromotionAnalytics> got;
    std::exception_ptr failure;
    try {
        got = co_await repo->getPromotionAnalytics(id);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // Exactly one of error_ and figures_ is set here. rebuild() tells its three states apart by
    // them: an error, figures, or neither while the answer is still to come.
    if (failure)
        error_ = QStringLiteral("خطا در دریافت آمار پروموشن: ") + userMessage(failure, UserMessageDetail::firstField);
    else
        figures_ = got;
    rebuild();
}

void PromotionAnalyticsSheet::rebuild() {
    clearLayout(body_);
    if (error_) {
        QLabel *banner = compact::banner(QStringLiteral("promotion_analytics_error"), this);
        banner->setText(*error_);
        banner->show();
        body_->addWidget(banner);
        emit contentChanged();
        return;
    }
    // Made without a parent and filled by the metric lambda. It gets an owner only when it is
    // added to body_, so the loading branch, which does not use it, has to delete it itself.
    auto *row = new QHBoxLayout;
    // A figure: its mark and label in the card's colour, the value large and bold below,
    // on the colour at 6 %.
    const auto metric = [&](const ColorRole &tone, AppIcon icon, const QString &label, const QString &value,
                            const QString &name) {
        auto *card = new PromoMetricCard(tone, this);
        card->setObjectName(name + QStringLiteral("_card"));
        auto *cv = new QVBoxLayout(card);
        cv->setContentsMargins(AppSpacing::all(AppSpacing::md));
        auto *head = new QHBoxLayout;
        head->addWidget(new AppIconView(icon, 18, tone, card), 0, Qt::AlignVCenter);
        auto *caption =
            new compact::Label([tone](const ThemeData &t) { return qMakePair(tone(t), QColor()); }, label, card);
        head->addWidget(caption, 1);
        cv->addLayout(head);
        auto *figure =
            new compact::Label([tone](const ThemeData &t) { return qMakePair(tone(t), QColor()); }, value, card);
        figure->setObjectName(name);
        QFont f = figure->font();
        f.setPixelSize(20);
        f.setBold(true);
        figure->setFont(f);
        cv->addWidget(figure);
        row->addWidget(card, 1);
    };
    if (!figures_) {
        // Two grey boxes, a shimmering bar in each.
        auto *group = new AppSkeletonGroup(this);
        group->setObjectName(QStringLiteral("promotion_analytics_loading"));
        auto *gh = new QHBoxLayout(group);
        gh->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 2; ++i) {
            auto *box = new compact::Panel(group);
            box->setMinimumHeight(100);
            auto *bv = new QVBoxLayout(box);
            bv->addWidget(new AppSkeleton(80, 14, SkeletonShape::roundedRectangle, std::nullopt, 0.1 * i, box), 0,
                          Qt::AlignCenter);
            gh->addWidget(box, 1);
        }
        body_->addWidget(group);
        delete row;
        emit contentChanged();
        return;
    }
    metric([](const ThemeData &t) { return t.hues.indigo; }, AppIcon::receiptLong,
           QStringLiteral("سفارشات بهره‌مند"),
           common::toPersianDigits(QString::number(figures_->totalOrders)),
           QStringLiteral("promotion_analytics_orders"));
    metric([](const ThemeData &t) { return t.hues.green; }, AppIcon::savings, QStringLiteral("مجموع تخفیف اعطایی"),
           promoPrice(figures_->totalDiscountGiven) + QStringLiteral(" تومان"),
           QStringLiteral("promotion_analytics_discount"));
    body_->addLayout(row);
    auto *state = new compact::Panel(this);
    auto *sv = new QVBoxLayout(state);
    sv->setContentsMargins(AppSpacing::all(AppSpacing::md));
    sv->addWidget(compact::heading(QStringLiteral("وضعیت کمپین"), state, 13));
    // The state comes from the promotion the sheet was opened with and not from the loaded
    // figures, so it does not change while the sheet is open.
    sv->addWidget(compact::note(
        promotion_.isActive
            ? QStringLiteral(
                  "این پروموشن هم‌اکنون فعال بوده و در سفارشات آنلاین اعمال می‌شود.")
            : QStringLiteral("این پروموشن غیرفعال است و برای مشتریان اعمال نخواهد شد."),
        QStringLiteral("promotion_analytics_state"), state));
    body_->addWidget(state);
    emit contentChanged();
}

// ---- filter ----

QCoro::Task<void> showPromotionFilterSheet(QWidget *context, PromotionsFilterState current,
                                           std::function<void(PromotionsFilterState)> apply,
                                           std::function<void()> reset) {
    // Makes one field of the filter sheet. The key is also the name under which the answer is read
    // at the end, so the two places have to stay the same.
    const auto choice = [](const char *key, const QString &label, QList<FilterOption> options, QVariant now,
                           FilterFieldLayoutMode layout) {
        auto field = std::make_shared<ChoiceFilterField>();
        field->key = QString::fromLatin1(key);
        field->label = label;
        field->options = std::move(options);
        field->initialValue = std::move(now);
        field->layoutMode = layout;
        return field;
    };
    FilterFields fields;
    // For the activation type, no restriction is the text all, the same value the filter state
    // uses, so the current value can be passed on as it is.
    fields << choice("activationType", QStringLiteral("نوع فعال‌سازی"),
                     {{QStringLiteral("همه"), QStringLiteral("all")},
                      {QStringLiteral("تخفیف خودکار (سبد)"), QStringLiteral("automatic")},
                      {QStringLiteral("حراج روی منو"), QStringLiteral("display")},
                      {QStringLiteral("کد تخفیف"), QStringLiteral("code")}},
                     current.activationType, FilterFieldLayoutMode::adaptive);
    // The status is an optional flag in the filter state but a text here: true becomes active,
    // false becomes inactive, and nullopt becomes an invalid QVariant, which is also the value of
    // the first option.
    fields << choice("status", QStringLiteral("وضعیت پروموشن"),
                     {{QStringLiteral("همه"), QVariant()},
                      {QStringLiteral("فعال"), QStringLiteral("active")},
                      {QStringLiteral("غیرفعال"), QStringLiteral("inactive")}},
                     !current.isActive
                         ? QVariant()
                         : QVariant(*current.isActive ? QStringLiteral("active") : QStringLiteral("inactive")),
                     FilterFieldLayoutMode::segmented);
    const std::optional<QVariantMap> result = co_await QiroFilterBottomSheet::show(
        context, fields, QStringLiteral("فیلتر پروموشن‌ها"),
        QStringLiteral("محدودسازی لیست پروموشن‌ها بر اساس نوع و وضعیت"));
    // The sheet was closed without an answer, so neither callback runs and the filter stays as it
    // was.
    if (!result) co_return;
    // A reset is checked before the values are read and goes to its own callback, so it is not
    // taken for a filter with empty fields.
    if (QiroFilterBottomSheet::isReset(*result)) {
        if (reset) reset();
        co_return;
    }
    // Starts from the current filter, so whatever this sheet does not ask about is kept.
    PromotionsFilterState next = current;
    const QString type = result->value(QStringLiteral("activationType")).toString();
    // A missing or empty answer is read as all, so the state does not end up with an empty
    // activation type.
    next.activationType = type.isEmpty() ? QStringLiteral("all") : type;
    const QString status = result->value(QStringLiteral("status")).toString();
    // The way back from text to the optional flag: inactive gives false, which differs from
    // nullopt. Whatever is neither active nor inactive, the first option included, means no
    // restriction.
    next.isActive = status == QLatin1String("active")     ? std::optional<bool>(true)
                    : status == QLatin1String("inactive") ? std::optional<bool>(false)
                                                          : std::nullopt;
    if (apply) apply(next);
}

} // namespace qiro::app::promotions
