/*
 * Runs the setup of a display, in which a branch is chosen and then what plays there: all of its
 * active menus or a hand-picked set. The page keeps its state in members, and after a change
 * render() clears the layout and builds it again from them. start() first fills those members from
 * the display's present configuration, loadMenus() fetches the menus of the chosen branch, and
 * submit() checks and sends the result. When only one branch is possible, the branch step is left
 * out. Coroutines check that the page still exists before they render after a wait.
 */
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "features/displays/presentation/display_pages.h"
#include "features/displays/presentation/display_sheet_parts.h"

#include "common/text/persian_digits.h"
#include "shared/components/app_images.h"
#include "shared/components/media/app_image_picker_sheet.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/displays/presentation/display_ui.h"
#include "shared/components/app_radio.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scanner/app_qr_scanner_dialog.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/text_input_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <QPainter>

namespace qiro::app::displays {

using namespace sheet_parts;

namespace {

// Calls back when the watched widget crosses a width, to lay its buttons out again.
class SetupWidthWatch : public QObject {
public:
    // The watcher is a child of the watched widget, so it is destroyed together with it and needs
    // no other owner.
    SetupWidthWatch(QWidget *watched, int threshold, std::function<void()> onCross)
        : QObject(watched), threshold_(threshold), onCross_(std::move(onCross)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Resize) {
            // Only a change of side counts. With a threshold of 480, going from 500 to 470 calls
            // back once, and going on to 460 does nothing. As the flag starts as wide, a first
            // resize to 400 also calls back.
            const bool narrow = static_cast<QWidget *>(o)->width() < threshold_;
            if (narrow != narrow_) {
                narrow_ = narrow;
                // The callback waits for the next turn of the event loop, because it rebuilds the
                // layout of the very widget whose resize is being handled. With the watcher as
                // context, a pending call is dropped if the widget goes first.
                QTimer::singleShot(0, this, [this] { onCross_(); });
            }
        }
        return false;
    }

private:
    int threshold_;
    bool narrow_ = false;
    std::function<void()> onCross_;
};

} // namespace

// The parameters have been moved from by the time the body runs, so it reads deps_ and id_
// instead. The first render() shows the loading state, since started_ is still false, and start()
// then replaces it. The 480 given to the width watcher must match the width at which render()
// stacks the buttons, or the rows would not switch when the page is resized.
DisplaySetupPage::DisplaySetupPage(DisplaysPageDeps deps, QString id, std::optional<QString> branchId,
                                   std::function<void(bool)> done, QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)), id_(std::move(id)), done_(std::move(done)), branchId_(branchId) {
    setObjectName(QStringLiteral("display_setup_page"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(AppSpacing::md);
    if (deps_.state.tracker())
        deps_.state.tracker()->trackView(id_ + QStringLiteral("_setup_wizard"), QStringLiteral("displays"));
    if (deps_.onBranchesChanged) deps_.onBranchesChanged(this, [this] { render(); });
    new SetupWidthWatch(this, 480, [this] { render(); });
    render();
    common::spawn(start(), QStringLiteral("display setup"));
}

// True when there is nothing to choose: the session is bound to a branch, or the list holds
// exactly one. With three branches and no session branch it is false, and so it is with none.
bool DisplaySetupPage::singleStep() const {
    const int count = deps_.branches ? int(deps_.branches().size()) : 0;
    return deps_.sessionBranch().has_value() || count == 1;
}

// The page starts from what the display plays now, not from "automatic".
QCoro::Task<void> DisplaySetupPage::start() {
    // Closing the page does not by itself stop this coroutine, so members are touched after a wait
    // only once this pointer has been checked.
    const QPointer<QWidget> alive(this);
    try {
        const QString id = id_;
        const ApiResponse<DigitalDisplay> answer = co_await deps_.state.repository().getDisplay(id);
        if (!alive) co_return;
        const DisplayConfiguration config = answer.data.configurationOrDefault();
        // A branch given by the caller wins over the one saved in the display's configuration.
        if (!branchId_) branchId_ = config.branchId;
        // A mode other than these two is ignored and mode_ keeps its initial value, because the
        // page has a card for just these two.
        if (config.menuMode == QLatin1String("specific") || config.menuMode == QLatin1String("automatic"))
            mode_ = config.menuMode;
        selected_.clear();
        for (const DisplayBranchMenuSummary &m : answer.data.selectedMenus)
            selected_ << m.id;
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        // Without the display the page starts empty, as before.
    }
    if (!alive) co_return;
    // Set after a failed load too. Otherwise render() would stay on the loading state and the
    // display could not be set up at all.
    started_ = true;
    if (singleStep() || (branchId_ && !branchId_->isEmpty() && step_ == 1 && singleStep())) step_ = 2;
    if (singleStep()) step_ = 2;
    render();
    co_await loadMenus();
}

// The menus have three states that render() tells apart: no list and no error means loading, an
// error means the load failed, and a list, even an empty one, means it finished. Without a branch
// or a menu source nothing is loaded.
QCoro::Task<void> DisplaySetupPage::loadMenus() {
    if (!branchId_ || branchId_->isEmpty() || !deps_.branchMenus) co_return;
    const QPointer<QWidget> alive(this);
    // Both are reset before rendering, so the menus or the error of an earlier load give way to
    // the loading state.
    menus_.reset();
    menusError_.reset();
    render();
    const QString branch = *branchId_;
    try {
        const QList<DisplayBranchMenu> menus = co_await deps_.branchMenus(branch);
        if (!alive) co_return;
        // The branch may have changed during the wait. If A was asked for and B chosen before the
        // answer came, branch is "A" and branchId_ is "B", so A's menus are dropped and not shown
        // under B.
        if (branchId_ == branch) menus_ = menus;
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        if (!alive) co_return;
        menusError_ = userMessage(std::current_exception());
    }
    render();
}

// Choosing the same branch again does nothing, which keeps the ticked menus. A real change clears
// them, since those ids belong to the previous branch. An empty id is stored as it is and is
// treated elsewhere as no branch chosen.
void DisplaySetupPage::setBranch(const QString &id) {
    if (branchId_ == id) return;
    branchId_ = id;
    selected_.clear();
    common::spawn(loadMenus(), QStringLiteral("setup menus"));
    render();
}

// The ticked menus are kept when the mode changes, so going to automatic and back to specific
// brings them back. submit() leaves them out while the mode is automatic.
void DisplaySetupPage::setMode(const QString &mode) {
    mode_ = mode;
    render();
}

// The list keeps the order of ticking, and submit() sends it in that order. Starting from A, B,
// unticking A and ticking it again gives B, A.
void DisplaySetupPage::toggleMenu(const QString &id) {
    if (selected_.contains(id))
        selected_.removeAll(id);
    else
        selected_ << id;
    render();
}

// Does not check that a branch is chosen. The first step's button is disabled without one, and
// render() shows a notice if the second step is reached that way.
void DisplaySetupPage::goToStep(int step) {
    step_ = step;
    render();
}

QCoro::Task<void> DisplaySetupPage::submit() {
    // The right to manage is checked again here, because it may have changed since the button was
    // drawn. A press during a running submit is dropped.
    if (submitting_ || !deps_.canManage()) co_return;
    if (!branchId_ || branchId_->isEmpty()) {
        QiroToast::showWarning(QStringLiteral("لطفاً یک شعبه را برای این نمایشگر انتخاب کنید."),
                               QStringLiteral("انتخاب شعبه"), this);
        // Sends the user back to the branch step, which exists only when there is a choice to
        // make.
        if (!singleStep()) goToStep(1);
        co_return;
    }
    if (mode_ == QLatin1String("specific") && selected_.isEmpty()) {
        QiroToast::showWarning(QStringLiteral("در حالت اختصاصی، باید حداقل یک منو را انتخاب نمایید."),
                               QStringLiteral("انتخاب حداقل یک منو"), this);
        co_return;
    }
    const QPointer<QWidget> alive(this);
    // Set before the request starts, so a second press returns at the top of this method. The
    // render() after it puts the button into its loading state.
    submitting_ = true;
    render();
    Json body = Json::object({{"branch_id", branchId_->toStdString()}, {"menu_mode", mode_.toStdString()}});
    // The ids go along only in specific mode. Two ticked menus give "menu_mode": "specific" with
    // "branch_menu_ids": ["m1", "m2"], while automatic sends no such key.
    if (mode_ == QLatin1String("specific")) {
        Json ids = Json::array();
        for (const QString &m : selected_)
            ids.push_back(m.toStdString());
        body["branch_menu_ids"] = ids;
    }
    std::optional<QString> failure;
    DisplaysState &state = deps_.state;
    const QString id = id_;
    try {
        co_await state.updateDisplaySetup(id, body);
        if (state.tracker())
            state.tracker()->trackAction(QStringLiteral("complete_setup"), id, QStringLiteral("displays"),
                                         Json{{"branch_id", body["branch_id"]},
                                              {"menu_mode", mode_.toStdString()},
                                              {"selected_menus_count", int(selected_.size())}});
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = userMessage(std::current_exception());
    }
    if (!alive) co_return;
    // Released on success and on failure alike. After a failure the page stays open with its
    // choices, so the user can submit again.
    submitting_ = false;
    render();
    if (failure) {
        QiroToast::showError(QStringLiteral("خطا در ثبت تنظیمات"), this, *failure);
        co_return;
    }
    // The callback may be empty: showDisplaySetup passes none and learns the outcome from the
    // value the sheet is closed with.
    if (done_) done_(true);
    closeSheet(this, QVariant(true));
}

namespace {
// The two steps of the setup: numbered badges joined by a short line; the
// first goes back to its step while the second is shown.
class SetupStepHeader : public QWidget {
public:
    SetupStepHeader(int step, bool branchChosen, std::function<void()> backToFirst)
        : step_(step), chosen_(branchChosen), back_(std::move(backToFirst)) {
        setFixedHeight(36);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (step_ == 2) setCursor(Qt::PointingHandCursor);
    }
    // Where each badge's circle and label stand, in reading order.
    QRectF badgeRect(int index) const {
        const qreal w = 130;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const qreal x = index == 0 ? 0 : w + 40;
        return rtl ? QRectF(width() - x - w, 4, w, 28) : QRectF(x, 4, w, 28);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Only the first badge reacts, and only on the second step. Moving forward is left to the
        // page's own button.
        if (step_ == 2 && back_ && badgeRect(0).contains(e->position())) back_();
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QString labels[2] = {QStringLiteral("شعبه متصل"), QStringLiteral("حالت و منوها")};
        // The joining line.
        const QRectF a = badgeRect(0), b = badgeRect(1);
        const qreal y = a.center().y();
        p.setPen(QPen(chosen_ ? t.colors.primary : withOpacity(t.colors.outlineVariant, 0.6), 2));
        // The line stops 8 short of each badge, leaving 24 of the gap of 40. Right to left it runs
        // from the left edge of the first badge to the right edge of the second.
        p.drawLine(QPointF(rtl ? a.left() - 8 : a.right() + 8, y), QPointF(rtl ? b.right() + 8 : b.left() - 8, y));
        for (int i = 0; i < 2; ++i) {
            const QRectF r = badgeRect(i);
            const bool active = step_ == i + 1;
            // Only the first step can be shown as done, and only once a branch is chosen and the
            // page has moved past it. The second is either active or still to come.
            const bool done = i == 0 && chosen_ && step_ != 1;
            const QRectF circle(rtl ? r.right() - 24 : r.left(), r.top() + 2, 24, 24);
            if (active) {
                p.setPen(Qt::NoPen);
                p.setBrush(t.colors.primary);
                p.drawEllipse(circle);
                p.setPen(Qt::white);
            } else if (done) {
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(t.colors.primary, 0.18));
                p.drawEllipse(circle);
            } else {
                p.setPen(QPen(t.colors.outlineVariant, 1.2));
                p.setBrush(Qt::NoBrush);
                // The pen is 1.2 wide and is drawn centred on the outline, so shrinking by half of
                // it keeps the ring within the same 24 as the filled circles.
                p.drawEllipse(circle.adjusted(0.6, 0.6, -0.6, -0.6));
                p.setPen(t.colors.onSurfaceVariant);
            }
            if (done) {
                AppIcons::paint(p, AppIcon::check, circle.adjusted(5, 5, -5, -5), t.colors.primary, rtl);
            } else {
                p.setFont(AppTypography::figures(12, 700));
                p.drawText(circle, Qt::AlignCenter, common::toPersianDigits(QString::number(i + 1)));
            }
            p.setPen(active ? t.colors.primary : t.colors.onSurfaceVariant);
            p.setFont(AppTypography::font(12, active ? 700 : 500));
            // The 30 taken off is the circle's 24 plus a gap of 6, on the side where the circle
            // stands.
            const QRectF text = rtl ? QRectF(r.left(), r.top(), r.width() - 30, r.height())
                                    : QRectF(r.left() + 30, r.top(), r.width() - 30, r.height());
            // AlignAbsolute stops Qt from swapping left and right in a right-to-left layout. The
            // side has already been worked out here, and a second swap would undo it.
            p.drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), labels[i]);
        }
    }

private:
    int step_;
    bool chosen_;
    std::function<void()> back_;
};
} // namespace

// The checks run in order and the first that applies fills the page alone: no right to view, still
// loading, branches failed, no branches. These states return without emitting rendered(), which
// follows only a drawn step.
void DisplaySetupPage::render() {
    clearLayout(layout_);
    if (!deps_.canView()) {
        layout_->addWidget(new UnauthorizedPageView(QStringLiteral("نمایشگرها")));
        return;
    }
    const QList<DisplayBranch> branches = deps_.branches ? deps_.branches() : QList<DisplayBranch>{};
    if (!started_ || (deps_.branchesLoading && deps_.branchesLoading())) {
        layout_->addWidget(new AppLoadingState);
        return;
    }
    if (const std::optional<QString> failed = deps_.branchesError ? deps_.branchesError() : std::nullopt) {
        auto *error = new AppErrorState(QStringLiteral("خطا در بارگذاری شعب"), *failed, [this] {
            if (deps_.refreshBranches) deps_.refreshBranches();
        });
        error->setObjectName(QStringLiteral("display_setup_branches_error"));
        layout_->addWidget(error);
        return;
    }
    if (branches.isEmpty()) {
        layout_->addWidget(new EmptyStateView(
            QStringLiteral("هیچ شعبه‌ای یافت نشد"),
            QStringLiteral(
                "برای راه‌اندازی نمایشگر، ابتدا باید حداقل یک شعبه تعریف کنید."),
            AppIcon::storefront));
        return;
    }
    const bool single = singleStep();
    if (single && (!branchId_ || branchId_->isEmpty())) {
        // The session's branch comes first, then the only one in the list. first() needs a
        // non-empty list, which the return above ensures.
        branchId_ = deps_.sessionBranch().value_or(branches.first().id);
        common::spawn(loadMenus(), QStringLiteral("setup menus"));
    }
    const bool manage = deps_.canManage();
    QString branchName = deps_.branchName(branchId_);
    if (single && branchName.isEmpty()) branchName = QStringLiteral("شعبه اصلی");
    const QString subtitle = single ? QStringLiteral("شعبه متصل: ") + branchName + QStringLiteral(" • تعیین منوهای پخش")
                             : step_ == 1 ? QStringLiteral("مرحله ۱ از ۲: انتخاب شعبه متصل")
                                          : QStringLiteral("مرحله ۲ از ۲: تعیین منوهای پخش");
    auto *sub = displayLabel(subtitle, AppTypography::font(12, 600), roles::onSurfaceVariant);
    sub->setObjectName(QStringLiteral("display_setup_subtitle"));
    layout_->addWidget(sub);
    if (!single) {
        // Going back rebuilds the page and clears this header away while its mouse handler is
        // still running, so the step change is put off to the next turn of the event loop. The
        // selector, mode cards and menu rows below do the same.
        auto *steps = new SetupStepHeader(step_, branchId_ && !branchId_->isEmpty(),
                                          [this] { QTimer::singleShot(0, this, [this] { goToStep(1); }); });
        steps->setObjectName(QStringLiteral("display_setup_steps"));
        layout_->addWidget(steps);
    }
    if (!single && step_ == 1) {
        auto *card = displaySectionCard(QStringLiteral("انتخاب شعبه تلویزیون"), AppIcon::storefront);
        card->contentLayout()->addWidget(displayLabel(
            QStringLiteral(
                "مشخص کنید این تلویزیون در کدام مجموعه و شعبه نصب شده است تا کاتالوگ مربوطه روی آن لود شود."),
            AppTypography::font(12), roles::onSurfaceVariant));
        // The venues with their branches, in the order the branches come.
        QList<GroupedVenue> venues;
        // Branches b1 of v1, b2 of v2 and b3 of v1 become v1 with b1 and b3, then v2 with b2.
        // Branches of one venue need not stand next to each other.
        for (const DisplayBranch &b : branches) {
            auto it =
                std::find_if(venues.begin(), venues.end(), [&](const GroupedVenue &v) { return v.id == b.venueId; });
            if (it == venues.end()) {
                venues.append({b.venueId, b.venueName, {}});
                // Appending may move the list's storage and invalidate the iterator, so it is
                // taken again and pointed at the new last entry.
                it = venues.end() - 1;
            }
            BranchLookupItem item;
            item.id = b.id;
            item.name = b.name;
            item.venueId = b.venueId;
            item.venueName = b.venueName;
            it->branches.append(item);
        }
        CascadingVenueBranchSelector::Params sp;
        // The selector is built anew on each render, so the current venue and branch are handed
        // back to it, or the choice would be lost from view.
        sp.selectedVenueId = venueId_;
        sp.selectedBranchId = branchId_;
        sp.enabled = manage && !submitting_;
        sp.onVenueChanged = [this](const std::optional<QString> &venue) {
            QTimer::singleShot(0, this, [this, venue] {
                // Compared when the deferred call runs, not when it is queued, so a repeated
                // report of the same venue causes no further render.
                if (venueId_ == venue) return;
                venueId_ = venue;
                render();
            });
        };
        sp.onBranchChanged = [this](const std::optional<QString> &branch) {
            // A cleared choice arrives as an empty optional and becomes an empty string, which
            // leaves the next button disabled.
            QTimer::singleShot(0, this, [this, branch] { setBranch(branch.value_or(QString())); });
        };
        auto *selector = new CascadingVenueBranchSelector(sp, makeStaticGroupedVenuesSource(venues, card), card);
        selector->setObjectName(QStringLiteral("display_setup_branch_selector"));
        card->contentLayout()->addWidget(selector);
        layout_->addWidget(card);
        if (manage) {
            auto *next =
                new AppButton(QStringLiteral("مرحله بعد: انتخاب منوها"), AppButtonType::primary, AppIcon::chevronEnd);
            next->setObjectName(QStringLiteral("display_setup_next"));
            next->setEnabled(branchId_ && !branchId_->isEmpty());
            next->setOnPressed([this] { goToStep(2); });
            layout_->addWidget(next);
        }
        emit rendered();
        return;
    }
    if (!branchId_ || branchId_->isEmpty()) {
        layout_->addWidget(new EmptyStateView(QStringLiteral("شعبه مشخص نشده"),
                                              QStringLiteral("لطفاً ابتدا به مرحله قبل بازگشته و یک شعبه انتخاب کنید."),
                                              AppIcon::storefront));
    } else {
        if (!branchName.isEmpty()) {
            auto *connected = new AppCard(nullptr, QMargins(12, 8, 12, 8));
            connected->setObjectName(QStringLiteral("display_setup_branch_card"));
            auto *line = new QHBoxLayout;
            line->setSpacing(AppSpacing::sm);
            line->addWidget(new AppIconView(AppIcon::storefront, 16, roles::primary));
            line->addWidget(displayLabel(QStringLiteral("شعبه متصل: ") + branchName, AppTypography::font(12, 600)), 1);
            connected->contentLayout()->addLayout(line);
            layout_->addWidget(connected);
        }
        auto *modes = displaySectionCard(QStringLiteral("نحوه پخش منوها روی تلویزیون"), AppIcon::menuBook);
        modes->contentLayout()->addWidget(modeCard(
            QStringLiteral("automatic"), mode_, AppIcon::none,
            QStringLiteral("پخش خودکار تمام منوهای فعال شعبه (پیشنهادی)"),
            QStringLiteral("هر منویی که در این شعبه فعال باشد، به شکل خودکار و متناوب در تلویزیون پخش خواهد شد."),
            [this] { QTimer::singleShot(0, this, [this] { setMode(QStringLiteral("automatic")); }); },
            QStringLiteral("display_setup_mode_automatic")));
        modes->contentLayout()->addWidget(modeCard(
            QStringLiteral("specific"), mode_, AppIcon::none, QStringLiteral("انتخاب منوهای اختصاصی برای این نمایشگر"),
            QStringLiteral(
                "تنها منوهایی که به صورت دستی علامت می‌زنید روی این صفحه نمایش داده می‌شوند."),
            [this] { QTimer::singleShot(0, this, [this] { setMode(QStringLiteral("specific")); }); },
            QStringLiteral("display_setup_mode_specific")));
        layout_->addWidget(modes);
        if (mode_ == QLatin1String("specific")) {
            layout_->addWidget(displayLabel(QStringLiteral("منوهای قابل نمایش:"), AppTypography::font(13, 700)));
            // The error has to be tested before the list. After a failed load the list is empty of
            // a value too, and the other order would show the loading state with no way to retry.
            if (menusError_) {
                layout_->addWidget(new AppErrorState(QStringLiteral("خطا در بارگذاری منوهای شعبه"), *menusError_,
                                                     [this] { common::spawn(loadMenus(), QStringLiteral("menus")); }));
            } else if (!menus_) {
                layout_->addWidget(new AppLoadingState);
            } else if (menus_->isEmpty()) {
                auto *none = new AppCard(nullptr, QMargins(14, 16, 14, 16));
                auto *text = displayLabel(QStringLiteral("هیچ منوی فعالی برای این شعبه یافت نشد."),
                                          AppTypography::font(12), roles::onSurfaceVariant);
                text->setAlignment(Qt::AlignCenter);
                none->contentLayout()->addWidget(text);
                layout_->addWidget(none);
            } else {
                for (const DisplayBranchMenu &m : *menus_) {
                    auto *row = new DisplayCheckRow(AppIcon::menuBook, m.name, selected_.contains(m.id));
                    row->setObjectName(QStringLiteral("display_setup_menu_") + m.id);
                    // The id is copied into the closure because m refers to an entry of menus_,
                    // which is reset on the next load. The bool is ignored, as toggleMenu() works
                    // out the new state from selected_.
                    row->setOnToggled(
                        [this, id = m.id](bool) { QTimer::singleShot(0, this, [this, id] { toggleMenu(id); }); });
                    layout_->addWidget(row);
                }
            }
        }
    }
    if (manage) {
        // Side by side where there is room, else one under the other.
        QBoxLayout *row = width() > 0 && width() < 480 ? static_cast<QBoxLayout *>(new QVBoxLayout)
                                                       : static_cast<QBoxLayout *>(new QHBoxLayout);
        if (!single) {
            auto *back = new AppButton(QStringLiteral("مرحله قبل"), AppButtonType::outline, AppIcon::arrowBack);
            back->setObjectName(QStringLiteral("display_setup_back"));
            back->setEnabled(!submitting_);
            back->setOnPressed([this] { goToStep(1); });
            row->addWidget(back, 1);
        }
        auto *submit = new AppButton(QStringLiteral("تکمیل و ثبت راه‌اندازی"),
                                     AppButtonType::primary, AppIcon::check);
        submit->setObjectName(QStringLiteral("display_setup_submit"));
        submit->setLoading(submitting_);
        // The local button named submit hides the method of the same name, hence the explicit
        // this.
        submit->setOnPressed([this] { common::spawn(this->submit(), QStringLiteral("setup submit")); });
        // Side by side with the back button, the stretch of 2 against 1 gives submit the larger
        // share of the row.
        row->addWidget(submit, 2);
        layout_->addLayout(row);
    }
    // The stretch takes up the spare height, so the cards stay at the top and are not spread over
    // the page.
    layout_->addStretch();
    emit rendered();
}

QCoro::Task<bool> showDisplaySetup(QWidget *context, DisplaysPageDeps deps, QString id,
                                   std::optional<QString> branchId) {
    const std::function<QWidget *()> builder = [deps, id, branchId]() -> QWidget * {
        // No done callback is passed, because the outcome travels through the value submit()
        // closes the sheet with.
        auto *page = new DisplaySetupPage(deps, id, branchId, {});
        auto *sheet = new QiroBottomSheet(
            sheetParamsFor(QStringLiteral("راه‌اندازی نمایشگر تلویزیون"), {}, page));
        sheet->setObjectName(QStringLiteral("display_setup_sheet"));
        return sheet;
    };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder, options);
    // True only after a successful submit. Dismissing the sheet gives no value, which is read as
    // false.
    co_return result && result->toBool();
}

} // namespace qiro::app::displays
