/*
 * Keeps a page hidden until the vendor data it depends on is there, and shows a loading view, an
 * error page or a modal card in its place. The source's changed signal leads to evaluate(), which
 * reduces the session and the two lists to one state and hands it to show(), which switches the
 * stacked layout. The error and modal views are built on demand and held in extra_, while the
 * child and loading views stay in the stack. A retry or a button of the card only calls the
 * source; the view moves on when the source reports a change.
 */
#include "shared/components/scaffold/required_context_guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {

// The full page around the modal card: page background, centred, scrolling.
class ModalScreen : public QScrollArea {
public:
    // Takes over the modal: the layouts reparent it to host, and setWidget() makes host a child of
    // the scroll area, so deleting the screen deletes the card too.
    explicit ModalScreen(AppRequiredContextModal *modal) {
        setObjectName(QStringLiteral("required_context_modal_screen"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        // The viewport stays see-through so that the background RequiredContextGuard::paintEvent
        // fills shows around the card.
        viewport()->setAutoFillBackground(false);
        auto *host = new QWidget;
        auto *l = new QVBoxLayout(host);
        l->setContentsMargins(AppSpacing::all(AppSpacing::lg));
        l->addStretch(1);
        // At most 420 wide, centred, otherwise as wide as the page allows.
        auto *row = new QHBoxLayout;
        row->addStretch(0);
        row->addWidget(modal, 1);
        row->addStretch(0);
        l->addLayout(row);
        l->addStretch(1);
        setWidget(host);
        // Has to follow setWidget(), which turns autoFillBackground on for the widget it is given;
        // set earlier, it would be undone and host would cover the guard's background.
        host->setAutoFillBackground(false);
    }
};

} // namespace

QString requiredContextTypeName(RequiredContextType type) {
    // The switch has no default, so a compiler can warn about an enumerator left out, and the
    // return below it covers a value outside the enum. A new type also needs its texts in the
    // three functions of the modal, and a branch in the icon and target choices, which give any
    // other type the grid icon and "/tables".
    switch (type) {
    case RequiredContextType::venue: return QStringLiteral("venue");
    case RequiredContextType::branch: return QStringLiteral("branch");
    case RequiredContextType::tableGroup: return QStringLiteral("tableGroup");
    }
    return {};
}

// ---- Modal card -------------------------------------------------------------------

QString AppRequiredContextModal::titleFor(RequiredContextType type) {
    switch (type) {
    case RequiredContextType::venue: return QStringLiteral("نیاز به ایجاد مجموعه");
    case RequiredContextType::branch: return QStringLiteral("نیاز به ایجاد شعبه");
    case RequiredContextType::tableGroup: return QStringLiteral("نیاز به ایجاد گروه میز");
    }
    return {};
}

QString AppRequiredContextModal::messageFor(RequiredContextType type) {
    switch (type) {
    case RequiredContextType::venue:
        return QStringLiteral("برای دسترسی به این بخش، ابتدا باید حداقل یک مجموعه در سیستم ثبت کنید.");
    case RequiredContextType::branch:
        return QStringLiteral("برای دسترسی به این بخش، ابتدا باید حداقل یک شعبه برای مجموعه خود ثبت کنید.");
    case RequiredContextType::tableGroup:
        return QStringLiteral("برای ثبت و مدیریت میزها، ابتدا باید حداقل یک گروه میز ایجاد کنید.");
    }
    return {};
}

QString AppRequiredContextModal::manageLabelFor(RequiredContextType type) {
    switch (type) {
    case RequiredContextType::venue: return QStringLiteral("مدیریت مجموعه‌ها");
    case RequiredContextType::branch: return QStringLiteral("مدیریت شعبه‌ها");
    case RequiredContextType::tableGroup: return QStringLiteral("مدیریت گروه‌های میز");
    }
    return {};
}

AppRequiredContextModal::AppRequiredContextModal(RequiredContextType type, std::function<void()> onManage,
                                                 std::function<void()> onBack, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("app_required_context_modal"));
    // The card's shadow lies in the margins: 8 at the sides, 16 below.
    setMaximumWidth(420 + 16);
    setMinimumWidth(240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *col = new QVBoxLayout(this);
    // paintEvent() draws the card inset by 8, 4, 8 and 16 from the widget's edges, so these
    // margins have to span that inset as well as the padding inside the card. Change the two
    // together.
    col->setContentsMargins(AppSpacing::sm + AppSpacing::xxl, AppSpacing::xs + AppSpacing::xxl,
                            AppSpacing::sm + AppSpacing::xxl, AppSpacing::lg + AppSpacing::xxl);
    col->setSpacing(0);
    const AppIcon icon = type == RequiredContextType::venue    ? AppIcon::storefront
                         : type == RequiredContextType::branch ? AppIcon::business
                                                               : AppIcon::grid;
    // The icon in a 40 square.
    auto *iconBox = new QWidget(this);
    iconBox->setFixedSize(40, 40);
    auto *iconView = new AppIconView(icon, 36, roles::onSurfaceVariant, iconBox);
    // Centres the icon: (40 - 36) / 2 = 2 on each axis.
    iconView->move(2, 2);
    col->addWidget(iconBox, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    auto *title = new ThemedLabel(titleFor(type), AppTypography::font(22, 700), roles::onSurface, this);
    title->setObjectName(QStringLiteral("required_context_title"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    col->addWidget(title);
    col->addSpacing(8);
    auto *msg = new ThemedLabel(messageFor(type), AppTypography::font(14), roles::onSurfaceVariant, this);
    msg->setAlignment(Qt::AlignCenter);
    msg->setWordWrap(true);
    msg->setLineHeight(1.5);
    col->addWidget(msg);
    col->addSpacing(24);
    manage_ = new AppButton(manageLabelFor(type), AppButtonType::primary, AppIcon::none, this);
    manage_->setObjectName(QStringLiteral("required_context_manage"));
    // The lambda holds its own copy of the callback, which may be empty; a click then does
    // nothing.
    connect(manage_, &QAbstractButton::clicked, this, [onManage] {
        if (onManage) onManage();
    });
    col->addWidget(manage_);
    col->addSpacing(8);
    back_ = new AppButton(QStringLiteral("بازگشت به داشبورد"), AppButtonType::text, AppIcon::none, this);
    back_->setObjectName(QStringLiteral("required_context_back"));
    connect(back_, &QAbstractButton::clicked, this, [onBack] {
        if (onBack) onBack();
    });
    col->addWidget(back_);
}

void AppRequiredContextModal::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is the reach of the widest shadow layer. At i = 12 it grows by 12 / 1.5 = 8 and
    // moves 8 down, so it ends 8 beyond the card at the sides and 16 below, right at the widget's
    // edge. A widget 436 wide leaves a card of 420.
    const QRectF r = QRectF(rect()).adjusted(8, 4, -8, -16);
    // Twelve faint layers are laid over each other from the widest to the narrowest, so the shadow
    // darkens towards the card. The card is filled last and hides their middle.
    for (int i = 12; i > 0; --i) { // a soft shadow, 8 down, spread like a 24 blur
        QPainterPath s;
        s.addRoundedRect(r.adjusted(-i / 1.5, -i / 1.5 + 8, i / 1.5, i / 1.5 + 8), 16 + i, 16 + i);
        p.fillPath(s, withOpacity(t.colors.shadow, (AppTheme::of(this).isDark ? 9 : 4) / 255.0));
    }
    QPainterPath card;
    card.addRoundedRect(r, 16, 16);
    p.fillPath(card, t.colors.surface);
}

// ---- Guard ------------------------------------------------------------------------

RequiredContextGuard::Status RequiredContextGuard::contextStatus(const std::optional<RequiredContextList> &value,
                                                                 bool isCurrentScope) {
    // Items of the current scope win over loading and error, so a refresh or a failed reload does
    // not take away a page already in use. The same items loaded for another scope fall through
    // and give loading, or error if that reload failed.
    if (!value || (isCurrentScope && value->hasItems)) return Status::ready;
    if (value->isLoading) return Status::loading; // also a retry after an error
    if (value->hasError) return Status::error;
    // Reached with neither loading, an error nor current items: an empty list counts as missing
    // just for the scope it was loaded for.
    if (isCurrentScope) return Status::missing;
    return Status::loading; // loaded for another scope, not reloaded yet
}

RequiredContextGuard::RequiredContextGuard(Params params, RequiredContextSource &source, InteractionTracker *tracker,
                                           QWidget *parent)
    : QWidget(parent), p_(std::move(params)), source_(source), tracker_(tracker) {
    setObjectName(QStringLiteral("required_context_guard"));
    stack_ = new QStackedLayout(this);
    if (!p_.loading) p_.loading = new QWidget;
    p_.loading->setObjectName(p_.loading->objectName().isEmpty() ? QStringLiteral("required_context_loading")
                                                                 : p_.loading->objectName());
    // The loading view goes in first because QStackedLayout makes its first widget current. That
    // matches the initial showing_, so show() can return early when the first evaluate() asks for
    // loading.
    stack_->addWidget(p_.loading);
    if (p_.child) stack_->addWidget(p_.child);
    connect(&source_, &RequiredContextSource::changed, this, [this] { evaluate(); });
    evaluate();
}

QWidget *RequiredContextGuard::currentView() const { return stack_->currentWidget(); }

// The checks run from the broadest to the narrowest. A page without requirements never asks the
// source, and one without a session is shown as it is, since there is no vendor to check; a
// session still being read or incomplete waits in loading.
void RequiredContextGuard::evaluate() {
    if (!p_.requiresVenue && !p_.requiresBranch) return show(Showing::child, std::nullopt);
    if (source_.authLoading()) return show(Showing::loading, std::nullopt);
    if (!source_.hasSession()) return show(Showing::child, std::nullopt);
    if (!source_.sessionComplete()) return show(Showing::loading, std::nullopt);

    const std::optional<QString> scope = source_.requestScope();
    // A list is current when its loadedScope equals the request scope; two absent scopes compare
    // equal as well. Both lists are read from the source even when not required, as the arguments
    // are evaluated before the call.
    const auto statusOf = [&](bool required, const RequiredContextList &list) {
        if (!required) return Status::ready;
        return contextStatus(list, list.loadedScope == scope);
    };
    const std::pair<RequiredContextType, Status> order[] = {
        {RequiredContextType::venue, statusOf(p_.requiresVenue, source_.venues())},
        {RequiredContextType::branch, statusOf(p_.requiresBranch, source_.branches())},
        {RequiredContextType::tableGroup, Status::ready},
    };
    // The first type that is not ready decides, so a venue still loading hides a missing branch,
    // and the user is sent to create the venue before the branch. With venues ready and branches
    // failed the result is error with branch as its subject.
    for (const auto &[type, status] : order) {
        switch (status) {
        case Status::ready: continue;
        case Status::loading: return show(Showing::loading, std::nullopt);
        case Status::error: return show(Showing::error, type);
        case Status::missing: return show(Showing::missing, type);
        }
    }
    show(Showing::child, std::nullopt);
}

// Needs a subject for error and missing, as evaluate() passes; missing dereferences it. The name
// hides QWidget::show() inside this class.
void RequiredContextGuard::show(Showing what, std::optional<RequiredContextType> subject) {
    // Repeated change signals with the same outcome keep the existing view instead of rebuilding
    // it. For error and missing extra_ must still exist; it is a QPointer, so a view destroyed
    // elsewhere reads as null and is built again.
    if (what == showing_ && subject == subject_ && (extra_ || what == Showing::child || what == Showing::loading)) {
        return;
    }
    showing_ = what;
    subject_ = subject;
    if (extra_) {
        stack_->removeWidget(extra_);
        // Deferred, because this can run inside a click on a button of that very view: retry()
        // calls the source, which may emit changed before it returns. The pointer is cleared at
        // once so that the code below sees only a newly built view.
        extra_->deleteLater();
        extra_ = nullptr;
    }
    switch (what) {
    case Showing::child:
        if (p_.child) stack_->setCurrentWidget(p_.child);
        break;
    case Showing::loading: stack_->setCurrentWidget(p_.loading); break;
    case Showing::error: {
        auto *view = new AppErrorState(QStringLiteral("خطا در بارگیری"),
                                       QStringLiteral("اطلاعات مورد نیاز بارگیری نشد."), [this] { retry(); });
        view->setObjectName(QStringLiteral("required_context_error"));
        // A page whose body is the error view, centred.
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("required_context_error_page"));
        auto *pl = new QVBoxLayout(page);
        pl->addStretch(1);
        pl->addWidget(view);
        pl->addStretch(1);
        extra_ = page;
        break;
    }
    case Showing::missing: {
        const RequiredContextType type = *subject;
        const QString target = type == RequiredContextType::venue    ? QStringLiteral("/venues")
                               : type == RequiredContextType::branch ? QStringLiteral("/branches")
                                                                     : QStringLiteral("/tables");
        auto *modal = new AppRequiredContextModal(
            type, [this, target] { source_.go(target); }, [this] { source_.go(QStringLiteral("/dashboard")); });
        extra_ = new ModalScreen(modal);
        break;
    }
    }
    if (extra_) {
        stack_->addWidget(extra_);
        stack_->setCurrentWidget(extra_);
    }
    // The guard's own background depends on showing_, so it has to be repainted along with the
    // switch.
    update();
}

void RequiredContextGuard::retry() {
    // Does nothing unless the error view is showing, so a call in another state neither tracks a
    // click nor invalidates a list.
    if (!subject_ || showing_ != Showing::error) return;
    // Copied first, since a change signalled during the calls below can reset subject_.
    const RequiredContextType type = *subject_;
    if (tracker_) tracker_->trackClick(requiredContextTypeName(type), QStringLiteral("required_context_retry"));
    source_.invalidate(type);
}

void RequiredContextGuard::paintEvent(QPaintEvent *) {
    // The error page and the modal screen leave their background unfilled, so the guard paints it
    // for them; in the other two states the views are left to do so.
    if (showing_ != Showing::missing && showing_ != Showing::error) return;
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

QWidget *guardedPage(GuardedPage page, RequiredContextSource *source, InteractionTracker *tracker, QWidget *parent) {
    if (!source) {
        // Without a guard nobody would own the loading view, so it is deleted here. The page's
        // name and requirements go unused, and page.child must not be null when a parent is given.
        delete page.loading;
        if (parent) page.child->setParent(parent);
        return page.child;
    }
    RequiredContextGuard::Params gp;
    gp.child = page.child;
    gp.requiresVenue = page.requiresVenue;
    gp.requiresBranch = page.requiresBranch;
    gp.loading = page.loading;
    auto *guard = new RequiredContextGuard(gp, *source, tracker, parent);
    // The guard keeps a plain reference to the source, so the source must live as long as it does;
    // as a child object it is deleted with the guard, and the caller must not delete it.
    source->setParent(guard);
    // Replaces the default name set in the guard's constructor.
    guard->setObjectName(page.name);
    return guard;
}

} // namespace qiro::app
