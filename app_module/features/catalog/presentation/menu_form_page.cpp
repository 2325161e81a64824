/*
 * Builds the form that creates or edits a menu and runs its requests. The constructor lays out the
 * widgets, then asks for the venues and branches and, for an existing menu, for the menu itself;
 * each result goes into members, after which refreshFields updates the inputs and refresh what is
 * shown and enabled. isFormDirty compares the current values with the initial ones from the last
 * load or save. Saving sends payload() to the menu mutations, or for a new menu hands it to the
 * opener of the sheet. After a wait, the coroutines check a shared alive flag before they touch
 * the page again.
 */
#include "features/catalog/presentation/catalog_pages.h"

#include "common/async/clock.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "features/catalog/domain/catalog_reorder.h"
#include "features/catalog/presentation/catalog_page_widgets.h"
#include "features/catalog/presentation/catalog_placeholders.h"
#include "features/catalog/presentation/catalog_setup_pages.h"
#include "features/catalog/presentation/catalog_sidebar.h"
#include "features/catalog/presentation/category_pages.h"
#include "features/catalog/presentation/menu_sheets.h"
#include "features/catalog/state/catalog_module.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/search_select.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_filter_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSet>

#include <QVBoxLayout>
#include <algorithm>

namespace qiro::app::catalog {

using namespace parts;

// The venues to choose from and their branches, from the grouped-branches request.
struct MenuFormPage::Choices {
    // Kept in the order received, because applyDefaults falls back to the first entry.
    QList<VenueChoice> venues;
    // One flat list over the venues. Each entry carries its venue's id, which applyDefaults
    // filters on, while the branch field gets the whole list together with the chosen venue.
    QList<BranchLookupItem> branches;
};

namespace {

// refresh swaps this text and the next one as the switch value changes.
const QString kMenuActiveOn = QStringLiteral("این منو برای مشتریان فعال و قابل نمایش است");
const QString kMenuActiveOff = QStringLiteral("این منو غیرفعال و در کاتالوگ پنهان است");

// Drops order and duplicates, so picking b2 and then b1 equals an initial b1, b2 and isFormDirty
// sees no change.
QSet<QString> asSet(const QStringList &l) { return QSet<QString>(l.begin(), l.end()); }

} // namespace

// Without the view right the constructor stops after the unauthorized view, so form_, the footer
// and the chip stay null and no request starts. That is why refresh, refreshFields, save,
// isFormDirty and show test for null first.
MenuFormPage::MenuFormPage(CatalogPageContext context, std::optional<QString> menuId, QWidget *parent)
    : QWidget(parent), ctx_(std::move(context)), menuId_(std::move(menuId)), choices_(std::make_unique<Choices>()) {
    setObjectName(QStringLiteral("menuFormPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!ctx_.canView()) {
        layout->addWidget(new UnauthorizedPageView(texts::kMenusTitle));
        return;
    }
    const bool manage = ctx_.canManage();

    // Skeleton, error box and form share one layout, and refresh shows one of the three: loading_
    // decides first, then error_.
    skeleton_ = menuFormSkeleton(this);
    layout->addWidget(skeleton_);

    errorBox_ = new QWidget(this);
    errorBox_->setObjectName(QStringLiteral("menuFormError"));
    new QVBoxLayout(errorBox_);
    errorBox_->layout()->setContentsMargins(AppSpacing::insets(0, AppSpacing::xxl));
    errorBox_->layout()->setSpacing(AppSpacing::lg);
    layout->addWidget(errorBox_);

    form_ = new QWidget(this);
    auto *f = new QVBoxLayout(form_);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(AppSpacing::lg);
    VenueSelectorField::Params vp;
    // Goes through setVenueId rather than writing the member, so that the default branch and the
    // branch field follow the new venue.
    vp.onChanged = [this](const QString &id) { setVenueId(id); };
    venueField_ = new VenueSelectorField(vp, form_);
    venueField_->setObjectName(QStringLiteral("menuVenueField"));
    f->addWidget(venueField_);
    name_ = new AppTextField(nullptr, form_);
    name_->setObjectName(QStringLiteral("menuNameField"));
    name_->setLabel(QStringLiteral("نام منو *"));
    name_->setHint(QStringLiteral("مثلاً: منوی اصلی"));
    f->addWidget(name_);
    description_ = new AppTextField(nullptr, form_);
    description_->setObjectName(QStringLiteral("menuDescriptionField"));
    description_->setLabel(texts::kDescription);
    description_->setMaxLines(3);
    f->addWidget(description_);
    BranchSelectorField::Params bp;
    bp.isMulti = true;
    // Branches and selection start empty and arrive through refreshFields once loadChoices or load
    // has them.
    bp.branches = QList<BranchLookupItem>();
    bp.selectedBranchIds = QStringList();
    bp.onMultiChanged = [this](const QStringList &ids) { setSelectedBranchIds(ids); };
    branchField_ = new BranchSelectorField(bp, nullptr, form_);
    branchField_->setObjectName(QStringLiteral("menuBranchField"));
    f->addWidget(branchField_);
    active_ = new AppSwitchCard(QStringLiteral("وضعیت فعال بودن"), kMenuActiveOn, true, form_);
    active_->setObjectName(QStringLiteral("menuActiveSwitch"));
    // The value is set before refresh, because refresh reads it back for the description, the chip
    // and the dirty check.
    active_->setOnChanged([this](bool v) {
        if (!ctx_.canManage() || saving_) return;
        active_->setValue(v);
        refresh();
    });
    f->addWidget(active_);
    // Deleting needs an existing menu and the manage right. Otherwise danger_ stays null, which
    // refresh checks for.
    if (menuId_ && manage) {
        f->addSpacing(8);
        auto *danger = new AppDangerZoneSection(
            QStringLiteral("حذف منو"),
            QStringLiteral(
                "با حذف این منو، دسته‌بندی‌ها و غذاهای داخل آن حذف نمی‌شوند اما از این منو جدا خواهند شد. این عملیات غیرقابل بازگشت است."),
            QStringLiteral("حذف منو"), [this] { common::spawn(remove(), QStringLiteral("menu delete")); });
        danger->setObjectName(QStringLiteral("menuDangerZone"));
        danger_ = danger;
        f->addWidget(danger);
    }
    layout->addWidget(form_);

    // The sheet's footer and header chip; the sheet takes them over.
    footer_ = new QWidget;
    footer_->setObjectName(QStringLiteral("menuFormFooter"));
    footer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *fl = new QVBoxLayout(footer_);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(AppSpacing::s);
    save_ = new AppButton(QStringLiteral("ذخیره منو"), AppButtonType::primary, AppIcon::none, footer_);
    save_->setObjectName(QStringLiteral("menuSaveButton"));
    save_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fl->addWidget(save_);
    // Without the manage right refresh keeps the button disabled, and this note says why.
    if (!manage) {
        auto *note = new ThemedLabel(texts::kNoEditRight, AppTypography::font(12), roles::error, footer_);
        note->setAlignment(Qt::AlignCenter);
        fl->addWidget(note);
    }
    chipBox_ = new QWidget;
    chipBox_->setObjectName(QStringLiteral("menuFormStatusChip"));
    new QHBoxLayout(chipBox_);
    chipBox_->layout()->setContentsMargins(0, 0, 0, 0);

    connect(name_->controller(), &AppTextController::textChanged, this, [this] {
        name_->setErrorText(std::nullopt);
        refresh();
    });
    connect(description_->controller(), &AppTextController::textChanged, this, [this] { refresh(); });
    connect(save_, &AppButton::clicked, this, [this] { common::spawn(save(), QStringLiteral("MenuFormPage.save")); });
    // These come after the widgets are built, since refresh writes to save_ and chipBox_. The two
    // requests below run side by side and may finish in either order; each one refreshes the page
    // with whatever is there by then.
    refreshFields();
    refresh();
    common::spawn(loadChoices(), QStringLiteral("MenuFormPage.choices"));
    if (menuId_) common::spawn(load(), QStringLiteral("MenuFormPage.load"));
}

// Coroutines still waiting hold their own copy of the flag pointer, so they can read false after
// the page is gone and return.
MenuFormPage::~MenuFormPage() {
    *alive_ = false;
    // Not yet handed to a sheet: ours to free.
    if (footer_ && !footer_->parent()) delete footer_;
    if (chipBox_ && !chipBox_->parent()) delete chipBox_;
}

// Runs for new and existing menus alike. A failed request is swallowed: the lists stay empty, the
// venue field stays hidden and the form remains open.
QCoro::Task<void> MenuFormPage::loadChoices() {
    // Copied into the coroutine before the first wait, because afterwards the page may be gone and
    // its member with it.
    const auto alive = alive_;
    VenuesFeature *venues = ctx_.venues;
    if (venues) {
        try {
            const auto grouped = co_await venues->api().getAllGroupedBranches();
            if (!*alive) co_return;
            for (const Venue &v : grouped.data) {
                choices_->venues << VenueChoice{v.id, v.name, int(v.branches.size())};
                for (const Branch &b : v.branches)
                    choices_->branches << BranchLookupItem{b.id, b.name, v.id, v.name};
            }
        } catch (...) {
            if (!*alive) co_return;
        }
    }
    // Set after a failure and without a venues feature too, as it only means that the attempt is
    // over. Defaults come before refreshFields so that the fields show them in the same pass.
    choicesLoaded_ = true;
    applyDefaults();
    refreshFields();
    refresh();
    emit changed();
}

// Fills gaps only: a venue or branch already chosen is kept. An existing menu is left alone
// whatever it lacks, so opening one for editing doesn't change it.
void MenuFormPage::applyDefaults() {
    if (menuId_ || !choicesLoaded_) return;
    // A new menu takes the selected venue when it is listed, else the first one.
    if ((!venueId_ || venueId_->isEmpty()) && !choices_->venues.isEmpty()) {
        // With venues v1 and v2 and v2 selected, the result is v2. With v9 selected, which isn't
        // listed, the first entry v1 stays.
        const auto selected = ctx_.selectedVenueId();
        venueId_ = choices_->venues.first().id;
        for (const auto &v : std::as_const(choices_->venues))
            if (selected && v.id == *selected) venueId_ = v.id;
    }
    // And the venue's only branch, when it has exactly one.
    if (branchIds_.isEmpty()) {
        // Collects the branches of the chosen venue, or of all venues when none is chosen. A
        // single match such as b5 becomes the choice; with none or two of them the list stays
        // empty for the user to decide.
        QStringList offered;
        for (const auto &b : std::as_const(choices_->branches))
            if (!venueId_ || venueId_->isEmpty() || b.venueId == *venueId_) offered << b.id;
        if (offered.size() == 1) branchIds_ = offered;
    }
}

// Needs menuId_ to be set, which the callers here check. The retry button comes this way too, and
// success replaces what the form holds with the stored menu.
QCoro::Task<void> MenuFormPage::load() {
    const auto alive = alive_;
    loading_ = true;
    error_.clear();
    refresh();
    const QString id = *menuId_;
    CatalogRepository &repo = ctx_.catalog.repository();
    std::optional<Menu> menu;
    std::exception_ptr failure;
    try {
        menu = (co_await repo.getMenu(id)).data;
    } catch (...) {
        // The exception is kept rather than handled here, so that the alive check comes before any
        // member is touched.
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    loading_ = false;
    if (failure) {
        error_ = userMessage(failure, QStringLiteral("خطای سیستمی در دریافت اطلاعات"));
    } else {
        // The initial values are set before the text fields, so that a refresh set off by the
        // changed text already compares with the new baseline.
        initialName_ = menu->name;
        initialDescription_ = menu->description.value_or(QString());
        initialActive_ = menu->isActive;
        initialVenueId_ = venueId_ = menu->venueId;
        categoriesCount_ = menu->categoriesCount;
        foodsCount_ = menu->foodsCount;
        // Picks the branch ids out of loosely typed JSON, skipping an entry that is no object or
        // has no string under branch_id. A list with one entry for b1 and one without the key
        // gives just b1.
        branchIds_.clear();
        if (menu->branchMenus && menu->branchMenus->is_array())
            for (const Json &entry : *menu->branchMenus)
                if (entry.is_object() && entry.contains("branch_id") && entry["branch_id"].is_string())
                    branchIds_ << QString::fromStdString(entry["branch_id"].get<std::string>());
        initialBranchIds_ = branchIds_;
        name_->controller()->setText(initialName_);
        description_->controller()->setText(initialDescription_);
        active_->setValue(initialActive_);
        refreshFields();
    }
    refresh();
    emit changed();
}

void MenuFormPage::setVenueId(const QString &venueId) {
    if (venueId_ == venueId) return;
    venueId_ = venueId;
    // The branch choice stays as it is; the field offers the venue's branches
    // (and a new menu, with none chosen, takes the venue's only one).
    applyDefaults();
    refreshFields();
    refresh();
}

// Compares as lists, so the same branches in another order are stored again, while isFormDirty
// still treats them as equal.
void MenuFormPage::setSelectedBranchIds(const QStringList &ids) {
    if (ids == branchIds_) return;
    branchIds_ = ids;
    // A new menu's cleared choice of a venue with one branch takes that branch again.
    applyDefaults();
    refreshFields();
    refresh();
}

// Replaces the whole set, so an empty map clears earlier errors. Name and description get theirs
// here, the venue and branch fields in refreshFields.
void MenuFormPage::setFieldErrors(const QMap<QString, QString> &errors) {
    fieldErrors_ = errors;
    name_->setErrorText(fieldError("name"));
    description_->setErrorText(fieldError("description"));
    refreshFields();
}

// Turns a missing key into nullopt, the value that clears a field's message.
std::optional<QString> MenuFormPage::fieldError(const char *key) const {
    const QString k = QString::fromLatin1(key);
    return fieldErrors_.contains(k) ? std::optional<QString>(fieldErrors_.value(k)) : std::nullopt;
}

// Pushes the members into the inputs. The venue and branch params are copied from the fields and
// then changed, so the callbacks and the multi-choice flag set in the constructor survive.
void MenuFormPage::refreshFields() {
    if (!form_) return;
    const bool editable = ctx_.canManage() && !saving_;
    auto *venue = static_cast<VenueSelectorField *>(venueField_);
    VenueSelectorField::Params vp = venue->params();
    vp.venues = choices_->venues;
    vp.selectedVenueId = venueId_;
    vp.errorText = fieldError("venue_id");
    vp.enabled = editable;
    venue->setParams(vp);
    // One venue: no field and no space for it.
    venue->setVisible(choices_->venues.size() >= 2);
    auto *branches = static_cast<BranchSelectorField *>(branchField_);
    BranchSelectorField::Params bp = branches->params();
    bp.branches = choices_->branches;
    bp.venueId = venueId_;
    bp.selectedBranchIds = branchIds_;
    bp.errorText = fieldError("branch_ids");
    bp.enabled = editable;
    branches->setParams(bp);
    name_->setEnabled(editable);
    description_->setEnabled(editable);
    active_->setEnabled(editable);
}

// Brings visibility, buttons, chip and sheet in line with the members. It may be repeated freely:
// the chip is rebuilt each time, the error banner only when none is there.
void MenuFormPage::refresh() {
    if (!form_) return;
    skeleton_->setVisible(loading_);
    errorBox_->setVisible(!loading_ && !error_.isEmpty());
    form_->setVisible(!loading_ && error_.isEmpty());
    if (errorBox_->isVisible() && !errorBox_->findChild<ErrorBanner *>()) {
        auto *banner = new ErrorBanner(error_, errorBox_);
        errorBox_->layout()->addWidget(banner);
        auto *retry = new AppButton(texts::kRetry, AppButtonType::primary, AppIcon::none, errorBox_);
        retry->setObjectName(QStringLiteral("menuFormRetry"));
        connect(retry, &AppButton::clicked, this, [this] {
            // The box is emptied first, because refresh builds a banner only when it finds none.
            // An old one left here would keep showing the previous message.
            clearLayout(errorBox_->layout(), ClearedWidgets::detached);
            if (menuId_)
                common::spawn(load(), QStringLiteral("MenuFormPage.retry"));
            else {
                error_.clear();
                refresh();
            }
        });
        errorBox_->layout()->addWidget(retry);
    }
    active_->setDescription(active_->value() ? kMenuActiveOn : kMenuActiveOff);
    clearLayout(chipBox_->layout(), ClearedWidgets::detached);
    chipBox_->layout()->addWidget(active_->value() ? AppStatusChip::success(texts::kActive)
                                                   : AppStatusChip::inactive(texts::kInactive));
    const bool dirty = isFormDirty();
    save_->setEnabled(ctx_.canManage() && dirty && !saving_ && !loading_ && error_.isEmpty());
    save_->setLoading(saving_);
    if (danger_) static_cast<AppDangerZoneSection *>(danger_)->setBusy(saving_);
    // Looks for the nearest enclosing sheet. A page opened through show has no parent while it is
    // constructed, so the loop then ends without effect, and show passes the first title and
    // unsaved flag itself.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *sheet = qobject_cast<QiroBottomSheet *>(w)) {
            sheet->setHasUnsavedChanges(dirty);
            // The title follows the name as it is typed.
            const QString typed = name_->text();
            if (auto *title = sheet->findChild<QLabel *>(QStringLiteral("qiro_bottom_sheet_title")))
                title->setText(!typed.isEmpty() ? typed : menuId_ ? texts::kEditMenu : texts::kAddMenu);
            break;
        }
}

// Compares the raw text, so a trailing space counts as a change although payload trims it.
bool MenuFormPage::isFormDirty() const {
    if (!name_) return false;
    return name_->text() != initialName_ || description_->text() != initialDescription_ ||
           active_->value() != initialActive_ || venueId_ != initialVenueId_ ||
           asSet(branchIds_) != asSet(initialBranchIds_);
}

// Serves create and update alike. Name and description are trimmed, so a name typed with spaces
// around Lunch goes out as plain Lunch.
Json MenuFormPage::payload() const {
    Json body = Json::object();
    body["name"] = name_->text().trimmed().toStdString();
    // Left out when no venue is chosen, whereas branch_ids is sent even when it is empty.
    if (venueId_ && !venueId_->isEmpty()) body["venue_id"] = venueId_->toStdString();
    const QString description = description_->text().trimmed();
    // A blank description goes out as null rather than being left out, so a cleared text is stated
    // explicitly in the request.
    body["description"] = description.isEmpty() ? Json() : Json(description.toStdString());
    body["is_active"] = active_->value();
    Json branches = Json::array();
    for (const QString &id : branchIds_)
        branches.push_back(id.toStdString());
    body["branch_ids"] = branches;
    return body;
}

// One save at a time. saving_ is set before setFieldErrors, which ends in refreshFields and
// therefore also locks the inputs.
QCoro::Task<void> MenuFormPage::save() {
    if (saving_ || !form_) co_return;
    saving_ = true;
    setFieldErrors({});
    refresh();
    // Built before the first wait, so the request carries the values from the moment the button
    // was pressed.
    const Json body = payload();
    if (!menuId_) {
        // Create mode writes nothing: the opener creates the menu from the payload.
        if (auto *route = QiroModalRoute::of(this)) route->pop(QVariant(QString::fromStdString(body.dump())));
        co_return;
    }
    const auto alive = alive_;
    const QString id = *menuId_;
    MenuMutations &mutations = ctx_.catalog.menuMutations();
    std::exception_ptr failure;
    try {
        co_await mutations.updateMenu(id, body);
    } catch (...) {
        // A write kept for later counts as saved: the sync sends it.
        if (!isOfflineQueued(std::current_exception())) failure = std::current_exception();
    }
    if (!*alive) co_return;
    saving_ = false;
    if (!failure) {
        // The saved values become the new baseline, so the refresh below tells the sheet that
        // nothing is unsaved before the route pops.
        initialName_ = name_->text();
        initialDescription_ = description_->text();
        initialActive_ = active_->value();
        initialVenueId_ = venueId_;
        initialBranchIds_ = branchIds_;
        refresh();
        // The list and the detail show the change once the sheet closes; no toast.
        if (auto *route = QiroModalRoute::of(this)) route->pop(QVariant(true));
        co_return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &err) {
        // Validation errors go to the four fields and the form stays on screen; keys outside the
        // list below are not shown. Other errors fill error_, and refresh then puts the error box
        // in the form's place.
        if (err.code() == AppErrorCode::validation) {
            QMap<QString, QString> errors;
            for (const char *key : {"venue_id", "name", "description", "branch_ids"})
                if (auto m = err.errors()[QString::fromLatin1(key)]) errors.insert(QString::fromLatin1(key), *m);
            setFieldErrors(errors);
        } else {
            error_ = err.message();
        }
    } catch (...) {
        error_ = QStringLiteral("خطای سیستمی در ذخیره اطلاعات");
    }
    // Unlocks the inputs now that saving_ is false, also on the paths that did not go through
    // setFieldErrors.
    refreshFields();
    refresh();
}

// Ends in a blocked dialog or a question. After a yes the deletion is started without being
// awaited, and the sheet closes at once.
QCoro::Task<void> MenuFormPage::remove() {
    if (!menuId_ || saving_) co_return;
    const auto alive = alive_;
    const QString trimmed = name_->text().trimmed();
    const QString display = trimmed.isEmpty() ? QStringLiteral("منو") : trimmed;
    // The counts come from load, and the button for this sits in the form, which is hidden until
    // load has succeeded. A menu with 2 categories and 0 foods stops at the blocked dialog and is
    // not deleted.
    if (categoriesCount_ > 0 || foodsCount_ > 0) {
        co_await showMenuDeleteBlockedDialog(this, categoriesCount_, foodsCount_, display);
        co_return;
    }
    const QString question = QStringLiteral("آیا از حذف منوی «") + display + QStringLiteral("» اطمینان دارید؟");
    const bool ok = co_await AppConfirmDialog::show(this, QStringLiteral("حذف منو"), question,
                                                    QStringLiteral("حذف منو"), texts::kCancel, true);
    if (!*alive || !ok) co_return;
    // Built from the typed name, not from display, so a blank name gives no label instead of the
    // generic word used in the question.
    const std::optional<QString> label = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    // The page closes right after this, so the widget behind its window is passed as host, and the
    // page itself only when there is none.
    QWidget *host = window() && window()->parentWidget() ? window()->parentWidget() : this;
    ctx_.catalog.menuMutations().deleteMenuWithUndo(host, *menuId_, label);
    if (auto *route = QiroModalRoute::of(this)) route->pop(QVariant(true));
}

// The result is what the route pops: the payload as JSON text for a new menu, or true after an
// update or a delete.
QCoro::Task<std::optional<QVariant>> MenuFormPage::show(QWidget *context, CatalogPageContext ctx,
                                                        std::optional<QString> menuId) {
    // Captures by value, so the builder has its own context and menu id whenever it runs.
    auto builder = [ctx, menuId]() -> QWidget * {
        auto *page = new MenuFormPage(ctx, menuId);
        QiroBottomSheet::Params p;
        p.title = menuId ? texts::kEditMenu : texts::kAddMenu;
        p.subtitle = menuId ? QStringLiteral("مدیریت و ویرایش مشخصات منو") : QStringLiteral("ایجاد منوی جدید در سیستم");
        p.body = page;
        // Footer and chip are null without the view right, and the params are then left as they
        // are.
        if (page->footer()) p.footer = page->footer();
        if (page->headerChip()) p.trailing = page->headerChip();
        p.hasUnsavedChanges = page->isFormDirty();
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("menuFormSheet"));
        return sheet;
    };
    co_return co_await QiroBottomSheet::show(context, builder);
}

} // namespace qiro::app::catalog
