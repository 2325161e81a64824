/*
 * Shows and saves the hours in which a menu is served at a branch, as an editable list of weekly
 * slots. loadData() works out which branch menu is meant, fetches its hours into slots_ and sets
 * loaded_; the selector writes edits back into slots_ together with valid_, and save() sends the
 * whole list. rebuild() derives the view and the button state from these members, so state is
 * changed first and rebuild() called after. As requests can outlast the page, both coroutines test
 * a shared alive_ flag when they resume with the page still needed.
 */
#include "features/venues/presentation/branch_menu_timings_page.h"
#include "features/venues/presentation/venue_widgets.h"

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/network_online_notifier.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/pickers/operating_hours_selector.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qiro::app {

namespace {

// An id counts as given when it is present and not empty, so callers may pass an empty string for
// "unknown".
bool given(const std::optional<QString> &id) { return id && !id->isEmpty(); }

} // namespace

// The page's loading placeholder: three slot rows.
QWidget *branchMenuTimingsSkeleton(QWidget *parent) {
    auto *group = new AppSkeletonGroup(parent);
    group->setObjectName(QStringLiteral("branchMenuTimingsSkeleton"));
    auto *l = new QVBoxLayout(group);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(AppSpacing::sm);
    for (int i = 0; i < 3; ++i) {
        // The last number passed to the shapes rises by 0.1 per row and again by 0.1 per shape
        // within a row: the third row starts at 0.2 and goes on with 0.3, 0.4 and 0.5.
        const qreal x = i * 0.1;
        auto *card = new AppCard(group, QMargins(12, 12, 12, 12));
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::md);
        row->addWidget(new AppSkeleton(24, 24, SkeletonShape::circle, std::nullopt, x, card));
        auto *col = new QVBoxLayout;
        col->setSpacing(AppSpacing::sm);
        col->addWidget(new AppSkeleton(140, 16, SkeletonShape::roundedRectangle, std::nullopt, x + 0.1, card));
        col->addWidget(new AppSkeleton(100, 14, SkeletonShape::roundedRectangle, std::nullopt, x + 0.2, card));
        row->addLayout(col, 1);
        row->addWidget(new AppSkeleton(48, 20, SkeletonShape::roundedRectangle, CornerRadii::all(10), x + 0.3, card));
        card->contentLayout()->addLayout(row);
        l->addWidget(card);
    }
    return group;
}

BranchMenuTimingsPage::BranchMenuTimingsPage(VenuePageContext ctx, Ids ids, QWidget *parent)
    : QiroBottomSheet(
          titled(
              QStringLiteral("ساعات سرو منو در شعبه"),
              QStringLiteral("تنظیم زمان‌های دسترسی و نمایش منو برای مشتریان")),
          parent),
      ctx_(std::move(ctx)),
      ids_(std::move(ids)),
      body_(newColumn(AppSpacing::md)),
      footer_(newColumn()) {
    setObjectName(QStringLiteral("branchMenuTimingsPage"));
    setBody(body_);
    setFooter(footer_);
    // Going off or back on line changes only a page with no windows to show.
    if (ctx_.offline)
        connect(ctx_.offline, &StateBase::changed, this, [this] {
            if (slots_.isEmpty()) rebuild();
        });
    // Runs before the load so that the footer and its buttons already exist when the sheet opens,
    // whatever the request does.
    rebuild();
    common::spawn(loadData(true), QStringLiteral("load serving hours"));
}

// Tells waiting coroutines, through their copy of the pointer, to stop before they touch a member.
BranchMenuTimingsPage::~BranchMenuTimingsPage() { *alive_ = false; }

bool BranchMenuTimingsPage::canManage() const {
    return ctx_.vendorContext.state().canManage(QStringLiteral("branches"));
}

// Uses known ids directly, otherwise finds them from the menu id. For example, with just menu m7
// given, the first branch b1 is taken and its list searched; an entry bm3 with menuId m7 makes b1
// and bm3 the ids used for the hours request.
QCoro::Task<void> BranchMenuTimingsPage::loadData(bool showSkeleton) {
    // A reload without the skeleton leaves existing slots on screen while it runs. With no slots
    // there is nothing worth keeping, so the placeholder is shown anyway.
    if (showSkeleton || slots_.isEmpty()) {
        loading_ = true;
        error_.clear();
        rebuild();
    }
    const auto alive = alive_;
    // Ids passed to the page win over those found by an earlier load.
    auto pick = [](const std::optional<QString> &a, const std::optional<QString> &b) { return given(a) ? a : b; };
    std::optional<QString> branchId = pick(ids_.branchId, resolved_.branchId);
    std::optional<QString> branchMenuId = pick(ids_.branchMenuId, resolved_.branchMenuId);
    std::optional<QString> venueId = pick(ids_.venueId, resolved_.venueId);
    try {
        if (!given(branchId) || !given(branchMenuId)) {
            // Without a menu id there is nothing to search for, so the load ends here with a
            // message. Each such early exit has to clear loading_ and rebuild itself, since it
            // skips the end of the function.
            if (!given(ids_.menuId)) {
                error_ = QStringLiteral("اطلاعات شعبه یا منو نامعتبر است.");
                loading_ = false;
                rebuild();
                co_return;
            }
            const auto branches = (co_await ctx_.venues.repository().getAllBranches(1, std::nullopt)).data;
            if (!*alive) co_return;
            if (branches.isEmpty()) {
                error_ = QStringLiteral(
                    "شعبه‌ای یافت نشد. ابتدا یک شعبه ایجاد کرده و منو را به آن اختصاص دهید.");
                loading_ = false;
                rebuild();
                co_return;
            }
            // The first branch stands in for the missing one, and its venue is taken along so that
            // the ids belong together.
            const Branch first = branches.first();
            venueId = first.venueId;
            branchId = first.id;
            const QString id = first.id;
            const auto menus = (co_await ctx_.venues.api().getBranchMenus(id)).data;
            if (!*alive) co_return;
            std::optional<QString> found;
            for (const auto &bm : menus)
                if (bm.menuId == *ids_.menuId) {
                    found = bm.id;
                    break;
                }
            // The branch exists but does not carry the menu. The message names the branch, because
            // the user did not pick it.
            if (!found) {
                error_ =
                    QStringLiteral("این منو هنوز به شعبه \"") + first.name + QStringLiteral("\" اختصاص نیافته است.");
                loading_ = false;
                rebuild();
                co_return;
            }
            branchMenuId = found;
        }
        // Stored before the hours are requested, so a retry after a failure there can reuse the
        // ids without repeating the search.
        resolved_ = Ids{venueId, branchId, branchMenuId, ids_.menuId};
        const QString b = *branchId, bm = *branchMenuId;
        const auto hours = co_await ctx_.venues.api().getBranchMenuServeHours(b, bm);
        if (!*alive) co_return;
        // Filled aside and assigned in one step, so slots_ never holds half a result.
        QList<OperatingHourSlot> list;
        for (const auto &h : hours) {
            OperatingHourSlot s;
            s.id = h.id;
            s.dayOfWeek = h.dayOfWeek;
            s.startsAt = h.startsAt;
            s.endsAt = h.endsAt;
            s.title = QStringLiteral("بازه سرو");
            s.isActive = h.isActive;
            s.isOvernight = false;
            list.append(s);
        }
        slots_ = list;
        // An empty answer also counts as loaded: it means no special hours are stored, and saving
        // is then allowed. After a failed first load the flag stays false and Save remains
        // disabled.
        loaded_ = true;
    } catch (const AppError &e) {
        if (!*alive) co_return;
        error_ = e.message();
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        error_ = QStringLiteral("خطای سیستمی در دریافت اطلاعات: ") + userMessage(e);
    }
    loading_ = false;
    rebuild();
}

// Picks one view, in this order: no view right, offline with nothing to show, loading, error,
// editor. Offline comes before loading, so the user sees the connection notice and not a
// placeholder while there is no network.
void BranchMenuTimingsPage::rebuild() {
    auto *layout = static_cast<QVBoxLayout *>(body_->layout());
    clearLayout(layout);
    // The old selector was just cleared away, and four of the five branches below do not make a
    // new one.
    selector_ = nullptr;
    const bool manage = canManage();
    if (!ctx_.vendorContext.state().canView(QStringLiteral("branches"))) {
        layout->addWidget(new UnauthorizedPageView(QStringLiteral("شعبه‌ها"), {}, body_));
    } else if (ctx_.offline && ctx_.offline->value() && slots_.isEmpty()) {
        auto *offline = new AppOfflineIndicator(
            [this] { common::spawn(loadData(true), QStringLiteral("reload")); }, QStringLiteral("عدم اتصال به اینترنت"),
            QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید."), body_);
        offline->setObjectName(QStringLiteral("branchMenuTimingsOffline"));
        layout->addWidget(offline);
    } else if (loading_) {
        layout->addWidget(branchMenuTimingsSkeleton(body_));
    } else if (!error_.isEmpty()) {
        auto *banner = new ErrorBanner(error_, body_);
        banner->setObjectName(QStringLiteral("branchMenuTimingsError"));
        layout->addWidget(banner);
        auto *retry = new AppButton(QStringLiteral("تلاش مجدد"), AppButtonType::primary, AppIcon::refresh, body_);
        connect(retry, &AppButton::clicked, this, [this] { common::spawn(loadData(true), QStringLiteral("reload")); });
        layout->addWidget(retry, 0, Qt::AlignHCenter);
    } else {
        auto *info = new TintedBox(
            [](const ThemeData &t) {
                QColor c = t.colors.primary;
                c.setAlphaF(0.10);
                return c;
            },
            body_);
        auto *text = new ThemedLabel(
            QStringLiteral(
                "اگر هیچ ساعت سروی برای این منو ثبت نشود، منو مطابق با ساعات کاری کلی شعبه فعال خواهد بود. با افزودن ساعات سرو، این منو منحصراً در بازه‌های زمانی مشخص‌شده سرو می‌گردد."),
            AppTypography::font(12), roles::onSurface, info);
        text->setWordWrap(true);
        info->contentLayout()->addWidget(text);
        layout->addWidget(info);
        OperatingHoursTexts texts;
        texts.dayTitlePrefix = QStringLiteral("ساعات سرو روز");
        texts.slotLabel = QStringLiteral("بازه سرو");
        texts.addLabelPrefix = QStringLiteral("افزودن بازه سرو به");
        texts.emptyTitle = QStringLiteral("در این روز ساعت سرو اختصاصی تعریف نشده");
        texts.emptyMessage = QStringLiteral(
            "این منو در این روز از ساعات کاری کلی شعبه پیروی می‌کند. برای تعریف ساعت اختصاصی، دکمه افزودن بازه سرو را بزنید.");
        texts.timePickerTitle = QStringLiteral("انتخاب ساعت سرو");
        texts.defaultStart = QStringLiteral("08:00");
        texts.defaultEnd = QStringLiteral("23:59");
        // The selector starts from slots_, so a rebuild during or after a save brings the user's
        // edits back. It is read-only without manage rights or while saving.
        selector_ = new OperatingHoursSelector(
            slots_,
            [this](const QList<OperatingHourSlot> &list, bool valid) {
                // Edits are stored without calling rebuild(), which would replace the selector
                // while the user is working in it. That is why the Save button has to be updated
                // by hand here.
                slots_ = list;
                valid_ = valid;
                // save_ is created further down in rebuild(), so it can still be null if the
                // selector reports before the footer exists.
                if (save_) save_->setEnabled(canManage() && loaded_ && valid_ && !saving_ && !loading_);
            },
            texts, manage && !saving_, body_);
        selector_->setClock(&ctx_.clock);
        layout->addWidget(selector_);
    }
    // The footer is built once: a sheet measures its footer when it opens.
    if (!save_) {
        auto *row = new QHBoxLayout;
        auto *cancel = new AppButton(QStringLiteral("انصراف"), AppButtonType::outline, AppIcon::none, footer_);
        cancel->setObjectName(QStringLiteral("branchMenuTimingsCancel"));
        connect(cancel, &AppButton::clicked, this, [this] {
            // Cancel does nothing during a save, so the sheet stays open to report the result.
            // Otherwise it closes with no value, unlike the true of a successful save.
            if (!saving_) closeWith(std::nullopt);
        });
        save_ = new AppButton(QStringLiteral("ذخیره ساعات سرو"), AppButtonType::primary, AppIcon::none, footer_);
        save_->setObjectName(QStringLiteral("branchMenuTimingsSave"));
        connect(save_, &AppButton::clicked, this,
                [this] { common::spawn(save(), QStringLiteral("save serving hours")); });
        // Measured before setLoading() is first called, so the button keeps at least the width of
        // its normal label while it shows the loading state.
        save_->setMinimumWidth(save_->sizeHint().width());
        row->addWidget(cancel, 1);
        row->addWidget(save_, 1);
        static_cast<QVBoxLayout *>(footer_->layout())->addLayout(row);
        if (!manage) {
            auto *note = new ThemedLabel(QStringLiteral("شما دسترسی ویرایش ندارید"), AppTypography::font(12),
                                         roles::error, footer_);
            note->setAlignment(Qt::AlignCenter);
            footer_->layout()->addWidget(note);
        }
    }
    save_->setLoading(saving_);
    // Repeats the condition used in the selector callback; the two must stay the same, or Save
    // would change its state depending on which ran last.
    save_->setEnabled(manage && loaded_ && valid_ && !saving_ && !loading_);
}

// Sends the current slots as the complete list for this branch menu, so a slot removed in the
// selector is simply absent from the request.
QCoro::Task<void> BranchMenuTimingsPage::save() {
    // Never before a load succeeded: a missing list must not wipe the stored one.
    if (!loaded_ || !valid_ || saving_ || !canManage()) co_return;
    saving_ = true;
    // With saving_ set, this redraw makes the selector read-only and the button show loading, so
    // the slots cannot change under the request.
    rebuild();
    const auto alive = alive_;
    const auto branchId = given(ids_.branchId) ? ids_.branchId : resolved_.branchId;
    const auto branchMenuId = given(ids_.branchMenuId) ? ids_.branchMenuId : resolved_.branchMenuId;
    if (!given(branchId) || !given(branchMenuId)) {
        // Saving was already switched on above, so this exit must switch it off and redraw;
        // otherwise the page would stay locked and Cancel would be ignored.
        saving_ = false;
        rebuild();
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("اطلاعات شناسه شعبه یا منو موجود نیست."));
        co_return;
    }
    // Just the fields of a serving hour are copied. The slot's title and overnight flag exist for
    // the selector and are not sent; the id goes along with its slot.
    QList<ServeHour> hours;
    for (const auto &s : slots_)
        hours.append(ServeHour{s.id, s.dayOfWeek, s.startsAt, s.endsAt, s.isActive});
    // Local copies keep the ids valid for the request even if the page is destroyed while it runs.
    const QString b = *branchId, bm = *branchMenuId;
    try {
        co_await ctx_.venues.api().syncBranchMenuServeHours(b, bm, hours);
        // The sheet may have been destroyed during the request, so neither the toast nor
        // closeWith() may run before this check.
        if (!*alive) co_return;
        QiroToast::showSuccess(window(), std::nullopt, QStringLiteral("ساعات سرو منو ذخیره شد"));
        closeWith(true);
    } catch (const AppError &e) {
        if (!*alive) co_return;
        // Cleared before the redraw so that the selector comes back editable. slots_ was not
        // touched, so the user can press Save again without entering the hours anew.
        saving_ = false;
        rebuild();
        QiroToast::showError(QStringLiteral("خطا در ذخیره‌سازی"), this, e.message());
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        saving_ = false;
        rebuild();
        QiroToast::showError(
            QStringLiteral("خطا"), this,
            QStringLiteral("خطای غیرمنتظره در ذخیره‌سازی ساعات سرو منو: ") +
                userMessage(e));
    }
}

} // namespace qiro::app
