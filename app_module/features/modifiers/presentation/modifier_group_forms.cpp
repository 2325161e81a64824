// The group form and the child group (link) form.

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/state/state_base.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/modifiers/presentation/modifier_pages.h"
#include "features/modifiers/presentation/modifier_widgets.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/forms/form_save_bar.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/utils/self_referring.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

namespace qiro::app::modifiers {

namespace {

// Builds two bottom-sheet forms, one that creates or edits a modifier group and one that links an
// existing group beneath a parent, and sends their values to the modifiers API. In both, a builder
// lambda creates the widgets and keeps the values in shared Form structs, with a snapshot to
// detect changes. Input handlers write to the form and then run sync, which derives visibility,
// enabled state and texts from that shared state. Loading fills the form, copies it to the
// snapshot and then fills the inputs. Saving turns the form into JSON, awaits the call,
// invalidates cached modifiers and closes the sheet with true. Permission for viewing and managing
// is read once, when a sheet is built.
const QString kFormModule = QStringLiteral("menus");

// Keeps the visible error and the accessible description in step. Passing nullopt clears both,
// which is how the save handlers wipe old messages before a new attempt.
void setFieldError(AppTextField *field, const std::optional<QString> &error) {
    field->setErrorText(error);
    field->setAccessibleDescription(error.value_or(QString()));
}

// A titled switch row; the subtitle follows the value.
struct SwitchRow {
    // The three pointers are plain observers: the widgets belong to the Qt parent they get when
    // the row is added to a layout. Copies of this struct are captured by value in handlers, and
    // they all point at the same widgets. The subtitle is null for rows made from a switch card,
    // so code that takes a SwitchRow must not assume it is set.
    QWidget *widget = nullptr;
    AppSwitch *toggle = nullptr;
    ThemedLabel *subtitle = nullptr;
};

// Builds the row with no parent, so the caller has to add the returned widget to a layout for it
// to be owned. The subtitle starts empty because its text depends on the form value; it is filled
// by the sync lambda of the form that uses the row. The name becomes the object name of the
// switch, not of the row.
SwitchRow switchRow(const QString &title, bool value, const QString &name) {
    SwitchRow r;
    r.widget = new QWidget;
    auto *row = new QHBoxLayout(r.widget);
    row->setContentsMargins(AppSpacing::insets(0, AppSpacing::xs));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xxs);
    texts->addWidget(modifierLabel(title, 14, 600));
    r.subtitle = modifierLabel(QString(), 12, 400, roles::onSurfaceVariant);
    texts->addWidget(r.subtitle);
    row->addLayout(texts, 1);
    r.toggle = new AppSwitch(value);
    r.toggle->setObjectName(name);
    row->addWidget(r.toggle);
    return r;
}

// Sets the starting text before any change handler is connected, so the default does not pass
// through the form's handlers. The value stays text here; it is turned into a number at save time,
// where unreadable input gets a fallback.
AppTextField *numberField(const QString &label, const QString &text, const QString &name) {
    auto *f = new AppTextField;
    f->setObjectName(name);
    f->setLabel(label);
    f->setKeyboardType(AppKeyboardType::number);
    f->controller()->setText(text);
    return f;
}

// The failure of a save: field messages under their inputs, a toast naming it.
void showSaveFailure(QWidget *ctx, std::exception_ptr failure, const QString &title,
                     const QList<QPair<QString, AppTextField *>> &fields, const QString &unknown) {
    // Rethrowing is the way to get at the type of a stored exception. An AppError supplies its own
    // message for the toast, while any other exception shows the caller's general text instead.
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &e) {
        // Field messages are applied just for validation errors. Each listed field is assigned, so
        // one without an entry under its key has its message cleared rather than left over. The
        // keys must match the names used in the request body, such as min_selections.
        if (e.code() == AppErrorCode::validation)
            for (const auto &[key, field] : fields)
                setFieldError(field, e.errors()[key]);
        QiroToast::showError(title, ctx, e.message());
    } catch (...) {
        QiroToast::showError(QStringLiteral("خطا"), ctx, unknown);
    }
}

} // namespace

// Tells whether parentGroupId can be reached from the given group, counting the group itself. It
// walks depth first through direct child groups and through the groups attached to items. Example:
// if A has an item whose child group is B, asking about A with parent B returns true, since
// linking A under B would close the loop B, A, B. The answer depends on the nested lists held in
// the passed object; nothing is fetched. The child group form uses it to filter its candidates.
bool wouldCreateCycle(const ModifierGroup &group, const QString &parentGroupId) {
    std::set<QString> visited;
    const std::function<bool(const ModifierGroup &)> check = [&](const ModifierGroup &g) -> bool {
        if (g.id == parentGroupId) return true;
        // insert reports false for an id seen before, so that branch ends here. This stops endless
        // recursion if the data already holds a loop, and avoids walking a shared subgroup twice.
        // Returning false is right for a repeat because its first visit already covers the search
        // for the parent.
        if (!visited.insert(g.id).second) return false;
        for (const ModifierGroup &child : g.childGroups)
            if (check(child)) return true;
        for (const ModifierItem &item : g.items)
            for (const ModifierGroup &child : item.childModifierGroups)
                if (check(child)) return true;
        return false;
    };
    return check(group);
}

// ---------------------------------------------------------------- group form

QCoro::Task<std::optional<QVariant>> showModifierGroupForm(QWidget *context, ModifierPageDeps deps,
                                                           std::optional<QString> groupId) {
    // The coroutine can outlive the widget that opened it, so the context is held through a
    // QPointer, which turns null when that widget is destroyed.
    QPointer<QWidget> ctx(context);
    const std::function<QWidget *()> builder = [deps, groupId]() -> QWidget * {
        // Both permissions are plain values copied into the handlers below. A later change of
        // rights does not alter a sheet that is already open.
        const bool canView = deps.context.state().canView(kFormModule);
        const bool manage = deps.context.state().canManage(kFormModule);
        const bool editing = groupId.has_value();
        struct Form {
            // The numbers are kept as typed text so that a half-finished or empty entry can exist
            // while editing. The defaults 0 and 1 are what a new group starts with, and an empty
            // cap means no limit per option is sent.
            QString name, description, min = QStringLiteral("0"), max = QStringLiteral("1"), cap;
            bool required = false, stackable = false, active = true, tv = false;
            std::optional<QString> venue;
            // Holds just the branches whose switch was moved. An id that is absent counts as
            // available, which is how both the row builder and sync read it.
            std::map<QString, bool> branchAvailability;
            QStringList branchOrder; // first touch first, as the overrides are sent
            // Stays true once a branch switch has been used, even if it is turned back. Moving a
            // switch off and on again therefore still counts as a change.
            bool touchedBranches = false;
        };
        // The values live in shared pointers because the handlers and coroutines created below run
        // after this builder has returned. Capturing by value copies the pointer, so they all work
        // on one form; capturing the locals by reference would leave them dangling.
        auto form = std::make_shared<Form>();
        auto snapshot = std::make_shared<Form>();
        auto sortOrder = std::make_shared<int>(0);
        // A new group has nothing to fetch, so it begins as loaded and not loading. An edit begins
        // the other way round, which hides the fields and blocks saving until the group has
        // arrived.
        auto loaded = std::make_shared<bool>(!editing);
        auto loading = std::make_shared<bool>(editing);
        auto saving = std::make_shared<bool>(false);
        auto loadError = std::make_shared<std::optional<QString>>();
        // The branch source is an optional callback. Without it the list is empty, which also
        // leaves the venue list empty and leads to the fallback on the selected venue below.
        const QList<ModifierBranchChoice> branches = deps.branches ? deps.branches() : QList<ModifierBranchChoice>();
        // Venues as the branches name them, in their order.
        QList<QPair<QString, QString>> venues;
        // Collects each venue once, keeping the position of its first branch, and skips branches
        // with no venue id. Example: branches with venues V2, V1, V2 give the list V2, V1.
        for (const ModifierBranchChoice &b : branches)
            if (!b.venueId.isEmpty() &&
                std::none_of(venues.begin(), venues.end(), [&](const auto &v) { return v.first == b.venueId; }))
                venues << qMakePair(b.venueId, b.venueName);
        if (!editing) {
            // Picks the starting venue in rising order of preference: first the first venue in the
            // list, then the app's selected venue if the list contains it. With venues V1 and V2
            // and V2 selected the result is V2; with V9 selected it stays V1. An edit skips this
            // because its venue comes with the loaded group.
            const std::optional<QString> selected = deps.context.state().selectedVenueId;
            if (!venues.isEmpty()) form->venue = venues.first().first;
            for (const auto &v : venues)
                if (selected && v.first == *selected) form->venue = v.first;
            // Branches not read yet: the venue the app works in.
            if (venues.isEmpty() && selected && !selected->isEmpty()) form->venue = selected;
        }
        // Compares the current values with the snapshot. Text is compared as typed, so a trailing
        // space or 01 in place of 1 counts as a change. A new field in Form must be added here
        // too, or editing it alone would not enable the save button.
        auto dirty = [form, snapshot] {
            return form->name != snapshot->name || form->description != snapshot->description ||
                   form->min != snapshot->min || form->max != snapshot->max || form->cap != snapshot->cap ||
                   form->required != snapshot->required || form->stackable != snapshot->stackable ||
                   form->active != snapshot->active || form->tv != snapshot->tv || form->venue != snapshot->venue ||
                   form->touchedBranches;
        };

        // Screen 0: essentials.
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::m);
        // A container of its own for the loading view, the error banner and the retry button. Its
        // layout is emptied on each sync, so nothing lasting should be put in it.
        auto *status = new QWidget;
        auto *statusLayout = new QVBoxLayout(status);
        statusLayout->setContentsMargins(0, 0, 0, 0);
        col->addWidget(status);
        auto *fields = new QWidget;
        fields->setObjectName(QStringLiteral("modifier_group_form_fields"));
        auto *fl = new QVBoxLayout(fields);
        fl->setContentsMargins(0, 0, 0, 0);
        fl->setSpacing(AppSpacing::m);
        col->addWidget(fields);
        // The venue select, shown only when there is a choice to make.
        QList<VenueChoice> venueChoices;
        // The pairs are turned into the type the selector takes. This list is fixed for the life
        // of the sheet, which is why sync can detect a difference by comparing sizes alone.
        for (const auto &[vid, vname] : venues)
            venueChoices << VenueChoice{vid, vname, 0};
        auto venueError = std::make_shared<std::optional<QString>>();
        auto *venueField = new VenueSelectorField({});
        venueField->setObjectName(QStringLiteral("modifier_group_form_venue"));
        fl->addWidget(venueField);
        // With a single venue or none the selector is hidden, but the preselected venue in the
        // form is still sent when saving.
        venueField->setVisible(venues.size() > 1);
        if (venues.size() > 1) fl->addSpacing(4);
        auto *name = new AppTextField;
        name->setObjectName(QStringLiteral("modifier_group_form_name"));
        name->setLabel(QStringLiteral("نام گروه *"));
        fl->addWidget(name);
        auto *description = new AppTextField;
        description->setObjectName(QStringLiteral("modifier_group_form_description"));
        description->setLabel(QStringLiteral("توضیحات"));
        description->setMaxLines(2);
        description->setMinLines(2);
        fl->addWidget(description);
        // The selection rules stand together in one bordered box.
        auto *rules = new AppCard(nullptr, QMargins(12, 8, 12, 10));
        rules->setObjectName(QStringLiteral("modifier_group_form_rules"));
        QVBoxLayout *rl = rules->contentLayout();
        rl->setSpacing(AppSpacing::sm);
        SwitchRow required =
            switchRow(QStringLiteral("انتخاب اجباری است؟"), false, QStringLiteral("modifier_group_form_required"));
        rl->addWidget(required.widget);
        auto *minMax = new QHBoxLayout;
        auto *min = numberField(QStringLiteral("حداقل انتخاب"), form->min, QStringLiteral("modifier_group_form_min"));
        auto *max = numberField(QStringLiteral("حداکثر انتخاب"), form->max, QStringLiteral("modifier_group_form_max"));
        minMax->addWidget(min, 1);
        minMax->addWidget(max, 1);
        rl->addLayout(minMax);
        SwitchRow stackable = switchRow(QStringLiteral("امکان انتخاب چندتایی (تکرار گزینه)"), false,
                                        QStringLiteral("modifier_group_form_stackable"));
        rl->addWidget(stackable.widget);
        auto *cap = numberField(QStringLiteral("حداکثر تعداد مجاز از هر گزینه (اختیاری)"), QString(),
                                QStringLiteral("modifier_group_form_cap"));
        cap->setHint(QStringLiteral("مثلاً حداکثر ۳ عدد از هر آیتم"));
        rl->addWidget(cap);
        fl->addWidget(rules);
        // Whether the group is in use and on the TV menu: two switch cards.
        auto *activeCard = new AppSwitchCard(QStringLiteral("وضعیت فعال بودن گروه"), QString(), true);
        activeCard->setObjectName(QStringLiteral("modifier_group_form_active_card"));
        activeCard->switchControl()->setObjectName(QStringLiteral("modifier_group_form_active"));
        // Wraps the card in the same struct as the other switches, with a null subtitle. The card
        // shows its own description, so sync updates it through setDescription and must not touch
        // the subtitle here.
        const SwitchRow active{activeCard, activeCard->switchControl(), nullptr};
        fl->addWidget(activeCard);
        auto *tvCard = new AppSwitchCard(QStringLiteral("نمایش در منوی تلویزیون (TV App)"), QString(), false);
        tvCard->setObjectName(QStringLiteral("modifier_group_form_tv_card"));
        tvCard->switchControl()->setObjectName(QStringLiteral("modifier_group_form_tv"));
        const SwitchRow tv{tvCard, tvCard->switchControl(), nullptr};
        fl->addWidget(tvCard);
        auto *advanced =
            new AppButton(QStringLiteral("تنظیمات پیشرفته و اولویت در شعب"), AppButtonType::outline, AppIcon::settings);
        advanced->setObjectName(QStringLiteral("modifier_group_form_advanced"));
        fl->addWidget(advanced);
        // The delete zone exists just for an existing group and a user who may manage it. In other
        // cases danger and remove are null, and each later use checks for that.
        AppDangerZoneSection *danger =
            editing && manage
                ? addModifierDeleteZone(
                      fl, QStringLiteral("حذف گروه گزینه‌ها"),
                      QStringLiteral(
                          "با حذف این گروه گزینه‌ها، تمام گزینه‌ها و اتصالات آن به غذاها "
                          "حذف خواهند شد. این عملیات غیرقابل بازگشت است."),
                      QStringLiteral("modifier_group_form"))
                : nullptr;
        AppButton *remove = danger ? danger->button() : nullptr;
        col->addStretch(1);

        // Screen 1: availability in each branch.
        auto *branchBody = new QWidget;
        auto *bl = new QVBoxLayout(branchBody);
        bl->setContentsMargins(0, 0, 0, 0);
        auto *branchHeading = modifierLabel(QStringLiteral("دسترسی گروه در هر شعبه"), 14, 700);
        bl->addWidget(branchHeading);
        // The branch switches stand in one bordered box.
        auto *branchBox = new AppCard(nullptr, QMargins(12, 6, 12, 6));
        branchBox->setObjectName(QStringLiteral("modifier_group_form_branches"));
        QVBoxLayout *bbl = branchBox->contentLayout();
        bl->addWidget(branchBox);
        // Filled once the branch list is there, and again when it changes.
        auto branchRows = std::make_shared<QList<QPair<QString, SwitchRow>>>();
        bl->addStretch(1);

        // Both screens need a save button of their own, as a footer belongs to one screen. The two
        // buttons get the same handler and the same enabled and loading state. The lambda captures
        // by reference and may do so because it is used just within this builder, right below.
        auto makeFooter = [&](const QString &name) {
            return modifierSaveFooter(QStringLiteral("ذخیره"), name, manage);
        };
        auto [footer0, save0] = makeFooter(QStringLiteral("modifier_group_form_save"));
        auto [footer1, save1] = makeFooter(QStringLiteral("modifier_group_form_save_branches"));

        QiroBottomSheet::Params p;
        // Without the right to view, a sheet with a single notice is returned. No handler has been
        // connected and no load started at this point, so no group data is requested.
        if (!canView) {
            p.title = QStringLiteral("گروه گزینه‌ها");
            p.body = new UnauthorizedPageView(QStringLiteral("گروه گزینه‌ها"));
            // These four widgets have not been handed to a sheet and have no parent, so nothing
            // else would free them. Their children go with them through Qt's parent ownership.
            delete body;
            delete branchBody;
            delete footer0;
            delete footer1;
            return new QiroBottomSheet(std::move(p));
        }
        QiroBottomSheetScreen s0;
        s0.title = editing ? QStringLiteral("ویرایش گروه") : QStringLiteral("افزودن گروه");
        s0.subtitle = editing ? QStringLiteral("مدیریت و ویرایش مشخصات گروه ویژگی")
                              : QStringLiteral("تعریف گروه ویژگی جدید برای آیتم‌ها");
        s0.body = body;
        s0.footer = footer0;
        // The active switch's state beside the title: one chip per state, one shown.
        auto *statusChips = new QWidget;
        auto *chipsLayout = new QHBoxLayout(statusChips);
        chipsLayout->setContentsMargins(0, 0, 0, 0);
        auto *activeChip = AppStatusChip::active();
        activeChip->setObjectName(QStringLiteral("modifier_group_form_status_active"));
        auto *inactiveChip = AppStatusChip::inactive();
        inactiveChip->setObjectName(QStringLiteral("modifier_group_form_status_inactive"));
        chipsLayout->addWidget(activeChip);
        chipsLayout->addWidget(inactiveChip);
        s0.trailing = statusChips;
        QiroBottomSheetScreen s1;
        s1.title = QStringLiteral("تنظیمات پیشرفته و شعبه‌ها");
        s1.subtitle = QStringLiteral("مدیریت اولویت نمایش و دسترسی در هر شعبه");
        s1.body = branchBody;
        s1.footer = footer1;
        // The order fixes the indexes used later: 0 is the main screen, whose title sync rewrites
        // and which a missing name returns to, and 1 is the branch screen opened by the advanced
        // button.
        p.screens = {s0, s1};
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("modifier_group_form_sheet"));
        // Becomes null when the sheet is destroyed. The coroutines test it after an await before
        // touching widgets, since the raw widget pointers they captured would be dangling by then.
        QPointer<QiroBottomSheet> guard(sheet);

        // Pushes the whole form into the widgets. Setting a text can reach the bindText handlers,
        // which store the same text again and run sync, so the form and the snapshot should be
        // settled before this is called.
        auto fillInputs = [=] {
            name->controller()->setText(form->name);
            description->controller()->setText(form->description);
            min->controller()->setText(form->min);
            max->controller()->setText(form->max);
            cap->controller()->setText(form->cap);
            required.toggle->setValue(form->required);
            stackable.toggle->setValue(form->stackable);
            active.toggle->setValue(form->active);
            tv.toggle->setValue(form->tv);
        };
        // The single place that derives the state of the widgets from the form and the flags.
        // Handlers change the shared values and then call it, rather than adjusting other widgets
        // themselves. The handle is created before the function is assigned so that handlers can
        // hold it by value.
        auto sync = selfReferring(sheet);
        *sync = [=] {
            if (!guard) return;
            // The status area is rebuilt from the flags each time, which prevents a second banner
            // or loading view from piling up. It also removes a retry button, so the load adds
            // that button after its own sync.
            clearLayout(statusLayout);
            fields->setVisible(*loaded);
            if (*loading) statusLayout->addWidget(new LoadingView(QStringLiteral("در حال بارگذاری...")));
            if (*loadError) {
                statusLayout->addWidget(new ErrorBanner(**loadError));
            }
            // While a save runs the inputs are locked, so the values already put into the request
            // cannot drift from what the user sees.
            const bool enabled = manage && !*saving;
            for (QWidget *w : QList<QWidget *>{name, description, min, max, cap, required.toggle, stackable.toggle,
                                               active.toggle, tv.toggle, activeCard, tvCard})
                w->setEnabled(enabled);
            // Rebuilt only when what it shows changes, not on every key of the name.
            const VenueSelectorField::Params &shown = venueField->params();
            if (shown.venues.size() != venueChoices.size() || shown.selectedVenueId != form->venue ||
                shown.errorText != *venueError || shown.enabled != enabled) {
                // The current parameters are copied and changed in four places, which keeps the
                // onChanged callback that was installed once. Building fresh parameters here would
                // drop that callback and the select would stop reporting picks.
                VenueSelectorField::Params vp = shown;
                vp.venues = venueChoices;
                vp.selectedVenueId = form->venue;
                vp.errorText = *venueError;
                vp.enabled = enabled;
                venueField->setParams(std::move(vp));
            }
            for (const auto &[id, r] : *branchRows) {
                r.toggle->setEnabled(enabled);
                const bool on = form->branchAvailability.count(id) ? form->branchAvailability.at(id) : true;
                r.subtitle->setText(on ? QStringLiteral("فعال در این شعبه") : QStringLiteral("غیرفعال در این شعبه"));
                r.subtitle->setColorRole(on ? ThemedLabel::ColorRole([](const ThemeData &t) { return t.status.active; })
                                            : ThemedLabel::ColorRole(roles::onSurfaceVariant));
            }
            // Hiding the limit does not erase its text. Switching repetition off and on again
            // brings the typed number back, while the save leaves it out for as long as the switch
            // is off.
            cap->setVisible(form->stackable);
            activeChip->setVisible(form->active);
            inactiveChip->setVisible(!form->active);
            // Trimming is used just for the test: a name of spaces alone falls back to the fixed
            // title, while any other name is shown as typed. The sheet title thus follows the name
            // field as the user types.
            const QString typedName = form->name.trimmed();
            sheet->setScreenTitle(
                0,
                !typedName.isEmpty() ? form->name
                : editing            ? QStringLiteral("ویرایش گروه")
                                     : QStringLiteral("افزودن گروه"),
                editing ? QStringLiteral("مدیریت و ویرایش مشخصات گروه ویژگی")
                        : QStringLiteral("تعریف گروه ویژگی جدید برای آیتم‌ها"));
            required.subtitle->setText(form->required ? QStringLiteral("مشتری باید حداقل یک گزینه را انتخاب کند.")
                                                      : QStringLiteral("انتخاب این گروه برای مشتری اختیاری است."));
            stackable.subtitle->setText(
                form->stackable
                    ? QStringLiteral(
                          "مشتری یا صندوقدار می‌تواند بیش از یک واحد از یک گزینه را انتخاب کند.")
                    : QStringLiteral("از هر گزینه فقط یک عدد قابل انتخاب است."));
            activeCard->setDescription(
                form->active
                    ? QStringLiteral("این گروه گزینه‌ها برای آیتم‌ها فعال است")
                    : QStringLiteral("این گروه گزینه‌ها در حال حاضر غیرفعال است"));
            tvCard->setDescription(
                form->tv
                    ? QStringLiteral(
                          "گزینه‌های این گروه با قیمت نهایی در کنار غذا در تلویزیون "
                          "نمایش داده می‌شوند (فقط برای مادیفایرهای سطح اول)")
                    : QStringLiteral(
                          "این گروه گزینه‌ها در منوی تلویزیون نمایش داده نمی‌شود"));
            // Nothing is saved before the group has loaded: the fields would hold defaults.
            // The first screen has no footer while its group loads.
            footer0->setVisible(!*loading);
            // Four conditions must hold together: the right to manage, no save in progress, a
            // loaded group and a real change. The saving flag also blocks a second press, which
            // could otherwise create the group twice.
            const bool canSave = manage && !*saving && *loaded && dirty();
            for (AppButton *s : {save0, save1}) {
                s->setEnabled(canSave);
                s->setLoading(*saving);
            }
            if (danger) danger->setBusy(*saving);
            if (remove) remove->setEnabled(!*saving && *loaded);
            // Changes are not reported while saving. After a successful save the flag stays set,
            // so the sheet still counts as having no unsaved changes when it is closed from code.
            sheet->setHasUnsavedChanges(*loaded && dirty() && !*saving);
        };
        // Ties a text field to one member of Form through a pointer to member, so one lambda
        // serves the five inputs. The sheet is the context object of the connection, which Qt
        // drops when the sheet is destroyed.
        auto bindText = [=](AppTextField *field, QString Form::*member) {
            QObject::connect(field->controller(), &AppTextController::textChanged, sheet, [=](const QString &t) {
                (*form).*member = t;
                (*sync)();
            });
        };
        bindText(name, &Form::name);
        bindText(description, &Form::description);
        bindText(min, &Form::min);
        bindText(max, &Form::max);
        bindText(cap, &Form::cap);
        required.toggle->setOnChanged([=](bool on) {
            form->required = on;
            required.toggle->setValue(on);
            // A required group needs at least one choice, so a minimum of 0 is raised to 1. The
            // form is not written here: the text change goes through bindText, which stores it. A
            // minimum of 2 stays as it is, and switching the option off does not lower the number
            // again.
            if (on && form->min.trimmed() == QLatin1String("0")) min->controller()->setText(QStringLiteral("1"));
            (*sync)();
        });
        stackable.toggle->setOnChanged([=](bool on) {
            form->stackable = on;
            stackable.toggle->setValue(on);
            (*sync)();
        });
        activeCard->setOnChanged([=](bool on) {
            form->active = on;
            active.toggle->setValue(on);
            (*sync)();
        });
        tvCard->setOnChanged([=](bool on) {
            form->tv = on;
            tv.toggle->setValue(on);
            (*sync)();
        });
        {
            // Installs just the callback; the venues and the selection are filled in by the first
            // sync, which finds that the list or the selection differs.
            VenueSelectorField::Params vp;
            vp.onChanged = [=](const QString &vid) {
                if (form->venue == vid) return;
                // Later: the pick rebuilds the select that reports it.
                QTimer::singleShot(0, sheet, [=] {
                    form->venue = vid;
                    (*sync)();
                });
            };
            venueField->setParams(std::move(vp));
        }
        // Rebuilds the branch rows from the present branch list. Choices made earlier survive a
        // rebuild because the switches start from branchAvailability in the form and not from the
        // old widgets.
        auto fillBranches = selfReferring(sheet);
        *fillBranches = [=] {
            if (!guard) return;
            clearLayout(bbl);
            // The stored rows point at widgets that were just cleared from the layout, so they
            // have to go before sync runs over the list again.
            branchRows->clear();
            const std::optional<QList<ModifierBranchChoice>> choices = branchSectionChoices(
                deps, bbl, branchHeading, branchBox, QStringLiteral("modifier_group_form_branches_loading"));
            // Without a list of choices there are no rows to build. The helper is given the
            // layout, heading and box, and branchRows stays empty until the next call.
            if (!choices) return;
            const QList<ModifierBranchChoice> &shownBranches = *choices;
            for (const ModifierBranchChoice &b : shownBranches) {
                const QString id = b.id;
                const bool on = form->branchAvailability.count(id) ? form->branchAvailability.at(id) : true;
                SwitchRow r = switchRow(b.name, on, QStringLiteral("modifier_group_form_branch_") + id);
                bbl->addWidget(r.widget);
                AppSwitch *toggle = r.toggle;
                toggle->setOnChanged([=](bool value) {
                    form->branchAvailability[id] = value;
                    // The map is sorted by id, so the order of the user's actions is kept in this
                    // separate list. An id is added once: touching A, B and then A again gives A,
                    // B, and A is sent with its latest value.
                    if (!form->branchOrder.contains(id)) form->branchOrder << id;
                    form->touchedBranches = true;
                    toggle->setValue(value);
                    (*sync)();
                });
                branchRows->push_back(qMakePair(id, r));
            }
            (*sync)();
        };
        // The branch list may arrive or change while the sheet is open, and the rows are then
        // built again. The source is optional, hence the check, and the connection ends with the
        // sheet.
        if (deps.branchesSource)
            QObject::connect(deps.branchesSource, &StateBase::changed, sheet, [fillBranches] { (*fillBranches)(); });
        advanced->setOnPressed([sheet] { sheet->setCurrentScreenIndex(1); });

        // Kept in a handle that the function itself captures, so the retry button can start the
        // same load again.
        auto load = selfReferring(sheet);
        *load = [=] {
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    *loading = true;
                    // A retry must drop the previous error first, or the old banner would stand
                    // beside the loading view.
                    loadError->reset();
                    (*sync)();
                    std::exception_ptr failure;
                    ModifierGroup g;
                    try {
                        const ApiResponse<ModifierGroup> answer =
                            co_await deps.repository().api().getModifierGroup(*groupId);
                        g = answer.data;
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    // The sheet may have been closed during the request. Everything after this
                    // line touches its widgets, so the coroutine ends here in that case.
                    if (!guard) co_return;
                    *loading = false;
                    if (failure) {
                        *loadError = userMessage(failure, QStringLiteral("خطای سیستمی در دریافت اطلاعات"));
                        auto *retry = new AppButton(QStringLiteral("تلاش مجدد"));
                        retry->setObjectName(QStringLiteral("modifier_group_form_retry"));
                        retry->setOnPressed([load] { (*load)(); });
                        (*sync)();
                        // Added after sync, because sync empties the status area. In the opposite
                        // order the button would vanish at once. The fields stay hidden here since
                        // loaded is still false.
                        statusLayout->addWidget(retry);
                        co_return;
                    }
                    // The answer is copied into the form field by field, with absent optional
                    // values becoming empty text. The snapshot and the loaded flag are set before
                    // the inputs are filled, so any sync triggered by the filling compares equal
                    // values and does not flag the untouched form as changed.
                    form->name = g.name;
                    form->description = g.description.value_or(QString());
                    form->min = QString::number(g.minSelections);
                    form->max = QString::number(g.maxSelections);
                    form->cap = g.maxItemQuantity ? QString::number(*g.maxItemQuantity) : QString();
                    form->required = g.isRequired;
                    form->stackable = g.isStackable;
                    form->active = g.isActive;
                    form->tv = g.showOnTv;
                    form->venue = g.venueId;
                    *sortOrder = g.sortOrder;
                    *snapshot = *form;
                    *loaded = true;
                    fillInputs();
                    (*sync)();
                },
                QStringLiteral("modifier group load"));
        };

        // Shared by the save buttons of both screens. The name is checked before any request; the
        // numbers are not rejected here but get fallbacks, and further checks come back as
        // validation errors from the API.
        auto save = [=] {
            if (form->name.trimmed().isEmpty()) {
                setFieldError(name, QStringLiteral("وارد کردن نام الزامی است"));
                // The save may have been pressed on the branch screen, where the name field and
                // its message would not be seen.
                sheet->setCurrentScreenIndex(0);
                return;
            }
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    *saving = true;
                    for (auto *f : {name, description, min, max, cap})
                        setFieldError(f, std::nullopt);
                    // The venue message is kept outside the widget, so it is cleared here and sync
                    // carries the change to the selector.
                    venueError->reset();
                    (*sync)();
                    // Text that yields no number falls back to 0 for the minimum and 1 for the
                    // maximum, the same values a new form starts with. The limit per option has no
                    // fallback and stays empty.
                    const int minimum = number_text::asSmallIntOrNull(form->min).value_or(0);
                    const int maximum = number_text::asSmallIntOrNull(form->max).value_or(1);
                    const std::optional<int> perItem = number_text::asSmallIntOrNull(form->cap);
                    Json b = Json::object();
                    b["name"] = form->name.trimmed().toStdString();
                    b["description"] = form->description.trimmed().toStdString();
                    b["is_required"] = form->required;
                    b["is_stackable"] = form->stackable;
                    // Covers what the switch handler cannot: the user may type 0 again after
                    // marking the group as required. Required with 0 sends 1, required with 3
                    // sends 3, and optional with 0 sends 0.
                    b["min_selections"] = form->required && minimum == 0 ? 1 : minimum;
                    b["max_selections"] = maximum;
                    // The limit is sent just when repetition is on and the number is above zero. A
                    // typed 3 with the switch off, or a typed 0, leaves the key out of the body.
                    if (form->stackable && perItem && *perItem > 0) b["max_item_quantity"] = *perItem;
                    // The form has no input for the position, so the value from the loaded group
                    // is passed back unchanged; a new group sends 0.
                    b["sort_order"] = *sortOrder;
                    b["is_active"] = form->active;
                    b["show_on_tv"] = form->tv;
                    if (form->venue && !form->venue->isEmpty()) b["venue_id"] = form->venue->toStdString();
                    // The exception is stored so that it can be examined after the try block,
                    // first by showSaveFailure and then once more for the venue message.
                    std::exception_ptr failure;
                    QString savedId = groupId.value_or(QString());
                    ModifiersApi &api = deps.repository().api();
                    try {
                        if (editing) {
                            const QString id = *groupId;
                            co_await api.updateModifierGroup(id, b);
                        } else {
                            const ApiResponse<ModifierGroup> made = co_await api.createModifierGroup(b);
                            // A new group gets its id from the answer. The branch calls and the
                            // cache invalidation below need it, so they cannot start before the
                            // group exists.
                            savedId = made.data.id;
                        }
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (!guard) co_return;
                    if (failure) {
                        *saving = false;
                        showSaveFailure(sheet, failure, QStringLiteral("خطا در ثبت"),
                                        {{QStringLiteral("name"), name},
                                         {QStringLiteral("description"), description},
                                         {QStringLiteral("min_selections"), min},
                                         {QStringLiteral("max_selections"), max},
                                         {QStringLiteral("max_item_quantity"), cap}},
                                        QStringLiteral("خطای ناشناخته رخ داد"));
                        // The venue selector is not an AppTextField and so cannot be in the list
                        // above. Its message is picked out here and stored in venueError for the
                        // next sync to show. Other exceptions are ignored at this point because
                        // the toast has already reported them.
                        try {
                            std::rethrow_exception(failure);
                        } catch (const AppError &e) {
                            if (const auto venue = e.errors()[QStringLiteral("venue_id")]) *venueError = *venue;
                        } catch (...) {
                        }
                        (*sync)();
                        co_return;
                    }
                    // Branch availability, one call at a time; a failure skips only that branch.
                    for (const QString &branch : form->branchOrder) {
                        const Json override = Json::object({{"is_available", form->branchAvailability.at(branch)}});
                        const QString branchId = branch;
                        try {
                            co_await api.updateModifierGroupOverride(branchId, savedId, override);
                        } catch (...) {
                        }
                        if (!guard) co_return;
                    }
                    // Done after the branch calls, so that a reload triggered by it can already
                    // find the new availability.
                    AppCacheInvalidationWidgetRef(deps.state.invalidation()).invalidateModifiers(savedId);
                    const QString savedName = form->name.trimmed();
                    // An edit and a creation differ in wording, and the creation passes an extra
                    // title. The toast is attached to the window and not to the sheet, which is
                    // closed right after.
                    if (groupId)
                        FormSaveBar::saved(sheet->window(),
                                           QStringLiteral("تغییرات گروه «%1» با موفقیت ذخیره شد.").arg(savedName));
                    else
                        FormSaveBar::saved(sheet->window(),
                                           QStringLiteral("گروه «%1» با موفقیت ایجاد شد.").arg(savedName),
                                           QStringLiteral("گروه ایجاد شد"));
                    sheet->closeWith(QVariant(true));
                },
                QStringLiteral("modifier group save"));
        };
        save0->setOnPressed(save);
        save1->setOnPressed(save);
        if (remove)
            remove->setOnPressed([=] {
                common::spawnCallable(
                    [=]() -> QCoro::Task<void> {
                        const bool yes = co_await AppConfirmDialog::show(
                            sheet, QStringLiteral("حذف گروه"),
                            QStringLiteral(
                                "آیا از حذف این گروه گزینه‌ها اطمینان دارید؟ تمام گزینه‌های زیرمجموعه آن نیز "
                                "حذف خواهند شد."),
                            QStringLiteral("حذف گروه گزینه‌ها"), QStringLiteral("انصراف"), true);
                        // The dialog is awaited, so the sheet may have gone in the meantime even
                        // if the answer was yes.
                        if (!yes || !guard) co_return;
                        const QString trimmed = form->name.trimmed();
                        // The name is passed along when there is one; a name that is empty after
                        // trimming becomes nullopt. The deletion is handed to the shared state and
                        // the sheet closes without awaiting a result here.
                        deps.state.deleteModifierGroupWithUndo(
                            sheet, *groupId, trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
                        sheet->closeWith(QVariant(true));
                    },
                    QStringLiteral("modifier group delete"));
            });
        (*fillBranches)();
        // Puts the starting values into the inputs. The load for an existing group is started
        // last, when the handlers and the sync function it relies on are in place.
        fillInputs();
        (*sync)();
        if (editing) (*load)();
        return sheet;
    };
    // The caller receives what the sheet was closed with, which is true after a save or a delete
    // in this form.
    co_return co_await QiroBottomSheet::show(ctx, builder);
}

// ---------------------------------------------------------------- child group (link) form

QCoro::Task<std::optional<QVariant>> showChildGroupForm(QWidget *context, ModifierPageDeps deps,
                                                        ChildGroupParent parent, std::optional<QString> childGroupId) {
    QPointer<QWidget> ctx(context);
    const std::function<QWidget *()> builder = [deps, parent, childGroupId]() -> QWidget * {
        const bool manage = deps.context.state().canManage(kFormModule);
        const bool editing = childGroupId.has_value();
        // The check comes before any other widget is built, so there is nothing to free on this
        // path.
        if (!deps.context.state().canView(kFormModule)) {
            QiroBottomSheet::Params denied;
            denied.title = QStringLiteral("زیرگروه گزینه‌ها");
            denied.body = new UnauthorizedPageView(QStringLiteral("زیرگروه گزینه‌ها"));
            auto *sheet = new QiroBottomSheet(std::move(denied));
            sheet->setObjectName(QStringLiteral("child_group_form_denied"));
            return sheet;
        }
        struct Form {
            // Empty until a group is picked or an existing link is loaded. Saving with no
            // selection is refused with a message under the picker.
            std::optional<QString> selected;
            bool required = false, stackable = false, active = true;
            QString min = QStringLiteral("0"), max = QStringLiteral("1"), cap;
        };
        auto form = std::make_shared<Form>();
        auto snapshot = std::make_shared<Form>();
        auto sortOrder = std::make_shared<int>(0);
        // Starts as true for a new link as well, because the list of groups to choose from has to
        // be fetched in both cases.
        auto loading = std::make_shared<bool>(true);
        auto saving = std::make_shared<bool>(false);
        // The groups the picker may offer, filtered by load. The picker dialog and the button
        // label both read from this list.
        auto candidates = std::make_shared<QList<ModifierGroup>>();
        // For a new link the snapshot keeps the default values, so the save button stays disabled
        // until something has been changed. For an edit it holds the loaded link.
        auto dirty = [form, snapshot] {
            return form->selected != snapshot->selected || form->required != snapshot->required ||
                   form->stackable != snapshot->stackable || form->active != snapshot->active ||
                   form->min != snapshot->min || form->max != snapshot->max || form->cap != snapshot->cap;
        };
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        auto *status = new QVBoxLayout;
        col->addLayout(status);
        auto *fields = new QWidget;
        auto *fl = new QVBoxLayout(fields);
        fl->setContentsMargins(0, 0, 0, 0);
        fl->setSpacing(AppSpacing::m);
        col->addWidget(fields);
        fl->addWidget(modifierLabel(QStringLiteral("انتخاب گروه گزینه‌ها *"), 13, 600));
        auto *picker = new AppButton(QStringLiteral("انتخاب گروه گزینه‌ها..."),
                                     AppButtonType::outline, AppIcon::settingsTune);
        picker->setObjectName(QStringLiteral("child_group_form_picker"));
        fl->addWidget(picker);
        auto *pickerError = modifierLabel(QString(), 12, 400, roles::error);
        pickerError->setObjectName(QStringLiteral("child_group_form_picker_error"));
        fl->addWidget(pickerError);
        SwitchRow required =
            switchRow(QStringLiteral("انتخاب اجباری است؟"), false, QStringLiteral("child_group_form_required"));
        fl->addWidget(required.widget);
        auto *minMax = new QHBoxLayout;
        auto *min = numberField(QStringLiteral("حداقل انتخاب"), form->min, QStringLiteral("child_group_form_min"));
        auto *max = numberField(QStringLiteral("حداکثر انتخاب کل"), form->max, QStringLiteral("child_group_form_max"));
        minMax->addWidget(min, 1);
        minMax->addWidget(max, 1);
        fl->addLayout(minMax);
        SwitchRow stackable = switchRow(QStringLiteral("امکان انتخاب چندتایی (تکرار گزینه)"), false,
                                        QStringLiteral("child_group_form_stackable"));
        fl->addWidget(stackable.widget);
        auto *cap = numberField(QStringLiteral("حداکثر تعداد مجاز از هر گزینه (اختیاری)"), QString(),
                                QStringLiteral("child_group_form_cap"));
        cap->setHint(QStringLiteral("مثلاً حداکثر ۳ عدد از هر آیتم"));
        fl->addWidget(cap);
        SwitchRow active =
            switchRow(QStringLiteral("وضعیت فعال بودن ارتباط"), true, QStringLiteral("child_group_form_active"));
        fl->addWidget(active.widget);
        AppDangerZoneSection *danger =
            editing && manage
                ? addModifierDeleteZone(
                      fl, QStringLiteral("حذف ارتباط زیرگروه"),
                      QStringLiteral(
                          "با حذف این ارتباط، این گروه گزینه‌ها دیگر به عنوان زیرگروه در "
                          "دسترس نخواهد بود."),
                      QStringLiteral("child_group_form"))
                : nullptr;
        AppButton *remove = danger ? danger->button() : nullptr;
        col->addStretch(1);
        const auto foot =
            modifierSaveFooter(QStringLiteral("ذخیره زیرگروه"), QStringLiteral("child_group_form_save"), manage);
        QWidget *footer = foot.first;
        AppButton *save = foot.second;
        QiroBottomSheet::Params p;
        p.title = editing ? QStringLiteral("ویرایش زیرگروه") : QStringLiteral("افزودن زیرگروه");
        p.body = body;
        p.footer = footer;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("child_group_form_sheet"));
        QPointer<QiroBottomSheet> guard(sheet);
        // Declared after the widgets but before sync, which captures the pointer by value and
        // reads it on each run.
        auto loadError = std::make_shared<std::optional<QString>>();

        auto sync = selfReferring(sheet);
        *sync = [=] {
            if (!guard) return;
            // A failed load hides the fields too. Without the list of linked groups, the picker
            // could offer a group that is already linked.
            fields->setVisible(!*loading && !*loadError);
            const bool enabled = manage && !*saving;
            // The linked group is fixed once the link exists; an edit changes its rules alone. The
            // update request therefore carries no child id.
            picker->setEnabled(enabled && !editing);
            QString chosen = QStringLiteral("انتخاب گروه گزینه‌ها...");
            // Looks up the name for the selected id and keeps the prompt text if there is no
            // match. This is why load makes sure that the group being edited is among the
            // candidates.
            for (const ModifierGroup &g : *candidates)
                if (form->selected && g.id == *form->selected) chosen = g.name;
            picker->setLabelAnimated(chosen, 0);
            picker->setAccessibleName(chosen);
            for (QWidget *w : QList<QWidget *>{min, max, cap, required.toggle, stackable.toggle, active.toggle})
                w->setEnabled(enabled);
            cap->setVisible(form->stackable);
            stackable.subtitle->setText(form->stackable
                                            ? QStringLiteral("امکان انتخاب بیش از یک عدد از هر گزینه زیرگروه فعال است.")
                                            : QStringLiteral("از هر گزینه فقط یک عدد قابل انتخاب است."));
            // An error from loading blocks saving along with the loading and saving flags, since
            // the form would hold defaults instead of the link's values.
            save->setEnabled(manage && !*saving && !*loading && !*loadError && dirty());
            save->setLoading(*saving);
            if (danger) danger->setBusy(*saving);
            if (remove) remove->setEnabled(!*saving);
            sheet->setHasUnsavedChanges(dirty() && !*saving);
        };
        auto bindText = [=](AppTextField *field, QString Form::*member) {
            QObject::connect(field->controller(), &AppTextController::textChanged, sheet, [=](const QString &t) {
                (*form).*member = t;
                (*sync)();
            });
        };
        bindText(min, &Form::min);
        bindText(max, &Form::max);
        bindText(cap, &Form::cap);
        required.toggle->setOnChanged([=](bool on) {
            form->required = on;
            required.toggle->setValue(on);
            // As in the group form, the new text reaches Form through the bindText handler. A
            // minimum other than 0 is left alone.
            if (on && form->min.trimmed() == QLatin1String("0")) min->controller()->setText(QStringLiteral("1"));
            (*sync)();
        });
        stackable.toggle->setOnChanged([=](bool on) {
            form->stackable = on;
            stackable.toggle->setValue(on);
            (*sync)();
        });
        active.toggle->setOnChanged([=](bool on) {
            form->active = on;
            active.toggle->setValue(on);
            (*sync)();
        });
        picker->setOnPressed([=] {
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    QList<SearchSelectItem> items;
                    // The entries are built anew each time the picker is opened, so they reflect
                    // the candidates of the latest load.
                    for (const ModifierGroup &g : *candidates) {
                        SearchSelectItem item;
                        item.value = g.id;
                        item.label = g.name;
                        item.subtitle = g.description.value_or(QString());
                        item.icon = AppIcon::settingsTune;
                        items << item;
                    }
                    const SearchSelectOptions options;
                    const auto chosen = co_await SearchSelectDialog::show(
                        sheet, form->selected, items, QStringLiteral("جستجوی گروه گزینه‌ها..."),
                        QStringLiteral("انتخاب گروه گزینه‌ها"), options);
                    // Cancelling the dialog gives no value and leaves the earlier selection in
                    // place. A real pick also clears the message about a missing group.
                    if (!guard || !chosen) co_return;
                    form->selected = *chosen;
                    pickerError->setText(QString());
                    (*sync)();
                },
                QStringLiteral("child group pick"));
        });

        auto load = selfReferring(sheet);
        *load = [=] {
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    *loading = true;
                    loadError->reset();
                    // Unlike the group form, sync does not manage this status area here. The load
                    // clears and fills it itself, before and after the request.
                    clearLayout(status);
                    status->addWidget(new SectionLoadingView(QStringLiteral("در حال بارگذاری...")));
                    (*sync)();
                    std::exception_ptr failure;
                    QList<ModifierGroup> all;
                    QList<ModifierGroup> linked;
                    ModifiersRepository &repository = deps.repository();
                    const QString parentId = parent.id;
                    try {
                        // Every page: a candidate past the first page is still offered.
                        all = co_await repository.getAllModifierGroups();
                        // Asks for the groups already linked under this parent. They serve two
                        // purposes: they are excluded from the candidates, and in an edit they
                        // contain the record whose rules fill the form.
                        const ApiResponse<QList<ModifierGroup>> answer =
                            co_await repository.api().getChildGroups(parentId);
                        linked = answer.data;
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (!guard) co_return;
                    *loading = false;
                    clearLayout(status);
                    if (failure) *loadError = userMessage(failure, QStringLiteral("خطای سیستمی در دریافت اطلاعات"));
                    std::set<QString> taken;
                    // The link being edited is left out of the taken set, so its own group can
                    // remain a candidate and give the picker its label.
                    for (const ModifierGroup &g : linked)
                        if (!editing || g.id != *childGroupId) taken.insert(g.id);
                    // Emptied first, because a retry runs this code again and would otherwise
                    // append to an older list.
                    candidates->clear();
                    // Drops the owner group, the parent itself, groups already linked here and
                    // groups that contain the owner further down. Example: with owner A, a group B
                    // that has A among its descendants is left out, since A holding B and B
                    // holding A would be a loop. The test uses ownerGroupId because the parent's
                    // own id can differ from it.
                    for (const ModifierGroup &g : all)
                        if (g.id != parent.ownerGroupId && g.id != parent.id && !taken.count(g.id) &&
                            !wouldCreateCycle(g, parent.ownerGroupId))
                            candidates->push_back(g);
                    if (!failure && editing) {
                        const auto it = std::find_if(linked.begin(), linked.end(),
                                                     [&](const ModifierGroup &g) { return g.id == *childGroupId; });
                        // The link may have been removed elsewhere since the list was shown. It is
                        // then reported as a load error, which hides the fields and offers a
                        // retry.
                        if (it == linked.end()) {
                            *loadError = QStringLiteral("ارتباط مورد نظر یافت نشد.");
                        } else {
                            form->selected = it->id;
                            form->required = it->isRequired;
                            form->stackable = it->isStackable;
                            form->active = it->isActive;
                            form->min = QString::number(it->minSelections);
                            form->max = QString::number(it->maxSelections);
                            form->cap = it->maxItemQuantity ? QString::number(*it->maxItemQuantity) : QString();
                            *sortOrder = it->sortOrder;
                            // The filters above may have dropped the edited group, or the full
                            // list may lack it. It is added from the linked record so that the
                            // picker still shows its name, and the check avoids a double entry.
                            if (std::none_of(candidates->begin(), candidates->end(),
                                             [&](const ModifierGroup &g) { return g.id == it->id; }))
                                candidates->push_back(*it);
                            *snapshot = *form;
                            // The snapshot has already been taken, so the syncs set off by these
                            // writes see an unchanged form.
                            min->controller()->setText(form->min);
                            max->controller()->setText(form->max);
                            cap->controller()->setText(form->cap);
                            required.toggle->setValue(form->required);
                            stackable.toggle->setValue(form->stackable);
                            active.toggle->setValue(form->active);
                        }
                    }
                    if (*loadError) {
                        status->addWidget(new ErrorBanner(**loadError));
                        auto *retry = new AppButton(QStringLiteral("تلاش مجدد"));
                        retry->setObjectName(QStringLiteral("child_group_form_retry"));
                        retry->setOnPressed([load] { (*load)(); });
                        status->addWidget(retry);
                    }
                    (*sync)();
                },
                QStringLiteral("child group load"));
        };
        save->setOnPressed([=] {
            // Checked before the coroutine starts, so the saving flag is not set and the form
            // stays usable.
            if (!form->selected) {
                pickerError->setText(QStringLiteral("لطفاً یک گروه انتخاب کنید."));
                pickerError->setAccessibleDescription(pickerError->text());
                return;
            }
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    *saving = true;
                    for (auto *f : {min, max, cap})
                        setFieldError(f, std::nullopt);
                    (*sync)();
                    // The same conversion as in the group form: an empty minimum on a required
                    // link gives 0 and is then sent as 1, and an unreadable maximum is sent as 1.
                    const int minimum = number_text::asSmallIntOrNull(form->min).value_or(0);
                    const int maximum = number_text::asSmallIntOrNull(form->max).value_or(1);
                    const std::optional<int> perItem = number_text::asSmallIntOrNull(form->cap);
                    Json b = Json::object();
                    // Just the creation names the child in the body. For an update the child id is
                    // an argument of the call.
                    if (!editing) b["child_modifier_group_id"] = form->selected->toStdString();
                    b["is_required"] = form->required;
                    b["is_stackable"] = form->stackable;
                    b["min_selections"] = form->required && minimum == 0 ? 1 : minimum;
                    b["max_selections"] = maximum;
                    if (form->stackable && perItem && *perItem > 0) b["max_item_quantity"] = *perItem;
                    b["sort_order"] = *sortOrder;
                    b["is_active"] = form->active;
                    std::exception_ptr failure;
                    ModifiersApi &api = deps.repository().api();
                    const QString parentId = parent.id;
                    try {
                        if (editing) {
                            const QString child = *childGroupId;
                            co_await api.updateChildGroup(parentId, child, b);
                        } else {
                            co_await api.addChildGroup(parentId, b);
                        }
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (!guard) co_return;
                    if (failure) {
                        *saving = false;
                        // The sheet stays open with the typed values, and clearing the saving flag
                        // lets the user try again. The three number fields can show messages of
                        // their own.
                        showSaveFailure(sheet, failure, QStringLiteral("خطا در ذخیره‌سازی"),
                                        {{QStringLiteral("min_selections"), min},
                                         {QStringLiteral("max_selections"), max},
                                         {QStringLiteral("max_item_quantity"), cap}},
                                        QStringLiteral("خطای ناشناخته رخ داد"));
                        try {
                            std::rethrow_exception(failure);
                        } catch (const AppError &e) {
                            // The picker is a button without an error slot, so its message goes to
                            // the label beneath it. An AppError with no entry for this key empties
                            // the label.
                            pickerError->setText(
                                e.errors()[QStringLiteral("child_modifier_group_id")].value_or(QString()));
                        } catch (...) {
                        }
                        (*sync)();
                        co_return;
                    }
                    // The owner group is what gets invalidated, not the parent id, as the parent
                    // may be something inside that group.
                    AppCacheInvalidationWidgetRef(deps.state.invalidation()).invalidateModifiers(parent.ownerGroupId);
                    FormSaveBar::saved(sheet->window(), editing ? QStringLiteral("تغییرات زیرگروه با موفقیت ذخیره شد.")
                                                                : QStringLiteral("زیرگروه با موفقیت افزوده شد."));
                    sheet->closeWith(QVariant(true));
                },
                QStringLiteral("child group save"));
        });
        if (remove)
            remove->setOnPressed([=] {
                common::spawnCallable(
                    [=]() -> QCoro::Task<void> {
                        const bool yes = co_await AppConfirmDialog::show(
                            sheet, QStringLiteral("حذف ارتباط"),
                            QStringLiteral(
                                "آیا از حذف ارتباط این زیرگروه اطمینان دارید؟ این عملیات غیرقابل بازگشت است."),
                            QStringLiteral("حذف ارتباط زیرگروه"), QStringLiteral("انصراف"), true);
                        // The saving flag is reused for the removal: it locks the inputs, shows
                        // the delete zone as busy and prevents a second press.
                        if (!yes || !guard) co_return;
                        *saving = true;
                        (*sync)();
                        const QString parentId = parent.id, child = *childGroupId;
                        try {
                            co_await deps.repository().api().removeChildGroup(parentId, child);
                        } catch (const AppError &e) {
                            if (!guard) co_return;
                            *saving = false;
                            QiroToast::showError(QStringLiteral("خطا در حذف"), sheet, e.message());
                            (*sync)();
                            co_return;
                        } catch (...) {
                            if (!guard) co_return;
                            *saving = false;
                            QiroToast::showError(QStringLiteral("خطا"), sheet, QStringLiteral("خطای ناشناخته رخ داد"));
                            (*sync)();
                            co_return;
                        }
                        if (!guard) co_return;
                        AppCacheInvalidationWidgetRef(deps.state.invalidation())
                            .invalidateModifiers(parent.ownerGroupId);
                        // The same result as after a save, so the caller can treat both as a
                        // change to the parent's links.
                        sheet->closeWith(QVariant(true));
                    },
                    QStringLiteral("child group unlink"));
            });
        (*sync)();
        (*load)();
        // By now the first sync has set the widgets to the loading state and the load has been
        // started; it fills the form later, while the sheet is showing.
        return sheet;
    };
    co_return co_await QiroBottomSheet::show(ctx, builder);
}

} // namespace qiro::app::modifiers
