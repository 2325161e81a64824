/*
 * Shows the form that creates a promotion or edits one by id, and sends it to the repository.
 * Controls write into draft_, and rebuild() redraws the body and the footer from draft_ and the
 * flags for loading, saving, errors and unsaved changes. Typing only marks the draft as changed,
 * whereas choices that alter the layout redraw the form. With an id, load() has to fill the draft
 * before save() accepts it. Dialogs and requests are awaited, so the code after them first checks
 * that the sheet still exists, and a successful save or delete ends in finish().
 */
#include "features/promotions/presentation/promotion_form_fields.h"
#include "features/promotions/presentation/promotion_sheets.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/toast_service.h"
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
#include "shared/components/qiro_modal_route.h"
#include "shared/components/search_select.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/compact_ui.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace qiro::app::promotions {

namespace {

// A bold title over a card, for one section of the form.
QVBoxLayout *promoSection(QVBoxLayout *into, const QString &title, QWidget *parent, QWidget *trailing = nullptr) {
    // The returned layout is the card's, so the caller's fields land inside the card; the heading
    // takes the spare width and pushes trailing to the far end.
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
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(compact::heading(text, row, 13, false), 1);
    auto *sw = new AppSwitch(value, row);
    sw->setObjectName(name);
    sw->setEnabled(enabled);
    // A disabled row gets no handler, so onChanged cannot run for it.
    if (enabled) {
        QPointer<AppSwitch> self(sw);
        sw->setOnChanged([self, onChanged](bool next) {
            // The switch is set first, because onChanged may rebuild the form and clear this very
            // row.
            if (self) self->setValue(next);
            onChanged(next);
        });
    }
    h->addWidget(sw);
    return row;
}

// type is the ASCII key kept in the draft and is read with fromLatin1(); the two display texts are
// UTF-8 and need fromUtf8(). The pointers own nothing, so they must point to storage that lasts,
// as string literals do.
struct DiscountKind {
    const char *type;
    const char *label;
    const char *subtitle;
};

// The order here is the order in the select. A new key also needs a branch in promoTypeIcon(), or
// it is drawn with AppIcon::none; keys that start with discount_item or discount_delivery are
// covered by their prefix.
const QList<DiscountKind> &discountKinds() {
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

} // namespace

PromotionFormSheet::PromotionFormSheet(PromotionSheetDeps deps, std::optional<QString> promotionId, QWidget *parent)
    : PromotionSheet(parent), d_(std::move(deps)), id_(std::move(promotionId)) {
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
    // load() runs up to its first wait within this call and already redraws the form, so body_ and
    // foot_ must be set before it.
    if (id_) {
        loading_ = true;
        common::spawn(load(), QStringLiteral("promotion load"));
    }
    // Draws the empty form for a new promotion, or the loading view while the record is on its
    // way.
    rebuild();
}

bool PromotionFormSheet::canManage() const {
    // Promotions have no right of their own here: the manage right for menus decides. It is asked
    // again at each rebuild and save, so a change takes effect then.
    return d_.app.vendorContext().state().hasManagePermission(QStringLiteral("menus"));
}

QCoro::Task<void> PromotionFormSheet::load() {
    QPointer<PromotionFormSheet> self(this);
    loading_ = true;
    // Dropped before the redraw, so a retry replaces the error banner with the loading view.
    loadError_.reset();
    rebuild();
    // id_ must be set: the constructor checks it, and the retry button appears only after a load
    // has failed.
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
    // The sheet may have been closed during the request; no member may be read before this.
    if (!self) co_return;
    loading_ = false;
    if (failure) {
        // draft_ is left alone on failure; with loadError_ set, rebuild() shows the banner and
        // save() refuses to send.
        loadError_ = QStringLiteral("خطا در بارگذاری اطلاعات: ") + userMessage(failure, UserMessageDetail::firstField);
    } else {
        draft_ = PromotionDraft::fromPromotion(*got);
        // The draft now stands for the stored promotion, so saving stays disabled until the user
        // changes something.
        dirty_ = false;
    }
    rebuild();
}

void PromotionFormSheet::markDirty() {
    // Only the first change has work to do. The button is enabled directly and the form is not
    // rebuilt, because that would replace the input being typed in and lose its focus and cursor.
    if (dirty_) return;
    dirty_ = true;
    if (save_) save_->setEnabled(!saving_);
}

void PromotionFormSheet::setStart(std::optional<QDateTime> at) {
    // An empty value removes the start. The redraw is needed as the end field takes its first day
    // from the start.
    draft_.startsAt = std::move(at);
    markDirty();
    rebuild();
}

void PromotionFormSheet::setEnd(std::optional<QDateTime> at) {
    draft_.endsAt = std::move(at);
    markDirty();
    rebuild();
}

void PromotionFormSheet::setDiscountType(const QString &type) {
    // Choosing the current kind again must not count as a change. The typed amount and cap stay in
    // the draft, even when the redraw leaves out the cap field for a fixed amount.
    if (type == draft_.discountType) return;
    draft_.discountType = type;
    markDirty();
    rebuild();
}

void PromotionFormSheet::setActivationType(const QString &type) {
    if (type == draft_.activationType) return;
    draft_.activationType = type;
    markDirty();
    rebuild();
}

void PromotionFormSheet::removeRule(int index) {
    if (index < 0 || index >= draft_.rules.size()) return;
    // Later rules move down by one: with three rules, removing index 1 moves the one at index 2 to
    // index 1. The redraw binds the remove buttons to the new indexes.
    draft_.rules.removeAt(index);
    markDirty();
    rebuild();
}

void PromotionFormSheet::openRuleDialog() {
    // While ruleDialog_ is set, another tap opens nothing.
    if (ruleDialog_ || !window()) return;
    auto *frame = new compact::Panel(nullptr, 16);
    frame->setObjectName(QStringLiteral("promotion_rule_frame"));
    auto *fv = new QVBoxLayout(frame);
    fv->setContentsMargins(0, 0, 0, 0);
    auto *dialog = new PromotionRuleDialog(d_.menuChoices, frame);
    fv->addWidget(dialog);
    // A modal dialog over the window: a tap outside it closes it with no rule.
    QiroModalOptions options;
    options.presentation = QiroModalPresentation::dialog;
    options.dialogMaxWidth = 440;
    auto *route = new QiroModalRoute(window(), frame, options);
    ruleDialog_ = dialog;
    QPointer<PromotionFormSheet> self(this);
    QPointer<QiroModalRoute> shown(route);
    // The dialog reports its rule here, or nothing when it ends without one. The rule goes into
    // the draft before the route is closed, so the redraw that follows the closing finds it there.
    dialog->done = [self, shown](std::optional<PromotionRuleDraft> rule) {
        if (self && rule) {
            self->draft_.putRule(*rule);
            self->markDirty();
        }
        if (shown) shown->pop();
    };
    // Redrawing on the route's result, not in done, also covers a close by a tap outside the
    // dialog.
    common::spawn(
        [self, shown]() -> QCoro::Task<void> {
            if (!shown) co_return;
            (void)co_await shown->result();
            if (self) self->rebuild();
        },
        QStringLiteral("promotion rule dialog"));
}

QCoro::Task<void> PromotionFormSheet::save() {
    // Without its record the form holds nothing worth sending.
    if (saving_ || loading_ || loadError_ || !canManage()) co_return;
    // Messages stay off until the first try to save, then remain on, so a fresh form does not open
    // with errors.
    showErrors_ = true;
    if (draft_.nameError() || draft_.valueError()) {
        // rebuild() is what puts the messages under the fields; nothing has been sent yet.
        rebuild();
        co_return;
    }
    QPointer<PromotionFormSheet> self(this);
    // Set before the redraw, which reads it to lock the fields and show the button as busy, so the
    // user cannot go on editing while the request is on its way.
    saving_ = true;
    rebuild();
    const Json body = draft_.toBody();
    // Taken out of the sheet now: the list is still reloaded after the wait when the sheet itself
    // is gone.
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
            self->saving_ = false;
            self->finish(true);
        }
        co_return;
    }
    // Only failures get this far. The sheet stays open with the draft and dirty_ unchanged, so
    // after the redraw the user can try again.
    if (!self) co_return;
    // Cleared before rebuild(), which would otherwise draw the fields locked and the button busy.
    saving_ = false;
    d_.app.toastService().showError(this, QStringLiteral("خطا در ثبت پروموشن"),
                                    userMessage(failure, UserMessageDetail::firstField));
    rebuild();
}

void PromotionFormSheet::askDelete() {
    // A form without an id has no stored promotion to delete; asking_ stops a second question
    // while one is open.
    if (!id_ || asking_) return;
    asking_ = true;
    QPointer<PromotionFormSheet> self(this);
    // Uses the name as it stands in the form, which may differ from the stored one.
    const QString message = QStringLiteral("آیا از حذف پروموشن \"") + draft_.name.trimmed() +
                            QStringLiteral("\" اطمینان دارید؟ این عملیات غیرقابل بازگشت است.");
    const auto ask = [self, message]() -> QCoro::Task<void> {
        QWidget *context = self;
        const bool yes = co_await AppConfirmDialog::show(context, QStringLiteral("حذف پروموشن"), message,
                                                         QStringLiteral("حذف پروموشن"), QStringLiteral("انصراف"), true);
        if (!self) co_return;
        self->asking_ = false;
        if (yes) self->deletePromotion();
    };
    common::spawn(ask, QStringLiteral("promotion delete"));
}

void PromotionFormSheet::deletePromotion() {
    if (!id_) return;
    const QString name = draft_.name.trimmed();
    // The sheet closes right after this call, so its parent, when it has one, is passed as the
    // widget for the undo. A name of spaces only is passed as none.
    d_.lists.deletePromotionWithUndo(parentWidget() ? parentWidget() : this, *id_,
                                     name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    finish(true);
}

void PromotionFormSheet::rebuild() {
    // Inputs are thrown away here, so whatever must survive a redraw has to be in draft_ or
    // another member beforehand.
    clearLayout(body_);
    clearLayout(foot_);
    // Nothing to save until the promotion is in the form.
    setFooterShown(!loading_ && !loadError_);
    const bool manage = canManage();
    // manage decides whether the delete section and a working save button are drawn; enabled also
    // turns false during a save.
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
        // The early exits must emit this themselves, since they skip the one at the end.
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
    // One helper for the plain text fields: field names the draft member that the input is filled
    // from and writes back to.
    const auto text = [&](const QString &name, const QString &label, const QString &hint,
                          QString PromotionDraft::*field, const std::optional<QString> &error) {
        QLineEdit *input = promoInput(name, hint, this);
        input->setText(draft_.*field);
        input->setEnabled(enabled);
        // Connected after setText(), so filling the input does not mark the draft as changed.
        connect(input, &QLineEdit::textChanged, this, [this, field](const QString &typed) {
            draft_.*field = typed;
            markDirty();
        });
        QLabel *err = nullptr;
        // error comes from the draft as it was at this redraw; it is left out until showErrors_ is
        // set.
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
        // value refers into a list that exists only for the loop, so the handler needs a copy of
        // its own.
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
                // The chip in the heading is drawn from isActive, so this switch needs a redraw;
                // the other flags show only in their own switch.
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
        // No choice leaves the draft on its current kind.
        if (!type) return;
        const QString chosen = *type;
        QMetaObject::invokeMethod(
            this, [this, chosen] { setDiscountType(chosen); }, Qt::QueuedConnection);
    });
    discount->addWidget(select);
    for (const DiscountKind &k : discountKinds())
        if (draft_.discountType == QLatin1String(k.type))
            discount->addWidget(
                compact::note(QString::fromUtf8(k.subtitle), QStringLiteral("promotion_form_discount_hint"), this));
    auto *amounts = new QHBoxLayout;
    // Drives three things below: whether the value input takes decimals, which label it has and
    // whether there is a cap field.
    const bool percent = isPercentDiscount(draft_.discountType);
    QLineEdit *value =
        promoNumberInput(QStringLiteral("promotion_form_value"), {}, draft_.discountValue, this, percent);
    value->setEnabled(enabled);
    connect(value, &QLineEdit::textChanged, this, [this](const QString &typed) {
        draft_.discountValue = typed;
        markDirty();
    });
    const std::optional<QString> valueError = draft_.valueError();
    QLabel *valueErr = valueError && showErrors_
                           ? compact::note(*valueError, QStringLiteral("promotion_form_value_error"), this, true)
                           : nullptr;
    amounts->addWidget(
        promoField(percent ? QStringLiteral("درصد تخفیف (مثال: ۲۰)") : QStringLiteral("مبلغ تخفیف (تومان)"), value,
                   this, valueErr),
        1);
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
    // Without the right to edit, or during a save, addRule stays null and promoSection() leaves
    // the place beside the title empty.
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
        // Lines go between rules only: three rules get two.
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
            connect(remove, &QAbstractButton::clicked, this, [this, i] { removeRule(i); });
            row->addWidget(remove);
        }
        restrictions->addLayout(row);
    }

    // Schedule.
    QVBoxLayout *schedule = promoSection(body_, QStringLiteral("زمان‌بندی و انقضا"), this);
    // Midnight at the start of the local day, so at 15:40 the whole of today still counts and not
    // just what is left of it.
    const QDateTime today = QDateTime(d_.app.clock().now().toLocalTime().date(), QTime(0, 0));
    QPointer<PromotionFormSheet> self(this);
    const auto dateField = [&](const QString &label, const QString &name, const std::optional<QDateTime> &value,
                               const QDateTime &first, bool start) {
        // Shown in local time; an unset date stays unset and reads as unlimited.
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
                        // Checked a second time, as the sheet can close between queueing this call
                        // and running it.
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
    // The end field begins at the day of the start, a start at 18:30 giving 00:00 that day, and at
    // today when no start is set.
    const QDateTime endFirst = draft_.startsAt ? QDateTime(draft_.startsAt->toLocalTime().date(), QTime(0, 0)) : today;
    dateField(QStringLiteral("پایان کمپین"), QStringLiteral("promotion_form_end"), draft_.endsAt, endFirst, false);
    schedule->addWidget(promoSwitchRow(
        QStringLiteral("نمایش تایمر شمارش معکوس به مشتریان"), QStringLiteral("promotion_form_timer"), draft_.showTimer,
        enabled,
        [this](bool next) {
            // No redraw: nothing else in the form depends on the timer.
            draft_.showTimer = next;
            markDirty();
        },
        this));

    // Only a stored promotion can be deleted, and only by someone who may manage it.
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
        // After a redraw the button takes its state from the flags; between redraws markDirty()
        // switches it on.
        save->setEnabled(dirty_ && !saving_);
        save->setLoading(saving_);
        // Renewed at each redraw, because the button kept before was cleared along with foot_.
        save_ = save;
        connect(save, &QAbstractButton::clicked, this,
                [this] { common::spawn(this->save(), QStringLiteral("promotion save")); });
        foot_->addWidget(save);
    } else {
        auto *save = compact::button(QStringLiteral("ذخیره"), QStringLiteral("promotion_form_save"), footer(),
                                     AppButtonType::primary, 44);
        // Not kept in save_, so markDirty() cannot enable this one.
        save->setEnabled(false);
        foot_->addWidget(save);
        QLabel *why = compact::note(QStringLiteral("شما دسترسی ویرایش ندارید"),
                                    QStringLiteral("promotion_form_no_right"), footer(), true);
        why->setAlignment(Qt::AlignCenter);
        foot_->addWidget(why);
    }
    // Comes last, when body and footer are complete, so a listener measures the finished form.
    emit contentChanged();
}

} // namespace qiro::app::promotions
