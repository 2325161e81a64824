#pragma once

// Tables and sections: the repositories (through this station's hub, the
// worker link, the cloud and the offline queue) and the page "/tables".

#include <QString>

#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace qiro::app {
class AppRouteTable;
class AppServices;
struct ShellHooks;
namespace lan {
class HubTablesPart;
class LanHubServer;
} // namespace lan
} // namespace qiro::app

namespace qiro::app::tables {

class TablesHub;
class TablesWorkerLink;
class TablesRepository;
class TableGroupsRepository;
class TablesLists;

// Where the pages (the tables' and the QR codes') put exported files and how
// they print; tests replace both.
struct TablesOutput {
    // A path for the suggested file name; empty cancels.
    std::function<QString(const QString &suggestedName)> savePath;
    // Prepares the printer (the print dialog); false cancels.
    std::function<bool(QPrinter &printer)> preparePrinter;
};

class TablesModule {
public:
    static std::unique_ptr<TablesModule> install(AppServices &app, lan::HubTablesPart &hubTables,
                                                 lan::LanHubServer &hubServer);
    ~TablesModule();
    TablesModule(const TablesModule &) = delete;
    TablesModule &operator=(const TablesModule &) = delete;

    void installRoutes(AppRouteTable &routes);
    // A worker station's link to its hub; none: no hub but this station's own.
    void useWorkerLink(TablesWorkerLink *link);

    // A page of the tables' area (tables, QR codes) behind the guard that waits
    // for the venue and the branch it works in, "<name>" waiting with its
    // "...LoadingPage"; the page itself where the shell offers no context.
    QWidget *guardedPage(ShellHooks &shell, QWidget *child, const QString &loadingTitle, const QString &name) const;
    // The same with a placeholder page of the route's own.
    QWidget *guardedPage(ShellHooks &shell, QWidget *child, QWidget *loading, const QString &name) const;

    TablesRepository &tables() const { return *tables_; }
    TableGroupsRepository &groups() const { return *groups_; }
    // The keyed table and section lists the screens watch.
    TablesLists &lists() const { return *lists_; }
    TablesOutput &output() { return output_; }

private:
    explicit TablesModule(AppServices &app);

    AppServices &app_;
    std::unique_ptr<TablesHub> hub_;
    std::unique_ptr<TablesRepository> tables_;
    std::unique_ptr<TableGroupsRepository> groups_;
    std::unique_ptr<TablesLists> lists_;
    TablesOutput output_;
};

} // namespace qiro::app::tables
