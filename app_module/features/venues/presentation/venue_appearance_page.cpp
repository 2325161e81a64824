/*
 * Shows one venue's menu look either as a page of its own or inside a bottom sheet, with the same
 * form view as the content of both. The page checks the right to view venues first and builds its
 * bar and scrolling form after that, so its form pointer stays null for a user without the right.
 * The sheet keeps its buttons in the footer, apart from the form, and links the two through a
 * guarded pointer. Opening the sheet needs the appearance state in the context; without it nothing
 * is shown.
 */
#include "features/venues/presentation/venue_appearance_page.h"

#include "common/async/spawn.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/venues/presentation/venue_appearance_form_view.h"
#include "features/venues/presentation/venue_widgets.h"
#include "features/venues/state/venue_appearance_state.h"
#include "shared/components/app_back_button.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/responsive/app_responsive_container.h"
#include "shared/widgets/themed_label.h"

#include <QGridLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiro::app {

VenueAppearancePage::VenueAppearancePage(VenuePageContext ctx, QString venueId, QWidget *parent)
    : QWidget(parent), ctx_(std::move(ctx)) {
    setObjectName(QStringLiteral("venueAppearancePage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (!ctx_.vendorContext.state().canView(QStringLiteral("venues"))) {
        outer->addWidget(new UnauthorizedPageView(QStringLiteral("ظاهر و قالب منو"), [this] {
            // The router comes from a function that may be unset or may answer null, so both are
            // checked before going to the dashboard.
            if (auto *r = ctx_.router ? ctx_.router() : nullptr) r->go(QStringLiteral("/dashboard"));
        }));
        // Leaves form_ null: callers of formView() have to expect that here.
        return;
    }

    // The bar: back at the start, the title centred over the whole width.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("venueAppearanceBar"));
    bar->setFixedHeight(56);
    auto *grid = new QGridLayout(bar);
    grid->setContentsMargins(AppSpacing::insets(AppSpacing::sm, 0));
    auto *back = new AppBackButton(std::nullopt, QStringLiteral("/venues"), AppBackButtonVariant::ghost, bar);
    if (ctx_.router) back->setRouter(ctx_.router());
    grid->addWidget(back, 0, 0, Qt::AlignLeading | Qt::AlignVCenter);
    auto *title = new ThemedLabel(QStringLiteral("استودیوی طراحی تم و ظاهر منو"), AppTypography::font(17, 800),
                                  roles::onSurface, bar);
    title->setObjectName(QStringLiteral("venueAppearanceTitle"));
    title->setWordWrap(false);
    title->setAlignment(Qt::AlignCenter);
    // Title and back button share cell (0, 0), so they overlap and the title centres on the full
    // bar. In a column of its own it would centre on what the button leaves.
    grid->addWidget(title, 0, 0, Qt::AlignCenter);
    outer->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *body = new ScaffoldBody;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(AppSpacing::all(AppSpacing::lg));
    form_ = new VenueAppearanceFormView(ctx_, std::move(venueId), true);
    v->addWidget(new AppResponsiveContainer(form_, 720, body));
    v->addStretch(1);
    scroll->setWidget(body);
    // The viewport must not fill itself either, or it would cover the background that paintEvent()
    // draws.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
}

void VenueAppearancePage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

// Dereferences ctx.appearance, so it must not be null; show() checks that before it builds.
QWidget *VenueAppearanceBottomSheet::build(VenuePageContext ctx, QString venueId) {
    auto *form = new VenueAppearanceFormView(ctx, std::move(venueId), false);
    // The footer's callbacks can outlast the form. The QPointer turns null when the form is
    // deleted, and a late click then does nothing.
    QPointer<VenueAppearanceFormView> view(form);
    const bool canManage = ctx.vendorContext.state().canManage(QStringLiteral("venues"));
    // The footer's buttons act through the form view, and only while it is there.
    auto *actions = new VenueAppearanceActions(
        *ctx.appearance, canManage,
        [view] {
            if (view) common::spawn(view->handleLivePreview(), QStringLiteral("menu preview"));
        },
        [view] {
            if (view) common::spawn(view->handleLaunchThemeStudio(), QStringLiteral("theme studio"));
        });
    actions->leaveArrangementToSheet();
    QiroBottomSheet::Params params;
    params.title = QStringLiteral("استودیوی طراحی تم منو");
    params.subtitle = QStringLiteral(
        "انتقال به نسخه وب استودیوی قیرو برای طراحی و پیش‌نمایش زنده");
    params.body = form;
    params.footer = actions;
    auto *sheet = new QiroBottomSheet(std::move(params));
    sheet->setObjectName(QStringLiteral("venueAppearanceSheet"));
    return sheet;
}

QCoro::Task<void> VenueAppearanceBottomSheet::show(QWidget *context, VenuePageContext ctx, QString venueId) {
    // Completes at once without a sheet, since build() needs the appearance state.
    if (!ctx.appearance) co_return;
    // Context and id are captured by value, so the builder holds its own copies whenever it is
    // called.
    const std::function<QWidget *()> builder = [ctx, venueId]() -> QWidget * { return build(ctx, venueId); };
    const QiroBottomSheetShowOptions options;
    co_await QiroBottomSheet::show(context, builder, options);
}

} // namespace qiro::app
