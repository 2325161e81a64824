/*
 * Builds the bottom sheet that creates or edits one print routing rule of a branch. The form state
 * lives in plain members: a control's handler changes a member, and rebuild() then clears the body
 * and makes the controls again from those members. The footer with the save button is made once in
 * the constructor, so updateSaveState() can refresh it without touching the body. Starting values
 * are copied at construction, and isDirty() compares against the copies to drive the
 * unsaved-changes flag and the save button. save(), refreshPrinters() and remove() are coroutines
 * that check their copy of alive_ after an await before they use the sheet again.
 */
#include "features/printers/presentation/print_rule_form_sheet.h"
#include "core/errors/network_exception_mapper.h"
#include "features/printers/presentation/printer_sheet_parts.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "features/printers/presentation/printer_glyph.h"
#include "features/printers/presentation/printers_page.h"
#include "features/printers/runtime/agent_client.h"
#include "features/printers/runtime/printer_registry_lifecycle.h"
#include "features/printers/state/printers_feature.h"
#include "shared/components/app_switch.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"

#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <algorithm>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app::printers {

using namespace sheet_parts;

namespace {

// The first string of each pair is the value kept in the rule and sent as template_kind, the
// second is only shown. kitchen_ticket is also the constructor's fallback, so it has to stay in
// this list for the select to find an item for it.
const QList<std::pair<QString, QString>> kTemplateKinds{
    {QStringLiteral("kitchen_ticket"), QStringLiteral("سفارش آشپزخانه (Kitchen)")},
    {QStringLiteral("classic_boxed_receipt"), QStringLiteral("فاکتور کلاسیک کادربندی شده")},
    {QStringLiteral("takeaway_grid_receipt"), QStringLiteral("فاکتور شبکه‌ای بیرون‌بر")},
    {QStringLiteral("bar_ticket"), QStringLiteral("سفارش بار و نوشیدنی (Bar)")},
};
// The constructor spells these three values out again as the start choice of a new rule, so a type
// added only here gets a chip but is not preselected.
const QList<std::pair<QString, QString>> kFulfillmentTypes{
    {QStringLiteral("dine_in"), QStringLiteral("سالن (Dine-in)")},
    {QStringLiteral("takeaway"), QStringLiteral("بیرون‌بر (Takeaway)")},
    {QStringLiteral("delivery"), QStringLiteral("ارسال پیک (Delivery)")},
};
// Stored rules can also hold online_web, customer_app and pos_lan, which have no chip of their
// own; shownSources() folds them into these values.
const QList<std::pair<QString, QString>> kOrderSources{
    {QStringLiteral("pos_app"), QStringLiteral("اپ فروشنده / صندوق")},
    {QStringLiteral("qr_scan"), QStringLiteral("سفارش سر میز با QR")},
    {QStringLiteral("online_app"), QStringLiteral("سفارش آنلاین")},
};

// Compares without regard to order or duplicates. Switching a chip off and on again moves its
// value to the end of the list, and [takeaway, dine_in] must still equal [dine_in, takeaway] or
// the form would count as changed.
bool sameSet(const QStringList &a, const QStringList &b) {
    const QSet<QString> x(a.begin(), a.end()), y(b.begin(), b.end());
    return x == y;
}

// Adds the value when it is missing, else takes it out; the order of choice stays.
void toggleIn(QStringList &list, const QString &value) {
    // removeAll() returns how many entries it took out, so 0 means the value was absent. Toggling
    // dine_in twice on [dine_in, takeaway] gives [takeaway], then [takeaway, dine_in].
    if (!list.removeAll(value)) list << value;
}

// The result is typed as QWidget, but callers cast it back to AppCard with static_cast to reach
// contentLayout(), so this must go on creating an AppCard.
QWidget *ruleCard(QWidget *parent) {
    auto *card = new AppCard(parent, QMargins(12, 8, 12, 8));
    card->contentLayout()->setSpacing(AppSpacing::s);
    return card;
}

QWidget *ruleDivider(QWidget *parent) {
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: rgba(127,127,127,0.25);"));
    return line;
}

} // namespace

// The base class is initialised before the members, so the title is chosen from the rule parameter
// while it still holds its value. Once rule_ has taken it by move, the body has to ask rule_
// instead.
PrintRuleFormSheet::PrintRuleFormSheet(PrintersFeature &feature, QString branchId,
                                       std::optional<PrintRoutingRuleModel> rule, QWidget *parent)
    : QiroBottomSheet(
          QiroBottomSheet::titled(rule ? QStringLiteral("ویرایش قانون چاپ") : QStringLiteral("افزودن قانون چاپ جدید"),
                                  {}, true),
          parent),
      feature_(feature),
      branchId_(std::move(branchId)),
      rule_(std::move(rule)),
      body_(QiroBottomSheet::newColumn(AppSpacing::md)),
      footer_(QiroBottomSheet::newColumn(AppSpacing::sm)) {
    setBody(body_);
    setFooter(footer_);
    setObjectName(QStringLiteral("printRuleFormSheet"));
    setLayoutDirection(Qt::RightToLeft);
    if (rule_) {
        // An empty stored id becomes "no printer", the state in which rebuild() arranges for the
        // first listed printer to be taken.
        printerId_ = rule_->printerId.isEmpty() ? std::nullopt : std::optional(rule_->printerId);
        templateKind_ = rule_->templateKind.value_or(QString());
        // A missing and an empty template kind both end up here as the kitchen ticket.
        if (templateKind_.isEmpty()) templateKind_ = QStringLiteral("kitchen_ticket");
        fulfillment_ = rule_->fulfillmentTypes;
        // Folded before the starting copy is made, so opening a rule stored with pos_app and
        // pos_lan does not already look like an edit.
        sources_ = shownSources(rule_->orderSources);
        copies_ = rule_->copies;
        active_ = rule_->isActive;
        printOnPaid_ = rule_->printOnPaid;
        paidBehavior_ = rule_->paidPrintBehavior.isEmpty() ? QStringLiteral("both") : rule_->paidPrintBehavior;
    } else {
        fulfillment_ = {QStringLiteral("dine_in"), QStringLiteral("takeaway"), QStringLiteral("delivery")};
    }
    // The copies are taken after the fallbacks above, so a filled-in default does not count as a
    // change, and before the first rebuild(), which already calls isDirty().
    initialBranchId_ = branchId_;
    initialPrinterId_ = printerId_;
    initialTemplateKind_ = templateKind_;
    initialFulfillment_ = fulfillment_;
    initialSources_ = sources_;
    initialCopies_ = copies_;
    initialActive_ = active_;
    initialPrintOnPaid_ = printOnPaid_;
    initialPaidBehavior_ = paidBehavior_;

    // Must exist before rebuild() runs, because rebuild() ends in updateSaveState(), which uses
    // save_ without a null check.
    save_ = new AppButton(rule_ ? QStringLiteral("ذخیره تغییرات") : QStringLiteral("ایجاد قانون چاپ"),
                          AppButtonType::primary, AppIcon::none, footer_);
    save_->setObjectName(QStringLiteral("ruleSaveButton"));
    connect(save_, &AppButton::clicked, this, [this] { common::spawn(save(), QStringLiteral("save print rule")); });
    save_->setFullWidth(true);
    auto *row = new QHBoxLayout;
    row->addWidget(save_, 1);
    static_cast<QVBoxLayout *>(footer_->layout())->addLayout(row);
    rebuild();
    // After the first frame, while the sheet is still open.
    QTimer::singleShot(0, this, [this] {
        if (InteractionTracker *tracker = feature_.tracker())
            tracker->trackView(rule_ ? rule_->id : QStringLiteral("new"), QStringLiteral("printer_rule"));
    });
}

// Coroutines copy alive_ into a local before they await. Writing false through the shared pointer
// lets one that resumes later see that the sheet is gone without reading any member.
PrintRuleFormSheet::~PrintRuleFormSheet() { *alive_ = false; }

QCoro::Task<void> PrintRuleFormSheet::show(QWidget *context, PrintersFeature &feature, QString branchId,
                                           std::optional<PrintRoutingRuleModel> rule) {
    QPointer<PrintersFeature> f(&feature);
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    // The builder holds its own copies of the branch id and the rule, so it does not depend on the
    // caller's arguments. The sheet's result is dropped: a caller learns that the await ended, not
    // whether a rule was saved or deleted.
    std::function<QWidget *()> builder = [f, branchId, rule]() -> QWidget * {
        return new PrintRuleFormSheet(*f, branchId, rule);
    };
    co_await QiroBottomSheet::show(context, builder, options);
}

// Turns stored source ids into the ones that have chips, keeping first-seen order and dropping
// duplicates. [online_web, online_app, pos_lan] becomes [online_app, pos_app]. An id not named
// here passes through unchanged and is therefore still in the list when the rule is saved.
QStringList PrintRuleFormSheet::shownSources(const QStringList &stored) {
    QStringList shown;
    for (const QString &source : stored) {
        QString s = source;
        if (s == u"online_web" || s == u"customer_app") s = QStringLiteral("online_app");
        if (s == u"pos_lan") s = QStringLiteral("pos_app");
        if (!shown.contains(s)) shown << s;
    }
    return shown;
}

// Expands the chip values for storage: [online_app, pos_app] becomes [online_app, online_web,
// pos_app, pos_lan]. An empty choice gives nullopt rather than an empty list, and save() writes
// that as JSON null.
std::optional<QStringList> PrintRuleFormSheet::sourcesToSave() const {
    if (sources_.isEmpty()) return std::nullopt;
    QStringList out;
    for (const QString &s : sources_) {
        out << s;
        if (s == u"online_app") out << QStringLiteral("online_web");
        if (s == u"pos_app") out << QStringLiteral("pos_lan");
    }
    return out;
}

// A rule that exists keeps its branch; a new one can change it only when the feature is not bound
// to a branch.
bool PrintRuleFormSheet::isBranchLocked() const { return rule_.has_value() || feature_.isBranchBound(); }

// Starts from the stored rule so that its id and other fields the form does not edit survive; a
// new rule starts from a default model. orderSources holds the chip values here, not the expanded
// list from sourcesToSave().
PrintRoutingRuleModel PrintRuleFormSheet::candidate() const {
    PrintRoutingRuleModel r = rule_.value_or(PrintRoutingRuleModel{});
    r.branchId = branchId_;
    r.printerId = printerId_.value_or(QString());
    r.templateKind = templateKind_;
    r.fulfillmentTypes = fulfillment_;
    r.orderSources = sources_;
    r.copies = copies_;
    r.isActive = active_;
    r.printOnPaid = printOnPaid_;
    r.paidPrintBehavior = paidBehavior_;
    return r;
}

// Compares values instead of recording edits, so going back to the start makes the form clean
// again: copies 2 to 3 is dirty, and 3 back to 2 is not.
bool PrintRuleFormSheet::isDirty() const {
    return branchId_ != initialBranchId_ || printerId_ != initialPrinterId_ || templateKind_ != initialTemplateKind_ ||
           !sameSet(fulfillment_, initialFulfillment_) || !sameSet(sources_, initialSources_) ||
           copies_ != initialCopies_ || active_ != initialActive_ || printOnPaid_ != initialPrintOnPaid_ ||
           paidBehavior_ != initialPaidBehavior_;
}

void PrintRuleFormSheet::choosePrinter(const QString &printerId) {
    printerId_ = printerId;
    rebuild();
}

void PrintRuleFormSheet::chooseBranch(const QString &branchId) {
    if (branchId == branchId_ || isBranchLocked()) return;
    branchId_ = branchId;
    // Printers are listed per branch, so the old choice cannot carry over. With no printer set,
    // the rebuild takes the first one of the new branch once its list is there.
    printerId_.reset();
    rebuild();
}

// With printers listed and none chosen, the first one is taken after this
// frame; for a new rule that choice is its start value, not a change.
void PrintRuleFormSheet::takeFirstPrinterLater() {
    // Several rebuilds can ask before the timer fires; the flag keeps that to one pending pick.
    if (firstPrinterPending_) return;
    firstPrinterPending_ = true;
    QTimer::singleShot(0, this, [this] {
        firstPrinterPending_ = false;
        // Checked again because the user may have chosen a printer between the request and this
        // event.
        if (printerId_ && !printerId_->isEmpty()) return;
        const auto *printers = feature_.branchPrinters(branchId_).valueOrNull();
        // Nothing is retried from here. When the list arrives later, the branch watcher rebuilds
        // the form and that rebuild asks again.
        if (!printers || printers->empty()) return;
        printerId_ = printers->front().id;
        // Once a starting printer is set, later automatic picks leave it alone. An edited rule
        // stored without a printer is not covered either: there the pick makes the form dirty,
        // which lets the user save it.
        if (!rule_ && !initialPrinterId_) initialPrinterId_ = printerId_;
        rebuild();
    });
}

// Makes the whole body again from the members. Controls from an earlier pass are cleared, so no
// pointer to one may be kept across a call, and handlers inside the body must defer this call
// until their own event is over.
void PrintRuleFormSheet::rebuild() {
    setHasUnsavedChanges(isDirty());
    auto *layout = static_cast<QVBoxLayout *>(body_->layout());
    clearLayout(layout);
    const bool canManage = feature_.canManagePrinters();
    const auto section = [&](const QString &title) { layout->addWidget(label(title, 13, 700, kOnSurface, body_)); };
    // A change shows on the save button at once; the parts are built again after this event.
    const auto refresh = [this] {
        // Handlers copy this lambda and outlive the current call, so it may capture nothing but
        // the sheet. Using the sheet as the timer's context drops the pending rebuild if the sheet
        // is destroyed first.
        updateSaveState();
        QTimer::singleShot(0, this, [this] { rebuild(); });
    };

    // 1. Branch.
    BranchSelectorField::Params branchParams;
    branchParams.selectedBranchId = branchId_;
    QList<BranchLookupItem> branches;
    if (const auto choices = feature_.branchChoices())
        for (const auto &b : *choices)
            branches << BranchLookupItem{b.id, b.name, {}, {}};
    branchParams.branches = branches;
    branchParams.enabled = !isBranchLocked();
    branchParams.onChanged = [this](const QString &id) {
        // The id is captured by value, since the reference passed to the handler need not last
        // until the timer fires.
        QTimer::singleShot(0, this, [this, id] { chooseBranch(id); });
    };
    auto *branchField = new BranchSelectorField(branchParams, nullptr, body_);
    branchField->setObjectName(QStringLiteral("ruleBranchField"));
    if (auto *select = branchField->select()) select->setSearchHint(QStringLiteral("جستجوی شعبه..."));
    layout->addWidget(branchField);

    // 2. Printer.
    section(QStringLiteral("چاپگر مقصد"));
    auto &printersState = feature_.branchPrinters(branchId_);
    // rebuild() runs after nearly every change, so without this set each pass would add one more
    // watcher for the same branch. Watchers of branches left earlier stay, but they only trigger a
    // rebuild, which reads the current branchId_.
    if (!watchedBranches_.contains(branchId_)) {
        watchedBranches_.insert(branchId_);
        printersState.watch(
            this, [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); }, false);
    }
    // Comes after the watch so that the outcome of a load reaches the watcher. The watcher defers
    // its rebuild, so even an immediate notification cannot re-enter this pass.
    printersState.ensureLoaded();
    const auto &printers = printersState.state();
    // A list wins over an error: the error text appears only when there is no list to show, and
    // with neither the section shows as loading.
    if (!printers.hasValue()) {
        if (printers.hasError())
            layout->addWidget(label(QStringLiteral("خطا در بارگذاری چاپگرها: ") + userMessage(printers.error()), 12,
                                    400, kErrorRed, body_));
        else
            layout->addWidget(new SectionLoadingView(QString(), body_));
    } else if (printers.value().empty()) {
        auto *box = ruleCard(body_);
        box->setObjectName(QStringLiteral("rulePrintersEmpty"));
        auto *content = static_cast<AppCard *>(box)->contentLayout();
        auto *noPrinter = new AppIconView(AppIcon::printDisabled, 28, kMuted, box);
        noPrinter->setObjectName(QStringLiteral("rulePrintersEmptyIcon"));
        content->addWidget(noPrinter, 0, Qt::AlignLeading);
        content->addWidget(label(QStringLiteral("هیچ چاپگری در این شعبه یافت نشد."), 12, 700, kOnSurface, box));
        content->addWidget(label(
            QStringLiteral(
                "مطمئن شوید نرم‌افزار Qiro Printer در سیستم متصل و در حال اجرا است."),
            12, 400, kMuted, box));
        auto *again =
            new AppButton(refreshing_ ? QStringLiteral("در حال جستجو...") : QStringLiteral("جستجوی مجدد چاپگرها"),
                          AppButtonType::outline, AppIcon::refresh, box);
        again->setObjectName(QStringLiteral("ruleRefreshPrinters"));
        // refreshing_ is read only while building, which is why refreshPrinters() rebuilds both
        // before and after its await.
        again->setLoading(refreshing_);
        again->setEnabled(!refreshing_);
        connect(again, &AppButton::clicked, this,
                [this] { common::spawn(refreshPrinters(), QStringLiteral("refresh rule printers")); });
        content->addWidget(again, 0, Qt::AlignLeading);
        layout->addWidget(box);
    } else {
        QList<SearchSelectItem> items;
        bool listed = false;
        for (const auto &p : printers.value()) {
            SearchSelectItem item;
            item.value = p.id;
            item.label = p.name;
            // Falls back from the device name to the branch name, then to no text.
            item.subtitle = p.deviceName.value_or(p.branchName.value_or(QString()));
            item.icon = AppIcon::print;
            items << item;
            listed = listed || (printerId_ && p.id == *printerId_);
        }
        auto *select = new AppSelectInputField(body_);
        select->setObjectName(QStringLiteral("rulePrinterSelect"));
        select->setLabel(QStringLiteral("انتخاب چاپگر *"));
        select->setPlaceholder(QStringLiteral("انتخاب چاپگر..."));
        select->setTitle(QStringLiteral("انتخاب چاپگر"));
        select->setSearchHint(QStringLiteral("جستجوی چاپگر..."));
        select->setShowSearch(true);
        select->setItems(items);
        select->setValue(listed ? printerId_ : std::optional(printers.value().front().id));
        select->setOnChanged([this](const std::optional<QString> &v) {
            if (!v) return;
            QTimer::singleShot(0, this, [this, id = *v] { choosePrinter(id); });
        });
        layout->addWidget(select);
        // The select already displays the first printer, but printerId_ is still unset. Setting it
        // waits for a later event because it needs another rebuild, which would clear the layout
        // this pass is still filling.
        if (!printerId_ || printerId_->isEmpty()) takeFirstPrinterLater();
    }

    // 3. Template.
    QList<SearchSelectItem> templates;
    for (const auto &[value, text] : kTemplateKinds)
        templates << SearchSelectItem{value, text, {}, AppIcon::receiptLong, {}};
    auto *templateSelect = new AppSelectInputField(body_);
    templateSelect->setObjectName(QStringLiteral("ruleTemplateSelect"));
    templateSelect->setLabel(QStringLiteral("قالب چاپ (Template) *"));
    templateSelect->setPlaceholder(QStringLiteral("انتخاب قالب چاپ..."));
    templateSelect->setTitle(QStringLiteral("انتخاب قالب چاپ"));
    templateSelect->setSearchHint(QStringLiteral("جستجوی قالب..."));
    templateSelect->setShowSearch(false);
    templateSelect->setItems(templates);
    templateSelect->setValue(templateKind_);
    templateSelect->setOnChanged([this, refresh](const std::optional<QString> &v) {
        if (!v) return; // clearing the choice changes nothing
        templateKind_ = *v;
        refresh();
    });
    layout->addWidget(templateSelect);

    // 4, 5. Order types and sources, kept in the order they were chosen.
    section(QStringLiteral("نوع سفارش‌های تحت پوشش"));
    // The last type can be switched off here; save() is what refuses an empty choice. The sources
    // below may stay empty.
    layout->addWidget(chipGroup(
        kFulfillmentTypes, [this](const QString &v) { return fulfillment_.contains(v); },
        [this, refresh](const QString &v) {
            toggleIn(fulfillment_, v);
            refresh();
        },
        QStringLiteral("ruleFulfillment_"), body_));
    section(QStringLiteral("مبدأ سفارش (اختیاری)"));
    layout->addWidget(chipGroup(
        kOrderSources, [this](const QString &v) { return sources_.contains(v); },
        [this, refresh](const QString &v) {
            toggleIn(sources_, v);
            refresh();
        },
        QStringLiteral("ruleSource_"), body_));

    // 6. Copies (1 to 5) and the active switch.
    auto *copiesCard = static_cast<AppCard *>(ruleCard(body_));
    auto *copiesRow = new QHBoxLayout;
    copiesRow->addWidget(label(QStringLiteral("تعداد نسخه چاپ"), 13, 600, kOnSurface, copiesCard), 1);
    auto *minus = new AppButton(QStringLiteral("−"), AppButtonType::outline, AppIcon::none, copiesCard);
    minus->setObjectName(QStringLiteral("ruleCopiesMinus"));
    // Together with the plus button's limit this keeps copies within 1 to 5: at 1 only plus works,
    // at 5 only minus.
    minus->setEnabled(copies_ >= 2);
    connect(minus, &AppButton::clicked, this, [this, refresh] {
        // The clamp is needed besides the disabled state, because the button stays enabled until
        // the deferred rebuild. Two quick clicks at 2 copies give 1, then max(1, 0) = 1.
        copies_ = std::max(1, copies_ - 1);
        refresh();
    });
    auto *plus = new AppButton(QStringLiteral("+"), AppButtonType::outline, AppIcon::none, copiesCard);
    plus->setObjectName(QStringLiteral("ruleCopiesPlus"));
    plus->setEnabled(copies_ <= 4);
    connect(plus, &AppButton::clicked, this, [this, refresh] {
        copies_ = std::min(5, copies_ + 1);
        refresh();
    });
    auto *count = new ThemedLabel(QString::number(copies_), AppTypography::font(16, 700), kOnSurface, copiesCard);
    count->setObjectName(QStringLiteral("ruleCopies"));
    count->setAlignment(Qt::AlignCenter);
    count->setMinimumWidth(28);
    copiesRow->addWidget(minus);
    copiesRow->addWidget(count);
    copiesRow->addWidget(plus);
    copiesCard->contentLayout()->addLayout(copiesRow);
    copiesCard->contentLayout()->addWidget(ruleDivider(copiesCard));
    auto *activeTile = new AppSwitchListTile(QStringLiteral("فعال بودن قانون"), active_, copiesCard);
    activeTile->setObjectName(QStringLiteral("ruleActiveSwitch"));
    activeTile->setOnChanged([this, refresh](bool v) {
        active_ = v;
        refresh();
    });
    copiesCard->contentLayout()->addWidget(activeTile);
    layout->addWidget(copiesCard);

    // 7. Printing once a pending order is paid.
    auto *paidCard = static_cast<AppCard *>(ruleCard(body_));
    auto *paid =
        new AppSwitchListTile(QStringLiteral("چاپ خودکار پس از پرداخت سفارش در انتظار"), printOnPaid_, paidCard);
    paid->setSubtitle(QStringLiteral(
        "اگر سفارش هنوز در وضعیت در انتظار تایید است ولی پرداخت آن با موفقیت ثبت شد، فیش بلافاصله چاپ شود."));
    paid->setObjectName(QStringLiteral("rulePrintOnPaid"));
    paid->setOnChanged([this, refresh](bool v) {
        printOnPaid_ = v; // the behaviour keeps its value when this goes off
        refresh();
    });
    paidCard->contentLayout()->addWidget(paid);
    if (printOnPaid_) {
        paidCard->contentLayout()->addWidget(ruleDivider(paidCard));
        paidCard->contentLayout()->addWidget(
            label(QStringLiteral("رفتار چاپ پس از تایید نهایی سفارش"), 13, 700, kOnSurface, paidCard));
        // One string backs both chips, so choosing one unselects the other, unlike the type and
        // source chips, which toggle independently.
        paidCard->contentLayout()->addWidget(chipGroup(
            {{QStringLiteral("both"), QStringLiteral("چاپ در هر دو مرحله (در انتظار + تایید)")},
             {QStringLiteral("pending_only"),
              QStringLiteral("تنها یک‌بار هنگام تسویه (در انتظار)")}},
            [this](const QString &v) { return v == paidBehavior_; },
            [this, refresh](const QString &v) {
                if (v == paidBehavior_) return; // unselecting changes nothing
                paidBehavior_ = v;
                refresh();
            },
            QStringLiteral("rulePaidBehavior_"), paidCard));
    }
    layout->addWidget(paidCard);

    // 8. Delete, for a rule that exists, by a user who may manage.
    if (rule_ && canManage) {
        // saving_ is read at build time, so this section follows a running save only because
        // save() rebuilds after setting the flag.
        auto *danger = new AppDangerZoneSection(
            QStringLiteral("حذف قانون چاپ"),
            QStringLiteral(
                "با حذف این قانون چاپ، سفارش‌های این بخش دیگر به صورت خودکار چاپ نخواهند شد."),
            QStringLiteral("حذف قانون چاپ"), [this] { common::spawn(remove(), QStringLiteral("delete rule")); },
            saving_, !saving_, body_);
        danger->setObjectName(QStringLiteral("ruleDangerZone"));
        danger->button()->setObjectName(QStringLiteral("ruleDeleteButton"));
        layout->addWidget(danger);
    }
    layout->addStretch(1);
    updateSaveState();
}

void PrintRuleFormSheet::updateSaveState() {
    setHasUnsavedChanges(isDirty());
    save_->setLoading(saving_);
    // A new rule can be saved without further edits, since its start values may already be what is
    // wanted. An existing rule needs a difference: opened with 1 copy the button is off, at 2
    // copies it is on.
    save_->setEnabled(feature_.canManagePrinters() && !saving_ && (!rule_ || isDirty()));
}

QCoro::Task<void> PrintRuleFormSheet::refreshPrinters() {
    if (refreshing_) co_return;
    refreshing_ = true;
    rebuild();
    const auto alive = alive_;
    QPointer<PrintersFeature> feature(&feature_);
    // The user may switch branch during the await. The reload finishes for the branch it began
    // with, while the rebuild afterwards shows the one then selected.
    const QString branch = branchId_;
    try {
        co_await feature_.refreshBranchPrinters(branch);
    } catch (...) {
        // The list below shows what the cloud answered, or its failure.
    }
    if (!*alive) co_return;
    refreshing_ = false;
    rebuild();
}

// Checks the form, refuses a duplicate, builds the payload and then creates or updates the rule.
// The two warnings at the top return before saving_ is set, so they have nothing to undo.
QCoro::Task<void> PrintRuleFormSheet::save() {
    if (saving_) co_return;
    if (!printerId_ || printerId_->isEmpty()) {
        QiroToast::showWarning(QStringLiteral("لطفاً چاپگر مقصد را انتخاب کنید."), QStringLiteral("انتخاب چاپگر"), this);
        co_return;
    }
    if (fulfillment_.isEmpty()) {
        QiroToast::showWarning(
            QStringLiteral(
                "حداقل یک نوع سفارش (سالن، بیرون‌بر یا ارسال) را انتخاب کنید."),
            QStringLiteral("نوع سفارش"), this);
        co_return;
    }
    // Set before the first await so that a second click ends at the guard above. Any return from
    // here on that leaves the form open has to reset it.
    saving_ = true;
    const std::optional<QStringList> sources = sourcesToSave();
    // The same routing as another rule of the branch (copies and the active
    // flag do not count) is refused before anything is sent.
    PrintRoutingRuleModel probe;
    // An edited rule passes its own id, which lets the check tell it from the branch's other
    // rules; a new one has an empty id.
    probe.id = rule_ ? rule_->id : QString();
    probe.vendorId = rule_ ? rule_->vendorId : QString();
    probe.branchId = branchId_;
    probe.printerId = *printerId_;
    probe.templateKind = templateKind_;
    probe.fulfillmentTypes = fulfillment_;
    // Uses the expanded list that also goes into the payload, not the chip values, so the
    // comparison is made on what would be stored.
    probe.orderSources = sources.value_or(QStringList());
    probe.copies = 1;
    probe.isActive = true;
    probe.printOnPaid = printOnPaid_;
    probe.paidPrintBehavior = paidBehavior_;
    if (feature_.conflictingRule(probe)) {
        // No rebuild is needed here, as nothing has been drawn yet with saving_ set.
        saving_ = false;
        QiroToast::showWarning(
            QStringLiteral("قانونی با همین چاپگر، نوع فیش، نوع سفارش و مبدأ برای این شعبه ثبت شده است."),
            QStringLiteral("قانون تکراری"), this);
        co_return;
    }
    // Stays empty when the list is not loaded or no longer holds the chosen id. The payload then
    // carries printer_id alone, without the name and device keys; empty texts are left out in the
    // same way.
    std::optional<PrintAgentPrinterModel> printer;
    if (const auto *listed = feature_.branchPrinters(branchId_).valueOrNull())
        for (const auto &p : *listed)
            if (p.id == *printerId_) {
                printer = p;
                break;
            }
    const auto filledText = [](const std::optional<QString> &t) { return t && !t->isEmpty(); };
    Json payload = Json::object();
    payload["branch_id"] = branchId_.toStdString();
    payload["printer_id"] = printerId_->toStdString();
    if (printer && !printer->name.isEmpty()) payload["printer_name"] = printer->name.toStdString();
    if (printer && !printer->deviceId.isEmpty()) payload["device_id"] = printer->deviceId.toStdString();
    if (printer && filledText(printer->agentPrinterId))
        payload["agent_printer_id"] = printer->agentPrinterId->toStdString();
    payload["template_kind"] = templateKind_.toStdString();
    Json types = Json::array();
    for (const QString &t : fulfillment_)
        types.push_back(t.toStdString());
    payload["fulfillment_types"] = types;
    if (sources) {
        Json list = Json::array();
        for (const QString &s : *sources)
            list.push_back(s.toStdString());
        payload["order_sources"] = list;
    } else {
        payload["order_sources"] = nullptr;
    }
    payload["copies"] = copies_;
    payload["is_active"] = active_;
    payload["print_on_paid"] = printOnPaid_;
    // Sent even while print_on_paid is off, so the chosen behaviour is kept for when the switch
    // goes on again.
    payload["paid_print_behavior"] = paidBehavior_.toStdString();
    // Shows the busy state. The payload is already complete, so edits made in the form during the
    // await do not change what is sent.
    rebuild();
    const auto alive = alive_;
    const QString branch = branchId_, printerId = *printerId_;
    std::exception_ptr failure;
    try {
        if (rule_) {
            const QString ruleId = rule_->id;
            co_await feature_.updateRule(ruleId, payload);
            // Tracking goes through feature_, a member of the sheet, so it is skipped when the
            // sheet has been destroyed during the request, even though the rule was saved.
            if (*alive) feature_.trackRuleAction(QStringLiteral("update"), ruleId, branch, printerId);
        } else {
            const PrintRoutingRuleModel created = co_await feature_.createRule(payload);
            if (*alive) feature_.trackRuleAction(QStringLiteral("create"), created.id, branch, printerId);
        }
    } catch (...) {
        // Kept for later instead of handled here, so that success and failure both pass the alive
        // check before anything touches the sheet.
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (failure) {
        // The form stays open with the entered values, and the rebuild makes saving possible
        // again.
        saving_ = false;
        rebuild();
        QiroToast::showError(QStringLiteral("خطا در ذخیره قانون چاپ"), this, userMessage(failure));
        co_return;
    }
    // Saved: the form goes, still marked as saving.
    setHasUnsavedChanges(false);
    // saving_ is left set on purpose of this path: a further click while the sheet closes ends at
    // the guard in save().
    closeWith(QVariant(true));
}

QCoro::Task<void> PrintRuleFormSheet::remove() {
    if (!rule_) co_return;
    // Copied because the rule is still needed after the sheet has been closed, when rule_ may no
    // longer exist.
    const PrintRoutingRuleModel rule = *rule_;
    const QString printerName =
        rule.printerName && !rule.printerName->isEmpty() ? *rule.printerName : QStringLiteral("این چاپگر");
    const QString message =
        QStringLiteral("آیا از حذف قانون چاپ برای \"") + printerName +
        QStringLiteral(
            "\" اطمینان دارید؟ در صورت حذف، سفارش‌ها به این چاپگر ارسال نخواهند شد.");
    const auto alive = alive_;
    QPointer<QWidget> self(this);
    // Named before the await (GCC 12 destroys some temporaries of an awaited call twice).
    const QString confirmLabel = QStringLiteral("حذف قانون چاپ"), title = QStringLiteral("حذف قانون"),
                  cancelLabel = QStringLiteral("انصراف");
    const bool confirmed = co_await QiroConfirmBottomSheet::show(this, confirmLabel, message, title, cancelLabel, true);
    // The sheet can disappear while the confirmation is open, so both the answer and the sheet's
    // existence are checked before any member is used.
    if (!confirmed || !*alive || !self) co_return;
    // Everything the deletion needs is collected in locals before closeWith(), and no member is
    // read after it. The context is the parent's window rather than the sheet, because the sheet
    // is going away; without a parent it is null.
    QPointer<PrintersFeature> feature(&feature_);
    QPointer<QWidget> context(parentWidget() ? parentWidget()->window() : nullptr);
    const QString branch = branchId_;
    // Pending edits are dropped along with the rule, so they must not mark the sheet as unsaved
    // when it closes.
    setHasUnsavedChanges(false);
    closeWith(std::nullopt);
    if (feature) feature->deleteRuleWithUndo(context, rule, rule.printerName.value_or(QString()), branch);
}

} // namespace qiro::app::printers
