/*
 * Implements two bottom sheets for a menu: one sets the branches it appears in and the table
 * groups linked to it there, the other its serving hours in one branch. Both constructors build a
 * footer, draw the body and start loadData, which gathers results in locals and copies them into
 * members only when nothing failed. rebuild drops the body and draws it again from those members.
 * Edits change drafts or slots in memory until save sends them, then closes the sheet with true or
 * shows a toast and leaves it open.
 */
#include "features/catalog/presentation/menu_sheets.h"

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/catalog/presentation/catalog_page_widgets.h"
#include "features/catalog/state/catalog_module.h"
#include "features/tables/data/tables_repository.h"
#include "features/venues/data/venues_api.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/pickers/operating_hours_selector.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app::catalog {

using namespace parts;

// ---------------------------------------------------------------- branch assignment

MenuBranchAssignmentSheet::MenuBranchAssignmentSheet(CatalogPageContext ctx, Menu menu, QWidget *parent)
    : QiroBottomSheet(titled(QStringLiteral("تخصیص و نمایش منو در شعب و میزها"),
                             QStringLiteral("تنظیم وضعیت نمایش منوی \"") + menu.name +
                                 QStringLiteral("\" برای هر شعبه و میزهای آن")),
                      parent),
      ctx_(std::move(ctx)),
      menu_(std::move(menu)),
      body_(newColumn(AppSpacing::m)),
      footer_(newColumn()) {
    // The save button has to exist before the first rebuild, which sets its loading and enabled
    // state.
    setBody(body_);
    setFooter(footer_);
    setObjectName(QStringLiteral("menuBranchAssignmentSheet"));
    save_ = new AppButton(QStringLiteral("ذخیره تنظیمات"), AppButtonType::primary, AppIcon::none, footer_);
    save_->setObjectName(QStringLiteral("menuAssignmentSave"));
    connect(save_, &AppButton::clicked, this,
            [this] { common::spawn(save(), QStringLiteral("menu assignment save")); });
    footer_->layout()->addWidget(save_);
    rebuild();
    common::spawn(loadData(), QStringLiteral("menu assignment load"));
}

// Tells coroutines still waiting on a request that the sheet is gone; they hold their own copy of
// the pointer.
MenuBranchAssignmentSheet::~MenuBranchAssignmentSheet() { *alive_ = false; }

QCoro::Task<std::optional<QVariant>> MenuBranchAssignmentSheet::show(QWidget *context, CatalogPageContext ctx,
                                                                     Menu menu) {
    // The sheet works on a copy of the menu, so its name and id stay as they were at opening.
    auto builder = [ctx, menu]() -> QWidget * { return new MenuBranchAssignmentSheet(ctx, menu); };
    co_return co_await QiroBottomSheet::show(context, builder);
}

namespace {

// Matches on the id of the menu's link to a branch, not on the menu's own id, because the menu has
// a separate link in each branch.
bool linksTo(const tables::TableGroupModel &group, const QString &branchMenuId) {
    for (const tables::TableGroupMenuModel &m : group.branchMenus)
        if (m.id == branchMenuId) return true;
    return false;
}

} // namespace

// Also serves as the retry. After the venues it asks, branch by branch and one request at a time,
// for the branch's menus and its table groups.
QCoro::Task<void> MenuBranchAssignmentSheet::loadData() {
    const auto alive = alive_;
    loading_ = true;
    error_.clear();
    rebuild();
    if (!ctx_.venues) {
        // Without a venues feature there is nothing to ask. The sheet then shows the text for no
        // branches rather than an error, and loaded is not emitted.
        loading_ = false;
        rebuild();
        co_return;
    }
    VenuesFeature &venues = *ctx_.venues;
    tables::TableGroupsRepository *tableGroups = ctx_.tableGroups;
    const QString menuId = menu_.id;
    // Results gather in these locals until the end, so a failure at the third branch doesn't leave
    // the members half filled.
    QList<Branch> branches;
    QMap<QString, std::optional<BranchMenu>> current;
    QMap<QString, std::vector<tables::TableGroupModel>> groups;
    QMap<QString, Draft> drafts;
    try {
        const auto list = co_await venues.repository().getVenues();
        for (const Venue &v : list.data) {
            // A venue that brings its branches along is used as it is; an empty list costs one
            // more request for them.
            if (!v.branches.isEmpty()) {
                branches << v.branches;
                continue;
            }
            const auto page = co_await venues.api().getBranches(v.id, 1);
            branches << page.data;
        }
        for (const Branch &b : branches) {
            const auto menus = co_await venues.api().getBranchMenus(b.id);
            // Stays empty when the menu has no link to this branch. That is stored as well, so
            // save can tell whether a link has to be made.
            std::optional<BranchMenu> found;
            // A menu listed twice in a branch counts once, by its first link.
            for (const BranchMenu &bm : menus.data)
                if (bm.menuId == menuId) {
                    found = bm;
                    break;
                }
            std::vector<tables::TableGroupModel> branchGroups;
            if (tableGroups) branchGroups = co_await tableGroups->list(b.id);
            // The draft starts as a picture of the server's state. If the menu's link here is bm7
            // and only group g1 lists bm7, the draft is enabled with g1 chosen; without a link it
            // is off and has no groups.
            Draft draft;
            draft.enabled = found.has_value();
            if (found)
                for (const auto &g : branchGroups)
                    if (linksTo(g, found->id)) draft.groupIds.insert(g.id);
            current.insert(b.id, found);
            groups.insert(b.id, std::move(branchGroups));
            drafts.insert(b.id, draft);
        }
    } catch (...) {
        if (!*alive) co_return;
        error_ = QStringLiteral("خطا در دریافت اطلاعات: ") + userMessage(std::current_exception());
    }
    if (!*alive) co_return;
    // After a failure the members keep what they had, and rebuild shows the error with a retry
    // button.
    if (error_.isEmpty()) {
        branches_ = branches;
        current_ = current;
        groups_ = groups;
        drafts_ = drafts;
    }
    loading_ = false;
    rebuild();
    // Emitted after success and failure alike, once the body shows the result.
    emit loaded();
}

// Changes only the flag. The group choices stay in the draft, so switching a branch off and on
// again brings them back. An unknown branch is turned away, since operator[] would add an empty
// draft for it.
void MenuBranchAssignmentSheet::setEnabledIn(const QString &branchId, bool enabled) {
    if (saving_ || !drafts_.contains(branchId)) return;
    drafts_[branchId].enabled = enabled;
    rebuild();
}

// Ignored while a save runs, because save works from its own copy of the drafts and would miss the
// change.
void MenuBranchAssignmentSheet::setGroupChosen(const QString &branchId, const QString &groupId, bool chosen) {
    if (saving_ || !drafts_.contains(branchId)) return;
    if (chosen)
        drafts_[branchId].groupIds.insert(groupId);
    else
        drafts_[branchId].groupIds.remove(groupId);
    rebuild();
}

void MenuBranchAssignmentSheet::rebuild() {
    // Only the body is emptied. The footer stays, so save_ outlives the redraw and just has its
    // state updated.
    clearLayout(body_->layout(), ClearedWidgets::detached);
    save_->setLoading(saving_);
    save_->setEnabled(!saving_);
    // Loading wins over an error, and an error over the branch list; each of these states ends the
    // redraw early.
    if (loading_) {
        body_->layout()->addWidget(new SectionLoadingView(texts::kLoading));
        return;
    }
    if (!error_.isEmpty()) {
        body_->layout()->addWidget(new ThemedLabel(error_, AppTypography::font(13), roles::error));
        auto *retry = new AppButton(texts::kRetry, AppButtonType::primary);
        connect(retry, &AppButton::clicked, this, [this] { common::spawn(loadData(), QStringLiteral("assignment")); });
        body_->layout()->addWidget(retry);
        return;
    }
    if (branches_.isEmpty()) {
        body_->layout()->addWidget(
            text(QStringLiteral("هیچ شعبه‌ای برای این رستوران ثبت نشده است."), 14,
                 400, true));
        return;
    }
    for (const Branch &b : branches_)
        if (QWidget *card = branchCard(b)) body_->layout()->addWidget(card);
}

QWidget *MenuBranchAssignmentSheet::branchCard(const Branch &b) {
    // A branch without a draft gets no card. The check also keeps the operator[] below from adding
    // one.
    if (!drafts_.contains(b.id)) return nullptr;
    const Draft &draft = drafts_[b.id];
    const bool on = draft.enabled;
    auto *card = new AppCard(nullptr, QMargins(14, 12, 14, 12));
    card->setObjectName(QStringLiteral("menuAssignmentBranch_") + b.id);
    auto *row = new QHBoxLayout;
    auto *col = new QVBoxLayout;
    col->setSpacing(AppSpacing::xxs);
    col->addWidget(text(b.name, 14, 700));
    // The colour function holds its own copy of on, as it can be asked again after this function
    // has returned.
    col->addWidget(new ThemedLabel(
        on ? QStringLiteral("فعال در این شعبه") : QStringLiteral("غیرفعال در این شعبه"), AppTypography::font(12),
        [on](const ThemeData &t) { return on ? ThemeContextX::successText(t) : t.colors.onSurfaceVariant; }));
    row->addLayout(col, 1);
    auto *toggle = new AppSwitch(on);
    toggle->setObjectName(QStringLiteral("menuAssignmentSwitch_") + b.id);
    toggle->setEnabled(!saving_);
    const QString id = b.id;
    // Deferred to a later turn of the event loop, because setEnabledIn redraws the body and so
    // drops this very switch while its callback is still running. With the sheet as context, the
    // call lapses if the sheet is destroyed first.
    toggle->setOnChanged([this, id](bool v) { QTimer::singleShot(0, this, [this, id, v] { setEnabledIn(id, v); }); });
    row->addWidget(toggle);
    card->contentLayout()->addLayout(row);
    // value() returns a copy, or an empty vector for an unknown branch, and the const reference
    // keeps it alive to the end of the function.
    const auto &groups = groups_.value(b.id);
    // A branch that is off shows no groups, even if its draft still holds choices.
    if (!on || groups.empty()) return card;
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60); background: rgba(128,128,128,60);"));
    card->contentLayout()->addSpacing(8);
    card->contentLayout()->addWidget(line);
    card->contentLayout()->addSpacing(8);
    auto *panel = new AppCard(nullptr, QMargins(12, 10, 12, 10));
    panel->setObjectName(QStringLiteral("menuAssignmentGroups_") + b.id);
    panel->setBackgroundColor(QColor(128, 128, 128, 22)); // shaded on light and dark alike
    panel->contentLayout()->addWidget(text(QStringLiteral("انتساب به گروه‌های میز:"), 13, 600));
    auto *chips = new ChipRow(QStringLiteral("menuAssignmentGroupChips_") + b.id);
    for (const tables::TableGroupModel &g : groups) {
        // Shows the draft's choice rather than the stored link, so unsaved changes survive a
        // redraw.
        auto *chip = new AppSelectableChip(g.name, draft.groupIds.contains(g.id));
        chip->setObjectName(QStringLiteral("menuAssignmentGroup_") + g.id);
        chip->setEnabled(!saving_);
        const QString groupId = g.id;
        // Deferred for the same reason as the switch. Both ids are captured as copies, since the
        // loop variable is gone when the chip is pressed.
        chip->setOnSelected([this, id, groupId](bool chosen) {
            QTimer::singleShot(0, this, [this, id, groupId, chosen] { setGroupChosen(id, groupId, chosen); });
        });
        chips->addChip(chip);
    }
    panel->contentLayout()->addWidget(chips);
    card->contentLayout()->addWidget(panel);
    return card;
}

// Walks the branches in order and sends only the differences between the drafts and the known
// state. The first failure ends the walk, and what was sent before it stays saved.
QCoro::Task<void> MenuBranchAssignmentSheet::save() {
    if (saving_) co_return;
    saving_ = true;
    // Redraws with saving_ set, which disables the switches and chips while the requests run.
    rebuild();
    const auto alive = alive_;
    std::exception_ptr failure;
    if (ctx_.venues) {
        VenuesApi &api = ctx_.venues->api();
        tables::TableGroupsRepository *tableGroups = ctx_.tableGroups;
        const QList<Branch> branches = branches_;
        // What each step changed is kept, so a save pressed again after a failure
        // neither makes a second branch menu nor deletes one already gone.
        auto current = current_;
        auto groups = groups_;
        const auto drafts = drafts_;
        const QString menuId = menu_.id;
        try {
            for (const Branch &b : branches) {
                if (!drafts.contains(b.id)) continue;
                const Draft draft = drafts.value(b.id);
                // The link as known at this point, including changes made by an earlier attempt
                // that failed further on.
                const auto now = current.value(b.id);
                if (!draft.enabled) {
                    // Off: the branch menu goes; its table groups are left as they are.
                    if (now) {
                        co_await api.deleteBranchMenu(b.id, now->id);
                        // Recorded only after the request went through. A later attempt then finds
                        // no link and skips the delete.
                        current.insert(b.id, std::nullopt);
                    }
                    continue;
                }
                QString branchMenuId;
                if (now) {
                    branchMenuId = now->id;
                } else {
                    Json body = Json::object();
                    body["menu_id"] = menuId.toStdString();
                    body["sort_order"] = 0;
                    body["is_active"] = true;
                    // The reply carries the new link's id, which the table groups below are
                    // compared with and updated to.
                    const auto made = co_await api.assignMenuToBranch(b.id, body);
                    branchMenuId = made.data.id;
                    current.insert(b.id, made.data);
                }
                // Without a table groups repository the branch link is the whole job.
                if (!tableGroups) continue;
                // A reference into the local map, so the links updated below end up in groups and
                // later in groups_.
                auto &branchGroups = groups[b.id];
                for (tables::TableGroupModel &g : branchGroups) {
                    const bool chosen = draft.groupIds.contains(g.id);
                    // Skips groups that already match. With g1 chosen and linked, g2 chosen but
                    // not linked, and g3 linked but no longer chosen, only g2 and g3 are updated.
                    if (chosen == linksTo(g, branchMenuId)) continue;
                    // The payload describes the whole group, so its other fields and its links to
                    // other menus are copied over unchanged.
                    tables::TableGroupPayload payload;
                    payload.branchId = g.branchId;
                    payload.name = g.name;
                    payload.description = g.description;
                    payload.sortOrder = g.sortOrder;
                    payload.isActive = g.isActive;
                    // A chosen group that gets here has no link to this menu yet, so its links
                    // stay and the new one is appended below: bm1 becomes bm1, bm7. For a group no
                    // longer chosen, the link is left out: bm1, bm7 becomes bm1.
                    for (const tables::TableGroupMenuModel &m : g.branchMenus)
                        if (chosen || m.id != branchMenuId) payload.branchMenus.push_back(m);
                    if (chosen) payload.branchMenus.push_back(tables::TableGroupMenuModel{branchMenuId, {}, false});
                    co_await tableGroups->update(g.id, payload);
                    // Follows the request, so a group whose update failed still counts as
                    // different and is sent again next time.
                    g.branchMenus = payload.branchMenus;
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!*alive) co_return;
        // Copied back after a failure too, which lets the next attempt continue from the point
        // reached.
        current_ = current;
        groups_ = groups;
    }
    if (!*alive) co_return;
    if (failure) {
        // The drafts are untouched, so the user's choices are still there for another try.
        saving_ = false;
        rebuild();
        QiroToast::showError(QStringLiteral("خطا"), this,
                             QStringLiteral("خطا در ذخیره تغییرات: ") + userMessage(failure));
        co_return;
    }
    // Cached catalog, venue and table data may hold the old links, so they are invalidated before
    // the sheet closes.
    ctx_.catalog.state().invalidateCatalog();
    if (ctx_.venues) ctx_.venues->invalidateVenues();
    if (ctx_.invalidation) AppCacheInvalidationWidgetRef(*ctx_.invalidation).invalidateTables();
    closeWith(QVariant(true));
}

// ---------------------------------------------------------------- serving hours

MenuServeHoursSheet::MenuServeHoursSheet(CatalogPageContext ctx, QString menuId, std::optional<QString> branchId,
                                         std::optional<QString> branchMenuId, QWidget *parent)
    : QiroBottomSheet(
          titled(
              QStringLiteral("ساعات سرو منو در شعبه"),
              QStringLiteral("تنظیم زمان‌های دسترسی و نمایش منو برای مشتریان")),
          parent),
      ctx_(std::move(ctx)),
      menuId_(std::move(menuId)),
      branchId_(std::move(branchId)),
      branchMenuId_(std::move(branchMenuId)),
      body_(newColumn(AppSpacing::m)),
      footer_(newColumn()) {
    setBody(body_);
    setFooter(footer_);
    setObjectName(QStringLiteral("menuServeHoursSheet"));
    auto *row = new QHBoxLayout;
    auto *cancel = new AppButton(texts::kCancel, AppButtonType::outline, AppIcon::none, footer_);
    // Ignored during a save, so the sheet stays open for its outcome. It closes with nullopt,
    // where a finished save closes with true.
    connect(cancel, &AppButton::clicked, this, [this] {
        if (!saving_) closeWith(std::nullopt);
    });
    save_ = new AppButton(QStringLiteral("ذخیره ساعات سرو"), AppButtonType::primary, AppIcon::none, footer_);
    save_->setObjectName(QStringLiteral("menuServeHoursSave"));
    connect(save_, &AppButton::clicked, this, [this] { common::spawn(save(), QStringLiteral("serve hours save")); });
    row->addWidget(cancel, 2);
    row->addWidget(save_, 3); // its label is the longer one
    static_cast<QVBoxLayout *>(footer_->layout())->addLayout(row);
    // Without the manage right the sheet is there to read: rebuild keeps the save button disabled
    // and passes the selector a false editing flag.
    if (!ctx_.canManage()) {
        auto *note = new ThemedLabel(QStringLiteral("شما دسترسی ویرایش ندارید"), AppTypography::font(12), roles::error);
        note->setAlignment(Qt::AlignCenter);
        footer_->layout()->addWidget(note);
    }
    rebuild();
    common::spawn(loadData(), QStringLiteral("serve hours load"));
}

MenuServeHoursSheet::~MenuServeHoursSheet() { *alive_ = false; }

QCoro::Task<std::optional<QVariant>> MenuServeHoursSheet::show(QWidget *context, CatalogPageContext ctx,
                                                               QString menuId) {
    // Passes neither a branch nor a branch menu id, which makes loadData look them up.
    auto builder = [ctx, menuId]() -> QWidget * { return new MenuServeHoursSheet(ctx, menuId); };
    co_return co_await QiroBottomSheet::show(context, builder);
}

// Finds the menu's link to a branch when it wasn't given, then loads the hours of that link. A
// problem on the way becomes text in error_, which skips the later steps and leads rebuild to the
// retry button.
QCoro::Task<void> MenuServeHoursSheet::loadData() {
    const auto alive = alive_;
    loading_ = true;
    error_.clear();
    rebuild();
    if (!ctx_.venues) {
        loading_ = false;
        error_ = QStringLiteral("اطلاعات شعبه یا منو نامعتبر است.");
        rebuild();
        co_return;
    }
    VenuesApi &api = ctx_.venues->api();
    // Worked on as copies and stored in the members only on success, so a retry after a failed
    // lookup starts it afresh.
    std::optional<QString> branchId = branchId_, branchMenuId = branchMenuId_;
    const QString menuId = menuId_;
    QList<ServeHour> hours;
    try {
        if (!branchId || !branchMenuId) {
            // Given only the menu: the vendor's first branch, and the menu's place in it.
            const auto grouped = co_await api.getAllGroupedBranches();
            std::optional<Branch> first;
            // Takes the first branch of the first venue that has one. If v1 has none, v2 has b1
            // and b2 and v3 has b3, the result is b1.
            for (const Venue &v : grouped.data)
                if (!first && !v.branches.isEmpty()) first = v.branches.first();
            if (!first) {
                error_ = QStringLiteral(
                    "شعبه‌ای یافت نشد. ابتدا یک شعبه ایجاد کرده و منو را به آن اختصاص دهید.");
            } else {
                branchId = first->id;
                const auto menus = co_await api.getBranchMenus(first->id);
                // The first match wins, and later links of the same menu are passed over.
                for (const BranchMenu &bm : menus.data)
                    if (!branchMenuId && bm.menuId == menuId) branchMenuId = bm.id;
                if (!branchMenuId)
                    error_ = QStringLiteral("این منو هنوز به شعبه \"") + first->name +
                             QStringLiteral("\" اختصاص نیافته است.");
            }
        }
        // Reached without an error only when both ids are known, so they can be dereferenced here.
        if (error_.isEmpty()) hours = co_await api.getBranchMenuServeHours(*branchId, *branchMenuId);
    } catch (...) {
        if (!*alive) co_return;
        error_ = userMessage(std::current_exception(),
                             QStringLiteral("خطای سیستمی در دریافت اطلاعات: ") + userMessage(std::current_exception()));
    }
    if (!*alive) co_return;
    if (error_.isEmpty()) {
        branchId_ = branchId;
        branchMenuId_ = branchMenuId;
        slots_.clear();
        // The id travels along, so that save can send a range back under the id it came with.
        for (const ServeHour &h : hours) {
            OperatingHourSlot s;
            s.id = h.id;
            s.dayOfWeek = h.dayOfWeek;
            s.startsAt = h.startsAt;
            s.endsAt = h.endsAt;
            s.isActive = h.isActive;
            s.title = QStringLiteral("بازه سرو");
            slots_ << s;
        }
        // save refuses to run until this is set, since slots_ is still unfilled before the first
        // successful load and would be sent as an empty list.
        loaded_ = true;
    }
    loading_ = false;
    rebuild();
    emit loaded();
}

void MenuServeHoursSheet::rebuild() {
    clearLayout(body_->layout(), ClearedWidgets::detached);
    // The selector went with the old body. The pointer stays null in the loading and error states,
    // which build none.
    selector_ = nullptr;
    const bool manage = ctx_.canManage();
    save_->setLoading(saving_);
    // The same condition is repeated in the selector's callback below, so a change to one has to
    // be made in both.
    save_->setEnabled(manage && loaded_ && !saving_ && !loading_ && valid_);
    if (loading_) {
        body_->layout()->addWidget(new SectionLoadingView(texts::kLoading));
        return;
    }
    if (!error_.isEmpty()) {
        body_->layout()->addWidget(new ErrorBanner(error_));
        auto *retry = new AppButton(texts::kRetry, AppButtonType::primary);
        connect(retry, &AppButton::clicked, this, [this] { common::spawn(loadData(), QStringLiteral("serve hours")); });
        body_->layout()->addWidget(retry);
        return;
    }
    auto *info = new AppCard(nullptr, QMargins(12, 10, 12, 10));
    info->contentLayout()->addWidget(text(
        QStringLiteral(
            "اگر هیچ ساعت سروی برای این منو ثبت نشود، منو مطابق با ساعات کاری کلی شعبه فعال خواهد بود. با افزودن ساعات سرو، این منو منحصراً در بازه‌های زمانی مشخص‌شده سرو می‌گردد."),
        13, 400, true));
    body_->layout()->addWidget(info);
    OperatingHoursTexts t;
    t.dayTitlePrefix = QStringLiteral("ساعات سرو روز");
    t.slotLabel = QStringLiteral("بازه سرو");
    t.addLabelPrefix = QStringLiteral("افزودن بازه سرو به");
    t.emptyTitle = QStringLiteral("در این روز ساعت سرو اختصاصی تعریف نشده");
    t.emptyMessage = QStringLiteral(
        "این منو در این روز از ساعات کاری کلی شعبه پیروی می‌کند. برای تعریف ساعت اختصاصی، دکمه افزودن بازه سرو را بزنید.");
    t.timePickerTitle = QStringLiteral("انتخاب ساعت سرو");
    t.defaultStart = QStringLiteral("08:00");
    t.defaultEnd = QStringLiteral("23:59");
    // Built from slots_, so ranges edited before a redraw are kept.
    selector_ = new OperatingHoursSelector(
        slots_,
        [this](const QList<OperatingHourSlot> &list, bool valid) {
            // An edit updates the members and the button but does not call rebuild, which would
            // drop the selector in the middle of its own callback.
            slots_ = list;
            valid_ = valid;
            save_->setEnabled(ctx_.canManage() && loaded_ && !saving_ && !loading_ && valid_);
        },
        t, manage && !saving_);
    if (ctx_.clock) selector_->setClock(ctx_.clock);
    body_->layout()->addWidget(selector_);
}

// Sends the ranges as one list for the branch menu. With no ranges the list is empty, the case in
// which, by the card's text, the menu follows the branch's general hours.
QCoro::Task<void> MenuServeHoursSheet::save() {
    if (!loaded_ || !valid_ || saving_) co_return;
    // Returns before saving_ is set, so the button stays usable after the toast.
    if (!branchId_ || !branchMenuId_ || !ctx_.venues) {
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("اطلاعات شناسه شعبه یا منو موجود نیست."));
        co_return;
    }
    saving_ = true;
    // Set on the button directly instead of through rebuild, so the selector on screen is not
    // replaced.
    save_->setLoading(true);
    save_->setEnabled(false);
    const auto alive = alive_;
    QList<ServeHour> hours;
    // Copied before the wait, so the request holds the ranges from the moment save was pressed.
    // The title is display text and is not sent.
    for (const OperatingHourSlot &s : slots_) {
        ServeHour h;
        h.id = s.id;
        h.dayOfWeek = s.dayOfWeek;
        h.startsAt = s.startsAt;
        h.endsAt = s.endsAt;
        h.isActive = s.isActive;
        hours << h;
    }
    VenuesApi &api = ctx_.venues->api();
    const QString branch = *branchId_, branchMenu = *branchMenuId_;
    std::exception_ptr failure;
    try {
        co_await api.syncBranchMenuServeHours(branch, branchMenu, hours);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (!failure) {
        // saving_ is still set here, so a press on cancel or save while the sheet closes does
        // nothing.
        closeWith(QVariant(true));
        co_return;
    }
    saving_ = false;
    save_->setLoading(false);
    // valid_ can decide alone: loaded_ was checked on entry and saving_ has just been cleared. It
    // is read afresh because an edit during the request may have changed it.
    save_->setEnabled(valid_);
    try {
        // Thrown again to sort it by type: an AppError brings its own message, while anything else
        // is put into words by userMessage behind a general text.
        std::rethrow_exception(failure);
    } catch (const AppError &err) {
        QiroToast::showError(QStringLiteral("خطا در ذخیره‌سازی"), this, err.message());
    } catch (...) {
        QiroToast::showError(
            QStringLiteral("خطا"), this,
            QStringLiteral("خطای غیرمنتظره در ذخیره‌سازی ساعات سرو منو: ") +
                userMessage(failure));
    }
}

} // namespace qiro::app::catalog
