/*
 * Builds the print services page and rebuilds its body in full whenever something it shows
 * changes. The page has two tabs, print agents and routing rules. List changes, registry saves,
 * tab switches and crossings of the width limit end in the same redraw, which reads everything
 * again from the shared feature object. Card callbacks carry ids rather than pointers, and the
 * coroutines they start look the item up, copy it, then wait on a sheet, overlay or send. As the
 * page may be destroyed during such a wait, code that touches it afterwards first checks a
 * QPointer.
 */
#include "features/printers/presentation/printers_page.h"

#include "features/printers/domain/print_outcomes.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/network_exception_mapper.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/printers/data/print_agent_repository.h"
#include "features/printers/data/printer_registry.h"
#include "features/printers/presentation/printer_glyph.h"
#include "features/printers/presentation/printer_sheet_parts.h"
#include "features/printers/presentation/printer_sheets.h"
#include "features/printers/state/printers_feature.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiro::app::printers {

using namespace card_parts;

// Builds the fixed header and the scrolling body once; later redraws replace only what is inside
// bodyLayout_. The order at the end matters: watches are connected and the load is started before
// the first render, and wide_ is set just before it because the card columns depend on it.
PrintersPage::PrintersPage(PrintersPageContext ctx, QWidget *parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("printersPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *header = new QWidget(this);
    auto *hv = new QVBoxLayout(header);
    hv->setContentsMargins(AppSpacing::xl, AppSpacing::lg, AppSpacing::xl, AppSpacing::sm);
    hv->setSpacing(AppSpacing::md);
    auto *titleRow = new QHBoxLayout;
    // Narrow: the operations section's pages, this one marked.
    titleRow->addWidget(operationSidebarButton(QStringLiteral("/printers"), ctx_.router, header));
    titleRow->addWidget(label(QStringLiteral("سرویس چاپ"), 22, 800, kOnSurface, header));
    titleRow->addStretch(1);
    auto *help = new AppIconButton(AppIcon::infoOutline, 22, 40, {}, header);
    help->setObjectName(QStringLiteral("printersHelpButton"));
    help->setToolTip(QStringLiteral("راهنمای راه‌اندازی چاپگر"));
    // The coroutine is handed to spawn because a clicked slot cannot await it; the text names the
    // task. The other click handlers on this page start their sheets the same way.
    connect(help, &AppIconButton::clicked, this,
            [this] { common::spawn(openSetupGuide(), QStringLiteral("printer setup guide")); });
    titleRow->addWidget(help);
    hv->addLayout(titleRow);
    // Pairing and new rules are the speed dial's; the header keeps the guide only.
    tabs_ = AppSlidingTabBar::attachedHeader(
        {{QVariant(0), QStringLiteral("سرویس‌های چاپ"), AppIcon::settings},
         {QVariant(1), QStringLiteral("قوانین مسیریابی"), AppIcon::grid}},
        QVariant(0), [this](const QVariant &v) { selectTab(v.toInt() == 0 ? PrinterTab::agents : PrinterTab::rules); },
        header);
    tabs_->setObjectName(QStringLiteral("printerTabs"));
    hv->addWidget(tabs_, 0, Qt::AlignLeading);
    outer->addWidget(header);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(AppSpacing::xl, AppSpacing::sm, AppSpacing::xl, AppSpacing::xxl);
    body_ = new QWidget(holder);
    body_->setObjectName(QStringLiteral("printersBody"));
    body_->setMaximumWidth(1408);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(AppSpacing::md);
    holderLayout->addWidget(body_);
    scroll->setWidget(holder);
    // Pulling down awaits refresh(), which reloads only the tab that is showing. The indicator
    // wraps the scroll area, so the header stays outside it and does not move with the pull.
    auto *pull = new QiroRefreshIndicator([this]() -> QCoro::Task<void> { co_await refresh(); }, this);
    pull->setObjectName(QStringLiteral("printersRefresh"));
    pull->setChild(scroll);
    outer->addWidget(pull, 1);

    auto &feature = ctx_.feature;
    // A change in the agents list redraws the page even while the rules tab is open. That costs a
    // rebuild but needs no bookkeeping about which tab a change belongs to.
    feature.agentsList().watch(
        this, [this] { render(); }, false);
    feature.watch(
        this, [this] { render(); }, false);
    // A replaced repository brings its own registry. The watch has to move to it before the
    // redraw, or later saves would be missed and the notice about a waiting removal could go
    // stale.
    connect(&feature, &PrintersFeature::repositoryReplaced, this, [this] {
        watchRegistry();
        render();
    });
    watchRegistry();
    // The cards take their problem text from the outcome book, so a change there needs new cards.
    // Without a book the page works the same, and the cards show no problem.
    if (ctx_.outcomes) connect(ctx_.outcomes, &PrintOutcomeBook::printersChanged, this, [this] { render(); });
    // Remembers which account the page was opened for. checkBranchOf compares against it, so an
    // error seen after an account change does not start a branch check.
    scopeAtOpen_ = feature.accountScope();
    // Only the agents are loaded here. Rules are loaded by watchRules, the first time the rules
    // tab is drawn with a branch selected.
    feature.agentsList().ensureLoaded();
    if (ctx_.tracker) ctx_.tracker->trackView(QStringLiteral("printers_page"), QStringLiteral("printers"));
    // The limit must match the one in resizeEvent. With a different number here, the first layout
    // could stay wrong until the width crossed the other limit.
    wide_ = width() >= 600;
    render();
}

PrintersPage::~PrintersPage() { *alive_ = false; }

namespace {

// A registry refresh fails with both of its loads' failures; either may tell that the branch is gone.
bool tellsBranchUnavailable(const std::exception_ptr &error) {
    // Rethrowing is the way to learn the type behind an exception_ptr. Any other type is swallowed
    // by the second handler and judged as a whole by the last return. The pointer must not be
    // null, which checkBranchOf makes sure of before it calls.
    try {
        std::rethrow_exception(error);
    } catch (const RegistryRefreshError &e) {
        return (e.agentError && isPrinterBranchUnavailable(e.agentError)) ||
               (e.printerError && isPrinterBranchUnavailable(e.printerError));
    } catch (...) {
    }
    return isPrinterBranchUnavailable(error);
}

} // namespace

// Starts at most one cloud check per branch for a run of failures. Rendering calls this on every
// redraw while the error lasts, so without branchesChecked_ each redraw would start another check.
// A redraw that finds a value and no error takes the branch out of the set, and a later failure is
// then checked again.
void PrintersPage::checkBranchOf(std::exception_ptr error, const QString &branchId) {
    if (!error || branchId.isEmpty() || branchesChecked_.contains(branchId) || !tellsBranchUnavailable(error)) return;
    if (ctx_.feature.accountScope() != scopeAtOpen_) return;
    // Entered before the check starts, so a redraw that happens while the check is still running
    // finds the branch already listed.
    branchesChecked_.insert(branchId);
    // The check clears the branch's printer state and the selection when the
    // cloud no longer lists it; the lists that show it reload from that.
    common::spawn(ctx_.feature.checkUnavailableBranch(branchId), QStringLiteral("printers page branch check"));
}

void PrintersPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Only crossing the limit rebuilds the body. Going from 700 to 650 px changes nothing here,
    // while 600 to 599 turns two columns into one. Other width changes are left to the layouts.
    const bool wide = width() >= 600;
    if (wide != wide_) {
        wide_ = wide;
        render();
    }
}

// Switches tabs from the tab bar's callback. tab_ is set before the bar is updated, so if
// setSelectedValue calls back with the same tab, the first line returns and there is no loop.
void PrintersPage::selectTab(PrinterTab tab) {
    if (tab == tab_) return;
    tab_ = tab;
    if (ctx_.tracker)
        ctx_.tracker->trackClick(tab == PrinterTab::agents ? QStringLiteral("agents") : QStringLiteral("rules"),
                                 QStringLiteral("printer_tab"));
    tabs_->setSelectedValue(QVariant(tab == PrinterTab::agents ? 0 : 1));
    render();
}

// Throws the body away and builds the current tab again. Widgets made by the previous call must
// not be kept across it, which is why handlers find cards by id at the moment they need them.
void PrintersPage::render() {
    // Cleared first, so a registry redraw still waiting in the event loop finds the flag down and
    // does nothing: this pass already shows the newer state.
    renderQueued_ = false;
    // Rights are read again on each redraw, so the dial follows a change of role without a watch
    // of its own.
    syncSpeedDial();
    clearLayout(bodyLayout_);
    if (tab_ == PrinterTab::agents)
        renderAgents();
    else
        renderRules();
    // Takes up the spare height, so short content sits at the top instead of being spread over the
    // page.
    bodyLayout_->addStretch(1);
}

// Returns a pointer into the loaded list, or null when the list is not loaded or no longer holds
// the id. The pointer lasts only as long as that list does, so callers copy the device before
// their first co_await.
const PrintAgentDeviceModel *PrintersPage::findDevice(const QString &id) const {
    if (const auto *list = ctx_.feature.agentsList().valueOrNull())
        for (const auto &d : *list)
            if (d.id == id) return &d;
    return nullptr;
}

// The dial is registered only for a user who may pair agents or keep rules.
void PrintersPage::syncSpeedDial() {
    if (!ctx_.speedDial) return;
    auto &feature = ctx_.feature;
    const bool agents = feature.canManagePrintAgents();
    const bool rules = feature.canManagePrinters();
    if (!agents && !rules) {
        // Deleting null does nothing, so this also holds for a user who never had a dial. The
        // pointer is reset so that a later gain of rights creates a new registrar.
        delete dial_;
        dial_ = nullptr;
        return;
    }
    // The options follow the user's rights, and the guide comes last for anyone who gets a dial. A
    // user who may keep rules but not pair agents gets two entries: new rule, then guide.
    QList<SpeedDialOption> options;
    if (agents) {
        SpeedDialOption pair;
        pair.icon = NavGlyph::print;
        pair.label = QStringLiteral("اتصال سرویس ابری جدید");
        pair.onTap = [this] { common::spawn(openPairSheet(), QStringLiteral("pair print agent")); };
        options << pair;
    }
    if (rules) {
        SpeedDialOption rule;
        rule.icon = NavGlyph::layers;
        rule.label = QStringLiteral("تعریف قانون چاپ جدید");
        rule.onTap = [this] { common::spawn(openNewRuleSheet(), QStringLiteral("new print rule")); };
        options << rule;
    }
    SpeedDialOption guide;
    guide.icon = NavGlyph::menuBook;
    guide.label = QStringLiteral("راهنمای راه‌اندازی چاپگر");
    guide.onTap = [this] { common::spawn(openSetupGuide(), QStringLiteral("printer setup guide")); };
    options << guide;
    SpeedDialConfig config;
    config.options = options;
    // An existing registrar gets the new options in place. Creating one on each redraw would
    // register the dial again and again.
    if (dial_) {
        dial_->setConfig(config);
    } else {
        dial_ = new SpeedDialRegistrar(*ctx_.speedDial, config, this);
        dial_->setObjectName(QStringLiteral("printersSpeedDial"));
    }
}

// Tells whether an agent removal is still waiting for the cloud within the current branch filter.
// Without a vendor or a registry there is nothing to count, and the answer is false.
bool PrintersPage::hasPendingRemoval() const {
    auto &repository = ctx_.feature.repository();
    const std::optional<QString> vendor = repository.registryVendor();
    PrinterRegistry *registry = repository.registry();
    if (!vendor || !registry) return false;
    const std::optional<QString> filter = ctx_.feature.branchFilter();
    return registry->pendingCount(*vendor, filter) >= 1;
}

// Draws the agents tab from one reading of the list state. The removal notice comes first and goes
// with every outcome; below it stands exactly one of error, skeleton, empty state or cards.
void PrintersPage::renderAgents() {
    auto &state = ctx_.feature.agentsList();
    const auto &value = state.state();
    // An error is looked at even when older devices are still shown, since it may be the sign that
    // the branch is gone. Only a value without an error clears the mark left by checkBranchOf.
    if (value.hasError())
        checkBranchOf(value.error(), ctx_.feature.branchFilter());
    else if (value.hasValue())
        branchesChecked_.remove(ctx_.feature.branchFilter());
    if (hasPendingRemoval()) {
        auto *row = new AppCard(body_, QMargins(14, 10, 14, 10));
        row->setObjectName(QStringLiteral("printAgentPendingRemoval"));
        auto *content = new QWidget(row);
        auto *h = new QHBoxLayout(content);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(AppSpacing::md);
        h->addWidget(new AppIconView(
                         AppIcon::cloudOff, 24, [](const ThemeData &t) { return t.colors.error; }, content),
                     0, Qt::AlignVCenter);
        auto *v = new QVBoxLayout;
        v->setSpacing(AppSpacing::xxs);
        auto *title = label(QStringLiteral("قطع اتصال سرویس چاپ در انتظار تأیید است"), 13, 700, kOnSurface, content);
        title->setWordWrap(true);
        v->addWidget(title);
        auto *subtitle =
            label(QStringLiteral("با اتصال دوباره به سرور، حذف تکمیل می‌شود."), 12,
                  400, kMuted, content);
        subtitle->setWordWrap(true);
        v->addWidget(subtitle);
        h->addLayout(v, 1);
        row->setChild(content);
        bodyLayout_->addWidget(row);
    }
    // The error view replaces the list only when there is nothing to show. If a refresh fails
    // after an earlier success, the state holds both a value and an error, and the cards stay on
    // screen.
    if (value.hasError() && !value.hasValue()) {
        bodyLayout_->addWidget(new AppErrorState(
            QStringLiteral("خطا در دریافت لیست سرویس‌های چاپ"), userMessage(value.error()),
            [this] { common::spawn(ctx_.feature.refreshAgents(), QStringLiteral("reload print agents")); }, body_));
        return;
    }
    // Neither value nor error: the first load is still running. The watch on the list redraws the
    // page when it ends.
    if (!value.hasValue()) {
        bodyLayout_->addWidget(cardSkeletons(false, body_, {0.0, 0.08}, wide_));
        return;
    }
    const auto &devices = value.value();
    if (devices.empty()) {
        // With no agents, pairing this computer is offered above the empty state; with agents, the
        // call after the grid leaves only the button that opens its window.
        renderLocalAgent(true);
        // Without the right to manage agents, both the button text and its callback are left
        // empty, so the empty state explains but offers no action. The two must be decided
        // together.
        const bool manage = ctx_.feature.canManagePrintAgents();
        auto *empty = new EmptyStateView(
            QStringLiteral("هیچ سرویس چاپی متصل نیست"),
            QStringLiteral(
                "برای دریافت و چاپ خودکار سفارش‌ها از سرور ابری، نرم‌افزار Qiro Print Agent را دانلود و جفت‌سازی کنید."),
            AppIcon::printDisabled, manage ? QStringLiteral("اتصال سرویس چاپ جدید") : QString(),
            manage
                ? std::function<void()>([this] { common::spawn(openPairSheet(), QStringLiteral("pair print agent")); })
                : std::function<void()>(),
            body_);
        empty->setObjectName(QStringLiteral("printAgentsEmpty"));
        bodyLayout_->addWidget(empty);
        return;
    }
    // Wide: two columns that stack on their own (first, third... in the first), so a
    // tall card leaves no gap beside it; narrow: one column in list order.
    auto *grid = new QHBoxLayout;
    grid->setSpacing(AppSpacing::md);
    const int columns = wide_ ? 2 : 1;
    QList<QVBoxLayout *> stacks;
    for (int c = 0; c < columns; ++c) {
        auto *stack = new QVBoxLayout;
        stack->setSpacing(AppSpacing::md);
        grid->addLayout(stack, 1);
        stacks << stack;
    }
    // Test printing needs both a sender given to the page and the right to manage printers. A card
    // gets the callback only if its agent is also online, so offline agents receive an empty
    // function.
    const bool test = ctx_.testPrint && ctx_.feature.canManagePrinters();
    for (int i = 0; i < int(devices.size()); ++i) {
        // The callbacks capture this copy of the id, not the list element, which may be gone after
        // the next refresh.
        const QString id = devices[i].id;
        PrintAgentCard::OnTestPrint onTest;
        if (test && devices[i].isOnline)
            onTest = [this, id](const AgentPrinterInfo &printer) {
                common::spawn(sendTestPrint(id, printer), QStringLiteral("test print"));
            };
        // The outcome book is captured as a QPointer, because the card asks for problems through
        // it later and the book may have been destroyed by then; the answer is then no problem.
        auto *card = new PrintAgentCard(
            devices[i], [this, id] { common::spawn(openAgentDetails(id), QStringLiteral("print agent details")); },
            [this, id] { common::spawn(agentOptions(id), QStringLiteral("print agent options")); }, body_,
            [book = QPointer<PrintOutcomeBook>(ctx_.outcomes)](const QString &printerId) -> std::optional<QString> {
                return book ? book->problemOf(printerId) : std::nullopt;
            },
            onTest);
        // With five devices on a wide page, 0, 2 and 4 go to the first column and 1 and 3 to the
        // second. On a narrow page i % 1 is 0, so they all land in the only stack.
        stacks[i % columns]->addWidget(card);
    }
    // The stretch at the end of each stack keeps the shorter column's cards at their own height at
    // the top.
    for (QVBoxLayout *stack : stacks)
        stack->addStretch(1);
    bodyLayout_->addLayout(grid);
    renderLocalAgent(false);
}

// This computer's own agent: offered first while the branch has none, and
// its window reachable below the list once there are some.
void PrintersPage::renderLocalAgent(bool noAgents) {
    const auto &local = ctx_.localAgent;
    // Pairing is offered only while the list is empty, a way to ask the local agent for its code
    // exists and the user may manage agents. If that fails and no window can be opened either, the
    // card is not drawn at all.
    const bool canPair = noAgents && local.pairingCode && ctx_.feature.canManagePrintAgents();
    if (!canPair && !local.showWindow) return;
    auto *card = new AppCard(body_, QMargins(16, 14, 16, 14));
    card->setObjectName(QStringLiteral("localAgentOffer"));
    auto *content = new QWidget(card);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::s);
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::m);
    head->addWidget(new Badge(
        36, true, [](const ThemeData &t) { return t.colors.primary; }, content));
    auto *title = label(QStringLiteral("سرویس چاپ همین رایانه"), 15, 700, kOnSurface, content);
    head->addWidget(title, 1);
    v->addLayout(head);
    auto *text = label(
        canPair
            ? QStringLiteral(
                  "قیرو سرویس چاپ را روی همین رایانه اجرا می‌کند. با یک دکمه آن را "
                  "به این شعبه متصل کنید؛ چاپگرهای این رایانه سپس همین‌جا دیده "
                  "می‌شوند.")
            : QStringLiteral("چاپگرها را در برنامه سرویس چاپ همین رایانه اضافه یا بررسی کنید."),
        13, 400, kMuted, content);
    text->setWordWrap(true);
    v->addWidget(text);
    auto *buttons = new QBoxLayout(wide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    buttons->setSpacing(AppSpacing::sm);
    if (canPair) {
        auto *pair =
            new AppButton(QStringLiteral("اتصال سرویس چاپ این رایانه"), AppButtonType::primary, AppIcon::add, content);
        pair->setObjectName(QStringLiteral("pairLocalAgentButton"));
        // The button is new after each redraw, so its busy look has to come from pairingLocal_
        // rather than from the widget that was clicked.
        pair->setLoading(pairingLocal_);
        connect(pair, &AppButton::clicked, this,
                [this] { common::spawn(pairLocalAgent(), QStringLiteral("pair this computer's agent")); });
        buttons->addWidget(pair);
    }
    if (local.showWindow) {
        auto *open = new AppButton(QStringLiteral("باز کردن سرویس چاپ این رایانه"), AppButtonType::outline,
                                   AppIcon::settings, content);
        open->setObjectName(QStringLiteral("openLocalAgentButton"));
        connect(open, &AppButton::clicked, this, [this] {
            // showWindow reports whether the window could be opened. The toast appears only when
            // it returns false; an empty function is passed over in silence.
            if (!ctx_.localAgent.showWindow || ctx_.localAgent.showWindow()) return;
            QiroToast::showError(QStringLiteral("خطا"), this,
                                 QStringLiteral("سرویس چاپ روی این رایانه پیدا نشد. ابتدا آن را نصب کنید."));
        });
        buttons->addWidget(open);
    }
    buttons->addStretch(1);
    v->addLayout(buttons);
    card->setChild(content);
    bodyLayout_->addWidget(card);
}

// Asks the agent on this computer for its pairing code and opens the pairing sheet with it.
// pairingLocal_ blocks a second request while one is running, and each render call makes the
// button show the flag's new value.
QCoro::Task<void> PrintersPage::pairLocalAgent() {
    if (pairingLocal_ || !ctx_.localAgent.pairingCode) co_return;
    QPointer<PrintersPage> self(this);
    pairingLocal_ = true;
    render();
    // The function is copied into the coroutine's frame, so it outlives the page if the page is
    // destroyed while the answer is awaited. Calling the member directly would tie it to ctx_.
    const auto ask = ctx_.localAgent.pairingCode;
    const LocalAgentPairingCode answer = co_await ask();
    // Nothing of the page may be touched before this check, not even the flag below.
    if (!self) co_return;
    pairingLocal_ = false;
    render();
    // The answers are tested from the least to the most complete: no reply, already paired, reply
    // without a code. Only a reply that passes all three reaches the sheet, so the code is not
    // empty there.
    if (!answer.answered) {
        QiroToast::showError(QStringLiteral("سرویس چاپ این رایانه پاسخ نداد"), this,
                             QStringLiteral("برنامه سرویس چاپ هنوز آماده نیست. چند لحظه بعد دوباره تلاش کنید."));
        co_return;
    }
    if (answer.paired) {
        QiroToast::showInfo(
            QStringLiteral("سرویس چاپ این رایانه از قبل جفت شده است"), this,
            QStringLiteral(
                "اگر در این فهرست نیست، شعبه انتخاب‌شده را بررسی کنید یا در برنامه "
                "سرویس چاپ جفت‌سازی را لغو و دوباره شروع کنید."));
        co_return;
    }
    if (answer.code.isEmpty()) {
        QiroToast::showError(QStringLiteral("کد اتصال دریافت نشد"), this,
                             QStringLiteral("سرویس چاپ این رایانه به سرور دسترسی ندارد. اتصال اینترنت را بررسی کنید."));
        co_return;
    }
    const QString code = answer.code;
    co_await PairPrintAgentSheet::show(this, ctx_.feature, code);
}

// Sends one test page to a printer of the given agent and reports the outcome in a toast. The
// device is looked up again at the tap, and nothing happens if it has left the list.
QCoro::Task<void> PrintersPage::sendTestPrint(QString deviceId, AgentPrinterInfo printer) {
    const auto *found = findDevice(deviceId);
    if (!found || !ctx_.testPrint) co_return;
    // Identifies a running test by agent and printer: agent a1 with printer p2 gives a1/p2. A
    // second tap on that printer is ignored until the first send ends, while another printer can
    // be tested meanwhile.
    const QString key = deviceId + QLatin1Char('/') + printer.id.value_or(QString());
    if (testPrinting_.contains(key)) co_return;
    testPrinting_.insert(key);
    // Both the device and the sender are copied before the wait. A refresh may replace the list
    // that found points into, and the page that owns ctx_ may be gone before the send returns.
    const PrintAgentDeviceModel device = *found;
    QPointer<PrintersPage> self(this);
    const TestPrintSender send = ctx_.testPrint;
    std::optional<QString> failure;
    // An abandoned wait is passed on, since it says nothing about the printer. Other failures are
    // turned into text here but shown only later, once the page is known to exist.
    try {
        co_await send(device, printer);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = userMessage(std::current_exception());
    }
    if (!self) co_return;
    testPrinting_.remove(key);
    if (failure) {
        QiroToast::showError(QStringLiteral("چاپ آزمایشی ارسال نشد"), this, *failure);
        co_return;
    }
    // Counted only after a send that did not throw, so failed tests do not appear as test prints.
    if (ctx_.tracker)
        ctx_.tracker->trackAction(QStringLiteral("test_print"), printer.id.value_or(QString()),
                                  QStringLiteral("printer_agent"));
    QiroToast::showMinimal(QStringLiteral("چاپ آزمایشی به «") + printer.name + QStringLiteral("» فرستاده شد."), this);
}

// Every save of the printer registry may change what the page shows (a
// removal waiting for the cloud); one redraw per turn of the event loop.
void PrintersPage::watchRegistry() {
    // Drops the watch on the previous registry, so a second call cannot leave two connections. On
    // the first call there is no connection yet and this has no effect.
    disconnect(registryConn_);
    PrinterRegistry *registry = ctx_.feature.repository().registry();
    if (!registry) return;
    QPointer<PrintersPage> self(this);
    registryConn_ = connect(registry, &PrinterRegistry::changes, this, [self] {
        // The flag joins several saves into one redraw: three saves in the same turn start one
        // timer. If render runs for another reason before the timer fires, it clears the flag and
        // the timer does nothing.
        if (!self || self->renderQueued_) return;
        self->renderQueued_ = true;
        QTimer::singleShot(0, self, [self] {
            if (self && self->renderQueued_) self->render();
        });
    });
}

// Opens the options of one agent over a raised copy of its card and carries out the choice. It
// needs both the device and its card on screen; if a redraw or refresh has removed either, it ends
// quietly.
QCoro::Task<void> PrintersPage::agentOptions(QString deviceId) {
    const auto *found = findDevice(deviceId);
    PrintAgentCard *card = nullptr;
    for (auto *c : body_->findChildren<PrintAgentCard *>())
        if (c->deviceId() == deviceId) card = c;
    if (!found || !card) co_return;
    // Copied because the list may be replaced while the overlay is open. The actions below then
    // work on the agent the user saw.
    const PrintAgentDeviceModel device = *found;
    QList<QiroOverlayOption> options{
        {QStringLiteral("details"), AppIcon::infoOutline, QStringLiteral("مشاهده مشخصات")}};
    // The LAN entry is offered only for an address that is not blank. The action further down
    // relies on this when it reads localIp without testing it.
    if (device.localIp && !device.localIp->trimmed().isEmpty())
        options << QiroOverlayOption{QStringLiteral("setAsLocalIp"), AppIcon::sensors,
                                     QStringLiteral("تنظیم IP مستقیم LAN")};
    if (ctx_.feature.canManagePrintAgents())
        options << QiroOverlayOption{QStringLiteral("delete"), AppIcon::linkOff, QStringLiteral("قطع اتصال سرویس"),
                                     true};
    QPointer<PrintersPage> self(this);
    // The raised card is the agent's own, without a tap; its options button closes the overlay with no choice.
    auto preview = std::make_shared<QPointer<QWidget>>();
    // The callback needs the very card that is being constructed, so it reads a shared pointer
    // filled in right afterwards. The inner QPointer turns null when the card is destroyed, and
    // then no route is popped.
    auto *raised = new PrintAgentCard(device, {}, [preview] {
        if (auto *route = *preview ? QiroModalRoute::of(*preview) : nullptr) route->pop();
    });
    *preview = raised;
    // The action button would sit over the raised card and its menu.
    QPointer<FabVisibilityNotifier> fab(ctx_.fab);
    if (fab) fab->set(false);
    const auto chosen = co_await showCardOptionsOverlay(this, card, options, raised);
    // Shown again before the page check, so the action button returns even when the page went away
    // during the overlay. The notifier is held by its own QPointer because it may also be gone.
    if (fab) fab->set(true);
    // Closing the overlay without a choice ends here, as does a page destroyed meanwhile.
    if (!self || !chosen || !chosen->isValid()) co_return;
    const QString action = chosen->toString();
    if (action == QLatin1String("details")) {
        co_await openAgentDetails(device.id);
    } else if (action == QLatin1String("setAsLocalIp")) {
        const QString ip = device.localIp->trimmed();
        // Through the notifier, so every printer screen shows the new address.
        ctx_.feature.localAgentIp().setIp(ip);
        QiroToast::showMinimal(QStringLiteral("آدرس ") + ip + QStringLiteral(" به عنوان چاپ مستقیم LAN تنظیم گردید."),
                               this);
    } else if (action == QLatin1String("delete")) {
        co_await confirmDeleteAgent(device);
    }
}

// Asks before disconnecting an agent. The device is taken by value, so the question and the
// deletion concern the same agent even if the list changes while the sheet is open.
QCoro::Task<void> PrintersPage::confirmDeleteAgent(PrintAgentDeviceModel device) {
    QPointer<PrintersPage> self(this);
    const QString question =
        QStringLiteral("آیا از حذف و قطع اتصال دستگاه \"") + device.name + QStringLiteral("\" اطمینان دارید؟");
    const bool ok =
        co_await QiroConfirmBottomSheet::show(this, QStringLiteral("حذف و قطع اتصال"), question,
                                              QStringLiteral("قطع اتصال سرویس چاپ"), QStringLiteral("انصراف"), true);
    if (!self || !ok) co_return;
    // The deletion is left to the feature, which offers an undo. The call is not awaited, so this
    // coroutine ends here.
    ctx_.feature.deleteDeviceWithUndo(this, device);
}

QCoro::Task<void> PrintersPage::openAgentDetails(QString deviceId) {
    const auto *found = findDevice(deviceId);
    if (!found) co_return;
    // The sheet gets a copy, because the pointer from findDevice may not outlast the wait for the
    // sheet to close.
    const PrintAgentDeviceModel device = *found;
    if (ctx_.tracker) ctx_.tracker->trackClick(device.id, QStringLiteral("printer_agent"));
    co_await PrintAgentDetailsSheet::show(this, ctx_.feature, device);
}

// Opens the same sheet as pairLocalAgent, but without a code from this computer's agent.
QCoro::Task<void> PrintersPage::openPairSheet() {
    const QString noCode;
    co_await PairPrintAgentSheet::show(this, ctx_.feature, noCode);
}

QCoro::Task<void> PrintersPage::openSetupGuide() {
    QPointer<PrintersPage> self(this);
    // The guide returns true when the user wants to go on to direct printing. The second sheet
    // then opens after the first has closed, provided the page still exists to be its parent.
    const bool direct = co_await PrintSetupGuideSheet::show(this);
    if (self && direct) co_await DirectPrintConfigSheet::show(this, ctx_.feature);
}

// The quick setup writes to one branch, so it needs a selected one. Without it the user gets a
// warning instead of a sheet.
QCoro::Task<void> PrintersPage::openRouteSetup() {
    const auto branch = ctx_.feature.rulesSelectedBranchId();
    if (!branch) {
        QiroToast::showWarning(QStringLiteral("لطفاً ابتدا یک شعبه را تعریف یا انتخاب نمایید."),
                               QStringLiteral("شعبه یافت نشد"), this);
        co_return;
    }
    co_await PrintRouteSetupSheet::show(this, ctx_.feature, *branch);
}

// ---- rules ----

const PrintRoutingRuleModel *PrintersPage::findRule(const QString &id) const {
    const auto branch = ctx_.feature.rulesSelectedBranchId();
    if (!branch) return nullptr;
    if (const auto *list = ctx_.feature.branchRules(*branch).valueOrNull())
        for (const auto &r : *list)
            if (r.id == id) return &r;
    return nullptr;
}

// Follows the rules of the selected branch and starts their load. It is called on every draw of
// the rules tab, so it returns at once while the branch is unchanged; otherwise connections would
// pile up.
void PrintersPage::watchRules() {
    const QString branch = ctx_.feature.rulesSelectedBranchId().value_or(QString());
    if (rulesConn_ && branch == watchedRulesBranch_) return;
    // The watch on the branch shown before is dropped, so its late changes no longer redraw the
    // page.
    disconnect(rulesConn_);
    watchedRulesBranch_ = branch;
    auto &state = ctx_.feature.branchRules(branch);
    QPointer<PrintersPage> self(this);
    rulesConn_ = state.watch(
        this,
        [self] {
            if (self && self->tab_ == PrinterTab::rules)
                QTimer::singleShot(0, self, [self] {
                    if (self) self->render();
                });
        },
        false);
    state.ensureLoaded();
}

// Draws the rules tab from top to bottom: branch field, count row, then error, skeleton, empty
// state or cards. Each early return leaves the parts already added in place, so the branch field
// stays usable when a branch's rules fail to load.
void PrintersPage::renderRules() {
    auto &feature = ctx_.feature;
    const auto branch = feature.rulesSelectedBranchId();
    // The section's own column: its gaps are 8 px, not the page's.
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    bodyLayout_->addLayout(column);
    const auto branches = feature.rulesBranches();
    // With a single branch there is nothing to choose, so the field is left out. It also needs the
    // branch list to be loaded.
    if (branches && branches->size() > 1) {
        BranchSelectorField::Params params;
        params.selectedBranchId = branch;
        params.branches = sheet_parts::branchSelectItems(*branches);
        // A user fixed to one branch sees it, and cannot change it.
        params.enabled = !feature.isBranchBound();
        if (params.enabled) params.onChanged = [this](const QString &id) { ctx_.feature.setRulesBranchOverride(id); };
        auto *field = new BranchSelectorField(std::move(params), nullptr, body_);
        field->setObjectName(QStringLiteral("printRulesBranchField"));
        column->addWidget(field);
        column->addSpacing(AppSpacing::sm);
    }
    // No branch selected has several causes, told apart here: the list is loaded and empty, it
    // failed to load, or it is still on its way. Rules cannot be asked for in any of them, hence
    // the return.
    if (!branch) {
        if (branches) {
            if (branches->empty()) {
                auto *empty = new EmptyStateView(
                    QStringLiteral("هیچ شعبه‌ای برای این مجموعه ثبت نشده است"),
                    QStringLiteral("برای تنظیم قوانین چاپ، ابتدا باید حداقل یک شعبه تعریف کنید."), AppIcon::storefront,
                    {}, {}, body_);
                empty->setObjectName(QStringLiteral("printRulesNoBranch"));
                column->addWidget(empty);
            }
        } else if (const std::exception_ptr error = feature.branchesError()) {
            auto *failed = new AppErrorState(
                QStringLiteral("خطا در بارگذاری شعب"), userMessage(error),
                [this] { ctx_.feature.reloadBranchChoices(); }, body_);
            failed->setObjectName(QStringLiteral("printRulesBranchesError"));
            column->addWidget(failed);
        } else {
            column->addWidget(cardSkeletons(true, body_, {0.0, 0.08}));
        }
        return;
    }
    // Comes before the state is read, so the load has been started and a branch seen for the first
    // time shows as loading.
    watchRules();
    const auto &value = feature.branchRules(*branch).state();
    const bool manage = feature.canManagePrinters();
    if (value.hasError())
        checkBranchOf(value.error(), *branch);
    else if (value.hasValue())
        branchesChecked_.remove(*branch);
    const PrintRules *rules = value.valueOrNull();
    // Rules kept from an earlier load count as loaded even if the last refresh failed. Loading
    // therefore means neither rules nor an error.
    const bool loading = !rules && !value.hasError();
    if (loading) {
        auto *header = new AppSkeleton(160, 16, SkeletonShape::roundedRectangle, std::nullopt, 0.0, body_);
        header->setObjectName(QStringLiteral("printRulesCountSkeleton"));
        column->addWidget(header);
    } else {
        // Twelve rules read as ۱۲ followed by the Persian words for print rules. With no rules, or
        // after a failed first load, a general title takes the place of a zero.
        const bool any = rules && !rules->empty();
        auto *count = label(any ? common::toPersianDigits(QString::number(rules->size())) + QStringLiteral(" قانون چاپ")
                                : QStringLiteral("مدیریت قوانین هدایت چاپ"),
                            14, 700, kMuted, body_, true);
        count->setObjectName(QStringLiteral("printRulesCount"));
        auto *countRow = new QHBoxLayout;
        countRow->addWidget(count, 1);
        if (manage) {
            auto *preset = new AppButton(QStringLiteral("تنظیم سریع مسیر چاپ"), AppButtonType::outline,
                                         AppIcon::settingsTune, body_);
            preset->setObjectName(QStringLiteral("printPresetButton"));
            connect(preset, &AppButton::clicked, this,
                    [this] { common::spawn(openRouteSetup(), QStringLiteral("print route setup")); });
            countRow->addWidget(preset, 0, Qt::AlignVCenter);
        }
        column->addLayout(countRow);
    }
    column->addSpacing(AppSpacing::sm);
    // Only a failure with no earlier rules to show gets the error view. The branch id is copied
    // for the retry, which then reloads the branch that failed even if the selection has moved on.
    if (value.hasError() && !rules) {
        const QString b = *branch;
        column->addWidget(new AppErrorState(
            QStringLiteral("خطا در بارگذاری قوانین چاپ"), userMessage(value.error()),
            [this, b] { common::spawn(ctx_.feature.refreshBranchRules(b), QStringLiteral("reload print rules")); },
            body_));
        return;
    }
    if (loading) {
        if (wide_)
            column->addWidget(cardSkeletons(true, body_, {0.0, 0.08}, true));
        else
            column->addWidget(cardSkeletons(true, body_));
        return;
    }
    // rules cannot be null from here on: null with an error returned above, and null without one
    // was the loading case.
    if (rules->empty()) {
        auto *empty = new EmptyStateView(
            QStringLiteral("هیچ قانون چاپی تعریف نشده است"),
            QStringLiteral(
                "برای هدایت خودکار فیش‌ها و فاکتورهای این شعبه به چاپگرها، یک قانون چاپ تعریف نمایید."),
            AppIcon::polyline, manage ? QStringLiteral("تعریف قانون چاپ") : QString(),
            manage
                ? std::function<void()>([this] { common::spawn(openNewRuleSheet(), QStringLiteral("new print rule")); })
                : std::function<void()>(),
            body_);
        empty->setObjectName(QStringLiteral("printRulesEmpty"));
        column->addWidget(empty);
        return;
    }
    // Wide: two equal columns 12 px apart, the first, third... rule in the
    // first; each column stacks on its own. Narrow: one column in list order.
    const QSet<QString> pending = feature.pendingRuleIds().value_or(QSet<QString>());
    auto *grid = new QHBoxLayout;
    grid->setSpacing(AppSpacing::md);
    const int columns = wide_ ? 2 : 1;
    QList<QVBoxLayout *> stacks;
    for (int c = 0; c < columns; ++c) {
        auto *stack = new QVBoxLayout;
        stack->setSpacing(0);
        grid->addLayout(stack, 1);
        stacks << stack;
    }
    for (int i = 0; i < int(rules->size()); ++i) {
        const PrintRoutingRuleModel &rule = (*rules)[i];
        const QString id = rule.id;
        // Stays empty for users who may not manage printers, so a tap on the card does not open
        // the form for them.
        std::function<void()> onTap;
        if (manage)
            onTap = [this, id] {
                // The rule is looked up at the tap, so the form starts from the rule as it is
                // listed then. If it has been deleted meanwhile, the tap does nothing.
                // openRuleSheet takes it by value, which ends the need for the pointer.
                if (const auto *r = findRule(id)) common::spawn(openRuleSheet(*r), QStringLiteral("edit print rule"));
            };
        auto *card = new PrintRuleCard(
            rule, pending.contains(id), onTap,
            [this, id] { common::spawn(ruleOptions(id), QStringLiteral("rule options")); }, body_);
        stacks[i % columns]->addWidget(card);
    }
    for (QVBoxLayout *stack : stacks)
        stack->addStretch(1);
    column->addLayout(grid);
}

// The counterpart of agentOptions for a rule. The rule and its card must both be present at the
// start, and the copy taken here serves the whole run, including the action chosen at the end.
QCoro::Task<void> PrintersPage::ruleOptions(QString ruleId) {
    const auto *found = findRule(ruleId);
    PrintRuleCard *card = nullptr;
    for (auto *c : body_->findChildren<PrintRuleCard *>())
        if (c->ruleId() == ruleId) card = c;
    if (!found || !card) co_return;
    const PrintRoutingRuleModel rule = *found;
    QList<QiroOverlayOption> options;
    // Edit, pause or resume, and delete are added only for users who may manage printers. The
    // middle entry names the opposite of the present state: an active rule offers to be
    // deactivated.
    if (ctx_.feature.canManagePrinters()) {
        options << QiroOverlayOption{QStringLiteral("edit"), AppIcon::edit, QStringLiteral("ویرایش قانون")};
        options << QiroOverlayOption{QStringLiteral("toggleActive"), rule.isActive ? AppIcon::pause : AppIcon::play,
                                     rule.isActive ? QStringLiteral("غیرفعال‌سازی")
                                                   : QStringLiteral("فعال‌سازی")};
        options << QiroOverlayOption{QStringLiteral("delete"), AppIcon::deleteOutline, QStringLiteral("حذف قانون"),
                                     true};
    }
    QPointer<PrintersPage> self(this);
    // The raised card is the rule's own, without a tap; its options button
    // closes the overlay with no choice.
    auto preview = std::make_shared<QPointer<QWidget>>();
    // The raised copy gets the same pending mark as the card on the page, so the rule looks the
    // same when lifted.
    auto *raised = new PrintRuleCard(rule, ctx_.feature.pendingRuleIds().value_or(QSet<QString>()).contains(rule.id),
                                     {}, [preview] {
                                         if (auto *route = *preview ? QiroModalRoute::of(*preview) : nullptr)
                                             route->pop();
                                     });
    *preview = raised;
    // The action button would sit over the raised card and its menu.
    QPointer<FabVisibilityNotifier> fab(ctx_.fab);
    if (fab) fab->set(false);
    // Scrolls the card and its menu into view first; none when the card went away meanwhile.
    const auto chosen = co_await showCardOptionsOverlay(this, card, options, raised);
    if (fab) fab->set(true);
    if (!self || !chosen || !chosen->isValid()) co_return;
    const QString action = chosen->toString();
    if (action == QLatin1String("edit"))
        co_await openRuleSheet(rule);
    else if (action == QLatin1String("toggleActive"))
        co_await toggleRule(rule);
    else if (action == QLatin1String("delete"))
        co_await confirmDeleteRule(rule);
}

// Switches a rule on or off. togglingRules_ holds the ids under way, so a second toggle of the
// same rule is ignored until the first ends, and two requests cannot both be built from the same
// old state.
QCoro::Task<void> PrintersPage::toggleRule(PrintRoutingRuleModel rule) {
    if (togglingRules_.contains(rule.id)) co_return;
    // The rule's own branch comes first; the selected one is used only when the rule names none.
    const QString branch =
        rule.branchId.isEmpty() ? ctx_.feature.rulesSelectedBranchId().value_or(QString()) : rule.branchId;
    togglingRules_.insert(rule.id);
    QPointer<PrintersPage> self(this);
    Json patch = Json::object();
    patch["branch_id"] = branch.toStdString();
    // The patch carries the new state, while rule keeps the old one: an active rule sends false
    // here and is tracked as deactivate below.
    patch["is_active"] = !rule.isActive;
    try {
        co_await ctx_.feature.updateRule(rule.id, patch, true);
        // Reached only when the update did not throw, so failed changes are not tracked. The page
        // check guards ctx_, which belongs to the page.
        if (self && ctx_.tracker)
            ctx_.tracker->trackAction(rule.isActive ? QStringLiteral("deactivate") : QStringLiteral("activate"),
                                      rule.id, QStringLiteral("printer_rule"),
                                      Json::object({{"branch_id", branch.toStdString()}}));
    } catch (...) {
        if (self)
            QiroToast::showError(QStringLiteral("خطا در تغییر وضعیت"), self, userMessage(std::current_exception()));
    }
    // Runs after success and after failure alike. Left in the set, the id would block further
    // toggles of this rule for as long as the page lives.
    if (self) self->togglingRules_.remove(rule.id);
}

// Asks before deleting a rule and then hands it to the feature's deletion with undo, as
// confirmDeleteAgent does for agents.
QCoro::Task<void> PrintersPage::confirmDeleteRule(PrintRoutingRuleModel rule) {
    QPointer<PrintersPage> self(this);
    // Read before the question is shown, since the selection may change while the sheet is open
    // and the deletion belongs to the section it was asked in.
    const QString sectionBranch = ctx_.feature.rulesSelectedBranchId().value_or(QString());
    const QString name =
        rule.printerName && !rule.printerName->isEmpty() ? *rule.printerName : QStringLiteral("این چاپگر");
    const QString question =
        QStringLiteral("آیا از حذف قانون چاپ برای \"") + name +
        QStringLiteral(
            "\" اطمینان دارید؟ در صورت حذف، سفارش‌ها به این چاپگر ارسال نخواهند شد.");
    const bool ok = co_await QiroConfirmBottomSheet::show(
        this, QStringLiteral("حذف قانون"), question, QStringLiteral("حذف قانون چاپ"), QStringLiteral("انصراف"), true);
    if (!self || !ok) co_return;
    ctx_.feature.deleteRuleWithUndo(this, rule, rule.printerName.value_or(QString()), sectionBranch);
}

QCoro::Task<void> PrintersPage::openNewRuleSheet() {
    const auto branch = ctx_.feature.rulesSelectedBranchId();
    // A new rule has no branch of its own to fall back on, so it cannot be started without a
    // selected one. The speed dial can lead here from either tab, even before the branches are
    // loaded.
    if (!branch || branch->isEmpty()) {
        QiroToast::showWarning(QStringLiteral("لطفاً ابتدا یک شعبه را تعریف یا انتخاب نمایید."),
                               QStringLiteral("شعبه یافت نشد"), this);
        co_return;
    }
    co_await PrintRuleFormSheet::show(this, ctx_.feature, *branch, std::nullopt);
}

QCoro::Task<void> PrintersPage::openRuleSheet(std::optional<PrintRoutingRuleModel> rule) {
    // An existing rule is edited under its own branch even if another is selected by now; the
    // selection serves only rules without one.
    const QString branch =
        rule && !rule->branchId.isEmpty() ? rule->branchId : ctx_.feature.rulesSelectedBranchId().value_or(QString());
    co_await PrintRuleFormSheet::show(this, ctx_.feature, branch, rule);
}

// Reloads what the visible tab shows. On the rules tab without a selected branch there is nothing
// to load, and the pull ends at once.
QCoro::Task<void> PrintersPage::refresh() {
    if (tab_ == PrinterTab::agents) {
        co_await ctx_.feature.refreshAgents();
        co_return;
    }
    if (const auto branch = ctx_.feature.rulesSelectedBranchId()) co_await ctx_.feature.refreshBranchRules(*branch);
}

} // namespace qiro::app::printers
