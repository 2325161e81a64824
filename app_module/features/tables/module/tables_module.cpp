#include "features/tables/module/tables_module.h"

#include "core/database/app_database.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_service.h"
#include "core/storage/preferences_storage.h"
#include "core/sync/lan_worker_client.h"
#include "core/sync/sync_engine.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/lan/contract/hub_contract.h"
#include "features/lan/hub/lan_hub_server.h"
#include "features/lan/hub_tables/hub_tables_part.h"
#include "features/qr_codes/data/qr_codes_repository.h"
#include "features/qr_codes/presentation/qr_codes_page.h"
#include "features/tables/data/tables_repository.h"
#include "features/tables/module/tables_links.h"
#include "features/tables/presentation/tables_page.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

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
        return QFileDialog::getSaveFileName(nullptr, QStringLiteral("ذخیره"), suggested);
    };
    m->output_.preparePrinter = [](QPrinter &printer) {
        QPrintDialog dialog(&printer);
        return dialog.exec() == QDialog::Accepted;
    };
    return m;
}

TablesModule::~TablesModule() = default;

void TablesModule::installRoutes(AppRouteTable &routes) {
    AppServices &app = app_;
    std::shared_ptr<ShellHooks> hooks = routes.shell();
    routes.setShellPage(QStringLiteral("/tables"), [this, &app, hooks](const RouteMatch &) -> QWidget * {
        return new TablesPage(TablesPageDeps{*tables_, *groups_, app, hooks->waiterCompactCard});
    });
    routes.setShellPage(QStringLiteral("/qr-codes"), [this, &app](const RouteMatch &) -> QWidget * {
        return new qr::QrCodesPage(qr::QrCodesPageDeps{*qr_, *tables_, *groups_, app, output_});
    });
}

} // namespace qiro::app::tables
