#include "features/displays/module/displays_module.h"

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/api_client.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/resumable_uploader.h"
#include "core/theme/app_spacing.h"
#include "core/ui_presentation/in_page_back.h"
#include "core/ui_presentation/leave_guard.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/lookups_repository.h"
#include "features/auth/state/lookups_state.h"
#include "features/catalog/module/catalog_feature_module.h"
#include "features/catalog/presentation/branch_menu_tree.h"
#include "features/displays/presentation/display_ui.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/scaffold/required_context_guard.h"
#include "shared/widgets/app_skeleton.h"

#include <QPointer>
#include <QVBoxLayout>

namespace qiro::app::displays {

namespace {
// The detail page's stand-in: the header card and the tab body.
QWidget *displayDetailSkeleton() {
    auto *group = new AppSkeletonGroup(nullptr, 1500);
    auto *col = new QVBoxLayout(group);
    col->setContentsMargins(AppSpacing::insets(AppSpacing::lg, 0));
    col->setSpacing(AppSpacing::md);
    col->addWidget(new AppSkeleton(-1, 120, SkeletonShape::roundedRectangle, CornerRadii::all(16), 0));
    col->addWidget(new AppSkeleton(-1, 44, SkeletonShape::pill, std::nullopt, 0.08));
    col->addWidget(new AppSkeleton(-1, 220, SkeletonShape::roundedRectangle, CornerRadii::all(16), 0.16));
    col->addStretch(1);
    return group;
}
} // namespace

DisplaysModule::DisplaysModule(AppServices &app, catalog::CatalogFeatureModule &catalog)
    : app_(app), catalog_(catalog) {}

std::unique_ptr<DisplaysModule> DisplaysModule::install(AppServices &app, catalog::CatalogFeatureModule &catalog) {
    std::unique_ptr<DisplaysModule> m(new DisplaysModule(app, catalog));
    FoundationProviders &cloud = app.cloud();
    m->state_ = std::make_unique<DisplaysState>(cloud.apiClient(), &cloud.apiCacheService(), app.undoDeleteManager(),
                                                &app.interactionTracker());
    m->metrics_ = std::make_unique<RankingsRepository>(cloud.apiClient());
    return m;
}

DisplaysModule::~DisplaysModule() {
    metrics_.reset();
    state_.reset();
}

DisplaysPageDeps DisplaysModule::pageDeps(const std::shared_ptr<ShellHooks> &shell,
                                          const std::optional<QString> &location) const {
    AppServices &app = app_;
    catalog::CatalogFeatureModule &catalog = catalog_;
    DisplaysPageDeps d{*state_, app.vendorContext()};
    d.clock = &app.clock();
    d.headerServices = shell && shell->headerServices ? shell->headerServices() : nullptr;
    d.location = location;
    d.speedDial = &app.speedDialOptions();
    d.fab = &app.fabVisibility();
    d.imagePicker = &app.imagePicker();
    d.metrics = metrics_.get();
    d.branches = [&app] {
        QList<DisplayBranch> out;
        app.branchesLookup().ensureLoaded();
        if (const auto *value = app.branchesLookup().state().valueOrNull())
            for (const BranchLookupItem &b : *value)
                out.push_back({b.id, b.name, b.venueId.value_or(QString()), b.venueName.value_or(QString())});
        return out;
    };
    d.onBranchesChanged = [&app](QWidget *context, std::function<void()> onChange) {
        QObject::connect(&app.branchesLookup(), &AsyncStateBase::changed, context, std::move(onChange));
    };
    d.branchesLoading = [&app] {
        BranchesLookup &lookup = app.branchesLookup();
        lookup.ensureLoaded();
        return !lookup.hasValue() && !lookup.state().hasError();
    };
    d.branchesError = [&app]() -> std::optional<QString> {
        const auto &state = app.branchesLookup().state();
        if (state.hasValue() || !state.hasError()) return std::nullopt;
        return userMessage(state.error());
    };
    d.refreshBranches = [&app] { app.branchesLookup().invalidate(); };
    d.branchMenus = [&app](QString branchId) -> QCoro::Task<QList<DisplayBranchMenu>> {
        const QString branch = branchId;
        const std::vector<BranchMenuLookupItem> items = co_await app.lookupsRepository().loadBranchMenus(branch);
        QList<DisplayBranchMenu> out;
        for (const BranchMenuLookupItem &i : items)
            out.push_back({i.id, i.name, i.isActive});
        co_return out;
    };
    d.menuTree = [&catalog](QString branchId) -> QCoro::Task<std::vector<Json>> {
        const QString branch = branchId;
        co_return co_await catalog.menuTree().fetchBranchMenuTree(branch);
    };
    d.uploadChunked = [&app](QByteArray bytes, std::function<void(double)> progress) -> QCoro::Task<QString> {
        ResumableUploader uploader(app.cloud().apiClient());
        const QByteArray data = std::move(bytes);
        const ResumableUploader::Progress report = [progress](double fraction, int, int) {
            if (progress) progress(fraction);
        };
        const std::optional<QString> id = co_await uploader.uploadBytes(data, report);
        co_return id.value_or(QString());
    };
    return d;
}

void DisplaysModule::installRoutes(AppRouteTable &routes) {
    const std::shared_ptr<ShellHooks> shell = routes.shell();
    AppServices &app = app_;
    const auto go = [&app](const QString &to) {
        if (Router *router = app.router()) router->go(to);
    };
    // Each page waits for the sign-in, the venue and its branch behind its stand-in:
    // a display belongs to one branch.
    const auto guarded = [this, shell](QWidget *child, QWidget *loading) -> QWidget * {
        return guardedPage(
            {.child = child, .loading = loading, .name = QStringLiteral("displaysRouteGuard"), .requiresBranch = true},
            shell->requiredContext(), &app_.interactionTracker());
    };
    routes.setShellPage(QStringLiteral("/displays"), [this, shell, guarded](const RouteMatch &m) -> QWidget * {
        return guarded(new DisplaysListPage(pageDeps(shell, m.location)),
                       displayRouteLoadingPage(QStringLiteral("displaysLoadingPage"), QStringLiteral("نمایشگرها"),
                                               displayListSkeleton(12, 0)));
    });
    routes.setShellPage(QStringLiteral("/displays/pair"), [this, shell, go, guarded](const RouteMatch &m) -> QWidget * {
        auto *page = new PairDisplayPage(pageDeps(shell, m.location), [go](std::optional<DigitalDisplay> paired) {
            if (!paired) return;
            go(paired->setupStatus == QLatin1String("incomplete")
                   ? QStringLiteral("/displays/") + paired->id + QStringLiteral("/setup")
                   : QStringLiteral("/displays/") + paired->id);
        });
        page->layout()->addWidget(page->footer());
        page->layout()->setContentsMargins(AppSpacing::all(AppSpacing::lg));
        return guarded(page, nullptr);
    });
    routes.setShellPage(QStringLiteral("/displays/:id"), [this, shell, go, guarded](const RouteMatch &m) -> QWidget * {
        const QString id = m.params.value(QStringLiteral("id"));
        // Set once the page may go without asking (confirmed, or its display deleted).
        const auto leaving = std::make_shared<bool>(false);
        const auto asking = std::make_shared<bool>(false);
        auto *page = new DisplayDetailPage(pageDeps(shell, m.location), id, [go, leaving](bool) {
            *leaving = true;
            go(QStringLiteral("/displays"));
        });
        // Leaving with unsaved design edits, by any way, asks first.
        QPointer<DisplayDetailPage> guard(page);
        LeaveGuard::install(page, [guard, go, leaving, asking](const QString &to) {
            if (*leaving || !guard || !guard->draft() || !guard->draft()->isDirty()) return false;
            if (*asking) return true;
            *asking = true;
            const std::function<QCoro::Task<void>()> ask = [guard, go, leaving, asking, to]() -> QCoro::Task<void> {
                bool leave = true;
                if (guard) leave = co_await guard->confirmLeave();
                *asking = false;
                if (!leave) co_return;
                *leaving = true;
                go(to);
            };
            common::spawn(ask, QStringLiteral("display leave"));
            return true;
        });
        // A back step goes to the list, through the same question.
        InPageBack::install(page, [guard, go] {
            if (!guard || !guard->draft() || !guard->draft()->isDirty()) return false;
            go(QStringLiteral("/displays"));
            return true;
        });
        return guarded(page, displayRouteLoadingPage(QStringLiteral("displayDetailLoadingPage"),
                                                     QStringLiteral("جزئیات نمایشگر"), displayDetailSkeleton()));
    });
    routes.setShellPage(
        QStringLiteral("/displays/:id/setup"), [this, shell, go, guarded](const RouteMatch &m) -> QWidget * {
            const QString id = m.params.value(QStringLiteral("id"));
            auto *page = new DisplaySetupPage(pageDeps(shell, m.location), id, std::nullopt,
                                              [go, id](bool) { go(QStringLiteral("/displays/") + id); });
            page->layout()->setContentsMargins(AppSpacing::all(AppSpacing::lg));
            return guarded(page, nullptr);
        });
}

} // namespace qiro::app::displays
