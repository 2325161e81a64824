/*
 * Runs three staff sheets, for adding an employee, editing one, and creating or editing a role, on
 * a shared frame with a body, a footer and the manage right. Each sheet keeps the user's choices
 * in fields; a handler changes a field, and a rebuild or refresh method then makes the widgets
 * match. Saving is a coroutine that sets a busy flag, waits on StaffLists, checks that the sheet
 * still exists and then shows an error or finishes with true. Watches on roles, branches,
 * permissions and rights lead to the same redraw methods, so a late answer needs no path of its
 * own.
 */
#include "features/staff/presentation/staff_sheets.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/toast_service.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/staff/data/staff_repository.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_motion.h"
#include "shared/components/app_switch.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/navigation/nav_icons.h"
#include "shared/components/pickers/persian_date_picker_dialog.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/compact_ui.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QApplication>
#include <QCheckBox>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <memory>

namespace qiro::app::staff {

namespace {

// The helpers in this namespace belong to this file alone. staff_sheet_parts.h has like-named ones
// in a namespace of its own, and a change to one set does not reach the other.
const QString kNoRight = QStringLiteral("شما دسترسی ویرایش ندارید");

// Both employee sheets caption their expiry chips from here. The adding sheet also passes -1, its
// value for a date picked by hand, which lands in default together with any count that has no
// case.
QString monthsChipLabel(int months) {
    switch (months) {
    case 0: return QStringLiteral("نامحدود (دائمی)");
    case 1: return QStringLiteral("۱ ماهه");
    case 3: return QStringLiteral("۳ ماهه");
    case 6: return QStringLiteral("۶ ماهه");
    case 12: return QStringLiteral("۱ ساله");
    default: return QStringLiteral("تاریخ دلخواه...");
    }
}

// Becomes the end of a chip's object name: 12 gives "12" and -1 gives "m1". StaffFocusKeeper finds
// a rebuilt chip by that name, so two chips in one row must not share a key.
QString monthsKey(int months) { return months < 0 ? QStringLiteral("m1") : QString::number(months); }

// Today's date on the app's clock, in the Jalali calendar.
JalaliDate sheetToday(const AppServices &app) { return JalaliDate::fromDate(app.clock().now().toLocalTime().date()); }

struct ScopeRow {
    EmployeeScopeMode mode;
    const char *title;
    const char *line;
    AppIcon icon;
};
// Both employee sheets loop over exactly three rows and put the index into object names. A new
// scope therefore needs a row here and a wider loop in each sheet, and a changed order gives the
// existing names to other modes.
const ScopeRow kScopeRows[] = {
    {EmployeeScopeMode::vendorWide, "دسترسی سراسری (کل مجموعه)",
     "دسترسی کامل به تمام مجموعه‌ها و شعب فعلی و آینده", AppIcon::language},
    {EmployeeScopeMode::specificVenues, "مجموعه‌های مشخص",
     "دسترسی به مجموعه‌های انتخاب‌شده و تمامی شعب آن‌ها",
     AppIcon::business},
    {EmployeeScopeMode::specificBranches, "شعب مشخص",
     "دسترسی به شعب انتخاب‌شده به‌صورت مجزا", AppIcon::store},
};

// A chip's mark in the chip's text colour, off and when chosen.
QIcon staffChipIcon(const std::function<void(QPainter &, const QRectF &, const QColor &)> &paint,
                    const ThemeData &theme) {
    // Off uses primary and On uses onPrimary, so the mark matches the caption before and after the
    // chip is checked. The icon holds finished pixels and no link to the theme; the employee
    // sheets make their chip icons again with each rebuild.
    QIcon out;
    for (const auto &[state, color] :
         {std::pair{QIcon::Off, theme.colors.primary}, std::pair{QIcon::On, theme.colors.onPrimary}}) {
        // The ratio of 2 lets the callback draw in 16 by 16 units while all 32 by 32 pixels are
        // used. Without it the mark would fill just a quarter of the pixmap.
        QPixmap pm(32, 32);
        pm.setDevicePixelRatio(2.0);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p, QRectF(0, 0, 16, 16), color);
        p.end();
        out.addPixmap(pm, QIcon::Normal, state);
    }
    return out;
}

QIcon staffChipIcon(AppIcon icon, const ThemeData &theme) {
    return staffChipIcon([icon](QPainter &p, const QRectF &r, const QColor &c) { AppIcons::paint(p, icon, r, c); },
                         theme);
}

QIcon staffShieldIcon(const ThemeData &theme) {
    return staffChipIcon(
        [](QPainter &p, const QRectF &r, const QColor &c) { paintNavGlyph(p, NavGlyph::addModerator, r, c); }, theme);
}

// A role's mark on its chip: a shield for the owner's role, a badge for the rest.
QIcon staffRoleIcon(const VendorRoleModel &role, const ThemeData &theme) {
    return role.isOwner() ? staffShieldIcon(theme) : staffChipIcon(AppIcon::badge, theme);
}

// Rows to come while a list loads: shimmering bars, each a tenth of a cycle behind.
// A module's mark in the role form: locations, catalog, operations, employees, settings, anything else.
AppIcon permissionModuleIcon(const QString &module) {
    // The keys are compared exactly, case included. A module that is not listed is still drawn,
    // with the folder, until it gets a line of its own here.
    if (module == QLatin1String("locations")) return AppIcon::storefront;
    if (module == QLatin1String("catalog")) return AppIcon::menuBook;
    if (module == QLatin1String("operations")) return AppIcon::receiptLong;
    if (module == QLatin1String("employees")) return AppIcon::people;
    if (module == QLatin1String("settings")) return AppIcon::settings;
    return AppIcon::folder;
}

QLabel *roleLockedTag(const QString &id, QWidget *parent) {
    // The colours are given as a function of the theme and not as fixed values. The fixed size
    // policy keeps the tag as small as its text and margins, so the stretch behind it in the
    // permission row takes the spare width.
    auto *tag = new compact::Label(
        [](const ThemeData &t) { return qMakePair(t.colors.onSurfaceVariant, t.colors.surfaceContainerHigh); },
        QStringLiteral("نیازمند مشاهده"), parent);
    tag->setObjectName(QStringLiteral("role_permission_locked_") + id);
    QFont f = tag->font();
    f.setPixelSize(10);
    tag->setFont(f);
    tag->setContentsMargins(AppSpacing::s, 1, AppSpacing::s, 1);
    tag->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return tag;
}

// A box built anew hides its focused widget, and the scroll area around it then
// jumps to whichever widget takes the focus next. The focus waits on the box
// itself meanwhile and comes back to the new widget of the same name.
class StaffFocusKeeper {
public:
    // Made at the top of each rebuild method, before the layout is cleared, since afterwards there
    // is no focused widget left to ask for its name.
    explicit StaffFocusKeeper(QWidget *box) : box_(box) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !box->isAncestorOf(focus)) return;
        name_ = focus->objectName();
        box->setFocusPolicy(Qt::ClickFocus);
        box->setFocus(Qt::OtherFocusReason);
    }
    ~StaffFocusKeeper() {
        // Being a local of the rebuild method, the keeper is destroyed when that method returns,
        // early returns included, and by then the new widgets are in place. If the named widget is
        // not built again, for example because another tab is open now, the focus stays on the
        // box.
        if (name_.isEmpty() || !box_) return;
        if (auto *again = box_->findChild<QWidget *>(name_)) again->setFocus(Qt::OtherFocusReason);
    }
    StaffFocusKeeper(const StaffFocusKeeper &) = delete;
    StaffFocusKeeper &operator=(const StaffFocusKeeper &) = delete;

private:
    QPointer<QWidget> box_;
    QString name_;
};

QWidget *staffRowsSkeleton(int rows, const QString &name, QWidget *parent) {
    // Stands in for rows that are still loading: two for the scope list, three for the roles and
    // four for the permissions. Four rows get offsets of 0, 0.1, 0.2 and 0.3.
    auto *group = new AppSkeletonGroup(parent);
    group->setObjectName(name);
    auto *v = new QVBoxLayout(group);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::sm);
    for (int i = 0; i < rows; ++i)
        v->addWidget(new AppSkeleton(-1, 44, SkeletonShape::roundedRectangle, std::nullopt, 0.1 * i, group));
    return group;
}

// A card that runs its action when tapped while enabled.
class TapPanel : public compact::Panel {
public:
    TapPanel(std::function<void()> onTap, QWidget *parent) : compact::Panel(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // A press can be given up by sliding off the card before letting go. The base handler runs
    // after onTap_ and still needs the card, so an action has to leave it alive until then; the
    // scope cards do so by queueing the rebuild that replaces them.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && isEnabled() && rect().contains(e->position().toPoint()) && onTap_)
            onTap_();
        compact::Panel::mouseReleaseEvent(e);
    }

private:
    std::function<void()> onTap_;
};

// The expiry card: an icon, the date or "permanent" with its hint, a clear
// button when there is a date and a chevron; a tap opens the picker.
QWidget *expiryCard(QWidget *parent, const QString &prefix, const std::optional<JalaliDate> &expiry, bool expiredLook,
                    bool enabled, const std::function<void()> &onPick, const std::function<void()> &onClear) {
    // The card knows nothing of presets. Callers pass the day that effectiveExpiry works out and
    // hear back through onPick or onClear. No day means permanent access, and then the clear
    // button is left out, as there is nothing to clear.
    auto *card = new TapPanel(onPick, parent);
    card->setObjectName(prefix + QStringLiteral("_expiry_card"));
    card->setHighlighted(expiry.has_value() && !expiredLook);
    card->setEnabled(enabled);
    auto *h = new QHBoxLayout(card);
    h->setContentsMargins(AppSpacing::card());
    h->setSpacing(AppSpacing::m);
    const AppIconView::ColorRole tone = !expiry       ? AppIconView::ColorRole(roles::onSurfaceVariant)
                                        : expiredLook ? AppIconView::ColorRole(roles::error)
                                                      : AppIconView::ColorRole(roles::primary);
    auto *mark = new AppIconView(!expiry       ? AppIcon::infinity
                                 : expiredLook ? AppIcon::timer
                                               : AppIcon::calendar,
                                 22, tone, card);
    mark->setObjectName(prefix + QStringLiteral("_expiry_icon"));
    h->addWidget(mark, 0, Qt::AlignVCenter);
    auto *v = new QVBoxLayout;
    v->setSpacing(AppSpacing::xxs);
    QLabel *main = nullptr;
    if (!expiry) {
        main = compact::heading(QStringLiteral("دسترسی نامحدود و دائمی"), card, 14);
        v->addWidget(main);
        v->addWidget(compact::note(QStringLiteral("برای تعیین تاریخ انقضا ضربه بزنید"), {}, card));
    } else {
        // The formatter works on a date with a time, so the Jalali day goes in as 00:00 local
        // time.
        const QDateTime local = JalaliDateTime{*expiry, QTime(0, 0)}.toLocalDateTime();
        main = compact::text(AppDateFormatter::formatFullDate(local), {}, card,
                             expiredLook ? compact::Tone::danger : compact::Tone::primary);
        QFont f = main->font();
        f.setPixelSize(14);
        f.setBold(true);
        main->setFont(f);
        v->addWidget(main);
        v->addWidget(compact::note(QStringLiteral("برای تغییر یا حذف انقضا ضربه بزنید"), {}, card));
    }
    main->setObjectName(prefix + QStringLiteral("_expiry_text"));
    h->addLayout(v, 1);
    if (expiry) {
        auto *clear = compact::button(QStringLiteral("دائمی‌سازی"), prefix + QStringLiteral("_expiry_clear"),
                                      card, AppButtonType::text, 32);
        clear->setToolTip(prefix == QLatin1String("add_employee")
                              ? QStringLiteral("دائمی‌سازی (حذف انقضا)")
                              : QStringLiteral("دائمی‌سازی (حذف تاریخ انقضا)"));
        clear->setEnabled(enabled);
        QObject::connect(clear, &QAbstractButton::clicked, card, [onClear] { onClear(); });
        h->addWidget(clear, 0, Qt::AlignVCenter);
    }
    h->addWidget(new AppIconView(AppIcon::chevronEnd, 18, roles::onSurfaceVariant, card), 0, Qt::AlignVCenter);
    return card;
}

} // namespace

QIcon staffTabIcon(AppIcon icon, const ThemeData &theme) { return staffChipIcon(icon, theme); }

// ---- frame ----

StaffSheet::StaffSheet(StaffSheetDeps deps, const QString &name, QWidget *parent)
    : compact::LayerSheet(parent), d_(deps) {
    // Header and body_ share the sheet's own layout, while foot_ belongs to the separate footer
    // widget. All of them exist before a subclass constructor runs, so a subclass can call
    // setTitle and fill body_ and foot_ straight away.
    setObjectName(name);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(AppSpacing::all(AppSpacing::lg));
    v->setSpacing(AppSpacing::m);
    addHeader(v, name);
    body_ = new QVBoxLayout;
    body_->setSpacing(AppSpacing::m);
    v->addLayout(body_);
    // The buttons stay under the body while a long sheet scrolls.
    foot_ = new QVBoxLayout(footer());
    foot_->setContentsMargins(0, 0, 0, 0);
    // The manage right follows the signed-in user's permissions at once.
    d_.app.vendorContext().watch(
        this, [this] { emit accessChanged(); }, false);
}

// Asked anew at each redraw and not stored, so the answer follows the current vendor context. The
// one right, named employees, also rules the role form.
bool StaffSheet::canManage() const { return d_.app.vendorContext().state().canManage(QStringLiteral("employees")); }

QList<StaffVenue> StaffSheet::venues() const {
    // Turns the flat branch list into venues, in the order in which their first branches appear.
    // Branch A of v1, B of v2 and C of v1 give v1 with A and C, then v2 with B. A venue enters the
    // result together with its first branch, so none of them is empty. Without a value in the
    // lookup the result is empty too; venuesLoaded tells that case from a vendor that has no
    // venues.
    QList<StaffVenue> out;
    const auto *items = d_.app.branchesLookup().valueOrNull();
    if (!items) return out;
    for (const BranchLookupItem &b : *items) {
        // Branches without a venue id share the empty id and so gather in one group, which takes
        // its name from the first of them or, if that has none, the general word.
        const QString venueId = b.venueId.value_or(QString());
        auto it = std::find_if(out.begin(), out.end(), [&](const StaffVenue &v) { return v.id == venueId; });
        if (it == out.end()) {
            out.push_back(StaffVenue{venueId, b.venueName.value_or(QStringLiteral("مجموعه")), {}});
            // push_back can move the list's storage, which makes the old iterator unusable, so it
            // is taken again.
            it = out.end() - 1;
        }
        it->branches.push_back({b.id, b.name});
    }
    return out;
}

bool StaffSheet::venuesLoaded() const { return d_.app.branchesLookup().valueOrNull() != nullptr; }
// An error counts only while there is nothing to show. A failed reload over an older list leaves
// that list in use.
bool StaffSheet::venuesFailed() const { return d_.app.branchesLookup().state().hasError() && !venuesLoaded(); }

// The scope lists of both employee sheets: venue cards or branch cards, ticked by id.
static QWidget *staffScopeList(QWidget *parent, const QString &prefix, EmployeeScopeMode mode,
                               const QList<StaffVenue> &venues, bool loaded, bool failed, const QStringList &venueIds,
                               const QStringList &branchIds, bool enabled, const QString &failedText,
                               const QString &emptyText, const std::function<void(QString)> &toggleVenue,
                               const std::function<void(QString)> &toggleBranch) {
    // Draws the ticks from the id lists it is given and leaves changing them to the two toggle
    // callbacks. The callers leave it out for vendorWide; given that mode it would draw the branch
    // list, because everything other than specificVenues takes the second path.
    auto *box = new QWidget(parent);
    box->setObjectName(prefix + QStringLiteral("_scope_list"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    // Without a list, a known failure gives the error note and anything else the loading rows. The
    // sheets watch the branch lookup and rebuild when it changes, which replaces this placeholder.
    if (!loaded) {
        v->addWidget(failed ? compact::note(failedText, prefix + QStringLiteral("_scope_error"), box, true)
                            : staffRowsSkeleton(2, prefix + QStringLiteral("_scope_loading"), box));
        return box;
    }
    if (venues.isEmpty()) {
        v->addWidget(compact::note(emptyText, {}, box));
        return box;
    }
    // A card per venue or branch: its tick box, its text and, ticked, the card tinted and outlined.
    const auto card = [box](const QString &name, const QString &text, bool ticked, bool enabled,
                            const std::function<void()> &onToggle, QWidget *trailing) {
        // The card takes its action in the constructor, before there is a tick box, so both share
        // this holder and it is filled a few lines down. Sending the card's tap through the box
        // keeps one path for both ways of ticking: the box changes, clicked fires and the handler
        // below runs once.
        auto held = std::make_shared<QPointer<QCheckBox>>();
        auto *panel = new TapPanel(
            [held] {
                if (*held && (*held)->isEnabled()) (*held)->click();
            },
            box);
        panel->setObjectName(name + QStringLiteral("_card"));
        panel->setHighlighted(ticked);
        auto *h = new QHBoxLayout(panel);
        h->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::sm));
        h->setSpacing(AppSpacing::sm);
        auto *check = new QCheckBox(panel);
        check->setObjectName(name);
        check->setChecked(ticked);
        check->setEnabled(enabled);
        *held = check;
        h->addWidget(check, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(AppSpacing::xs);
        texts->addWidget(compact::heading(text, panel, 13));
        h->addLayout(texts, 1);
        if (trailing) h->addWidget(trailing, 0, Qt::AlignVCenter);
        // A tick recolours its own card and flips one id, with no rebuild, so the focus stays
        // where it is. setChecked does not emit clicked, so drawing the list cannot change the
        // selection.
        QObject::connect(check, &QCheckBox::clicked, panel, [panel, onToggle](bool on) {
            panel->setHighlighted(on);
            onToggle();
        });
        return panel;
    };
    if (mode == EmployeeScopeMode::specificVenues) {
        v->addWidget(
            compact::heading(QStringLiteral("مجموعه‌های مجاز را انتخاب کنید:"), box, 13));
        for (const StaffVenue &venue : venues) {
            auto *count = new AppStatusChip(common::toPersianDigits(QString::number(venue.branches.size())) +
                                                QStringLiteral(" شعبه"),
                                            AppStatusChipType::neutral, AppIcon::none, box);
            count->setObjectName(prefix + QStringLiteral("_venue_branches_") + venue.id);
            const QString id = venue.id;
            v->addWidget(card(
                prefix + QStringLiteral("_venue_") + venue.id, venue.name, venueIds.contains(venue.id), enabled,
                [toggleVenue, id] { toggleVenue(id); }, count));
        }
    } else {
        v->addWidget(compact::heading(QStringLiteral("شعب مجاز را انتخاب کنید:"), box, 13));
        const ThemeData &t = AppTheme::of(box);
        for (const StaffVenue &venue : venues) {
            // Without this a venue that has no branches would leave a bare heading with nothing to
            // tick under it.
            if (venue.branches.isEmpty()) continue;
            auto *head = new QHBoxLayout;
            head->setSpacing(AppSpacing::xs);
            auto *mark = new QLabel(box);
            mark->setObjectName(prefix + QStringLiteral("_venue_mark_") + venue.id);
            mark->setPixmap(AppIcons::icon(AppIcon::business, 16, t.colors.onSurfaceVariant).pixmap(16, 16));
            head->addWidget(mark);
            head->addWidget(compact::note(venue.name, {}, box), 1);
            v->addLayout(head);
            for (const auto &[id, name] : venue.branches) {
                // A structured binding cannot be captured by a lambda in C++17, so the id is
                // copied to a plain variable. The copy also outlives the venue list, which the
                // callers pass in as a temporary.
                const QString branchId = id;
                v->addWidget(card(
                    prefix + QStringLiteral("_branch_") + id, name, branchIds.contains(id), enabled,
                    [toggleBranch, branchId] { toggleBranch(branchId); }, nullptr));
            }
        }
    }
    return box;
}

static void staffToggle(QStringList &ids, const QString &id) {
    // A second call undoes the first apart from the order: "a" toggled in [a, b] gives [b], and
    // again gives [b, a]. removeAll also takes out an id that is held twice, so one untick is
    // enough.
    if (ids.contains(id))
        ids.removeAll(id);
    else
        ids << id;
}

// ---- add employee ----

AddEmployeeSheet::AddEmployeeSheet(StaffSheetDeps deps, QWidget *parent)
    : StaffSheet(deps, QStringLiteral("add_employee"), parent) {
    // Both timers come from the app's clock. debounce_ has to exist before build, which sets its
    // handler, and countdown_ before the first code request starts it.
    debounce_ = d_.app.clock().createTimer();
    countdown_ = d_.app.clock().createTimer();
    countdown_->onTimeout([this] {
        // The tick that brings the count to 0 redraws the sheet with the resend button free, and
        // the tick after it stops the timer. From 2: the first tick shows 1, the second reaches 0,
        // the third stops.
        if (resendIn_ < 1) {
            countdown_->stop();
            return;
        }
        --resendIn_;
        refreshState();
    });
    // build draws from whatever the lists hold already. The loads are asked for after it, and the
    // watches redraw the details when the lists change.
    build();
    d_.lists.roles().ensureLoaded();
    d_.app.branchesLookup().ensureLoaded();
    // Roles and branches feed the details box alone, so a change rebuilds that box and leaves the
    // phone and name fields with what is typed in them.
    d_.lists.roles().watch(
        this, [this] { rebuildDetails(); }, false);
    d_.app.branchesLookup().watch(
        this, [this] { rebuildDetails(); }, false);
    // A changed right needs both calls: chips and cards get their enabled state in rebuildDetails,
    // the fields and the footer buttons in refreshState.
    connect(this, &StaffSheet::accessChanged, this, [this] {
        rebuildDetails();
        refreshState();
    });
}

AddEmployeeSheet::~AddEmployeeSheet() = default;

// The one form of the number used for length checks, for requests and for comparing with a late
// answer. Comparing the raw field text instead could set Persian digits against ASCII ones and
// find no match.
QString AddEmployeeSheet::phoneText() const { return common::toAsciiDigits(phone_->text()).trimmed(); }

// The number as the screen writes it: Persian digits, kept left to right inside the sentence.
QString AddEmployeeSheet::shownPhone() const {
    // U+2066 opens a left-to-right isolate and U+2069 closes it, so the number keeps its own
    // direction and does not disturb the order of the Persian words around it.
    return QChar(0x2066) + common::toPersianDigits(phoneText()) + QChar(0x2069);
}

void AddEmployeeSheet::build() {
    // Both screens are made once and kept in steps_; refreshState shows one and hides the other,
    // so going back finds the fields as they were. What is created here lives as long as the
    // sheet, unlike the contents of details_, which rebuildDetails replaces.
    setTitle(QStringLiteral("افزودن کارمند جدید"), QStringLiteral("اطلاعات کارمند و مدت اعتبار دسترسی را وارد کنید."));
    // First screen: the details.
    auto *first = new QWidget(this);
    auto *v = new QVBoxLayout(first);
    v->setContentsMargins(0, 0, 0, 0);
    banner0_ = compact::banner(QStringLiteral("add_employee_error"), first);
    v->addWidget(banner0_);
    v->addWidget(compact::heading(QStringLiteral("شماره موبایل"), first, 13));
    auto *phoneRow = new QHBoxLayout;
    phone_ = new QLineEdit(first);
    phone_->setObjectName(QStringLiteral("add_employee_phone"));
    phone_->setLayoutDirection(Qt::LeftToRight);
    phone_->setPlaceholderText(QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹"));
    phoneRow->addWidget(phone_, 1);
    checkingMark_ = new AppSpinner(16, first);
    checkingMark_->setObjectName(QStringLiteral("add_employee_checking"));
    checkingMark_->hide();
    phoneRow->addWidget(checkingMark_);
    v->addLayout(phoneRow);
    phoneError_ = compact::note({}, QStringLiteral("add_employee_phone_error"), first, true);
    phoneError_->hide();
    v->addWidget(phoneError_);
    found_ = compact::text({}, QStringLiteral("add_employee_found"), first, compact::Tone::notice);
    {
        // The notice's info mark at its start; the text keeps clear of it.
        auto *mark = new AppIconView(AppIcon::infoOutline, 18, roles::primary, found_);
        mark->setObjectName(QStringLiteral("add_employee_found_mark"));
        auto *row = new QHBoxLayout(found_);
        row->setContentsMargins(AppSpacing::insets(AppSpacing::m, 0));
        row->addWidget(mark, 0, Qt::AlignVCenter);
        row->addStretch(1);
        // The indent sits on the text's leading side in either direction, where the row puts the mark;
        // contents margins would also push the mark in, onto the first word.
        found_->setIndent(24);
    }
    // The notice keeps its place while hidden: a check answered while typing does not push the fields down.
    QSizePolicy foundPolicy = found_->sizePolicy();
    foundPolicy.setRetainSizeWhenHidden(true);
    found_->setSizePolicy(foundPolicy);
    found_->setText(QStringLiteral("حساب کاربری با این شماره از قبل در پلتفرم وجود دارد.")); // one line, as shown
    found_->hide();
    v->addWidget(found_);
    auto *names = new QGridLayout;
    first_ = new QLineEdit(first);
    first_->setObjectName(QStringLiteral("add_employee_first_name"));
    last_ = new QLineEdit(first);
    last_->setObjectName(QStringLiteral("add_employee_last_name"));
    names->addWidget(compact::heading(QStringLiteral("نام"), first, 13), 0, 0);
    names->addWidget(compact::heading(QStringLiteral("نام خانوادگی"), first, 13), 0, 1);
    names->addWidget(first_, 1, 0);
    names->addWidget(last_, 1, 1);
    v->addLayout(names);
    details_ = new QWidget(first);
    details_->setObjectName(QStringLiteral("add_employee_details"));
    // The layout is set once. rebuildDetails empties and refills it and casts it to QVBoxLayout
    // without a test, so its type must stay the same.
    new QVBoxLayout(details_);
    details_->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(details_);
    body_->addWidget(first);
    steps_[0] = first;

    // Second screen: the code.
    auto *second = new QWidget(this);
    auto *w = new QVBoxLayout(second);
    w->setContentsMargins(0, 0, 0, 0);
    banner1_ = compact::banner(QStringLiteral("add_employee_code_error"), second);
    w->addWidget(banner1_);
    codeHint_ = compact::note({}, QStringLiteral("add_employee_code_hint"), second);
    w->addWidget(codeHint_);
    // The same five boxes as the sign-in's code; Persian digits and a pasted
    // message go through its formatter.
    code_ = new OtpInputWidget(5, second);
    code_->setObjectName(QStringLiteral("add_employee_code"));
    w->addWidget(code_, 0, Qt::AlignHCenter);
    resend_ = new QPushButton(second);
    resend_->setObjectName(QStringLiteral("add_employee_resend"));
    resend_->setFlat(true);
    w->addWidget(resend_, 0, Qt::AlignHCenter);
    auto *back = compact::button(QStringLiteral("بازگشت و ویرایش اطلاعات"), QStringLiteral("add_employee_back"), second,
                                 AppButtonType::text);
    w->addWidget(back, 0, Qt::AlignHCenter);
    body_->addWidget(second);
    steps_[1] = second;

    // Both action buttons and the note stay in the footer for good. refreshState decides from
    // step_ and the manage right which of them are visible.
    request_ = compact::button(QStringLiteral("دریافت کد تایید و ادامه"), QStringLiteral("add_employee_request"), this,
                               AppButtonType::primary, 44);
    submit_ = compact::button(QStringLiteral("تایید و افزودن کارمند"), QStringLiteral("add_employee_submit"), this,
                              AppButtonType::primary, 44);
    noRight_ = compact::note(kNoRight, QStringLiteral("add_employee_no_right"), this, true);
    noRight_->setAlignment(Qt::AlignCenter);
    foot_->addWidget(request_);
    foot_->addWidget(submit_);
    foot_->addWidget(noRight_);

    // textEdited reports the user's typing and not setText, so onPhoneEdited can write the
    // converted text back without setting itself off again.
    connect(phone_, &QLineEdit::textEdited, this, [this](const QString &text) { onPhoneEdited(text); });
    for (QLineEdit *edit : {first_, last_})
        connect(edit, &QLineEdit::textChanged, this, [this] { refreshState(); });
    // An old failure goes as soon as the code changes. The test spares a redraw for each digit
    // when there is no error to clear.
    connect(code_, &OtpInputWidget::changed, this, [this] {
        if (!error_.isEmpty()) showError({});
    });
    // A complete code sends itself, and the button below sends the same code again after a
    // failure. Both end in verifyAndCreate, which turns a call away while another is running.
    connect(code_, &OtpInputWidget::completed, this,
            [this](const QString &code) { common::spawn(verifyAndCreate(code), QStringLiteral("add employee")); });
    connect(request_, &QAbstractButton::clicked, this,
            [this] { common::spawn(requestOtp(), QStringLiteral("employee code")); });
    connect(submit_, &QAbstractButton::clicked, this,
            [this] { common::spawn(verifyAndCreate(code_->text()), QStringLiteral("add employee")); });
    connect(resend_, &QAbstractButton::clicked, this,
            [this] { common::spawn(resendOtp(), QStringLiteral("employee code again")); });
    connect(back, &QAbstractButton::clicked, this, [this] { goBack(); });
    debounce_->onTimeout([this] {
        // The number is read when the timer fires and not when it was started, so the check is for
        // what the field holds now. The length is tested again for the same reason.
        const QString phone = phoneText();
        if (phone.size() >= 10) common::spawn(checkPhone(phone), QStringLiteral("employee phone"));
    });
    // The first drawing comes last because refreshState touches both screens and the three footer
    // widgets, which all have to exist by now.
    rebuildDetails();
    refreshState();
}

bool AddEmployeeSheet::isDirty() const {
    // Tells the frame whether closing would lose something, and also frees the request button in
    // refreshState, so an untouched form cannot ask for a code. A picked date needs no test of its
    // own, since it comes with expiryMonths_ at -1.
    return !phone_->text().trimmed().isEmpty() || !first_->text().trimmed().isEmpty() ||
           !last_->text().trimmed().isEmpty() || !roleIds_.isEmpty() || !venueIds_.isEmpty() || !branchIds_.isEmpty() ||
           expiryMonths_ != 0 || scope_ != EmployeeScopeMode::vendorWide;
}

std::optional<JalaliDate> AddEmployeeSheet::effectiveExpiry() const {
    // expiryMonths_ holds three kinds of value: 0 is permanent, a positive number is a preset in
    // months, and -1 is a date picked by hand and kept in customExpiry_. A preset is worked out
    // from today's date at each call, so with the sheet open past midnight it moves on by a day.
    if (expiryMonths_ == 0) return std::nullopt;
    if (expiryMonths_ < 0) {
        if (!customExpiry_) return std::nullopt;
        return JalaliDate::fromDate(customExpiry_->toLocalTime().date());
    }
    return jalaliMonthsAhead(sheetToday(d_.app), expiryMonths_);
}

std::optional<QDateTime> AddEmployeeSheet::expiresAt() const {
    // A picked moment goes out as the picker returned it, while a preset becomes 00:00 local time
    // on its day. Permanent access gives no value, which leaves the new employee's expiresAt
    // empty.
    if (expiryMonths_ < 0) return customExpiry_;
    const std::optional<JalaliDate> day = effectiveExpiry();
    if (!day) return std::nullopt;
    return JalaliDateTime{*day, QTime(0, 0)}.toLocalDateTime();
}

void AddEmployeeSheet::setExpiryMonths(int months) {
    // Permanent and the presets drop a date picked earlier. refreshState follows the rebuild
    // because the expiry counts in isDirty and so decides about the request button.
    expiryMonths_ = months;
    if (months >= 0) customExpiry_.reset();
    rebuildDetails();
    refreshState();
}

void AddEmployeeSheet::setCustomExpiry(std::optional<QDateTime> at) {
    customExpiry_ = at;
    // Keeps the two fields in step: a date goes with -1 and no date with 0, so -1 is not left
    // standing without a date.
    expiryMonths_ = at ? -1 : 0;
    rebuildDetails();
    refreshState();
}

void AddEmployeeSheet::goBack() {
    // The first screen was hidden and not cleared, so its entries are still there. The error has
    // to go because error_ serves both screens and would otherwise turn up in the other banner.
    step_ = 0;
    showError({});
    refreshState();
}

void AddEmployeeSheet::showError(const QString &text) {
    // Sets or, with an empty text, clears the message; refreshState then shows it in the banner of
    // the current screen. Because this redraws the whole state, callers set their busy flag before
    // they call it.
    error_ = text;
    refreshState();
}

void AddEmployeeSheet::onPhoneEdited(const QString &text) {
    // Persian and Arabic digits become ASCII as they are typed.
    const QString ascii = common::toAsciiDigits(text);
    if (ascii != text) {
        // setText moves the cursor to the end, which would get in the way of correcting a digit in
        // the middle, so the position is put back.
        const int at = phone_->cursorPosition();
        phone_->setText(ascii);
        phone_->setCursorPosition(at);
    }
    const QString phone = ascii.trimmed();
    // A number this short is not looked up, and an earlier answer is dropped so that its notice
    // does not stand beside a different number. The eleven-digit form of the placeholder passes,
    // and so does one without the leading zero.
    if (phone.size() < 10) {
        check_.reset();
        debounce_->stop();
    } else {
        debounce_->stop();
        // Each edit starts the half second anew, so a number typed quickly leads to one lookup
        // after the last key.
        debounce_->start(std::chrono::milliseconds(500), true);
    }
    refreshState();
}

QCoro::Task<void> AddEmployeeSheet::checkPhone(QString phone) {
    // Asks whether the number has an account already, for the notice and for filling in the names.
    // It is a help and not a gate: a failure leaves result empty, no message is shown and the user
    // can go on.
    QPointer<AddEmployeeSheet> self(this);
    StaffRepository *repo = &d_.lists.repository();
    // A counter and not a flag, because a second check can start while the first is still out. The
    // spinner goes when the last one is back.
    ++checksInFlight_;
    refreshState();
    std::optional<CheckPhoneResult> result;
    try {
        result = co_await repo->checkPhone(phone);
    } catch (const common::WaitAbandoned &) {
        // Passed on ahead of the catch-all, so an abandoned wait counts neither as an answer nor
        // as a failed check, and nothing below runs.
        throw;
    } catch (...) {
    }
    // The sheet can be destroyed during the wait, so no member may be used before this test. The
    // other coroutines here keep the same rule.
    if (!self) co_return;
    --checksInFlight_;
    // An answer for a number no longer typed is an older check's: it must not
    // fill in another person's name.
    if (phone != phoneText()) {
        refreshState();
        co_return;
    }
    if (result) {
        // exists can be true without a user. The notice then shows its general text, and the name
        // fields are left alone.
        check_ = result;
        if (result->exists && result->user) {
            const QString firstName = result->user->firstName.value_or(QString());
            const QString lastName = result->user->lastName.value_or(QString());
            // Each name goes into its own field and only if that field is empty, so what the user
            // typed is not replaced.
            if (first_->text().isEmpty() && !firstName.isEmpty()) first_->setText(firstName);
            if (last_->text().isEmpty() && !lastName.isEmpty()) last_->setText(lastName);
        }
    }
    refreshState();
}

QCoro::Task<void> AddEmployeeSheet::requestOtp() {
    // Sends a code to the new employee's phone and, when that works, moves to the second screen.
    // The checks run from the phone to the scope and stop at the first problem. A phone problem
    // shows under its field, a scope problem in the banner.
    const QString phone = phoneText();
    if (phone.isEmpty()) {
        phoneError_->setText(QStringLiteral("شماره موبایل الزامی است."));
        phoneError_->show();
        co_return;
    }
    if (phone.size() < 10) {
        phoneError_->setText(QStringLiteral("شماره موبایل نامعتبر است."));
        phoneError_->show();
        co_return;
    }
    phoneError_->hide();
    // verifyAndCreate leaves out a list that is empty, so a limited scope with nothing ticked
    // would go out with no limit in it. It is stopped here, before a code is sent.
    if (scope_ == EmployeeScopeMode::specificVenues && venueIds_.isEmpty()) {
        showError(QStringLiteral("لطفاً حداقل یک مجموعه را انتخاب نمایید."));
        co_return;
    }
    if (scope_ == EmployeeScopeMode::specificBranches && branchIds_.isEmpty()) {
        showError(QStringLiteral("لطفاً حداقل یک شعبه را انتخاب نمایید."));
        co_return;
    }
    // Has to be set before showError, whose refresh then draws the loading button and locks the
    // fields. The number therefore cannot change while its code is on the way.
    sending_ = true;
    showError({});
    QPointer<AddEmployeeSheet> self(this);
    StaffLists *lists = &d_.lists;
    std::optional<Json> answer;
    std::exception_ptr failure;
    try {
        answer = co_await lists->requestOtp(phone);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        // Kept for later, because showing the message needs the sheet, and that has not been
        // tested yet.
        failure = std::current_exception();
    }
    if (!self) co_return;
    sending_ = false;
    if (failure) {
        showError(userMessage(failure, QStringLiteral("خطا در ارسال کد تایید به شماره وارد شده."),
                              UserMessageDetail::firstField));
        co_return;
    }
    bool ok = false;
    // The waiting time may come as text or as a number: "90" and 90 both give 90. A missing key
    // leaves the text empty, and that, like null or 1.5, cannot be read as a whole number, so 60
    // seconds are used.
    const QString resend =
        answer->contains("resend_in")
            ? ((*answer)["resend_in"].is_string() ? QString::fromStdString((*answer)["resend_in"].get<std::string>())
                                                  : QString::fromStdString((*answer)["resend_in"].dump()))
            : QString();
    int seconds = resend.toInt(&ok);
    if (!ok) seconds = 60;
    startResendTimer(seconds);
    // The boxes are emptied before they are shown, so a new request after going back does not
    // start with the old code in them.
    code_->setText({});
    step_ = 1;
    refreshState();
}

QCoro::Task<void> AddEmployeeSheet::resendOtp() {
    // The same three conditions disable the button in refreshState. Testing them here keeps a
    // click that comes before the redraw from asking for two codes.
    if (resendIn_ >= 1 || resending_ || submitting_) co_return;
    resending_ = true;
    showError({});
    QPointer<AddEmployeeSheet> self(this);
    StaffLists *lists = &d_.lists;
    const QString phone = phoneText();
    std::optional<Json> answer;
    std::exception_ptr failure;
    try {
        answer = co_await lists->requestOtp(phone);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    resending_ = false;
    if (failure) {
        showError(userMessage(failure, QStringLiteral("خطا در ارسال مجدد کد تایید."), UserMessageDetail::firstField));
        co_return;
    }
    bool ok = false;
    // dump writes a text value with its quotes, so they are removed before the number is read, and
    // "90" and 90 end up alike. Without the key ok stays false and the 60 seconds below apply.
    int seconds = answer->contains("resend_in")
                      ? QString::fromStdString((*answer)["resend_in"].dump()).remove(u'"').toInt(&ok)
                      : 0;
    if (!ok) seconds = 60;
    startResendTimer(seconds);
    // Shown on the sheet and not on the window, since the sheet stays open after a new code.
    d_.app.toastService().showMinimal(this, QStringLiteral("کد تایید جدید ارسال شد."));
    refreshState();
}

void AddEmployeeSheet::startResendTimer(int seconds) {
    // A countdown that is still running is stopped before the count is replaced. The resend button
    // is free whenever resendIn_ is below 1, so an answer of 0 seconds allows a new code with the
    // next refresh.
    countdown_->stop();
    resendIn_ = seconds;
    countdown_->start(std::chrono::seconds(1));
}

QCoro::Task<void> AddEmployeeSheet::verifyAndCreate(QString code) {
    code = code.trimmed();
    // Reached from the completed code and from the button, so a code under five characters and a
    // second call during sending are both turned away, without a message.
    if (code.size() < 5 || submitting_) co_return;
    submitting_ = true;
    showError({});
    // The form is copied into a value before the wait. Changes made meanwhile do not reach the
    // request, and the success message names the person who was sent.
    NewEmployee e;
    e.phoneNumber = phoneText();
    e.otpCode = code;
    e.firstName = first_->text().trimmed();
    e.lastName = last_->text().trimmed();
    e.expiresAt = expiresAt();
    // A list is sent only if it has entries and, for places, if it belongs to the chosen scope.
    // Venues ticked before a switch to branches stay in venueIds_, so switching back finds them,
    // but they are not sent with the branches.
    if (!roleIds_.isEmpty()) e.roleIds = roleIds_;
    if (scope_ == EmployeeScopeMode::specificVenues && !venueIds_.isEmpty()) e.venueIds = venueIds_;
    if (scope_ == EmployeeScopeMode::specificBranches && !branchIds_.isEmpty()) e.branchIds = branchIds_;
    QPointer<AddEmployeeSheet> self(this);
    StaffLists *lists = &d_.lists;
    std::exception_ptr failure;
    try {
        co_await lists->createEmployee(e);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // Reset before showError, so that the refresh in it opens the code boxes for another try.
    submitting_ = false;
    if (failure) {
        showError(userMessage(failure, QStringLiteral("کد تایید وارد شده نامعتبر یا منقضی شده است."),
                              UserMessageDetail::firstField));
        co_return;
    }
    // The sheet goes now: the message belongs to the window.
    const QString name = (e.firstName + u' ' + e.lastName).trimmed();
    // If one of the names is missing, the trim has taken away the joining space. If both are, the
    // message goes without a name.
    d_.app.toastService().showMinimal(window(), name.isEmpty() ? QStringLiteral("کارمند جدید اضافه شد.")
                                                               : QStringLiteral("کارمند جدید اضافه شد: ") + name);
    finish(true);
}

void AddEmployeeSheet::rebuildDetails() {
    // Replaces everything below the name fields. Ticks, chips and cards are drawn from the role,
    // venue and branch ids, scope_ and the expiry fields, so a handler has to change those before
    // it calls this.
    const StaffFocusKeeper focus(details_);
    clearLayoutOf(details_);
    auto *v = static_cast<QVBoxLayout *>(details_->layout());
    const bool manage = canManage();
    v->addWidget(compact::heading(QStringLiteral("مدت اعتبار دسترسی"), details_, 13));
    QPointer<AddEmployeeSheet> self(this);
    // Shared by the card and the custom-date chip. It holds a guarded pointer because the sheet
    // can go while the dialog is open, and the pointer is tested again after the wait.
    const std::function<void()> pick = [self] {
        if (!self) return;
        const auto run = [self]() -> QCoro::Task<void> {
            PersianDatePickerDialog::Options options;
            const std::optional<JalaliDate> current = self->effectiveExpiry();
            // The dialog opens on the day in force, or on today if access is permanent, and today
            // is also the earliest day it is given.
            options.initialDate = JalaliDateTime{current.value_or(sheetToday(self->d_.app)), QTime(0, 0)};
            options.minDate = JalaliDateTime{sheetToday(self->d_.app), QTime(0, 0)};
            options.title = QStringLiteral("انتخاب تاریخ انقضای کارمند");
            options.allowPermanent = true;
            options.clock = &self->d_.app.clock();
            QWidget *context = self;
            const std::optional<PersianDatePickerResult> picked =
                co_await PersianDatePickerDialog::show(context, options);
            if (!self || !picked) co_return;
            // A dialog closed without a result has changed nothing by now. Permanent, or a result
            // without a date, leads to the same state as the clear button: 0 months and no picked
            // date.
            if (picked->isPermanent || !picked->date)
                self->setCustomExpiry(std::nullopt);
            else
                self->setCustomExpiry(picked->toDateTime());
        };
        common::spawn(run, QStringLiteral("employee expiry"));
    };
    // The expired look is switched off here, because a new employee has no earlier expiry that
    // could have run out.
    v->addWidget(expiryCard(details_, QStringLiteral("add_employee"), effectiveExpiry(), false, manage, pick, [self] {
        if (self) self->setExpiryMonths(0);
    }));
    // The chips wrap onto a second line rather than run past the sheet's edge: the last,
    // the custom date, was left cut at the row's end.
    auto *chips = new QWidget(details_);
    chips->setObjectName(QStringLiteral("add_employee_expiry_chips"));
    auto *flow = new FlowLayout(chips, AppSpacing::sm);
    flow->setContentsMargins(0, 0, 0, 0);
    // The order is that of the chips on screen. -1 opens the picker instead of setting a value, so
    // expiryMonths_ turns to -1 only once a date has been chosen.
    for (int months : {0, 1, 3, 6, 12, -1}) {
        QPushButton *chip = compact::chip(monthsChipLabel(months),
                                          QStringLiteral("add_employee_expiry_") + monthsKey(months), details_);
        chip->setChecked(expiryMonths_ == months);
        chip->setEnabled(manage);
        connect(chip, &QPushButton::clicked, this, [this, months, pick] {
            if (months < 0)
                pick();
            else
                setExpiryMonths(months);
        });
        flow->addWidget(chip);
    }
    v->addWidget(chips);

    v->addWidget(compact::heading(QStringLiteral("نقش‌های کارمند (اختیاری)"), details_, 13));
    // A list that is there is shown even if a later load failed. The spinner is for the case with
    // neither a list nor an error.
    const auto *roles = d_.lists.roles().valueOrNull();
    if (!roles) {
        if (!d_.lists.roles().state().hasError()) {
            auto *spinner = new AppSpinner(36, details_);
            spinner->setObjectName(QStringLiteral("add_employee_roles_loading"));
            v->addWidget(spinner, 0, Qt::AlignHCenter);
        }
    } else if (roles->items.isEmpty()) {
        v->addWidget(compact::note(QStringLiteral("نقشی تعریف نشده است."), {}, details_));
    } else {
        QGridLayout *row = compact::grid();
        int at = 0;
        for (const VendorRoleModel &role : roles->items) {
            QPushButton *chip =
                compact::chip(role.displayName(), QStringLiteral("add_employee_role_") + role.id, details_);
            chip->setIcon(staffRoleIcon(role, AppTheme::of(this)));
            chip->setChecked(roleIds_.contains(role.id));
            chip->setEnabled(manage);
            // Copied because the handler runs long after the loop's role is gone. The chip keeps
            // its own checked look, so the click updates the list and the request button and needs
            // no rebuild.
            const QString id = role.id;
            connect(chip, &QPushButton::clicked, this, [this, id] {
                staffToggle(roleIds_, id);
                refreshState();
            });
            // Three chips to a line: the fifth role has index 4 and goes to row 1, column 1.
            row->addWidget(chip, at / 3, at % 3);
            ++at;
        }
        v->addLayout(row);
    }

    v->addWidget(
        compact::heading(QStringLiteral("محدوده دسترسی (شعب و مجموعه‌ها)"), details_, 13));
    v->addWidget(compact::note(
        QStringLiteral(
            "مشخص کنید کارمند به چه مجموعه‌ها یا شعبی دسترسی دارد."),
        {}, details_));
    for (int i = 0; i < 3; ++i) {
        const ScopeRow &row = kScopeRows[i];
        // The whole card chooses, as its radio does.
        auto held = std::make_shared<QPointer<QRadioButton>>();
        auto *card = new TapPanel(
            [held] {
                if (*held && (*held)->isEnabled()) (*held)->click();
            },
            details_);
        card->setObjectName(QStringLiteral("add_employee_scope_card_%1").arg(i));
        card->setHighlighted(scope_ == row.mode);
        auto *h = new QVBoxLayout(card);
        h->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::sm));
        auto *radio = new QRadioButton(QString::fromUtf8(row.title), card);
        radio->setIcon(AppIcons::icon(row.icon, 18, AppTheme::of(this).colors.primary));
        radio->setObjectName(QStringLiteral("add_employee_scope_%1").arg(i));
        *held = radio;
        // Each radio is alone in its card, and Qt unchecks only radios that share a parent. The
        // old mark goes because the rebuild after a choice draws all three from scope_.
        radio->setChecked(scope_ == row.mode);
        radio->setEnabled(manage);
        h->addWidget(radio);
        h->addWidget(compact::note(QString::fromUtf8(row.line), {}, card));
        const EmployeeScopeMode mode = row.mode;
        connect(radio, &QRadioButton::clicked, this, [this, mode] {
            scope_ = mode;
            error_.clear();
            // Queued, so the radio has finished handling its click before rebuildDetails replaces
            // it. The refresh after it also hides the banner, since error_ was cleared above.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    rebuildDetails();
                    refreshState();
                },
                Qt::QueuedConnection);
        });
        v->addWidget(card);
    }
    // Access to the whole vendor needs no list. In the lists a tick flips an id and refreshes the
    // request button; the cards recolour themselves, so no rebuild follows.
    if (scope_ != EmployeeScopeMode::vendorWide) {
        v->addWidget(staffScopeList(
            details_, QStringLiteral("add_employee"), scope_, venues(), venuesLoaded(), venuesFailed(), venueIds_,
            branchIds_, manage, QStringLiteral("خطا در بارگذاری مجموعه‌ها و شعب."),
            QStringLiteral("مجموعه‌ای تعریف نشده است."),
            [this](const QString &id) {
                staffToggle(venueIds_, id);
                refreshState();
            },
            [this](const QString &id) {
                staffToggle(branchIds_, id);
                refreshState();
            }));
    }
    emit contentChanged();
}

void AddEmployeeSheet::refreshState() {
    // Makes both screens and the footer follow the fields: step_, error_, the busy flags, check_
    // and resendIn_. It creates no widgets, so handlers can call it on each keystroke without
    // disturbing the focus, and a new busy state belongs here and not in the handlers.
    const bool manage = canManage();
    steps_[0]->setVisible(step_ == 0);
    steps_[1]->setVisible(step_ == 1);
    if (step_ == 0)
        setTitle(QStringLiteral("افزودن کارمند جدید"),
                 QStringLiteral("اطلاعات کارمند و مدت اعتبار دسترسی را وارد کنید."));
    else
        setTitle(QStringLiteral("تایید کد پیامک"), QStringLiteral("ارسال شده به ") + shownPhone());
    banner0_->setText(error_);
    banner0_->setVisible(!error_.isEmpty() && step_ == 0);
    banner1_->setText(error_);
    banner1_->setVisible(!error_.isEmpty() && step_ == 1);
    checkingMark_->setVisible(checksInFlight_ > 0);
    const bool exists = check_ && check_->exists;
    // The text changes only for an account that was found. While hidden, the notice keeps its last
    // text and so the height that is reserved for it.
    if (exists) {
        const QString name = check_->user ? check_->user->fullName() : QString();
        found_->setText(name.isEmpty() ? QStringLiteral("حساب کاربری با این شماره از قبل در پلتفرم وجود دارد.")
                                       : QStringLiteral("حساب کاربری یافت شد: ") + name);
    }
    found_->setVisible(exists);
    // Locked while a code is being sent, so the number is still the one the code went to when the
    // second screen opens.
    for (QLineEdit *edit : {phone_, first_, last_})
        edit->setEnabled(manage && !sending_);
    codeHint_->setText(QStringLiteral("کد ۵ رقمی ارسال شده به شماره ") + shownPhone() +
                       QStringLiteral(" را وارد کنید. کارمند باید کد ارسال شده را در اختیارتان قرار دهد."));
    code_->setInputEnabled(!submitting_);
    code_->setError(step_ == 1 && !error_.isEmpty());
    // The code's failure shows in the banner above it.
    if (resendIn_ < 1)
        resend_->setText(QStringLiteral("ارسال مجدد کد پیامک"));
    else
        resend_->setText(QStringLiteral("ارسال مجدد کد (") + AppDateFormatter::formatTimerSeconds(resendIn_) + u')');
    resend_->setEnabled(resendIn_ < 1 && !resending_ && !submitting_);
    request_->setVisible(step_ == 0);
    // isDirty only holds back an untouched form here. The real checks of phone and scope are in
    // requestOtp, where each has its message.
    request_->setEnabled(manage && !sending_ && isDirty());
    request_->setLoading(sending_);
    submit_->setVisible(step_ == 1);
    // Does not depend on the length of the code; verifyAndCreate drops one that is too short.
    submit_->setEnabled(manage);
    submit_->setLoading(submitting_);
    noRight_->setVisible(!manage);
    emit contentChanged();
}

// ---- edit employee ----

EditEmployeeSheet::EditEmployeeSheet(StaffSheetDeps deps, EmployeeModel employee, int initialTab, QWidget *parent)
    : StaffSheet(deps, QStringLiteral("edit_employee"), parent), employee_(std::move(employee)) {
    // The tabs are 0 for the details, 1 for the scope, 2 for the roles and 3 for the figures. A
    // value of 7 becomes 3 and -1 becomes 0, so rebuild can count on the range.
    tab_ = std::clamp(initialTab, 0, 3);
    active_ = employee_.isActive;
    // An existing expiry starts as -1, a fixed date, so no preset chip is ticked. expiryTouched_
    // is left alone here: saving without touching the expiry hands back the original.
    if (employee_.expiresAt) {
        expiryChoice_ = -1;
        fixedExpiry_ = employee_.expiresAt;
    }
    // The scope is read from what is assigned. Venues are looked at first, branches only if there
    // are no venues, and with neither scope_ keeps its starting value. Entries without an id are
    // left out.
    if (!employee_.assignedVenues.isEmpty()) {
        scope_ = EmployeeScopeMode::specificVenues;
        for (const auto &v : employee_.assignedVenues)
            if (!v.id.isEmpty()) venueIds_ << v.id;
    } else if (!employee_.assignedBranches.isEmpty()) {
        scope_ = EmployeeScopeMode::specificBranches;
        for (const auto &b : employee_.assignedBranches)
            if (!b.id.isEmpty()) branchIds_ << b.id;
    }
    for (const auto &r : employee_.roles)
        if (!r.id.isEmpty()) roleIds_ << r.id;
    setTitle(QStringLiteral("مدیریت کارمند"), employee_.displayName());
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("edit_employee_content"));
    new QVBoxLayout(content_);
    content_->layout()->setContentsMargins(0, 0, 0, 0);
    body_->addWidget(content_);
    // content_ and its layout have to be there before the lists are watched, since rebuild empties
    // and refills them. Choices that are not saved yet survive such a rebuild because they live in
    // the fields and not in the widgets.
    d_.lists.roles().ensureLoaded();
    d_.app.branchesLookup().ensureLoaded();
    d_.lists.roles().watch(
        this, [this] { rebuild(); }, false);
    d_.app.branchesLookup().watch(
        this, [this] { rebuild(); }, false);
    connect(this, &StaffSheet::accessChanged, this, [this] { rebuild(); });
    rebuild();
}

void EditEmployeeSheet::setActiveTab(int tab) {
    // A call for the tab that is already open still rebuilds; submit relies on that to show its
    // error on the scope tab. The fade comes on top, for a real change of tab with the old body on
    // screen and a duration above 0.
    const int next = std::clamp(tab, 0, 3);
    const int ms = appMotionDuration(this, 200);
    // What the old tab showed, to fade out over the new one.
    QPixmap before;
    QRect at;
    if (next != tab_ && ms > 0 && tabBody_ && tabBody_->isVisible() && !tabBody_->size().isEmpty()) {
        // The picture is taken before rebuild, which removes the old body. Its place is worked out
        // in the sheet's coordinates because the label that shows it is a child of the sheet and
        // so is not cleared with content_.
        before = tabBody_->grab();
        at = QRect(tabBody_->mapTo(this, QPoint()), tabBody_->size());
    }
    tab_ = next;
    rebuild();
    if (before.isNull() || !tabBody_) return;
    auto *old = new QLabel(this);
    old->setObjectName(QStringLiteral("edit_employee_tab_fading"));
    // Clicks pass through the fading picture to the new tab beneath it.
    old->setAttribute(Qt::WA_TransparentForMouseEvents);
    old->setPixmap(before);
    old->setGeometry(at);
    auto *oldFade = new QGraphicsOpacityEffect(old);
    old->setGraphicsEffect(oldFade);
    old->show();
    old->raise();
    auto *newFade = new QGraphicsOpacityEffect(tabBody_);
    // The new body starts out invisible, so the first frame still looks like the old tab.
    newFade->setOpacity(0);
    tabBody_->setGraphicsEffect(newFade);
    auto *fade = new QVariantAnimation(this);
    fade->setDuration(ms);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::InOutCubic);
    // Guarded, because another change of tab during the fade removes the new body together with
    // its effect, while the animation belongs to the sheet and runs on.
    const QPointer<QLabel> gone(old);
    const QPointer<QGraphicsOpacityEffect> in(newFade);
    const QPointer<QWidget> body(tabBody_);
    connect(fade, &QVariantAnimation::valueChanged, old, [gone, in](const QVariant &v) {
        // The two opacities add up to 1: at an eased value of 0.25 the old picture stands at 0.75
        // and the new body at 0.25.
        const qreal t = v.toReal();
        if (gone) static_cast<QGraphicsOpacityEffect *>(gone->graphicsEffect())->setOpacity(1.0 - t);
        if (in) in->setOpacity(t);
    });
    connect(fade, &QVariantAnimation::finished, this, [gone, in, body] {
        if (gone) gone->deleteLater();
        // Once faded in, the tab draws without an effect again. The comparison leaves alone an
        // effect that was set on the body by something else meanwhile.
        if (body && in && body->graphicsEffect() == in) body->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void EditEmployeeSheet::setExpiryChoice(int months) {
    // Counts as a change even if the same preset is chosen twice, so expiryChange works out a new
    // value from today instead of handing back the old one. A preset or permanent also drops the
    // fixed date.
    expiryChoice_ = months;
    expiryTouched_ = true;
    if (months >= 0) fixedExpiry_.reset();
    rebuild();
}

void EditEmployeeSheet::setFixedExpiry(std::optional<QDateTime> at) {
    // The counterpart for a date from the picker. No date means permanent and becomes 0, a date
    // becomes -1, so the choice and the stored moment agree.
    expiryTouched_ = true;
    fixedExpiry_ = at;
    expiryChoice_ = at ? -1 : 0;
    rebuild();
}

std::optional<JalaliDate> EditEmployeeSheet::effectiveExpiry() const {
    // The day to show on the card. 0 has none; below 0 the stored moment is cut to its day in
    // local time, which can differ from its day in UTC; above 0 the months are counted from today.
    if (expiryChoice_ == 0) return std::nullopt;
    if (expiryChoice_ < 0) {
        if (!fixedExpiry_) return std::nullopt;
        return JalaliDate::fromDate(fixedExpiry_->toLocalTime().date());
    }
    return jalaliMonthsAhead(sheetToday(d_.app), expiryChoice_);
}

ExpiryChange EditEmployeeSheet::expiryChange() const {
    // An expiry the user did not touch goes back exactly as the cloud sent it.
    if (!expiryTouched_) return ExpiryChange::unchangedFrom(employee_);
    // From here on the user has changed the expiry. 0 clears it, a fixed date goes out with its
    // time of day, and a preset such as 6 becomes 00:00 local time on the day six months ahead.
    if (expiryChoice_ == 0 || (expiryChoice_ < 0 && !fixedExpiry_)) return ExpiryChange::clear();
    if (expiryChoice_ < 0) return ExpiryChange::setTo(*fixedExpiry_);
    // Choices of 0 and below have returned already, so effectiveExpiry takes its last path, the
    // month count, and the result can be read without a test.
    const JalaliDate day = *effectiveExpiry();
    return ExpiryChange::setTo(JalaliDateTime{day, QTime(0, 0)}.toLocalDateTime());
}

void EditEmployeeSheet::rebuild() {
    // Draws the banner, the tab chips, the open tab and the footer anew from the fields, so a
    // handler sets its field first and calls this afterwards. The focus keeper comes first because
    // the next line removes the focused widget.
    const StaffFocusKeeper focus(content_);
    clearLayoutOf(content_);
    auto *v = static_cast<QVBoxLayout *>(content_->layout());
    const bool manage = canManage();
    auto *banner = compact::banner(QStringLiteral("edit_employee_error"), content_);
    banner->setText(error_);
    banner->setVisible(!error_.isEmpty());
    v->addWidget(banner);
    QGridLayout *tabs = compact::grid();
    // The caption of the roles tab carries the number of chosen roles, so three roles read ۳ in
    // the brackets and a ticked role has to redraw the tabs too.
    const QString captions[] = {QStringLiteral("اطلاعات"), QStringLiteral("محدوده دسترسی"),
                                QStringLiteral("نقش‌ها (") +
                                    common::toPersianDigits(QString::number(roleIds_.size())) + u')',
                                QStringLiteral("آمار و کارایی")};
    for (int i = 0; i < 4; ++i) {
        QPushButton *tab = compact::chip(captions[i], QStringLiteral("edit_employee_tab_%1").arg(i), content_);
        tab->setChecked(tab_ == i);
        connect(tab, &QPushButton::clicked, this, [this, i] {
            // Queued, because setActiveTab rebuilds and so replaces the chip whose click is being
            // handled.
            QMetaObject::invokeMethod(
                this, [this, i] { setActiveTab(i); }, Qt::QueuedConnection);
        });
        const ThemeData &theme = AppTheme::of(this);
        tab->setIcon(i == 0   ? staffChipIcon(AppIcon::clock, theme)
                     : i == 1 ? staffChipIcon(AppIcon::business, theme)
                     : i == 2 ? staffShieldIcon(theme)
                              : staffChipIcon(AppIcon::trendingUp, theme));
        // Four equal buttons on one line.
        tab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        tabs->addWidget(tab, 0, i);
        tabs->setColumnStretch(i, 1);
    }
    v->addLayout(tabs);
    // The tab's own content in a box of its own: a change of tab cross-fades it alone.
    auto *tabBody = new QWidget(content_);
    tabBody->setObjectName(QStringLiteral("edit_employee_tab_body"));
    // v is about to be pointed at the tab's own layout. The spacing is read while v is still the
    // outer one, since a layout on a new widget would start with the style's default.
    const int gap = v->spacing();
    v->addWidget(tabBody);
    // Kept for setActiveTab, which takes a picture of the old body and fades in the new one. The
    // tab's widgets are created on content_ but move into this box when they join its layout, so
    // the fade covers them.
    tabBody_ = tabBody;
    v = new QVBoxLayout(tabBody);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(gap);
    if (tab_ == 0) {
        auto *account = new compact::Panel(content_);
        account->setObjectName(QStringLiteral("edit_employee_account"));
        auto *h = new QHBoxLayout(account);
        h->setContentsMargins(AppSpacing::card());
        h->setSpacing(AppSpacing::m);
        auto *who = new AppIconView(
            active_ ? AppIcon::person : AppIcon::personOff, 24,
            active_ ? AppIconView::ColorRole(roles::primary) : AppIconView::ColorRole(roles::error), account);
        who->setObjectName(QStringLiteral("edit_employee_active_icon"));
        h->addWidget(who, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->addWidget(compact::heading(QStringLiteral("وضعیت حساب کارمند"), account, 14));
        texts->addWidget(
            compact::note(active_ ? QStringLiteral("حساب کارمند فعال است") : QStringLiteral("حساب کارمند غیرفعال است"),
                          QStringLiteral("edit_employee_active_text"), account, !active_));
        h->addLayout(texts, 1);
        auto *toggle = new AppSwitch(active_, account);
        toggle->setObjectName(QStringLiteral("edit_employee_active"));
        toggle->setEnabled(manage);
        toggle->setOnChanged([this](bool on) {
            // Only the field and the drawing change here. The new state goes out with the other
            // changes when the user saves.
            active_ = on;
            QMetaObject::invokeMethod(
                this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        h->addWidget(toggle, 0, Qt::AlignVCenter);
        v->addWidget(account);
        v->addWidget(compact::heading(QStringLiteral("مدت اعتبار دسترسی:"), content_, 13));
        QPointer<EditEmployeeSheet> self(this);
        const std::function<void()> pick = [self] {
            if (!self) return;
            const auto run = [self]() -> QCoro::Task<void> {
                PersianDatePickerDialog::Options options;
                const JalaliDate today = sheetToday(self->d_.app);
                // With no date in force the picker opens 30 days ahead. The step is made on the
                // Gregorian date because addDays belongs to QDate, and a day is the same length of
                // time in either calendar.
                const JalaliDate fallback = JalaliDate::fromDate(today.toGregorian().addDays(30));
                options.initialDate = JalaliDateTime{self->effectiveExpiry().value_or(fallback), QTime(0, 0)};
                options.minDate = JalaliDateTime{today, QTime(0, 0)};
                options.title = QStringLiteral("انتخاب تاریخ انقضای دسترسی");
                options.allowPermanent = true;
                options.clock = &self->d_.app.clock();
                QWidget *context = self;
                const std::optional<PersianDatePickerResult> picked =
                    co_await PersianDatePickerDialog::show(context, options);
                if (!self || !picked) co_return;
                if (picked->isPermanent || !picked->date)
                    self->setFixedExpiry(std::nullopt);
                else
                    self->setFixedExpiry(picked->toDateTime());
            };
            common::spawn(run, QStringLiteral("employee expiry"));
        };
        const bool expiredLook = employee_.isExpired && effectiveExpiry().has_value();
        v->addWidget(
            expiryCard(content_, QStringLiteral("edit_employee"), effectiveExpiry(), expiredLook, manage, pick, [self] {
                if (self) self->setExpiryChoice(0);
            }));
        auto *chips = new ChipRow(QStringLiteral("edit_employee_expiry_chips"), 0, content_);
        // There is no chip for a custom date in this sheet; the picker opens from the card above.
        // A fixed date is -1, which matches none of these five, so they all stay unticked.
        for (int months : {0, 1, 3, 6, 12}) {
            QPushButton *chip = compact::chip(monthsChipLabel(months),
                                              QStringLiteral("edit_employee_expiry_") + monthsKey(months), content_);
            chip->setChecked(expiryChoice_ == months);
            chip->setEnabled(manage);
            connect(chip, &QPushButton::clicked, this, [this, months] {
                QMetaObject::invokeMethod(
                    this, [this, months] { setExpiryChoice(months); }, Qt::QueuedConnection);
            });
            chips->addChip(chip);
        }
        v->addWidget(chips);
    } else if (tab_ == 1) {
        v->addWidget(compact::heading(QStringLiteral("سطح دسترسی مکانی کارمند:"), content_, 13));
        for (int i = 0; i < 3; ++i) {
            const ScopeRow &row = kScopeRows[i];
            auto held = std::make_shared<QPointer<QRadioButton>>();
            auto *card = new TapPanel(
                [held] {
                    if (*held && (*held)->isEnabled()) (*held)->click();
                },
                content_);
            card->setHighlighted(scope_ == row.mode);
            auto *h = new QVBoxLayout(card);
            h->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::sm));
            auto *radio = new QRadioButton(QString::fromUtf8(row.title), card);
            radio->setIcon(AppIcons::icon(row.icon, 18, AppTheme::of(this).colors.primary));
            radio->setObjectName(QStringLiteral("edit_employee_scope_%1").arg(i));
            *held = radio;
            radio->setChecked(scope_ == row.mode);
            radio->setEnabled(manage);
            h->addWidget(radio);
            h->addWidget(compact::note(QString::fromUtf8(row.line), {}, card));
            const EmployeeScopeMode mode = row.mode;
            connect(radio, &QRadioButton::clicked, this, [this, mode] {
                // The ticked venues and branches are both kept when the scope changes, so
                // returning to the former scope finds its ticks. submit sends just the list that
                // goes with the scope.
                scope_ = mode;
                error_.clear();
                QMetaObject::invokeMethod(
                    this, [this] { rebuild(); }, Qt::QueuedConnection);
            });
            v->addWidget(card);
        }
        // Ticks change the id lists and nothing else. The save button here does not depend on
        // them, so neither a refresh nor a rebuild is needed.
        if (scope_ != EmployeeScopeMode::vendorWide)
            v->addWidget(staffScopeList(
                content_, QStringLiteral("edit_employee"), scope_, venues(), venuesLoaded(), venuesFailed(), venueIds_,
                branchIds_, manage,
                QStringLiteral("خطا در دریافت اطلاعات مجموعه‌ها و شعب."),
                QStringLiteral("هیچ مجموعه‌ای تعریف نشده است."),
                [this](const QString &id) { staffToggle(venueIds_, id); },
                [this](const QString &id) { staffToggle(branchIds_, id); }));
    } else if (tab_ == 2) {
        v->addWidget(compact::heading(
            QStringLiteral("نقش‌های منتسب به کارمند را انتخاب کنید:"), content_, 13));
        const auto *roles = d_.lists.roles().valueOrNull();
        if (!roles) {
            v->addWidget(d_.lists.roles().state().hasError()
                             ? compact::note(QStringLiteral("خطا در دریافت لیست نقش‌ها."),
                                             QStringLiteral("edit_employee_roles_error"), content_, true)
                             : staffRowsSkeleton(3, QStringLiteral("edit_employee_roles_loading"), content_));
        } else if (roles->items.isEmpty()) {
            v->addWidget(compact::note(QStringLiteral("نقشی تعریف نشده است."), {}, content_));
        } else {
            for (const VendorRoleModel &role : roles->items) {
                // The code or the name is enough to mark the owner's role, and both are compared
                // exactly. It is locked only while the employee is an owner, so that role cannot
                // be unticked for them here; for other employees the box works like the rest.
                const bool ownerRole = role.code == QLatin1String("owner") || role.name == QLatin1String("Owner");
                const bool locked = employee_.isOwner && ownerRole;
                auto *card = new compact::Panel(content_);
                card->setHighlighted(roleIds_.contains(role.id));
                auto *h = new QVBoxLayout(card);
                h->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::sm));
                QString caption = role.displayName();
                if (role.isSystem)
                    caption += ownerRole ? QStringLiteral("  [مالک اصلی]") : QStringLiteral("  [سیستمی]");
                auto *check = new QCheckBox(caption, card);
                check->setObjectName(QStringLiteral("edit_employee_role_") + role.id);
                check->setChecked(roleIds_.contains(role.id));
                check->setEnabled(manage && !locked);
                h->addWidget(check);
                const QString description = role.displayDescription().trimmed();
                if (!description.isEmpty()) h->addWidget(compact::note(description, {}, card));
                if (!role.permissions.isEmpty())
                    h->addWidget(compact::note(common::toPersianDigits(QString::number(role.permissions.size())) +
                                                   QStringLiteral(" دسترسی مجاز"),
                                               {}, card));
                const QString id = role.id;
                connect(check, &QCheckBox::clicked, this, [this, id, locked] {
                    // The box is disabled in this case too. The test makes sure roleIds_ stays
                    // unchanged whichever way a click comes in.
                    if (locked) return;
                    staffToggle(roleIds_, id);
                    // The rebuild updates the card's highlight and the count in the tab's caption.
                    // It is queued because it replaces the box that is being clicked.
                    QMetaObject::invokeMethod(
                        this, [this] { rebuild(); }, Qt::QueuedConnection);
                });
                v->addWidget(card);
            }
        }
    } else if (d_.metrics) {
        v->addWidget(compact::heading(QStringLiteral("آمار و کارایی ") + employee_.displayName(), content_, 14));
        // The view takes the source by reference, so it is built only if metrics is set. Otherwise
        // the panel below stands in under the same object name and shows a note.
        auto *metrics = new EntityMetricView(EntityMetricView::Kind::tab, *d_.metrics, QStringLiteral("employees"),
                                             employee_.id, {}, content_);
        metrics->setObjectName(QStringLiteral("edit_employee_metrics"));
        v->addWidget(metrics);
    } else {
        auto *metrics = new compact::Panel(content_);
        metrics->setObjectName(QStringLiteral("edit_employee_metrics"));
        auto *h = new QVBoxLayout(metrics);
        h->setContentsMargins(AppSpacing::all(AppSpacing::md));
        h->addWidget(compact::heading(QStringLiteral("آمار و کارایی ") + employee_.displayName(), metrics, 14));
        h->addWidget(compact::note(
            QStringLiteral(
                "آمار عملکرد این کارمند پس از ثبت سفارش‌ها در این بخش نمایش داده می‌شود."),
            {}, metrics));
        v->addWidget(metrics);
    }
    // Footer: none on the figures tab.
    clearLayout(foot_);
    setFooterShown(tab_ != 3);
    if (tab_ != 3) {
        AppButton *save = compact::button(QStringLiteral("ذخیره تغییرات"), QStringLiteral("edit_employee_save"), this,
                                          AppButtonType::primary, 44);
        save->setEnabled(manage && !saving_);
        save->setLoading(saving_);
        connect(save, &QAbstractButton::clicked, this,
                [this] { common::spawn(submit(), QStringLiteral("employee save")); });
        // The button is a child of the sheet and not of content_, so clearing the content does not
        // remove it. That is why foot_ is cleared separately above; without that each rebuild
        // would add one more button.
        foot_->addWidget(save);
        if (!manage) {
            QLabel *note = compact::note(kNoRight, QStringLiteral("edit_employee_no_right"), this, true);
            note->setAlignment(Qt::AlignCenter);
            foot_->addWidget(note);
        }
    }
    emit contentChanged();
}

QCoro::Task<void> EditEmployeeSheet::submit() {
    if (saving_) co_return;
    // A limited scope with nothing ticked has to stop here. It would be sent as two empty lists,
    // which is also how access to the whole vendor goes out below, so the employee would get more
    // than was chosen.
    if (scope_ == EmployeeScopeMode::specificVenues && venueIds_.isEmpty()) {
        error_ = QStringLiteral("لطفاً حداقل یک مجموعه را در بخش محدوده دسترسی انتخاب نمایید.");
        // Takes the user to the tab where the choice is missing. error_ is set before the call
        // because the rebuild in it draws the banner from that field.
        setActiveTab(1);
        co_return;
    }
    if (scope_ == EmployeeScopeMode::specificBranches && branchIds_.isEmpty()) {
        error_ = QStringLiteral("لطفاً حداقل یک شعبه را در بخش محدوده دسترسی انتخاب نمایید.");
        setActiveTab(1);
        co_return;
    }
    // The flag is set and the old error cleared before the rebuild, which then draws the button
    // disabled and loading and the banner hidden.
    saving_ = true;
    error_.clear();
    rebuild();
    EmployeeUpdate update;
    update.expiry = expiryChange();
    update.isActive = active_;
    // Both lists are filled in each time, and the one outside the chosen scope is empty. For an
    // employee moved from venues to branches the update thus carries the branches and an empty
    // venue list.
    update.branchIds = scope_ == EmployeeScopeMode::specificBranches ? branchIds_ : QStringList();
    update.venueIds = scope_ == EmployeeScopeMode::specificVenues ? venueIds_ : QStringList();
    update.roleIds = roleIds_;
    QPointer<EditEmployeeSheet> self(this);
    StaffLists *lists = &d_.lists;
    // The id and the update are locals of the coroutine, so the request does not lean on the
    // sheet's fields while it waits.
    const QString id = employee_.id;
    bool failed = false;
    try {
        co_await lists->updateEmployee(id, update);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    // Reset before the rebuild, so that after a failure the button comes back enabled. The choices
    // are still in the fields, so the user can simply save again.
    saving_ = false;
    if (failed) {
        error_ = QStringLiteral("خطا در ذخیره‌سازی تغییرات کارمند.");
        rebuild();
        co_return;
    }
    // The sheet goes now: the message belongs to the window.
    d_.app.toastService().showMinimal(window(), QStringLiteral("تغییرات کارمند ذخیره شد."));
    finish(true);
}

// ---- role form ----

RoleFormSheet::RoleFormSheet(StaffSheetDeps deps, std::optional<VendorRoleModel> role, QWidget *parent)
    : StaffSheet(deps, QStringLiteral("role_form"), parent), role_(std::move(role)) {
    // Settled once for the life of the sheet. It locks the name, the description and the
    // permissions, and keeps the delete panel out.
    owner_ = role_ && role_->isOwner();
    setTitle(role_ ? QStringLiteral("ویرایش نقش و دسترسی‌ها") : QStringLiteral("افزودن نقش جدید"),
             role_ ? role_->name : QStringLiteral("تعیین نام و سطح دسترسی‌های نقش"));
    QStringList ids;
    if (role_) {
        // The role can bring its permissions as full entries, as bare ids or as both, so the two
        // are joined into one list.
        for (const PermissionModel &p : role_->permissions)
            if (!p.id.isEmpty()) ids << p.id;
        ids += role_->permissionIds;
    }
    // The catalogue is not at hand yet, so the selection starts with an empty one and gets the
    // real one in rebuildPermissions. initialIds_ is read back from the selection and not copied
    // from ids, so that isDirty compares two answers of the same method.
    selection_ = RolePermissionSelection({}, owner_, ids);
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
    // The owner's role shows its display texts, as it cannot be edited. Another role shows its
    // stored name and description, because what stands in the fields is what gets saved.
    name_ = new QLineEdit(owner_ ? role_->displayName() : (role_ ? role_->name : QString()), this);
    name_->setObjectName(QStringLiteral("role_form_name"));
    name_->setPlaceholderText(QStringLiteral("مثال: صندوقدار، سرآشپز، گارسون..."));
    // Up to two lines of description.
    description_ = new QPlainTextEdit(
        owner_ ? role_->displayDescription() : (role_ ? role_->description.value_or(QString()) : QString()), this);
    description_->setObjectName(QStringLiteral("role_form_description"));
    // Two lines of the current font plus 16 pixels: with a line spacing of 20 that makes 56.
    description_->setFixedHeight(description_->fontMetrics().lineSpacing() * 2 + 16);
    description_->setPlaceholderText(QStringLiteral(
        "توضیح کوتاه درباره مسئولیت‌ها و حوزه فعالیت این نقش"));
    // Read back from the editors and not from the role. If an editor changes a text on loading,
    // such as its line endings, that does not count as an edit by the user.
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
    new QVBoxLayout(permissions_);
    permissions_->layout()->setContentsMargins(0, 0, 0, 0);
    body_->addWidget(permissions_);
    // delete_ is set only in this block, so a new role, the owner's role or a user without the
    // right leaves it without a button. refreshFooter therefore tests it before use.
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
    // The accessChanged handler below applies the same rule again, so a change to it belongs in
    // both places.
    const bool editable = canManage() && !owner_;
    name_->setEnabled(editable);
    description_->setEnabled(editable);
    connect(name_, &QLineEdit::textChanged, this, [this] { refreshFooter(); });
    connect(description_, &QPlainTextEdit::textChanged, this, [this] { refreshFooter(); });
    connect(save_, &QAbstractButton::clicked, this, [this] { common::spawn(submit(), QStringLiteral("role save")); });
    connect(this, &StaffSheet::accessChanged, this, [this] {
        const bool can = canManage() && !owner_;
        name_->setEnabled(can);
        description_->setEnabled(can);
        // Ends in refreshFooter on each of its paths, so the save button follows the changed right
        // as well.
        rebuildPermissions();
    });
    d_.lists.permissions().ensureLoaded();
    // The constructor does not call rebuildPermissions itself; the box is filled through this
    // watch. It comes last because the rebuild also touches save_, count_ and both editors.
    d_.lists.permissions().watch(this, [this] { rebuildPermissions(); });
}

bool RoleFormSheet::isDirty() const {
    // The ids are compared without regard to order: same number, and each one among the first ids.
    // [a, b] equals [b, a] but not [a, c], so unticking a permission and ticking it again leaves
    // the form clean.
    const QStringList now = selection_.selected();
    bool sameIds = now.size() == initialIds_.size();
    for (const QString &id : now)
        sameIds = sameIds && initialIds_.contains(id);
    return name_->text() != initialName_ || description_->toPlainText() != initialDescription_ || !sameIds;
}

void RoleFormSheet::refreshFooter() {
    // Called on each edit of the name or description and after each rebuild of the permissions,
    // because isDirty depends on all three.
    save_->setEnabled(canManage() && !owner_ && !saving_ && isDirty());
    save_->setLoading(saving_);
    // The delete waits while a save is on its way.
    if (delete_) {
        delete_->setEnabled(!saving_);
        delete_->setLoading(saving_);
    }
    if (owner_) save_->setEnabled(false);
    const auto *catalogue = d_.lists.permissions().valueOrNull();
    // Without the catalogue the total is not known, so the count stays hidden. With it, 5 chosen
    // out of 24 read ۵ از ۲۴.
    count_->setVisible(!owner_ && catalogue);
    if (catalogue)
        count_->setText(common::toPersianDigits(QString::number(selection_.selected().size())) +
                        QStringLiteral(" از ") + common::toPersianDigits(QString::number(catalogue->items.size())) +
                        QStringLiteral(" انتخاب شده"));
}

void RoleFormSheet::fadeRow(QWidget *row, const QString &id, qreal target) {
    // The rows are built anew on each change: the opacity a row had is kept by id.
    const qreal from = rowOpacity_.value(id, target);
    // Stored at once, before the fade has run. A row not seen before starts at its target and so
    // does not move. One going from 1.0 to 0.5 starts at 1.0, and the next rebuild finds 0.5 on
    // both sides and draws it still.
    rowOpacity_.insert(id, target);
    // Gives the end value while the effect's own opacity is still on its way there.
    row->setProperty("targetOpacity", target);
    // A row that is and stays fully opaque gets no effect at all.
    if (from == target && target >= 1.0) return;
    auto *effect = new QGraphicsOpacityEffect(row);
    effect->setOpacity(from);
    row->setGraphicsEffect(effect);
    const int ms = appMotionDuration(this, 200);
    // With no change or no time for a fade the end value is set directly. A half transparent row
    // has to keep its effect for that, while an opaque one drops it.
    if (from == target || ms <= 0) {
        effect->setOpacity(target);
        if (target >= 1.0) row->setGraphicsEffect(nullptr);
        return;
    }
    // The animation is a child of the effect and the effect belongs to the row, so a rebuild that
    // deletes the row during a fade takes both along.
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

void RoleFormSheet::rebuildPermissions() {
    // Draws a card for each module, with its groups and their permissions. Ticks and locks come
    // from selection_, which outlives the widgets, so a handler changes the selection and then has
    // all of this drawn again.
    const StaffFocusKeeper focus(permissions_);
    clearLayoutOf(permissions_);
    auto *v = static_cast<QVBoxLayout *>(permissions_->layout());
    const auto *catalogue = d_.lists.permissions().valueOrNull();
    if (!catalogue) {
        if (d_.lists.permissions().state().hasError()) {
            QLabel *error = compact::banner(QStringLiteral("role_form_permissions_error"), permissions_);
            error->setText(QStringLiteral("خطا در دریافت لیست دسترسی‌ها."));
            error->show();
            v->addWidget(error);
        } else {
            v->addWidget(staffRowsSkeleton(4, QStringLiteral("role_form_permissions_loading"), permissions_));
        }
        // This path returns early, so the footer is refreshed here as well: the count has to be
        // hidden, and the save button still follows the name and description.
        refreshFooter();
        return;
    }
    // Has to come before the rows, because they ask the selection which permissions are ticked and
    // locked.
    selection_.setCatalogue(catalogue->items);
    const bool manage = canManage();
    for (const PermissionModule &module : groupPermissionsByModule(catalogue->items)) {
        auto *card = new compact::Panel(permissions_);
        card->setObjectName(QStringLiteral("role_module_") + module.key);
        auto *mv = new QVBoxLayout(card);
        mv->setContentsMargins(AppSpacing::card());
        // Held as a list of its own because the button's handler captures it and runs after this
        // loop is over.
        const QList<PermissionModel> all = module.all();
        int picked = 0;
        for (const PermissionModel &p : all)
            picked += selection_.isSelected(p.id) ? 1 : 0;
        auto *head = new QHBoxLayout;
        head->addWidget(new AppIconView(permissionModuleIcon(module.key), 18, roles::primary, card), 0,
                        Qt::AlignVCenter);
        head->addWidget(compact::heading(permissionModuleLabel(module.key), card, 14), 1);
        // For the owner's role the total stands alone. For another role the chosen ones come
        // first, so three of eight read ۳ / ۸.
        head->addWidget(compact::note(owner_
                                          ? common::toPersianDigits(QString::number(all.size()))
                                          : common::toPersianDigits(QString::number(picked)) + QStringLiteral(" / ") +
                                                common::toPersianDigits(QString::number(all.size())),
                                      {}, card));
        if (!owner_ && manage) {
            // One button works in both directions. Its caption is taken from allSelected while
            // drawing, so it is the rebuild after toggleAll that changes it.
            auto *toggle =
                compact::button(selection_.allSelected(all) ? QStringLiteral("لغو انتخاب این بخش")
                                                            : QStringLiteral("انتخاب همه این بخش"),
                                QStringLiteral("role_module_toggle_") + module.key, card, AppButtonType::text, 30);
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
            // Unlike the module's button, which is left out, this one is drawn for the owner's
            // role and for users without the right too, but disabled.
            toggle->setEnabled(manage && !owner_);
            const QList<PermissionModel> members = group.permissions;
            connect(toggle, &QAbstractButton::clicked, this, [this, members] {
                selection_.toggleAll(members);
                QMetaObject::invokeMethod(
                    this, [this] { rebuildPermissions(); }, Qt::QueuedConnection);
            });
            gh->addWidget(toggle);
            mv->addLayout(gh);
            // Read-only permissions go first and manage ones after them, each kind in its given
            // order: manage A, view A, view B becomes view A, view B, manage A. The indented
            // manage rows thus stand below the views.
            QList<PermissionModel> ordered;
            for (const PermissionModel &p : group.permissions)
                if (p.isReadOnly()) ordered << p;
            for (const PermissionModel &p : group.permissions)
                if (p.isManage()) ordered << p;
            for (const PermissionModel &p : ordered) {
                // A lock depends on the selection, so ticking one permission can free or lock
                // another. That is why a click redraws the whole list and not just its own row.
                const bool locked = selection_.isLocked(p);
                auto *check = new QCheckBox(p.label, card);
                check->setObjectName(QStringLiteral("role_permission_") + p.id);
                check->setChecked(selection_.isTicked(p));
                check->setEnabled(!locked && !owner_ && manage);
                QFont f = check->font();
                f.setBold(p.isReadOnly());
                check->setFont(f);

                // Taken by value, because p refers to an entry of ordered, which is gone by the
                // time of the click.
                const PermissionModel permission = p;
                connect(check, &QCheckBox::clicked, this, [this, permission] {
                    selection_.toggle(permission);
                    QMetaObject::invokeMethod(
                        this, [this] { rebuildPermissions(); }, Qt::QueuedConnection);
                });
                // A locked manage permission says what it waits for, in a small tag beside its label.
                QWidget *line = check;
                // line is what the rest of the loop lays out: the tick box by itself or, when
                // locked, a small row that holds the box and its tag.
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
                    // A further box around the line, so that label, tag and description are faded
                    // and indented as one.
                    row = new QWidget(card);
                    auto *rv = new QVBoxLayout(row);
                    rv->setContentsMargins(0, 0, 0, 0);
                    rv->setSpacing(0);
                    line->setParent(row);
                    rv->addWidget(line);
                    QLabel *note = compact::note(about, QStringLiteral("role_permission_about_") + p.id, row);
                    note->setContentsMargins(AppSpacing::xxl, 0, 0, 0);
                    // Copies the state of the tick box, which was set above, so that both are
                    // greyed together.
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
    refreshFooter();
    emit contentChanged();
}

QCoro::Task<void> RoleFormSheet::submit() {
    const QString name = name_->text().trimmed();
    // The name is trimmed first, so blanks alone count as missing. This is the one check before
    // sending: a role with no permission ticked can be saved.
    if (name.isEmpty()) {
        nameError_->show();
        co_return;
    }
    nameError_->hide();
    // Set before refreshFooter, which reads it to show the loading state and to hold back the
    // delete button.
    saving_ = true;
    banner_->hide();
    refreshFooter();
    const QString description = description_->toPlainText().trimmed();
    // Name, description and ids are all taken before the wait, so edits made while saving do not
    // change what is sent.
    const QStringList ids = selection_.idsToSave();
    QPointer<RoleFormSheet> self(this);
    StaffLists *lists = &d_.lists;
    std::exception_ptr failure;
    try {
        if (!role_) {
            // A new role with an empty description sends none at all and not an empty text.
            const std::optional<QString> given = description.isEmpty() ? std::nullopt : std::optional(description);
            co_await lists->createRole(name, given, ids);
        } else {
            const QString id = role_->id;
            // An empty optional leaves the field out of the update. For the owner's role both the
            // name and the permissions are left out.
            const std::optional<QString> newName = owner_ ? std::nullopt : std::optional(name);
            const std::optional<QStringList> newIds = owner_ ? std::nullopt : std::optional(ids);
            // The description goes only when the user changed it; emptied, it is cleared.
            const std::optional<QString> newDescription =
                description == initialDescription_.trimmed() ? std::nullopt : std::optional(description);
            // For a description that was "A": left as it is it goes as nullopt, changed to "B" it
            // goes as "B", and emptied it goes as an empty text, which is not the same as nullopt.
            co_await lists->updateRole(id, newName, newDescription, newIds);
        }
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    saving_ = false;
    if (failure) {
        // The stored failure is thrown again just to sort it by type. An AppError brings its own
        // message, and other standard exceptions go through userMessage. AppError is caught first,
        // so that the wider handler does not take it.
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
    // A new role has nothing to delete and the owner's role must stay. askingDelete_ is set before
    // the coroutine starts, so a second click cannot open a second question.
    if (!role_ || owner_ || askingDelete_) return;
    askingDelete_ = true;
    common::spawn(confirmDelete(), QStringLiteral("role delete question"));
}

// The shared confirm dialog asks; a yes deletes with undo and closes the sheet.
QCoro::Task<void> RoleFormSheet::confirmDelete() {
    // role_ is read below without a test because askDelete has made sure of it, so this must be
    // started from there.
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
    if (!self) co_return;
    // Reset for a no as well as a yes, so that the question can be asked again.
    askingDelete_ = false;
    if (!yes || !role_) co_return;
    // The deletion is given the window and not the sheet, because the sheet closes on the next
    // line.
    d_.lists.deleteRoleWithUndo(window(), role_->id, role_->name);
    finish(true);
}

} // namespace qiro::app::staff
