/*
 * Lists the branches a waiter can choose from, preselects a suggested one and leads on to the
 * floor. The floor state's changed signal and the answers of the branches lookup both run
 * rebuild(), which clears the rows and makes them again around effectiveChoice(). A tap stays on
 * this page; the shared state learns of it when confirm() calls selectBranch(). Once the lookup
 * has settled with at most one branch, forwardWhenNothingToChoose() skips the choice and navigates
 * by itself, a single time.
 */
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/lookups_state.h"
#include "features/feature_kit/app_services.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/components/app_back_button.h"
#include "shared/components/app_radio.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"
#include <QHBoxLayout>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiro::app::waiter {

WaiterBranchPage::WaiterBranchPage(AppServices &app, WaiterFloorState &state, QWidget *parent)
    : QWidget(parent), app_(app), state_(state) {
    setObjectName(QStringLiteral("waiter_branch_page"));
    // Child widgets inherit this direction, so the leading alignment given to the back button
    // below means the right edge.
    setLayoutDirection(Qt::RightToLeft);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::xxl));
    // Back at the top start corner: to the dashboard.
    auto *back = new AppBackButton(std::nullopt, QStringLiteral("/dashboard"), AppBackButtonVariant::ghost, this);
    back->setObjectName(QStringLiteral("waiter_branch_back"));
    back->setOnPressed([this] {
        if (Router *router = app_.router()) router->go(QStringLiteral("/dashboard"));
    });
    outer->addWidget(back, 0, Qt::AlignLeading | Qt::AlignTop);
    auto *card = new QWidget(this);
    card->setMaximumWidth(440);
    auto *v = new QVBoxLayout(card);
    auto *icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("waiter_branch_icon"));
    // The pixmap has the theme's colour baked in, so it is made inside the callback from the theme
    // handed over, not once beforehand.
    followThemeOf(icon, [icon](const ThemeData &t) {
        icon->setPixmap(AppIcons::icon(AppIcon::storefront, 40, t.status.active).pixmap(40, 40));
    });
    v->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("انتخاب شعبه سالن"), card);
    QFont f = title->font();
    f.setPixelSize(18);
    f.setBold(true);
    title->setFont(f);
    v->addWidget(title);
    v->addWidget(new QLabel(
        QStringLiteral(
            "شعبه‌ای که هم‌اکنون در آن حضور دارید را انتخاب کنید"),
        card));
    // The rows get a widget of their own, so that rebuild() can empty their layout without
    // touching the title above or the confirm button below.
    auto *list = new QWidget(card);
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(AppSpacing::insets(0, AppSpacing::sm));
    v->addWidget(list);
    enter_ = new AppButton(QStringLiteral("ورود به سالن"), AppButtonType::primary, AppIcon::none, card);
    enter_->setObjectName(QStringLiteral("waiter_branch_confirm"));
    enter_->setOnPressed([this] { confirm(); });
    v->addWidget(enter_);
    // The card scrolls when the branches outgrow the window.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("waiter_branch_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Needs no parent: setWidget() below hands its ownership to the scroll area.
    auto *holder = new QWidget;
    auto *hv = new QVBoxLayout(holder);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->addWidget(card, 0, Qt::AlignHCenter | Qt::AlignTop);
    hv->addStretch(1);
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);
    app_.interactionTracker().trackView(QStringLiteral("waiter_branch_select"), QStringLiteral("navigation"),
                                        Json::object({{"screen", "waiter_branch_select_page"}}));
    connect(&state_, &WaiterFloorState::changed, this, [this] { rebuild(); });
    // The first fill is made by hand, since the signal reports later changes only. The
    // nearest-branch search starts after the connection, so a change it reports finds rebuild()
    // listening.
    rebuild();
    common::spawn(state_.resolveNearestBranch(), QStringLiteral("waiter nearest branch"));
    // With one branch (or none) there is nothing to choose: on to the floor,
    // once the lookup has answered (a lookup that failed reads as none).
    app_.branchesLookup().watch(this, [this] {
        rebuild();
        forwardWhenNothingToChoose();
    });
}

// Runs on each answer of the lookup, but navigates at most once: forwarded_ is set before the call
// is queued, so a second answer cannot queue another.
void WaiterBranchPage::forwardWhenNothingToChoose() {
    if (forwarded_) return;
    const BranchesLookup &lookup = app_.branchesLookup();
    // A reload that still holds an earlier value passes this test and is judged by the branches
    // already known.
    if (lookup.isLoading() && !lookup.valueOrNull()) return;
    // forwarded_ stays false here, so a later answer with fewer branches can still move on.
    if (state_.branches().size() > 1) return;
    forwarded_ = true;
    // The navigation waits for the event loop, so the page is not replaced while its own lookup
    // callback is running. It may be gone by then, which the guarded pointer tells.
    QPointer<WaiterBranchPage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            // Read again, as the list may have changed while the call was queued. With no branch
            // the floor opens without a selection.
            const std::vector<BranchLookupItem> list = self->state_.branches();
            if (!list.empty()) self->state_.selectBranch(list.front().id);
            if (Router *router = self->app_.router()) router->go(QStringLiteral("/waiter"));
        },
        Qt::QueuedConnection);
}

// The first source that has a value wins: this page's tap, the branch chosen by hand earlier, the
// nearest one, then the state's current branch. With nearest B and a tap on A the result is A,
// even if the location search answers after the tap. With none of the first three and no branches
// it is empty, which keeps the confirm button off.
QString WaiterBranchPage::effectiveChoice() const {
    if (tapped_) return *tapped_;
    if (state_.manualBranchId()) return *state_.manualBranchId();
    if (state_.nearestBranchId()) return *state_.nearestBranchId();
    const std::vector<BranchLookupItem> list = state_.branches();
    return list.empty() ? QString() : state_.branchId();
}

void WaiterBranchPage::tapBranch(const QString &id) {
    tapped_ = id;
    rebuild();
}

void WaiterBranchPage::confirm() {
    const QString id = effectiveChoice();
    if (id.isEmpty()) return;
    // Selected before navigating, so the floor opens on the confirmed branch.
    state_.selectBranch(id);
    app_.interactionTracker().trackClick(id, QStringLiteral("branch"),
                                         Json::object({{"action", "confirm_waiter_branch"}}));
    if (Router *router = app_.router()) router->go(QStringLiteral("/waiter"));
}

void WaiterBranchPage::rebuild() {
    clearLayout(rows_);
    const std::vector<BranchLookupItem> list = state_.branches();
    // Set before the early returns below, so the button is also right while the list is loading or
    // empty.
    if (enter_) enter_->setEnabled(!effectiveChoice().isEmpty());
    const BranchesLookup &lookup = app_.branchesLookup();
    if (list.empty() && lookup.isLoading() && !lookup.valueOrNull()) {
        // The lookup has not answered yet: two placeholder rows.
        for (int i = 0; i < 2; ++i)
            rows_->addWidget(new AppSkeleton(-1, 60, SkeletonShape::roundedRectangle, std::nullopt, 0, this));
        return;
    }
    if (list.empty()) {
        rows_->addWidget(
            new QLabel(QStringLiteral("شعبه‌ای برای این مجموعه تعریف نشده است.")));
        return;
    }
    // Location only adds a line above the list; the branches can be tapped while the search still
    // runs.
    if (state_.isResolvingLocation()) {
        auto *resolving = new QHBoxLayout;
        resolving->addWidget(new AppSpinner(16));
        resolving->addWidget(new QLabel(QStringLiteral("در حال شناسایی نزدیک‌ترین شعبه...")),
                             1);
        rows_->addLayout(resolving);
    } else if (state_.nearestBranchId())
        rows_->addWidget(new QLabel(
            QStringLiteral("نزدیک‌ترین شعبه با موقعیت مکانی پیشنهاد شد")));
    const QString chosen = effectiveChoice();
    for (const BranchLookupItem &b : list) {
        const OptText distance = state_.distanceText(b.id);
        QStringList details;
        // An unset nearest id equals no branch, so without a location no row gets this mark.
        if (state_.nearestBranchId() == b.id) details << QStringLiteral("نزدیک‌ترین");
        if (b.venueName) details << common::toPersianDigits(*b.venueName);
        if (distance) details << *distance; // kept in the Western digits the distance text writes
        // The radio at the reading side, then the name and its details.
        auto *row = new AppRadioCard(b.id, chosen, b.name, details.join(QStringLiteral("، ")), AppIcon::none, this);
        row->setObjectName(QStringLiteral("waiter_branch_") + b.id);
        row->setOnChanged([this](const QString &id) { tapBranch(id); });
        rows_->addWidget(row);
    }
}

} // namespace qiro::app::waiter
