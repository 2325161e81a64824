#pragma once

// A table group's (a section's) form as a sheet over the tables page: its
// name, description and state, the branch menus and printers it uses, read-only
// without the manage right. It closes with its result: saved, or a delete it asked for.

#include "features/tables/data/table_models.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace qiro::app {
class AppServices;
class AppSwitchListTile;
class FormFieldRow;
class FormSaveBar;
class VenueBranchPicker;
} // namespace qiro::app

namespace qiro::app::tables {

class SectionExtras;
class TableGroupsRepository;

struct TableGroupFormDeps {
    TableGroupsRepository &groups;
    AppServices &app;
};

struct TableGroupFormRequest {
    std::optional<TableGroupModel> group; // none: a new group
    QString branchId;                     // the branch in view (empty: every branch)
    int nextSortOrder = 1;                // a new group's place
};

enum class TableGroupFormResult { saved, deleteRequested };

class TableGroupFormSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    TableGroupFormSheet(TableGroupFormDeps deps, TableGroupFormRequest request, QWidget *host);

    // Opens the form over `context`; none when it was closed without a save.
    static QCoro::Task<std::optional<TableGroupFormResult>> open(QWidget *context, TableGroupFormDeps deps,
                                                                 TableGroupFormRequest request);

private:
    QWidget *buildBody();
    QWidget *buildFooter();
    SectionExtras *makeExtras(const QString &branchId, const std::optional<TableGroupModel> &group);
    bool dirty() const;
    // The branch and venue the group would be saved under now.
    QString shownBranch() const;
    std::optional<QString> shownVenue() const;
    void refresh();
    QCoro::Task<void> save();
    QCoro::Task<void> askDelete();

    TableGroupFormDeps d_;
    TableGroupFormRequest r_;
    QPointer<QWidget> host_;
    bool manage_ = false;

    QVBoxLayout *column_ = nullptr;
    QLineEdit *name_ = nullptr;
    FormFieldRow *nameRow_ = nullptr;
    QPlainTextEdit *description_ = nullptr;
    FormFieldRow *descriptionRow_ = nullptr;
    AppSwitchListTile *active_ = nullptr;
    VenueBranchPicker *branch_ = nullptr;
    QPointer<SectionExtras> extras_;
    FormSaveBar *saveBar_ = nullptr;

    struct Snapshot {
        QString name;
        QString description;
        bool active = true;
        QString branch;
        std::optional<QString> venue;
    };
    Snapshot initial_;
};

} // namespace qiro::app::tables
