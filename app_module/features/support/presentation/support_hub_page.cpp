/*
 * Puts together the support page: header, search, status chips, summary card and the paged ticket
 * list, plus the layers on which its sheets stand. User input goes to the support state, and the
 * state's signals come back through showFilter() and showSummary(), so the widgets follow the
 * state. Changes in the vendor context run applyRights(), which adds or removes the ways to open a
 * new ticket. Sheets are stacked in layers_, bottom first: presentSheet() adds one, placeLayers()
 * positions them and closeSheet() removes one with whatever lies above it. The layers belong to
 * the window, so the page has to remove them itself.
 */
#include "features/support/presentation/support_hub_page.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "core/ui_presentation/router.h"
#include "features/auth/domain/vendor_context_state.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/support/presentation/support_cards.h"
#include "features/support/presentation/support_ui.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_layer.h"
#include "shared/widgets/page_states.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qiro::app::support {

namespace {

// The dimmed area behind a sheet. It is the parent of the sheet's scroll area, so deleting it
// deletes the sheet too.
class SupScrim : public QWidget {
public:
    explicit SupScrim(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(AppTheme::of(this).colors.scrim, 0.43));
    }
};

} // namespace

SupportHubPage::SupportHubPage(SupportPageDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("support_hub_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("support_header"));
    auto *head = new QHBoxLayout(header);
    head->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, 0);
    auto *back = new AppIconButton(AppIcon::arrowBack, 22, 40, {}, header);
    back->setObjectName(QStringLiteral("support_back"));
    back->setTooltip(QStringLiteral("بازگشت"));
    connect(back, &QAbstractButton::clicked, this, [this] {
        // There may be no router; the button then does nothing.
        if (Router *r = d_.app.router()) r->go(QStringLiteral("/settings"));
    });
    head->addWidget(back);
    auto *title = new SupLabel(QStringLiteral("مرکز پشتیبانی و راهنمایی"), header, SupLabel::Tone::normal, 20, true);
    title->setObjectName(QStringLiteral("support_title"));
    title->setWordWrap(true);
    head->addWidget(title, 1);

    auto *filters = new QWidget(this);
    auto *fv = new QVBoxLayout(filters);
    fv->setContentsMargins(AppSpacing::lg, AppSpacing::sm, AppSpacing::lg, 0);
    fv->setSpacing(AppSpacing::sm);
    search_ = new QLineEdit(filters);
    search_->setObjectName(QStringLiteral("support_search"));
    search_->setPlaceholderText(QStringLiteral("جستجو در شماره یا عنوان تیکت..."));
    search_->setClearButtonEnabled(true);
    fv->addWidget(search_);
    debounce_ = d_.app.clock().createTimer();
    // Sends the latest text, which is held in pendingSearch_ until the typing pauses.
    connect(debounce_.get(), &common::Timer::timeout, this, [this] { d_.state.setSearch(pendingSearch_); });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        pendingSearch_ = text;
        // Each keystroke restarts the wait. Three letters typed 100 ms apart lead to one search,
        // 350 ms after the third.
        debounce_->stop();
        debounce_->start(std::chrono::milliseconds(350), true);
    });
    auto *chipsHolder = new ChipRow({}, 0, filters);
    struct Chip {
        const char *key;
        const char *label;
    };
    const Chip rows[] = {{"all", "همه تیکت‌ها"},
                         {"in_progress", "در حال بررسی"},
                         {"waiting_vendor", "منتظر پاسخ من"},
                         {"open", "باز"},
                         {"resolved,closed", "حل شده و بسته"}};
    for (const Chip &c : rows) {
        auto *chip = new SupChip(QString::fromUtf8(c.label), chipsHolder->content());
        const QString key = QString::fromLatin1(c.key);
        // The comma is replaced in the object name alone: "resolved,closed" gives
        // "support_chip_resolved_closed". The property keeps the key unchanged, because
        // showFilter() compares it with the filter's status.
        chip->setObjectName(QStringLiteral("support_chip_") + QString(key).replace(u',', u'_'));
        chip->setProperty("statusKey", key);
        connect(chip, &QPushButton::clicked, this, [this, key] { d_.state.setStatus(key); });
        chipsHolder->addChip(chip);
        chips_ << chip;
    }
    fv->addWidget(chipsHolder);
    // The desk's summary card stands above the tickets; redrawn when the summary changes.
    summary_ = new QWidget(filters);
    summary_->setObjectName(QStringLiteral("support_summary_slot"));
    auto *sv = new QVBoxLayout(summary_);
    sv->setContentsMargins(0, AppSpacing::xs, 0, 0);
    fv->addWidget(summary_);

    // Three ticket placeholders while page 1 loads, their pulses a tenth apart.
    auto *loading = new AppSkeletonGroup;
    loading->setObjectName(QStringLiteral("support_loading"));
    auto *lv = new QVBoxLayout(loading);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(AppSpacing::sm);
    for (int i = 0; i < 3; ++i)
        lv->addWidget(supportTicketCardSkeleton(loading, 0.1 * i));

    PagedListPage::Params lp;
    lp.name = QStringLiteral("support");
    lp.header = header;
    lp.above = {filters};
    lp.loadingView = loading;
    lp.errorTitle = QStringLiteral("بارگذاری اطلاعات پشتیبانی با خطا مواجه شد.");
    lp.emptyTitle = QStringLiteral("تیکتی ثبت نشده است");
    lp.emptyDescription = emptyDescription();
    lp.emptyIcon = AppIcon::infoOutline;
    lp.emptyActionLabel = QStringLiteral("ثبت اولین تیکت");
    // Held through QPointer, so a call after the page has gone does nothing.
    lp.onEmptyAction = [self = QPointer<SupportHubPage>(this)] {
        if (self) self->openNewTicket();
    };
    lp.moreLabel = QString();
    lp.margins = QMargins(AppSpacing::lg, AppSpacing::sm, AppSpacing::lg, AppSpacing::lg);
    lp.reserveBottomNavigation = true;
    PagedListPage::Rows<SupportTicket> rowsOf;
    rowsOf.create = [this](const SupportTicket &t) {
        auto *card = new SupportTicketCard(t);
        // The ticket is captured by value, so the conversation opens with the data the card was
        // made from, even if the list has changed since.
        connect(card, &SupportTicketCard::tapped, this, [this, t](const QString &id) {
            d_.app.interactionTracker().trackClick(QStringLiteral("ticket_") + id, QStringLiteral("support"));
            openTicketConversation(sheetDeps(), t);
        });
        return card;
    };
    // The list loads for the filter kept from an earlier visit before the page watches it.
    d_.state.ensureLoaded();
    // Must be set before the three calls at the end of the constructor, since showFilter() and
    // applyRights() use list_.
    list_ = new PagedListPage(std::move(lp), d_.state.list(), std::move(rowsOf), this);
    outer->addWidget(list_);

    connect(&d_.state, &SupportState::summaryChanged, this, [this] { showSummary(); });
    connect(&d_.state, &SupportState::filterChanged, this, [this] { showFilter(); });
    connect(&d_.app.vendorContext(), &StateBase::changed, this, [this] { applyRights(); });
    d_.app.interactionTracker().trackView(QStringLiteral("support_hub"), QStringLiteral("support"));
    // The signals report later changes only, so the first state is brought in by hand.
    showFilter();
    showSummary();
    applyRights();
}

// A scrim that is already gone reads as null through its guarded pointer, and deleting null does
// nothing.
SupportHubPage::~SupportHubPage() {
    // The layers stand on the window, not on the page.
    for (const Layer &l : layers_)
        delete l.scrim.data();
}

void SupportHubPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Done on show because the page may not be in its final window when it is constructed.
    // Repeated shows are harmless: Qt keeps one installation of the same filter. A page that is
    // its own window gets its resizes through resizeEvent().
    if (window() != this) window()->installEventFilter(this);
}

bool SupportHubPage::canManage() const { return d_.app.vendorContext().state().canManage(QStringLiteral("support")); }

void SupportHubPage::openNewTicket() {
    d_.app.interactionTracker().trackClick(QStringLiteral("open_new_ticket_button"), QStringLiteral("support"));
    // The sheet is made without a parent; presentSheet() gives it one and with that an owner.
    presentSheet(new NewTicketSheet(sheetDeps()));
}

QString SupportHubPage::emptyDescription() const {
    const SupportFilter &f = d_.state.filter();
    // A status other than "all" or an active search counts as filtered. An empty list then says
    // that nothing matched instead of inviting a first ticket.
    const bool filtered = f.status != QLatin1String("all") || f.searchQuery.has_value();
    return filtered ? QStringLiteral("هیچ تیکتی با فیلترهای انتخاب شده یافت نشد.")
                    : QStringLiteral("در صورت بروز هرگونه مشکل یا سوال در استفاده از سامانه، "
                                     "تیکت جدید ثبت کنید.");
}

// Checks the chip whose key equals the filter's status and unchecks the others. The empty view's
// text is renewed as well, because it depends on the filter.
void SupportHubPage::showFilter() {
    const SupportFilter &f = d_.state.filter();
    for (QPushButton *chip : chips_)
        chip->setChecked(chip->property("statusKey").toString() == f.status);
    list_->emptyView()->setTexts(QStringLiteral("تیکتی ثبت نشده است"), emptyDescription());
}

void SupportHubPage::applyRights() {
    // Has to come first: it creates or deletes dial_, which decides the bottom space below.
    syncDial();
    // The list keeps room for the shell's action button too, above the bar's own room.
    list_->setBottomSpace(dial_ ? QiroBottomNavigationMetrics::kFab + QiroBottomNavigationMetrics::kGap : 0);
    if (AppButton *first = list_->emptyView()->actionButton()) {
        first->setObjectName(QStringLiteral("support_first_ticket"));
        first->setVisible(canManage());
    }
}

void SupportHubPage::showSummary() {
    auto *l = static_cast<QVBoxLayout *>(summary_->layout());
    // True for a first load alone. A reload with a summary at hand keeps showing that one.
    const bool placeholder = d_.state.summaryPhase() == LoadPhase::loading && !d_.state.hasSummary();
    // A reload that brings the same summary keeps its card.
    if (auto *shown = summary_->findChild<SupportHeroCard *>(QString(), Qt::FindDirectChildrenOnly);
        shown && !placeholder && shown->isVisibleTo(summary_) && shown->summary() == d_.state.summary())
        return;
    clearLayout(l);
    // Loading for the first time: its placeholder; failed: the last summary, else the built-in one.
    if (placeholder) {
        // The placeholder sits inside a group of its own, so the search for a direct
        // SupportHeroCard child above does not meet it.
        auto *group = new AppSkeletonGroup(summary_);
        auto *gl = new QVBoxLayout(group);
        gl->setContentsMargins(0, 0, 0, 0);
        gl->addWidget(supportHeroCardSkeleton(group));
        l->addWidget(group);
        return;
    }
    l->addWidget(new SupportHeroCard(
        d_.state.summary(), HeroCardServices{d_.app.urlLauncher(), d_.app.toastService(), &d_.app.interactionTracker()},
        summary_));
}

// The shell's action button offers a new ticket to those who may manage support.
void SupportHubPage::syncDial() {
    if (!canManage()) {
        // Deleting clears the guarded pointer, so applyRights() sees no dial and a later return of
        // the right creates a new one. Without a dial this does nothing.
        delete dial_.data();
        return;
    }
    // Rights may be reported again without a change; an existing dial is kept.
    if (dial_) return;
    SpeedDialOption add;
    add.icon = NavGlyph::ticket;
    add.label = QStringLiteral("تیکت جدید");
    // The shell keeps the options a moment after the page has gone.
    const QPointer<SupportHubPage> self(this);
    add.onTap = [self] {
        if (self) self->openNewTicket();
    };
    dial_ = SpeedDialRegistrar::options(d_.app.speedDialOptions(), {add}, std::nullopt, this);
    dial_->setObjectName(QStringLiteral("support_speed_dial"));
    dial_->show();
}

// Builds a layer from the outside in: scrim on the window, scroll area, panel, sheet. Each owns
// the next, so removing the scrim removes the rest. A new sheet goes on top of those already open.
void SupportHubPage::presentSheet(QWidget *sheet) {
    Layer layer;
    // Over the whole window, the shell's bars included.
    auto *scrim = new SupScrim(window());
    scrim->setObjectName(QStringLiteral("support_layer"));
    markPageLayer(scrim);
    // Lets eventFilter() see taps beside the panel.
    scrim->installEventFilter(this);
    auto *scroll = new QScrollArea(scrim);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *panel =
        new SupPanel(nullptr, 18, [](const ThemeData &t) { return qMakePair(t.colors.surface, t.dividerColor); });
    panel->setObjectName(QStringLiteral("support_sheet_panel"));
    auto *pv = new QVBoxLayout(panel);
    pv->setContentsMargins(0, 0, 0, 0);
    sheet->setParent(panel);
    pv->addWidget(sheet);
    // The scroll area takes ownership of the panel here. This must happen before placeLayers(),
    // which asks the scroll area's widget for its size hint.
    scroll->setWidget(panel);
    layer.scrim = scrim;
    layer.panel = scroll;
    layer.sheet = sheet;
    // Appended before placeLayers(), because that walks the list. The order of the list is the
    // stacking order that closeSheet() and topSheet() rely on.
    layers_ << layer;
    placeLayers();
    scrim->show();
    scrim->raise();
}

// Takes layers off the top until the given sheet's own is gone: with three layers, closing the
// middle one removes the third, then the second, and leaves the first. A sheet that is not in the
// list changes nothing.
void SupportHubPage::closeSheet(QWidget *sheet) {
    for (int i = 0; i < layers_.size(); ++i) {
        if (layers_[i].sheet != sheet) continue;
        while (layers_.size() > i) {
            Layer l = layers_.takeLast();
            if (l.scrim) {
                l.scrim->hide();
                // Deletion is deferred because sheets call this from their own click handlers and
                // go on running code afterwards. Hiding first makes the sheet vanish at once.
                l.scrim->deleteLater();
            }
        }
        return;
    }
}

// Searches from the top down and skips layers whose sheet has been destroyed; null when none is
// left.
QWidget *SupportHubPage::topSheet() const {
    for (int i = layers_.size() - 1; i >= 0; --i)
        if (layers_[i].sheet) return layers_[i].sheet;
    return nullptr;
}

void SupportHubPage::placeLayers() {
    for (const Layer &l : layers_) {
        if (!l.scrim || !l.panel) continue;
        const QWidget *area = l.scrim->parentWidget();
        l.scrim->setGeometry(area->rect());
        const int width = area->width();
        const int height = area->height() - 40; // below the title bar
        // At most 720 wide with 8 pixels free on each side: an area of 1000 gives 720, one of 400
        // gives 384.
        const int w = std::min(width - 16, 720);
        // Follows the contents between limits. In an area 800 high, height is 760: a size hint of
        // 400 gives 404, a hint of 150 is raised to 320, and one of 900 is held at 736, where the
        // panel scrolls.
        const int h = std::min(height - 24, std::max(320, l.panel->widget()->sizeHint().height() + 4));
        const bool conversation = l.sheet && l.sheet->objectName() == QLatin1String("support_conversation_sheet");
        // The conversation takes the full height whatever its hint, so it does not grow and shrink
        // with its messages.
        const int panelHeight = conversation ? height - 24 : h;
        // Centred sideways and 8 pixels above the bottom. For an area of 1000 by 800 and a panel
        // of 720 by 404 that is x = 140 and y = 800 - 404 - 8 = 388.
        l.panel->setGeometry((width - w) / 2, area->height() - panelHeight - 8, w, panelHeight);
    }
}

void SupportHubPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeLayers();
}

bool SupportHubPage::eventFilter(QObject *watched, QEvent *event) {
    // The window has its new size when this event arrives, so the layers can be placed right away.
    // The event is not consumed and the window still handles it.
    if (watched == window() && event->type() == QEvent::Resize) placeLayers();
    // A tap on the dimmed area closes the sheet on top.
    if (event->type() == QEvent::MouseButtonRelease && !layers_.isEmpty() && watched == layers_.last().scrim) {
        auto *me = static_cast<QMouseEvent *>(event);
        // The panel's geometry and the event position are both in the scrim's coordinates. The
        // test is needed because releases that the sheet's widgets ignore travel up to the scrim
        // too, and those must not close it.
        if (layers_.last().panel && !layers_.last().panel->geometry().contains(me->position().toPoint()))
            closeSheet(layers_.last().sheet);
        // Consumed in both cases, so a release on the layer goes no further.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qiro::app::support
