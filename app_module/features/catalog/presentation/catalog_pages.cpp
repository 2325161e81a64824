/*
 * Answers what a catalog screen asks of its context (rights, chosen venue and branch,
 * connectivity) and builds the header row such a screen puts on top. The services behind the
 * answers are optional pointers, so each question has its own answer for an absent one: rights are
 * granted, the cloud counts as reached, and no venue or branch is chosen. Nothing is cached, so an
 * answer is as fresh as the state behind it.
 */
#include "features/catalog/presentation/catalog_pages.h"

#include "core/networking/network_online_notifier.h"
#include "core/theme/app_spacing.h"
#include "features/catalog/domain/catalog_reorder.h"
#include "features/catalog/presentation/catalog_page_widgets.h"
#include "features/catalog/presentation/catalog_placeholders.h"
#include "features/catalog/presentation/catalog_setup_pages.h"
#include "features/catalog/presentation/catalog_sidebar.h"
#include "features/catalog/presentation/category_pages.h"
#include "features/catalog/presentation/menu_sheets.h"
#include "features/catalog/state/catalog_module.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/venue_branch_fields.h"

#include <QHBoxLayout>

#include "features/auth/state/vendor_context_controller.h"
#include <algorithm>

namespace qiro::app::catalog {

using namespace parts;

// The right asked for is "menus"; categories have no separate one here.
bool CatalogPageContext::canView() const {
    return !vendorContext || vendorContext->state().canView(QStringLiteral("menus"));
}
bool CatalogPageContext::isOffline() const { return offline && offline->value(); }
bool CatalogPageContext::canManage() const {
    return !vendorContext || vendorContext->state().canManage(QStringLiteral("menus"));
}
// An empty answer means either no vendor context or no venue chosen in it; callers cannot tell the
// two apart.
std::optional<QString> CatalogPageContext::selectedVenueId() const {
    return vendorContext ? vendorContext->state().selectedVenueId : std::nullopt;
}
std::optional<QString> CatalogPageContext::selectedBranchId() const {
    return vendorContext ? vendorContext->state().selectedBranchId : std::nullopt;
}

// The returned row has no parent yet: the caller places it, and the actions become its children as
// they are added. The bar takes the whole stretch, so the section button and the actions keep
// their own width after it.
QWidget *catalogPageHeader(const CatalogPageContext &ctx, const QString &title, const QString &route,
                           QList<QWidget *> actions, bool listPage) {
    auto *head = new QWidget;
    auto *row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::sm);
    AppPageHeaderTopBar::Params params;
    params.title = title;
    params.leadingType = AppPageHeaderLeadingType::automatic;
    // The page's own route is the place back falls to, and the same value tells the section menu
    // which list is current.
    params.backFallbackPath = route;
    params.services = ctx.headerServices;
    params.location = ctx.location;
    params.insets = QMargins();
    auto *bar = new AppPageHeaderTopBar(std::move(params));
    bar->setObjectName(QStringLiteral("catalog_page_header"));
    row->addWidget(bar, 1);
    if (listPage) row->addWidget(catalogSidebarButton(route, ctx.go));
    for (QWidget *a : actions)
        row->addWidget(a);
    return head;
}

} // namespace qiro::app::catalog
