/*
 * Assembles the tables feature and hangs its page on the route "/tables". The install step builds
 * the hub adapter first, then the two repositories over the same collaborators, then the lists
 * over both repositories, and last the save and print dialogs. The worker link starts as none and
 * is handed to both repositories later. The route's page works on references to the module's own
 * objects, so the module has to outlive the pages and the route table that builds them.
 */
#include "features/tables/module/tables_module.h"

#include "core/database/app_database.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_service.h"
#include "core/storage/preferences_storage.h"
#include "core/sync/sync_engine.h"
#include "core/ui_presentation/router.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/lan/contract/hub_contract.h"
#include "features/lan/hub/lan_hub_server.h"
#include "features/lan/hub_tables/hub_tables_part.h"
#include "features/tables/data/tables_lists.h"
#include "features/tables/data/tables_repository.h"
#include "features/tables/module/tables_links.h"
#include "features/tables/presentation/tables_page.h"
#include "shared/components/branch_venue_selector.h"
#include "shared/components/scaffold/required_context_guard.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

namespace qiro::app::tables {

TablesModule::TablesModule(AppServices &app) : app_(app) {}

std::unique_ptr<TablesModule> TablesModule::install(AppServices &app, lan::HubTablesPart &hubTables,
                                                    lan::LanHubServer &hubServer) {
    // The constructor is private, which std::make_unique could not reach; a static member can call
    // it.
    std::unique_ptr<TablesModule> m(new TablesModule(app));
    m->hub_ = std::make_unique<StationTablesHub>(hubTables, hubServer);
    FoundationProviders &cloud = app.cloud();
    // Each repository takes its own copy of this struct, so changing it after they are built
    // reaches neither. The null is the worker link.
    TablesCollaborators c{cloud.cachedApiClient(), &app.syncEngine(),  nullptr,
                          m->hub_.get(),           &app.preferences(), &app.appDatabase(),
                          &cloud.networkService(), &app.clock()};
    m->tables_ = std::make_unique<TablesRepository>(c);
    // A seating change the sync delivered makes the kept cloud answers old:
    // a read made before it arrived would show the table as it was.
    TablesRepository *tables = m->tables_.get();
    QObject::connect(
        &app.syncEngine(), &SyncEngine::syncCompleted, &app.syncEngine(), [tables](const QStringList &entities) {
            // Either name is enough; a sync that delivered only other entities leaves the kept
            // answers in use.
            if (entities.contains(QStringLiteral("table")) || entities.contains(QStringLiteral("table_session")))
                tables->dropCachedTableReads();
        });
    m->groups_ = std::make_unique<TableGroupsRepository>(c);
    // The lists refer to both repositories, so they are made after them; the order of the members
    // in the class also destroys them first.
    m->lists_ =
        std::make_unique<TablesLists>(*m->tables_, *m->groups_, &cloud.cacheInvalidation(), &app.undoDeleteManager());
    // An absolute suggestion keeps its folder. A bare "tables.png" becomes that name inside the
    // pictures folder when it exists, else inside documents, else inside the home folder.
    m->output_.savePath = [](const QString &suggested) {
        // A bare file name starts in the user's pictures (or documents), not the program's working folder.
        QString start = suggested;
        if (QFileInfo(suggested).isRelative()) {
            QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
            // writableLocation can name a folder that was never created, so existence is tested as
            // well as an empty answer.
            if (folder.isEmpty() || !QDir(folder).exists())
                folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
            start = QDir(folder).filePath(suggested);
        }
        // Qt's own dialog speaks English unless told otherwise.
        QFileDialog dialog(nullptr, QStringLiteral("ذخیره"), QFileInfo(start).absolutePath());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setLayoutDirection(Qt::RightToLeft);
        dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("پوشه:"));
        dialog.setLabelText(QFileDialog::FileName, QStringLiteral("نام پرونده:"));
        dialog.setLabelText(QFileDialog::FileType, QStringLiteral("نوع پرونده:"));
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("ذخیره"));
        dialog.setLabelText(QFileDialog::Reject, QStringLiteral("انصراف"));
        dialog.selectFile(QFileInfo(start).fileName());
        // Its own size was too small for the list's columns: room for name, size, type and date.
        dialog.resize(760, 480);
        // An empty path is how the caller learns of a cancel.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().front();
    };
    // The dialog writes the user's choices into the caller's printer, so after true that same
    // object is ready to print on.
    m->output_.preparePrinter = [](QPrinter &printer) {
        QPrintDialog dialog(&printer);
        return dialog.exec() == QDialog::Accepted;
    };
    return m;
}

// Defined here because the header only declares the members' types, and a unique_ptr needs the
// complete type to destroy its object.
TablesModule::~TablesModule() = default;

// Both repositories hold their own copy of the link, so both must be told, also when it is taken
// away with null.
void TablesModule::useWorkerLink(TablesWorkerLink *link) {
    tables_->setWorkerLink(link);
    groups_->setWorkerLink(link);
}

QWidget *TablesModule::guardedPage(ShellHooks &shell, QWidget *child, const QString &loadingTitle,
                                   const QString &name) const {
    auto *loading = new QLabel(loadingTitle);
    // The placeholder's name follows from the guard's: "tablesRouteGuard" gives
    // "tablesLoadingPage".
    loading->setObjectName(QString(name).replace(QStringLiteral("RouteGuard"), QStringLiteral("LoadingPage")));
    loading->setAlignment(Qt::AlignCenter);
    return guardedPage(shell, child, static_cast<QWidget *>(loading), name);
}

QWidget *TablesModule::guardedPage(ShellHooks &shell, QWidget *child, QWidget *loading, const QString &name) const {
    // The qualified name reaches the free function; unqualified, the lookup would stop at this
    // class's own methods. A shell without the hook hands on a null context.
    return qiro::app::guardedPage({.child = child, .loading = loading, .name = name, .requiresBranch = true},
                                  shell.requiredContext ? shell.requiredContext() : nullptr,
                                  &app_.interactionTracker());
}

void TablesModule::installRoutes(AppRouteTable &routes) {
    AppServices &app = app_;
    // The lambdas below share ownership of the hooks and read them when a page is built, so a hook
    // set after this call still counts.
    std::shared_ptr<ShellHooks> shell = routes.shell();
    // The selector of the shell's branch and venue, where there is a choice.
    const std::function<QWidget *(QWidget *)> branchRow = [shell](QWidget *parent) -> QWidget * {
        BranchVenueContext *branches = shell->branchSwitch ? shell->branchSwitch() : nullptr;
        // One venue with two branches gets the row; one venue with one branch gets none, and
        // neither does a shell without a branch switch.
        if (!branches || !(branches->hasMultipleVenues() || branches->branches().size() > 1)) return nullptr;
        auto *row = new QWidget(parent);
        row->setObjectName(QStringLiteral("tables_branch_row"));
        row->setFixedHeight(40);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *selector = new AppBranchVenueSelector(*branches, row);
        selector->setObjectName(QStringLiteral("tables_branch_selector"));
        h->addWidget(selector);
        h->addStretch(1);
        return row;
    };
    // Each call builds a new page, and it is constructed before the guard is, so it exists even
    // while the guard is still waiting for a branch.
    routes.setShellPage(QStringLiteral("/tables"), [this, &app, shell, branchRow](const RouteMatch &) -> QWidget * {
        return guardedPage(
            *shell,
            new TablesPage(TablesPageDeps{*tables_, *groups_, app, shell->waiterCompactCard, branchRow, lists_.get()}),
            QStringLiteral("میزها"), QStringLiteral("tablesRouteGuard"));
    });
}

} // namespace qiro::app::tables
