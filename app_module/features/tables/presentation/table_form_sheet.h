#pragma once

// The table's form as a sheet over the tables page: a new table (in a group
// and branch the page suggests) or an existing one, read-only without the
// manage right. It closes with its result: saved, or a delete it asked for.

#include "features/tables/data/table_models.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;

namespace qiro::app {
class AppServices;
class AppSelectInputField;
class AppSwitchListTile;
class FormFieldRow;
class FormNumberField;
class FormSaveBar;
class VenueBranchPicker;
} // namespace qiro::app

namespace qiro::app::tables {

class TablesRepository;
class TableGroupsRepository;

struct TableFormDeps {
    TablesRepository &tables;
    TableGroupsRepository &groups;
    AppServices &app;
};

// What the form opens with.
struct TableFormRequest {
    std::optional<TableModel> table; // none: a new table
    QString branchId;                // a new table's branch, when known
    std::optional<QString> groupId;  // a new table's group, when known
    std::vector<TableGroupModel> groups;
};

enum class TableFormResult { saved, deleteRequested };

// What a tables form shows in place of its fields to a user who may not see
// the tables: the section's lock, whose way out closes `sheet` for the dashboard.
QWidget *deniedTablesView(AppServices &app, QiroBottomSheet *sheet);

class TableFormSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    TableFormSheet(TableFormDeps deps, TableFormRequest request, QWidget *host);

    // Opens the form over `context`; none when it was closed without a save.
    static QCoro::Task<std::optional<TableFormResult>> open(QWidget *context, TableFormDeps deps,
                                                            TableFormRequest request);

    FormSaveBar *saveBar() const { return saveBar_; }

private:
    QWidget *buildBody();
    QWidget *buildFooter();
    void watchChanges();
    void branchChosen(const std::optional<QString> &id);
    void fillGroups(const std::vector<TableGroupModel> &groups, const QString &branchId, const QString &keep);
    bool dirty() const;
    void refresh();
    void showBanner(const QString &text);
    QCoro::Task<void> save();
    QCoro::Task<void> askDelete();

    TableFormDeps d_;
    TableFormRequest r_;
    QPointer<QWidget> host_;
    bool manage_ = false;

    QLabel *banner_ = nullptr;
    VenueBranchPicker *branch_ = nullptr;
    AppSelectInputField *group_ = nullptr;
    QWidget *groupsLoading_ = nullptr;
    FormFieldRow *groupRow_ = nullptr;
    FormNumberField *number_ = nullptr;
    FormFieldRow *numberRow_ = nullptr;
    QLineEdit *name_ = nullptr;
    FormFieldRow *nameRow_ = nullptr;
    FormNumberField *capacity_ = nullptr;
    FormFieldRow *capacityRow_ = nullptr;
    FormNumberField *duration_ = nullptr;
    FormFieldRow *durationRow_ = nullptr;
    AppSwitchListTile *active_ = nullptr;
    FormSaveBar *saveBar_ = nullptr;

    // What the form opened with: saving waits for a change from it, a number
    // counting by its value whichever digits show it.
    struct Snapshot {
        QString number;
        QString name;
        std::optional<int> capacity;
        std::optional<int> duration;
        QString branch;
        std::optional<QString> venue;
        QString group;
        bool active = true;
    };
    Snapshot initial_;
};

} // namespace qiro::app::tables
