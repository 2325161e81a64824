/*
 * Runs the bottom sheet that ties one menu to a branch or edits such a tie. loadData() fills the
 * choices and, for an edit, the fields; the setters change members, rebuild() redraws the body
 * from those members, and refreshFooter() compares them with the last snapshot to decide whether
 * Save is enabled. save() turns the members into JSON through body(), sends it, then closes the
 * sheet or shows the errors. Both coroutines copy alive_ before their first co_await and test it
 * after resuming, because the page may be destroyed in between.
 */
#include "features/venues/presentation/branch_menu_form_page.h"
#include "features/venues/presentation/venue_widgets.h"

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/catalog/state/catalog_module.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qiro::app {

namespace {

QiroBottomSheet::Params paramsFor(bool editing) {
    QiroBottomSheet::Params p;
    p.title = editing ? QStringLiteral("ویرایش مشخصات منو در شعبه") : QStringLiteral("انتساب منو به شعبه");
    return p;
}

// One choice of the behaviour selector. value is the string kept in behavior_ and sent as
// out_of_hours_behavior, so changing it changes the request; label and description are just
// display text.
struct Behavior {
    const char *value;
    QString label, description;
    AppIcon icon;
};

// The list is a function-local static, built on the first call and then shared, so the returned
// reference stays valid between rebuilds. The "hide" entry matches the default of behavior_, which
// gives a new form a selected option from the start.
const QList<Behavior> &behaviors() {
    static const QList<Behavior> list{
        {"hide", QStringLiteral("مخفی کردن منو (پیش‌فرض)"),
         QStringLiteral("خارج از ساعات سرو، این منو از دید مشتریان پنهان خواهد شد."), AppIcon::visibilityOff},
        {"show_without_price", QStringLiteral("نمایش منو بدون قیمت"),
         QStringLiteral(
             "منو نمایش داده می‌شود ولی قیمت‌ها مخفی و اقلام غیرقابل سفارش هستند."),
         AppIcon::moneyOff},
        {"show_with_price", QStringLiteral("نمایش منو با قیمت (غیرقابل سفارش)"),
         QStringLiteral(
             "منو با قیمت‌ها نمایش داده می‌شود اما امکان ثبت سفارش وجود ندارد."),
         AppIcon::priceCheck},
    };
    return list;
}

// Looks up the message for one field. A missing key gives nullopt instead of an empty string, so
// the input field can tell "no error" from a message.
std::optional<QString> errorOf(const QMap<QString, QString> &errors, const char *key) {
    const auto it = errors.find(QString::fromLatin1(key));
    return it == errors.end() ? std::nullopt : std::optional(it.value());
}

} // namespace

// The base class is initialised before the members, so has_value() is read here while branchMenuId
// still holds its value; the move into branchMenuId_ comes later.
BranchMenuFormPage::BranchMenuFormPage(VenuePageContext ctx, QString venueId, QString branchId,
                                       std::optional<QString> branchMenuId, QWidget *parent)
    : QiroBottomSheet(paramsFor(branchMenuId.has_value()), parent),
      ctx_(std::move(ctx)),
      venueId_(std::move(venueId)),
      branchId_(std::move(branchId)),
      branchMenuId_(std::move(branchMenuId)) {
    setObjectName(QStringLiteral("branchMenuFormPage"));
    body_ = newColumn(AppSpacing::lg);
    body_->setObjectName(QStringLiteral("branchMenuFormBody"));
    footer_ = newColumn();
    setBody(body_);
    setFooter(footer_);
    // The controller belongs to the page and not to the body, so typed text survives rebuild(),
    // which throws the text field away and makes a new one on the same controller.
    displayName_ = new AppTextController({}, this);
    connect(displayName_, &AppTextController::textChanged, this, [this] { refreshFooter(); });
    // Needs displayName_ to exist, since the snapshot reads its text. For a new assignment this
    // snapshot of the defaults is the baseline that later edits are compared with.
    takeSnapshot();
    // Rights come from the vendor context, so a change there can swap the form for the
    // unauthorized view, lock the fields or disable Save.
    ctx_.vendorContext.watch(this, [this] {
        rebuild();
        refreshFooter();
    });
    common::spawn(loadData(), QStringLiteral("load branch menu"));
}

// Coroutines that are still waiting hold their own copy of the shared flag. Writing false here is
// how they learn that this object is gone.
BranchMenuFormPage::~BranchMenuFormPage() { *alive_ = false; }

bool BranchMenuFormPage::canManage() const { return ctx_.vendorContext.state().canManage(QStringLiteral("branches")); }

void BranchMenuFormPage::takeSnapshot() {
    initial_ = Snapshot{menuId_, displayName_->text(), behavior_, active_, selectedGroups_};
}

// Compares the form with the last snapshot, not with whether anything was touched: changing a
// value and then changing it back makes the form clean again.
bool BranchMenuFormPage::isFormDirty() const {
    if (menuId_ != initial_.menuId) return true;
    if (displayName_->text() != initial_.displayName) return true;
    if (behavior_ != initial_.behavior) return true;
    if (active_ != initial_.active) return true;
    // Sets are compared because the order of groups does not count. With [a, b] loaded, switching
    // a off and on gives [b, a], which is still equal.
    const QSet<QString> now(selectedGroups_.begin(), selectedGroups_.end());
    const QSet<QString> before(initial_.groups.begin(), initial_.groups.end());
    return now != before;
}

// Fetches menus, then table groups, then, for an edit, the branch menu itself. The retry button
// calls it again, so it first restores the loading state and clears the old error.
QCoro::Task<void> BranchMenuFormPage::loadData() {
    loading_ = true;
    loadError_.reset();
    rebuild();
    const auto alive = alive_;
    try {
        // Results are gathered in locals and moved into the members after both requests have
        // succeeded. If the second one fails, menus_ and groups_ keep what they had.
        std::vector<catalog::Menu> menus;
        if (ctx_.catalog) menus = (co_await ctx_.catalog->repository().getMenus()).data;
        if (!*alive) co_return;
        QList<BranchTableGroupChoice> groups;
        // The group source is optional. Without it the list stays empty and the form shows its "no
        // groups" text.
        if (ctx_.tableGroups) {
            const QString branch = branchId_;
            groups = co_await ctx_.tableGroups(branch);
            if (!*alive) co_return;
        }
        menus_ = std::move(menus);
        groups_ = std::move(groups);
        if (branchMenuId_) {
            const QString branch = branchId_;
            const auto list = (co_await ctx_.venues.api().getBranchMenus(branch)).data;
            if (!*alive) co_return;
            const BranchMenu *found = nullptr;
            for (const auto &bm : list)
                if (bm.id == *branchMenuId_) found = &bm;
            // Caught by the handler at the end of this function, which shows the general load
            // error. An edit whose id is not in the list therefore ends on the retry view and not
            // on an empty form.
            if (!found) throw std::runtime_error("منوی شعبه یافت نشد");
            // Assigned directly because setMenuId() returns at once while editing.
            menuId_ = found->menuId;
            displayName_->setText(found->displayName.value_or(QString()));
            sortOrder_ = found->sortOrder;
            behavior_ = found->outOfHoursBehavior;
            active_ = found->isActive;
            // A branch menu does not carry its table groups; the groups say
            // which branch menus they serve, so the form starts from those.
            // The member is still sent only when changed: groups whose lists
            // could not be read are not emptied by a save.
            selectedGroups_.clear();
            for (const auto &g : groups_)
                if (g.branchMenuIds.contains(*branchMenuId_)) selectedGroups_.append(g.id);
            // The selection above came from the server, not from the user, so body() must go on
            // leaving the groups out until a chip is toggled.
            groupsTouched_ = false;
            // Has to follow the last field assignment. Taken earlier, it would make the loaded
            // values look like unsaved edits.
            takeSnapshot();
        }
    } catch (const std::exception &) {
        if (!*alive) co_return;
        loadError_ = QStringLiteral("خطا در بارگذاری اطلاعات");
    }
    // Reached after success and after a caught error alike, so the spinner ends in both cases;
    // rebuild() then picks the form or the error view by loadError_.
    loading_ = false;
    rebuild();
    refreshFooter();
}

// Ignored while editing: the menu of an existing assignment is fixed. An empty id is stored as
// nullopt, so the check in save() sees it as no choice.
void BranchMenuFormPage::setMenuId(std::optional<QString> id) {
    if (isEditing() || !editable()) return;
    menuId_ = (id && id->isEmpty()) ? std::nullopt : std::move(id);
    // The field is updated in place and no rebuild is needed. The pointer is null while the
    // loading, error or unauthorized view is shown.
    if (menuField_) menuField_->setValue(menuId_);
    refreshFooter();
}

void BranchMenuFormPage::setBehavior(const QString &value) {
    if (!editable() || value.isEmpty()) return;
    behavior_ = value;
    rebuild();
    refreshFooter();
}

// Needs a rebuild because the switch card's description text depends on active_.
void BranchMenuFormPage::setActive(bool on) {
    if (!editable()) return;
    active_ = on;
    rebuild();
    refreshFooter();
}

// Swaps the choices that are offered; the current selection and groupsTouched_ stay as they are.
void BranchMenuFormPage::setTableGroups(QList<BranchTableGroupChoice> groups) {
    groups_ = std::move(groups);
    rebuild();
}

void BranchMenuFormPage::toggleTableGroup(const QString &id, bool selected) {
    if (!editable()) return;
    // Removing first keeps an id from appearing twice when it is selected again, and puts it at
    // the end of the selection order.
    selectedGroups_.removeAll(id);
    if (selected) selectedGroups_.append(id);
    groupsTouched_ = true;
    rebuild();
    refreshFooter();
}

// Builds the JSON for both the create and the update request. With no menu chosen menu_id becomes
// an empty string, but save() stops before that can be sent.
Json BranchMenuFormPage::body() const {
    Json b = Json::object();
    b["menu_id"] = menuId_.value_or(QString()).toStdString();
    // Trimming happens here and not in the field. "  Lunch " goes out as "Lunch", and a name of
    // spaces alone counts as empty, so its key is left out.
    const QString name = displayName_->text().trimmed();
    if (!name.isEmpty()) b["display_name"] = name.toStdString();
    b["sort_order"] = sortOrder_;
    b["out_of_hours_behavior"] = behavior_.toStdString();
    b["is_active"] = active_;
    // An edit that left the groups alone must not replace the branch menu's
    // table groups with the empty selection it starts with.
    if (!isEditing() || groupsTouched_) {
        Json ids = Json::array();
        for (const auto &id : selectedGroups_)
            ids.push_back(id.toStdString());
        b["table_group_ids"] = ids;
    }
    return b;
}

// Clears the body and draws one of four states, tested in this order: no view right, loading, load
// error, form. Widgets made here live until the next call, so lasting state belongs in members.
void BranchMenuFormPage::rebuild() {
    auto *layout = static_cast<QVBoxLayout *>(body_->layout());
    clearLayout(layout);
    // The old field has just been cleared away. Without this reset, setMenuId() and menuField()
    // could reach a dead widget whenever one of the early returns below is taken.
    menuField_ = nullptr;
    if (!ctx_.vendorContext.state().canView(QStringLiteral("branches"))) {
        layout->addWidget(new UnauthorizedPageView(QStringLiteral("شعبه‌ها"), {}, body_));
        return;
    }
    if (loading_) {
        layout->addWidget(new SectionLoadingView(QStringLiteral("در حال بارگذاری..."), body_));
        return;
    }
    if (loadError_) {
        layout->addWidget(new ErrorBanner(*loadError_, body_));
        auto *retry = new AppButton(QStringLiteral("تلاش مجدد"), AppButtonType::primary, AppIcon::refresh, body_);
        retry->setObjectName(QStringLiteral("branchMenuFormRetry"));
        connect(retry, &AppButton::clicked, this, [this] { common::spawn(loadData(), QStringLiteral("reload")); });
        layout->addWidget(retry, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        return;
    }
    menuField_ = new AppSelectInputField(body_);
    menuField_->setObjectName(QStringLiteral("branchMenuMenuField"));
    menuField_->setLabel(QStringLiteral("انتخاب منو از کاتالوگ *"));
    menuField_->setPlaceholder(QStringLiteral("انتخاب منو..."));
    menuField_->setTitle(QStringLiteral("انتخاب منو از کاتالوگ"));
    menuField_->setSearchHint(QStringLiteral("جستجوی منو..."));
    menuField_->setShowSearch(true);
    QList<SearchSelectItem> items;
    for (const auto &m : menus_)
        items.append({m.id, m.name, m.description.value_or(QString()), AppIcon::menuBook, {}});
    menuField_->setItems(items);
    menuField_->setValue(menuId_);
    menuField_->setErrorText(errorOf(errors_, "menu_id"));
    // Stricter than editable(): in edit mode the menu stays locked even for a user with manage
    // rights.
    menuField_->setEnabled(canManage() && !isEditing() && !saving_);
    menuField_->setOnChanged([this](const std::optional<QString> &v) { setMenuId(v); });
    layout->addWidget(menuField_);

    auto *name = new AppTextField(displayName_, body_);
    name->setObjectName(QStringLiteral("branchMenuDisplayName"));
    name->setLabel(QStringLiteral("نام نمایشی (اختیاری)"));
    name->setHint(QStringLiteral("اگر خالی باشد، نام اصلی منو استفاده می‌شود"));
    name->setErrorText(errorOf(errors_, "display_name"));
    name->setEnabled(editable());
    layout->addWidget(name);

    // The table groups the menu serves.
    auto *groups = new TintedBox([](const ThemeData &t) { return t.colors.surfaceContainerLow; }, body_);
    groups->setObjectName(QStringLiteral("branchMenuTableGroups"));
    if (groups_.isEmpty()) {
        groups->contentLayout()->addWidget(new ThemedLabel(QStringLiteral("هنوز گروه میزی در این شعبه تعریف نشده است."),
                                                           AppTypography::font(13), roles::onSurfaceVariant, groups));
    } else {
        groups->contentLayout()->addWidget(
            new ThemedLabel(QStringLiteral("انتساب به گروه‌های میز:"), AppTypography::font(13, 700),
                            roles::onSurface, groups));
        // Many groups wrap onto further lines instead of widening the sheet.
        auto *row = new FlowLayout(nullptr, 8, 8);
        for (const auto &g : groups_) {
            auto *chip = new AppSelectableChip(g.name, selectedGroups_.contains(g.id), groups);
            chip->setObjectName(QStringLiteral("tableGroupChip_") + g.id);
            chip->setShowCheckmark(true);
            // While the form is locked the chip gets no handler, so a click cannot reach
            // toggleTableGroup(); the chip still shows its state.
            if (editable()) chip->setOnSelected([this, id = g.id](bool on) { toggleTableGroup(id, on); });
            row->addWidget(chip);
        }
        groups->contentLayout()->addLayout(row);
    }
    layout->addWidget(groups);

    auto *behavior = new AppSelectInputField(body_);
    behavior->setObjectName(QStringLiteral("branchMenuBehaviorField"));
    behavior->setLabel(QStringLiteral("رفتار منو خارج از ساعات سرو (Out-of-Hours)"));
    behavior->setTitle(QStringLiteral("رفتار منو خارج از ساعات سرو"));
    behavior->setSearchHint(QStringLiteral("جستجوی رفتار..."));
    behavior->setShowSearch(false);
    QList<SearchSelectItem> kinds;
    for (const auto &b : behaviors())
        kinds.append({QString::fromLatin1(b.value), b.label, b.description, b.icon, {}});
    behavior->setItems(kinds);
    behavior->setValue(behavior_);
    behavior->setEnabled(editable());
    // A cleared selection arrives as nullopt and is dropped, so behavior_ keeps its last value.
    behavior->setOnChanged([this](const std::optional<QString> &v) {
        if (v) setBehavior(*v);
    });
    layout->addWidget(behavior);

    auto *active = new AppSwitchCard(QStringLiteral("وضعیت فعال بودن در شعبه"),
                                     active_ ? QStringLiteral("این منو برای مشتریان این شعبه فعال و قابل نمایش است")
                                             : QStringLiteral("این منو برای مشتریان این شعبه غیرفعال است"),
                                     active_, body_);
    active->setObjectName(QStringLiteral("branchMenuActiveSwitch"));
    active->setEnabled(editable());
    active->setOnChanged([this](bool on) { setActive(on); });
    layout->addWidget(active);
    layout->addStretch(1);
}

// Creates the button and the no-rights note on the first call and afterwards just updates them,
// unlike the body, which is redrawn. It may first run in the middle of a load, when the display
// name is set.
void BranchMenuFormPage::refreshFooter() {
    if (!save_) {
        auto *layout = footer_->layout();
        save_ = new AppButton(QStringLiteral("ذخیره"), AppButtonType::primary, AppIcon::none, footer_);
        save_->setObjectName(QStringLiteral("branchMenuSave"));
        save_->setFullWidth(true);
        save_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(save_, &AppButton::clicked, this,
                [this] { common::spawn(save(), QStringLiteral("save branch menu")); });
        layout->addWidget(save_);
        auto *note =
            new ThemedLabel(QStringLiteral("شما دسترسی ویرایش ندارید"), AppTypography::font(12), roles::error, footer_);
        note->setAlignment(Qt::AlignCenter);
        noRights_ = note;
        layout->addWidget(note);
    }
    noRights_->setVisible(!canManage());
    save_->setLoading(saving_);
    // A fresh form has Save disabled because nothing differs from the snapshot. Typing just a name
    // enables it, and save() then asks for the missing menu.
    save_->setEnabled(canManage() && !saving_ && !loading_ && isFormDirty());
    setHasUnsavedChanges(isFormDirty());
}

// Sends the form once. The guard on saving_ turns a second call during a running request into a
// no-op.
QCoro::Task<void> BranchMenuFormPage::save() {
    if (!canManage() || saving_) co_return;
    if (!menuId_) {
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("لطفاً یک منو انتخاب کنید"));
        co_return;
    }
    // Set before the two redraws below, which read it to lock the fields and show the button as
    // loading.
    saving_ = true;
    errors_.clear();
    rebuild();
    refreshFooter();
    const auto alive = alive_;
    // The body and the ids are copied into the coroutine's own locals before waiting, so the
    // request arguments do not depend on the page staying alive.
    const Json data = body();
    const QString branch = branchId_;
    // Failures are recorded here and handled after the try block, so one alive check covers
    // success and both kinds of error.
    std::optional<AppError> appError;
    bool other = false;
    try {
        if (branchMenuId_) {
            const QString id = *branchMenuId_;
            co_await ctx_.venues.api().updateBranchMenu(branch, id, data);
        } else {
            co_await ctx_.venues.api().assignMenuToBranch(branch, data);
        }
    } catch (const AppError &e) {
        appError = e;
    } catch (const std::exception &) {
        other = true;
    }
    if (!*alive) co_return;
    if (!appError && !other) {
        // The cached catalog and venue data may still describe the old assignment, so both are
        // invalidated before the sheet closes and its opener shows them again.
        if (ctx_.catalog) ctx_.catalog->state().invalidateCatalog();
        ctx_.venues.invalidateVenues(venueId_, branchId_);
        takeSnapshot();
        // saving_ stays true on this path, so a further save() on the closing sheet returns at its
        // first guard.
        closeWith(true);
        co_return;
    }
    // Must come before the redraw, otherwise the fields would come back locked. The user's input
    // is still in the members and can be corrected and sent again.
    saving_ = false;
    // Just validation errors are mapped to fields. rebuild() shows the messages stored under
    // "menu_id" and "display_name" next to their inputs; the toast below appears for any kind of
    // failure.
    if (appError && appError->code() == AppErrorCode::validation)
        for (const auto &[field, message] : appError->errors().entries())
            errors_[field] = message;
    rebuild();
    refreshFooter();
    if (appError)
        QiroToast::showError(QStringLiteral("خطا در ثبت منو"), this, appError->message());
    else
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("خطای ناشناخته رخ داد"));
}

} // namespace qiro::app
