/*
 * Builds the sheet that creates a role or edits an existing one: its name, description and
 * permission ticks. The constructor lays out the fixed fields and watches the permission
 * catalogue; rebuildPermissions then draws the tick list from that catalogue and the current
 * selection. The selection object holds the truth, and the checkboxes are short-lived views of it,
 * thrown away on every rebuild. refreshFooter derives the buttons and the count from the same
 * state. Saving and deleting run as coroutines that the sheet may not survive, so both check a
 * guarded pointer after waiting and before touching members.
 */
#include "features/staff/presentation/role_form_sheet.h"
#include "core/ui_presentation/toast_service.h"
#include "features/staff/presentation/staff_sheet.h"
#include "features/staff/presentation/staff_sheet_parts.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/feature_kit/app_services.h"
#include "features/staff/data/staff_repository.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_motion.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/pickers/persian_date_picker_dialog.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/compact_ui.h"
#include "shared/widgets/themed_label.h"

#include <QCheckBox>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace qiro::app::staff {

using namespace sheet_parts;

namespace {

// Rows to come while a list loads: shimmering bars, each a tenth of a cycle behind.
// A module's mark in the role form: locations, catalog, operations, employees, settings, anything else.
AppIcon permissionModuleIcon(const QString &module) {
    if (module == QLatin1String("locations")) return AppIcon::storefront;
    if (module == QLatin1String("catalog")) return AppIcon::menuBook;
    if (module == QLatin1String("operations")) return AppIcon::receiptLong;
    if (module == QLatin1String("employees")) return AppIcon::people;
    if (module == QLatin1String("settings")) return AppIcon::settings;
    // A module key not listed above still gets a card, with the folder mark. The match is exact
    // and case-sensitive, so "Catalog" would land here too.
    return AppIcon::folder;
}

// The small tag shown beside a locked permission, saying that the view permission is needed first.
// The permission id goes into the object name so that each tag can be found on its own.
QLabel *roleLockedTag(const QString &id, QWidget *parent) {
    auto *tag = new compact::Label(
        [](const ThemeData &t) { return qMakePair(t.colors.onSurfaceVariant, t.colors.surfaceContainerHigh); },
        QStringLiteral("نیازمند مشاهده"), parent);
    tag->setObjectName(QStringLiteral("role_permission_locked_") + id);
    QFont f = tag->font();
    f.setPixelSize(10);
    tag->setFont(f);
    tag->setContentsMargins(AppSpacing::s, 1, AppSpacing::s, 1);
    // A fixed policy keeps the tag at its text's size; otherwise the row's layout could stretch
    // its background.
    tag->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return tag;
}

} // namespace

// An empty `role` means a new one is being created; role_ keeps that choice for the sheet's life
// and decides titles, button texts and whether submit creates or updates. The order of building
// matters: refreshFooter uses save_ and count_ without a null check, so the signals and the
// catalogue watch that lead to it are connected last.
RoleFormSheet::RoleFormSheet(StaffSheetDeps deps, std::optional<VendorRoleModel> role, QWidget *parent)
    : StaffSheet(deps, QStringLiteral("role_form"), parent), role_(std::move(role)) {
    // Decided once, here. An owner role shows its fields and ticks but none of them can be edited,
    // whatever rights the user has.
    owner_ = role_ && role_->isOwner();
    setTitle(role_ ? QStringLiteral("ویرایش نقش و دسترسی‌ها") : QStringLiteral("افزودن نقش جدید"),
             role_ ? role_->name : QStringLiteral("تعیین نام و سطح دسترسی‌های نقش"));
    // A role can carry its permissions as full models, as bare ids, or as both, so the two sources
    // are joined. Models without an id are skipped, since nothing could be ticked or saved for
    // them.
    QStringList ids;
    if (role_) {
        for (const PermissionModel &p : role_->permissions)
            if (!p.id.isEmpty()) ids << p.id;
        ids += role_->permissionIds;
    }
    // The catalogue may not have arrived yet, so the selection starts with an empty one and the
    // role's ids; rebuildPermissions hands it the real list later.
    selection_ = RolePermissionSelection({}, owner_, ids);
    // Read back from the selection and not taken from `ids`, so that isDirty compares two results
    // of the same call and a freshly opened sheet counts as unchanged.
    initialIds_ = selection_.selected();
    banner_ = compact::banner(QStringLiteral("role_form_error"), this);
    body_->addWidget(banner_);
    if (owner_) {
        QLabel *info = compact::note(
            QStringLiteral(
                "این نقش، نقش اصلی و پیش‌فرض مجموعه است و تمام دسترسی‌های سامانه به "
                "طور خودکار به آن تخصیص داده شده‌اند."),
            QStringLiteral("role_form_owner_info"), this);
        // The owner's shield before the note.
        auto *row = new QHBoxLayout;
        auto *mark = new QLabel(this);
        mark->setObjectName(QStringLiteral("role_form_owner_mark"));
        mark->setPixmap(staffShieldIcon(AppTheme::of(this)).pixmap(QSize(18, 18)));
        row->addWidget(mark, 0, Qt::AlignTop);
        row->addWidget(info, 1);
        body_->addLayout(row);
    }
    name_ = new QLineEdit(owner_ ? role_->displayName() : (role_ ? role_->name : QString()), this);
    name_->setObjectName(QStringLiteral("role_form_name"));
    name_->setPlaceholderText(QStringLiteral("مثال: صندوقدار، سرآشپز، گارسون..."));
    // Up to two lines of description.
    description_ = new QPlainTextEdit(
        owner_ ? role_->displayDescription() : (role_ ? role_->description.value_or(QString()) : QString()), this);
    description_->setObjectName(QStringLiteral("role_form_description"));
    // Room for two lines plus 16 pixels for the frame and margins: with a line spacing of 20 the
    // box is 56 pixels high. Longer text scrolls inside it.
    description_->setFixedHeight(description_->fontMetrics().lineSpacing() * 2 + 16);
    description_->setPlaceholderText(QStringLiteral(
        "توضیح کوتاه درباره مسئولیت‌ها و حوزه فعالیت این نقش"));
    // The starting texts are read from the widgets, not from the role, because an editor may
    // normalise what it is given, such as line endings. Comparing with the raw model text could
    // make an untouched sheet look dirty.
    initialName_ = name_->text();
    initialDescription_ = description_->toPlainText();
    body_->addWidget(compact::heading(QStringLiteral("نام نقش *"), this, 13));
    body_->addWidget(name_);
    nameError_ =
        compact::note(QStringLiteral("لطفاً نام نقش را وارد کنید."), QStringLiteral("role_form_name_error"), this, true);
    nameError_->hide();
    body_->addWidget(nameError_);
    body_->addWidget(compact::heading(QStringLiteral("توضیحات (اختیاری)"), this, 13));
    body_->addWidget(description_);
    auto *header = new QHBoxLayout;
    header->addWidget(compact::heading(QStringLiteral("دسترسی‌های مجاز این نقش"), this, 14), 1);
    count_ = compact::note({}, QStringLiteral("role_form_count"), this);
    header->addWidget(count_);
    body_->addLayout(header);
    permissions_ = new QWidget(this);
    permissions_->setObjectName(QStringLiteral("role_form_permissions"));
    // rebuildPermissions casts this widget's layout to QVBoxLayout without checking, so the layout
    // type here must stay the same.
    new QVBoxLayout(permissions_);
    permissions_->layout()->setContentsMargins(0, 0, 0, 0);
    body_->addWidget(permissions_);
    // A new role has nothing to delete and the owner role cannot be deleted. In those cases, or
    // without the right to manage, delete_ stays null, which is why refreshFooter tests it before
    // use.
    if (role_ && !owner_ && canManage()) {
        auto *danger = new compact::Panel(this);
        danger->setObjectName(QStringLiteral("role_form_danger"));
        auto *dv = new QVBoxLayout(danger);
        dv->setContentsMargins(AppSpacing::card());
        dv->addWidget(compact::heading(QStringLiteral("حذف نقش"), danger, 14));
        dv->addWidget(compact::note(
            QStringLiteral(
                "با حذف این نقش، تمامی دسترسی‌های اختصاص‌یافته به آن حذف می‌شوند. اطمینان "
                "حاصل کنید که کارمندی به این نقش متصل نیست."),
            {}, danger));
        auto *del = compact::button(QStringLiteral("حذف نقش"), QStringLiteral("role_form_delete"), danger,
                                    AppButtonType::dangerOutline);
        delete_ = del;
        connect(del, &QAbstractButton::clicked, this, [this] { askDelete(); });
        dv->addWidget(del);
        body_->addWidget(danger);
    }
    save_ = compact::button(role_ ? QStringLiteral("ذخیره تغییرات") : QStringLiteral("ایجاد نقش"),
                            QStringLiteral("role_form_save"), this, AppButtonType::primary, 44);
    foot_->addWidget(save_);
    if (!canManage()) {
        QLabel *note = compact::note(kNoRight, QStringLiteral("role_form_no_right"), this, true);
        note->setAlignment(Qt::AlignCenter);
        foot_->addWidget(note);
    }
    const bool editable = canManage() && !owner_;
    name_->setEnabled(editable);
    description_->setEnabled(editable);
    connect(name_, &QLineEdit::textChanged, this, [this] { refreshFooter(); });
    connect(description_, &QPlainTextEdit::textChanged, this, [this] { refreshFooter(); });
    connect(save_, &QAbstractButton::clicked, this, [this] { common::spawn(submit(), QStringLiteral("role save")); });
    // The user's rights can change while the sheet is open. The fields are switched in place,
    // which keeps text already typed, while the permission rows are redrawn because their toggles,
    // ticks and opacity all depend on the right. That redraw also refreshes the footer.
    connect(this, &StaffSheet::accessChanged, this, [this] {
        const bool can = canManage() && !owner_;
        name_->setEnabled(can);
        description_->setEnabled(can);
        rebuildPermissions();
    });
    d_.lists.permissions().ensureLoaded();
    d_.lists.permissions().watch(this, [this] { rebuildPermissions(); });
}

// Compares raw texts, so even an added trailing space counts as a change. The ids are compared
// without regard to order: [a, b] against [b, a] is clean, while [a, c] against [a, b] is dirty
// because c was not there at the start. Equal size plus every current id being found is enough as
// long as neither list repeats an id.
bool RoleFormSheet::isDirty() const {
    const QStringList now = selection_.selected();
    bool sameIds = now.size() == initialIds_.size();
    for (const QString &id : now)
        sameIds = sameIds && initialIds_.contains(id);
    return name_->text() != initialName_ || description_->toPlainText() != initialDescription_ || !sameIds;
}

void RoleFormSheet::refreshFooter() {
    // Saving needs all four at once: the right to manage, a role that is not the owner's, no save
    // under way, and a real change. Disabling the button during a save is also what stops a second
    // click from sending the role twice, as submit has no check of its own.
    save_->setEnabled(canManage() && !owner_ && !saving_ && isDirty());
    save_->setLoading(saving_);
    // The delete waits while a save is on its way.
    if (delete_) {
        delete_->setEnabled(!saving_);
        delete_->setLoading(saving_);
    }
    if (owner_) save_->setEnabled(false);
    // Null until the catalogue has loaded; the count stays hidden until then because its total
    // would be unknown. With 3 ticks in a catalogue of 12 it reads "3 of 12 selected", in Persian
    // digits.
    const auto *catalogue = d_.lists.permissions().valueOrNull();
    count_->setVisible(!owner_ && catalogue);
    if (catalogue)
        count_->setText(common::toPersianDigits(QString::number(selection_.selected().size())) +
                        QStringLiteral(" از ") + common::toPersianDigits(QString::number(catalogue->items.size())) +
                        QStringLiteral(" انتخاب شده"));
}

// Brings a freshly built row to its target opacity, starting from the one its predecessor was
// heading for. A permission that unlocks goes from 0.5 to 1.0: the map still holds 0.5, so the new
// row starts there and fades up. A row seen for the first time has no entry, so it starts at its
// target and does not animate.
void RoleFormSheet::fadeRow(QWidget *row, const QString &id, qreal target) {
    // The rows are built anew on each change: the opacity a row had is kept by id.
    const qreal from = rowOpacity_.value(id, target);
    // Stores the target, not the opacity reached so far. If another rebuild comes in the middle of
    // a fade, the next row therefore starts at the end value and does not replay the fade.
    rowOpacity_.insert(id, target);
    row->setProperty("targetOpacity", target);
    // The common case, a row that was and stays fully opaque, needs no effect at all. A row
    // resting at 0.5 goes on, because its new widget still needs an effect to look dimmed.
    if (from == target && target >= 1.0) return;
    auto *effect = new QGraphicsOpacityEffect(row);
    effect->setOpacity(from);
    row->setGraphicsEffect(effect);
    const int ms = appMotionDuration(this, 200);
    // Nothing to animate, or motion is turned down to zero: the end state is set at once. Without
    // this branch a zero duration would still go through an animation.
    if (from == target || ms <= 0) {
        effect->setOpacity(target);
        if (target >= 1.0) row->setGraphicsEffect(nullptr);
        return;
    }
    // The effect is the animation's parent and the row owns the effect, so destroying the row
    // during a fade takes both with it.
    auto *fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(ms);
    fade->setStartValue(from);
    fade->setEndValue(target);
    fade->setEasingCurve(QEasingCurve::InOutCubic);
    if (target >= 1.0) {
        // Fully opaque again: the row draws without the effect.
        const QPointer<QWidget> held(row);
        connect(fade, &QPropertyAnimation::finished, row, [held] {
            if (held) held->setGraphicsEffect(nullptr);
        });
    }
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Throws away all module cards and builds them again from the catalogue and the selection. It runs
// when the catalogue or the user's rights change and after every toggle, since one tick can change
// the locks, counts and toggle labels of other rows.
void RoleFormSheet::rebuildPermissions() {
    // Created before the old rows are cleared and kept until the function returns, so it spans the
    // whole replacement, early return included.
    const StaffFocusKeeper focus(permissions_);
    clearLayoutOf(permissions_);
    auto *v = static_cast<QVBoxLayout *>(permissions_->layout());
    const auto *catalogue = d_.lists.permissions().valueOrNull();
    if (!catalogue) {
        // Without a catalogue there are two cases: a failed load shows an error, anything else
        // shows placeholder rows. An error while a catalogue is still held does not get here, so
        // the permissions stay on screen.
        if (d_.lists.permissions().state().hasError()) {
            QLabel *error = compact::banner(QStringLiteral("role_form_permissions_error"), permissions_);
            error->setText(QStringLiteral("خطا در دریافت لیست دسترسی‌ها."));
            error->show();
            v->addWidget(error);
        } else {
            v->addWidget(staffRowsSkeleton(4, QStringLiteral("role_form_permissions_loading"), permissions_));
        }
        refreshFooter();
        return;
    }
    // Must come before the rows are built, since their locks and ticks are asked of the selection,
    // which was created without a catalogue.
    selection_.setCatalogue(catalogue->items);
    const bool manage = canManage();
    for (const PermissionModule &module : groupPermissionsByModule(catalogue->items)) {
        auto *card = new compact::Panel(permissions_);
        card->setObjectName(QStringLiteral("role_module_") + module.key);
        auto *mv = new QVBoxLayout(card);
        mv->setContentsMargins(AppSpacing::card());
        const QList<PermissionModel> all = module.all();
        int picked = 0;
        for (const PermissionModel &p : all)
            picked += selection_.isSelected(p.id) ? 1 : 0;
        auto *head = new QHBoxLayout;
        head->addWidget(new AppIconView(permissionModuleIcon(module.key), 18, roles::primary, card), 0,
                        Qt::AlignVCenter);
        head->addWidget(compact::heading(permissionModuleLabel(module.key), card, 14), 1);
        // The owner's card shows just the total, such as "5"; other roles show picked and total,
        // such as "2 / 5".
        head->addWidget(compact::note(owner_
                                          ? common::toPersianDigits(QString::number(all.size()))
                                          : common::toPersianDigits(QString::number(picked)) + QStringLiteral(" / ") +
                                                common::toPersianDigits(QString::number(all.size())),
                                      {}, card));
        if (!owner_ && manage) {
            auto *toggle =
                compact::button(selection_.allSelected(all) ? QStringLiteral("لغو انتخاب این بخش")
                                                            : QStringLiteral("انتخاب همه این بخش"),
                                QStringLiteral("role_module_toggle_") + module.key, card, AppButtonType::text, 30);
            // `all` is captured by value because the click comes long after this loop has ended.
            // The rebuild is queued, not called directly: it removes the very button whose clicked
            // signal is still being delivered. Queuing on `this` also drops the call if the sheet
            // is destroyed first.
            connect(toggle, &QAbstractButton::clicked, this, [this, all] {
                selection_.toggleAll(all);
                QMetaObject::invokeMethod(
                    this, [this] { rebuildPermissions(); }, Qt::QueuedConnection);
            });
            head->addWidget(toggle);
        }
        mv->addLayout(head);
        for (const PermissionGroup &group : module.groups) {
            auto *gh = new QHBoxLayout;
            gh->addWidget(compact::heading(permissionGroupLabel(group.key), card, 13), 1);
            auto *toggle =
                compact::button(selection_.allSelected(group.permissions) || owner_ ? QStringLiteral("لغو انتخاب گروه")
                                                                                    : QStringLiteral("انتخاب کل گروه"),
                                QStringLiteral("role_group_toggle_") + group.key, card, AppButtonType::text, 30);
            toggle->setEnabled(manage && !owner_);
            const QList<PermissionModel> members = group.permissions;
            connect(toggle, &QAbstractButton::clicked, this, [this, members] {
                selection_.toggleAll(members);
                QMetaObject::invokeMethod(
                    this, [this] { rebuildPermissions(); }, Qt::QueuedConnection);
            });
            gh->addWidget(toggle);
            mv->addLayout(gh);
            // Two passes put the view permissions before the manage ones that depend on them, and
            // keep the catalogue's order within each kind: [manage A, view A, view B] becomes
            // [view A, view B, manage A].
            QList<PermissionModel> ordered;
            for (const PermissionModel &p : group.permissions)
                if (p.isReadOnly()) ordered << p;
            for (const PermissionModel &p : group.permissions)
                if (p.isManage()) ordered << p;
            for (const PermissionModel &p : ordered) {
                const bool locked = selection_.isLocked(p);
                auto *check = new QCheckBox(p.label, card);
                check->setObjectName(QStringLiteral("role_permission_") + p.id);
                check->setChecked(selection_.isTicked(p));
                check->setEnabled(!locked && !owner_ && manage);
                QFont f = check->font();
                f.setBold(p.isReadOnly());
                check->setFont(f);

                const PermissionModel permission = p;
                // Listens to clicked, which setChecked does not emit, so filling in the ticks
                // above cannot change the selection. The handler ignores the box's own new state;
                // the selection decides, and the queued rebuild draws the result.
                connect(check, &QCheckBox::clicked, this, [this, permission] {
                    selection_.toggle(permission);
                    QMetaObject::invokeMethod(
                        this, [this] { rebuildPermissions(); }, Qt::QueuedConnection);
                });
                // A locked manage permission says what it waits for, in a small tag beside its label.
                QWidget *line = check;
                if (locked) {
                    line = new QWidget(card);
                    auto *lh = new QHBoxLayout(line);
                    lh->setContentsMargins(0, 0, 0, 0);
                    lh->setSpacing(AppSpacing::s);
                    check->setParent(line);
                    lh->addWidget(check);
                    lh->addWidget(roleLockedTag(p.id, line), 0, Qt::AlignVCenter);
                    lh->addStretch(1);
                }
                // The permission's own description, small, under its label.
                QWidget *row = line;
                const QString about = p.description.value_or(QString()).trimmed();
                if (!about.isEmpty()) {
                    row = new QWidget(card);
                    auto *rv = new QVBoxLayout(row);
                    rv->setContentsMargins(0, 0, 0, 0);
                    rv->setSpacing(0);
                    line->setParent(row);
                    rv->addWidget(line);
                    QLabel *note = compact::note(about, QStringLiteral("role_permission_about_") + p.id, row);
                    note->setContentsMargins(AppSpacing::xxl, 0, 0, 0);
                    note->setEnabled(check->isEnabled());
                    rv->addWidget(note);
                }
                // Half transparent while it cannot be changed; a change fades over 200 ms.
                fadeRow(row, p.id, !locked && manage ? 1.0 : 0.5);
                if (p.isManage()) {
                    // Manage rows sit in from the start side, under the view.
                    auto *indent = new QHBoxLayout;
                    indent->addSpacing(22);
                    indent->addWidget(row, 1);
                    mv->addLayout(indent);
                } else {
                    mv->addWidget(row);
                }
            }
        }
        v->addWidget(card);
    }
    // Every toggle ends up here, so this is where a changed selection reaches the save button and
    // the count.
    refreshFooter();
    emit contentChanged();
}

// Checks the name, then creates or updates the role and closes the sheet on success. On failure
// the sheet stays open with everything the user entered, so the save can be tried again.
QCoro::Task<void> RoleFormSheet::submit() {
    // A name of nothing but spaces becomes empty here, shows the hint under the field and sends
    // nothing.
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        nameError_->show();
        co_return;
    }
    nameError_->hide();
    // Set before the first wait and followed by refreshFooter, so the save button is already
    // disabled when control returns to the event loop.
    saving_ = true;
    banner_->hide();
    refreshFooter();
    // All input is copied before waiting. The user can go on typing during the save without
    // changing what is being sent.
    const QString description = description_->toPlainText().trimmed();
    const QStringList ids = selection_.idsToSave();
    QPointer<RoleFormSheet> self(this);
    StaffLists *lists = &d_.lists;
    std::exception_ptr failure;
    try {
        // A new role with no description sends none at all. When updating, an absent value means
        // the field is left out: for the description "Cashier" left as it was nothing is sent,
        // while clearing the box sends an empty text.
        if (!role_) {
            const std::optional<QString> given = description.isEmpty() ? std::nullopt : std::optional(description);
            co_await lists->createRole(name, given, ids);
        } else {
            const QString id = role_->id;
            const std::optional<QString> newName = owner_ ? std::nullopt : std::optional(name);
            const std::optional<QStringList> newIds = owner_ ? std::nullopt : std::optional(ids);
            // The description goes only when the user changed it; emptied, it is cleared.
            const std::optional<QString> newDescription =
                description == initialDescription_.trimmed() ? std::nullopt : std::optional(description);
            co_await lists->updateRole(id, newName, newDescription, newIds);
        }
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is not a failed save, so it is passed on and not shown in the banner.
        throw;
    } catch (...) {
        // The error is only kept here; it is turned into text further down, after the check that
        // the sheet still exists, because the banner belongs to the sheet.
        failure = std::current_exception();
    }
    if (!self) co_return;
    // Cleared before refreshFooter runs on the failure path; otherwise the buttons would stay
    // disabled and loading.
    saving_ = false;
    if (failure) {
        QString text;
        try {
            std::rethrow_exception(failure);
        } catch (const AppError &e) {
            text = e.message();
        } catch (const std::exception &e) {
            text = userMessage(e);
        }
        banner_->setText(QStringLiteral("خطا در ذخیره اطلاعات نقش: ") + text);
        banner_->show();
        refreshFooter();
        co_return;
    }
    d_.app.toastService().showMinimal(window(), role_ ? QStringLiteral("تغییرات نقش ذخیره شد.")
                                                      : QStringLiteral("نقش جدید ایجاد شد."));
    finish(true);
}

void RoleFormSheet::askDelete() {
    if (!role_ || owner_ || askingDelete_) return;
    // Set before the coroutine starts, so repeated clicks on delete cannot stack up several
    // dialogs. It is cleared once the dialog has been answered.
    askingDelete_ = true;
    common::spawn(confirmDelete(), QStringLiteral("role delete question"));
}

// The shared confirm dialog asks; a yes deletes with undo and closes the sheet.
QCoro::Task<void> RoleFormSheet::confirmDelete() {
    const QPointer<RoleFormSheet> self(this);
    const QString name = role_->name;
    const QString title = QStringLiteral("حذف نقش");
    const QString message =
        QStringLiteral("آیا از حذف نقش \"") + name + QStringLiteral("\" اطمینان دارید؟ این عملیات غیرقابل بازگشت است.");
    const QString confirm = QStringLiteral("حذف نقش");
    const QString cancel = QStringLiteral("انصراف");
    const AppConfirmDialog::Action none;
    QWidget *context = window();
    const bool yes = co_await AppConfirmDialog::show(context, confirm, message, title, cancel, true, none, true);
    // The sheet may have been destroyed while the question was open; even askingDelete_ must not
    // be touched then.
    if (!self) co_return;
    askingDelete_ = false;
    if (!yes || !role_) co_return;
    // Works on the window, not on this sheet, and is not waited for, so the sheet can close
    // straight away while the undo offer remains.
    d_.lists.deleteRoleWithUndo(window(), role_->id, role_->name);
    finish(true);
}

} // namespace qiro::app::staff
