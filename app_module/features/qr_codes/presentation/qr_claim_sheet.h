#pragma once

// The sheet that binds a label printed in advance to a table, a section, a
// branch or the whole venue, by its typed or scanned code.

#include "features/auth/domain/lookup_items.h"
#include "features/qr_codes/data/qr_codes_repository.h"
#include "features/qr_codes/data/qr_models.h"
#include "shared/widgets/sheet_layer.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>
#include <tuple>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace qiro::app {
class AppButton;
class AppSelectableChip;
class AppServices;
class VenueBranchPicker;
namespace tables {
class TableGroupsRepository;
class TablesRepository;
} // namespace tables
} // namespace qiro::app

namespace qiro::app::qr {

struct QrClaimDeps {
    QrCodesRepository &codes;
    tables::TablesRepository &tables;
    tables::TableGroupsRepository &groups;
    AppServices &app;
};

class QrClaimSheet : public compact::LayerSheet {
    Q_OBJECT
public:
    explicit QrClaimSheet(QrClaimDeps deps, QWidget *parent = nullptr);

    // A scanned text as the code field takes it: what follows the last
    // "/qr/", up to its first "?".
    static QString codeFromScan(const QString &text);

    QString type() const { return type_; }
    void setType(const QString &type);
    void setBranch(const std::optional<QString> &branchId);
    void setTableGroup(const std::optional<QString> &id);
    void setTable(const std::optional<QString> &id);
    // What a scan brings: the code goes into its field.
    void takeScan(const QString &text);
    QCoro::Task<void> scan();
    QCoro::Task<void> submit();
    bool isSubmitting() const { return submitting_; }
    QString errorText() const;

signals:
    // A claim went through (with the code it made), or the user left.
    void done(bool claimed, const qiro::app::qr::QrCode &code);

private:
    void rebuildScope();
    void placeVenueBranch();
    void setError(const QString &text);
    QCoro::Task<void> loadBranches();
    QCoro::Task<void> loadLists();

    QrClaimDeps d_;
    QString type_ = QStringLiteral("table");
    std::optional<QString> venueId_, branchId_, tableGroupId_, tableId_;
    bool submitting_ = false;
    std::optional<std::vector<BranchLookupItem>> branches_;
    std::optional<std::vector<std::tuple<QString, QString, std::optional<int>>>> sections_;
    std::optional<std::vector<std::tuple<QString, QString, QString>>> tables_;
    QString sectionsError_, tablesError_, listsBranch_;
    quint64 listsToken_ = 0;

    QLabel *error_ = nullptr;
    QLineEdit *code_ = nullptr;
    QLineEdit *name_ = nullptr;
    std::vector<std::pair<QString, AppSelectableChip *>> chips_;
    QWidget *venueBranchHost_ = nullptr;
    QVBoxLayout *venueBranchLayout_ = nullptr;
    VenueBranchPicker *venueBranch_ = nullptr;
    QVBoxLayout *scopeLayout_ = nullptr;
    AppButton *submit_ = nullptr;
    AppButton *cancel_ = nullptr;
};

} // namespace qiro::app::qr
