#include "features/tables/module/tables_module.h"

#include "core/database/app_database.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_service.h"
#include "core/storage/preferences_storage.h"
#include "core/sync/lan_worker_client.h"
#include "core/sync/sync_engine.h"
#include "core/ui_presentation/router.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/lan/contract/hub_contract.h"
#include "features/lan/hub/lan_hub_server.h"
#include "features/lan/hub_tables/hub_tables_part.h"
#include "features/qr_codes/data/qr_codes_repository.h"
#include "features/qr_codes/presentation/qr_code_form.h"
#include "features/qr_codes/presentation/qr_codes_page.h"
#include "features/qr_codes/presentation/qr_studio.h"
#include "features/tables/data/tables_repository.h"
#include "features/tables/module/tables_links.h"
#include "features/tables/presentation/tables_page.h"
#include "shared/components/scaffold/required_context_guard.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QStandardPaths>

namespace qiro::app::tables {

TablesModule::TablesModule(AppServices &app) : app_(app) {}

std::unique_ptr<TablesModule> TablesModule::install(AppServices &app, lan::HubTablesPart &hubTables,
                                                    lan::LanHubServer &hubServer, HttpLanWorkerClient &worker) {
    std::unique_ptr<TablesModule> m(new TablesModule(app));
    m->hub_ = std::make_unique<StationTablesHub>(hubTables, hubServer);
    m->worker_ = std::make_unique<HttpTablesWorkerLink>(worker);
    FoundationProviders &cloud = app.cloud();
    TablesCollaborators c{cloud.cachedApiClient(), &app.syncEngine(),  m->worker_.get(),        m->hub_.get(),
                          &app.preferences(),      &app.appDatabase(), &cloud.networkService(), &app.clock()};
    m->tables_ = std::make_unique<TablesRepository>(c);
    m->groups_ = std::make_unique<TableGroupsRepository>(c);
    m->qr_ = std::make_unique<qr::QrCodesRepository>(cloud.apiClient());
    m->output_.savePath = [](const QString &suggested) {
        // A bare file name starts in the user's pictures (or documents), not the program's working folder.
        QString start = suggested;
        if (QFileInfo(suggested).isRelative()) {
            QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
            if (folder.isEmpty() || !QDir(folder).exists())
                folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
            start = QDir(folder).filePath(suggested);
        }
        return QFileDialog::getSaveFileName(nullptr, QStringLiteral("ذخیره"), start);
    };
    m->output_.preparePrinter = [](QPrinter &printer) {
        QPrintDialog dialog(&printer);
        return dialog.exec() == QDialog::Accepted;
    };
    return m;
}

TablesModule::~TablesModule() = default;

void TablesModule::useWorkerLink(TablesWorkerLink *link) {
    TablesWorkerLink *used = link ? link : worker_.get();
    tables_->setWorkerLink(used);
    groups_->setWorkerLink(used);
}

void TablesModule::installRoutes(AppRouteTable &routes) {
    AppServices &app = app_;
    std::shared_ptr<ShellHooks> shell = routes.shell();
    // Each page waits for the venue and the branch it works in.
    const auto guarded = [shell, &app](QWidget *child, const QString &loadingTitle, const QString &name) -> QWidget * {
        RequiredContextSource *source = shell->requiredContext ? shell->requiredContext() : nullptr;
        if (!source) return child;
        RequiredContextGuard::Params gp;
        gp.child = child;
        gp.requiresVenue = true;
        gp.requiresBranch = true;
        auto *loading = new QLabel(loadingTitle);
        // "tablesRouteGuard" waits with "tablesLoadingPage".
        loading->setObjectName(QString(name).replace(QStringLiteral("RouteGuard"), QStringLiteral("LoadingPage")));
        loading->setAlignment(Qt::AlignCenter);
        gp.loading = loading;
        auto *guard = new RequiredContextGuard(gp, *source, &app.interactionTracker());
        source->setParent(guard);
        guard->setObjectName(name);
        return guard;
    };
    routes.setShellPage(QStringLiteral("/tables"), [this, &app, guarded, shell](const RouteMatch &) -> QWidget * {
        return guarded(new TablesPage(TablesPageDeps{*tables_, *groups_, app, shell->waiterCompactCard}),
                       QStringLiteral("میزها"), QStringLiteral("tablesRouteGuard"));
    });
    routes.setShellPage(QStringLiteral("/qr-codes"), [this, &app, guarded](const RouteMatch &) -> QWidget * {
        return guarded(new qr::QrCodesPage(qr::QrCodesPageDeps{*qr_, *tables_, *groups_, app, output_}),
                       QStringLiteral("کدهای QR"), QStringLiteral("qrCodesRouteGuard"));
    });
    routes.setShellPage(QStringLiteral("/qr-codes/new"), [this, &app, guarded](const RouteMatch &) -> QWidget * {
        auto *form = new qr::QrCodeForm(qr::QrFormDeps{*qr_, *tables_, *groups_, app}, std::nullopt);
        Router *router = app.router();
        QObject::connect(form, &qr::QrCodeForm::done, form, [router] {
            if (router)
                QMetaObject::invokeMethod(
                    router, [router] { router->go(QStringLiteral("/qr-codes")); }, Qt::QueuedConnection);
        });
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("qr_code_new_page"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(form);
        form->setMaximumWidth(640);
        return guarded(scroll, QStringLiteral("کد QR جدید"), QStringLiteral("qrCodeNewRouteGuard"));
    });
    routes.setShellPage(QStringLiteral("/qr-codes/:id"), [this, &app, guarded](const RouteMatch &m) -> QWidget * {
        const QString id = m.params.value(QStringLiteral("id"));
        return guarded(new qr::QrCodeDetailPage(qr::QrDetailDeps{*qr_, *tables_, *groups_, app, output_}, id),
                       QStringLiteral("جزئیات کد QR"), QStringLiteral("qrCodeDetailRouteGuard"));
    });
    routes.setShellPage(QStringLiteral("/qr-codes/:id/design"),
                        [this, &app, guarded](const RouteMatch &m) -> QWidget * {
                            const QString id = m.params.value(QStringLiteral("id"));
                            return guarded(new qr::QrStudioPage(qr::QrStudioPageDeps{*qr_, app, output_}, id),
                                           QStringLiteral("طراحی QR"), QStringLiteral("qrStudioRouteGuard"));
                        });
}

} // namespace qiro::app::tables
