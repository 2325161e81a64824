#pragma once

// One QR code's form (name, scope with its branch, section or table, and
// status; "/qr-codes/new" and the edit sheets).

#include "features/qr_codes/data/qr_models.h"
#include "shared/widgets/sheet_layer.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QWidget>

#include <functional>
#include <optional>
#include <tuple>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace qiro::app {
class AppButton;
class AppSelectInputField;
class AppServices;
class VenueBranchPicker;
namespace tables {
class TableGroupsRepository;
class TablesRepository;
} // namespace tables
} // namespace qiro::app

namespace qiro::app::qr {

class QrCodesRepository;
struct QrCodePayload;

struct QrFormDeps {
    QrCodesRepository &codes;
    tables::TablesRepository &tables;
    tables::TableGroupsRepository &groups;
    AppServices &app;
};

// What the form holds, apart from its widgets.
struct QrFormValues {
    QString name;
    std::optional<QString> venueId;
    std::optional<QString> branchId;
    std::optional<QString> tableGroupId;
    std::optional<QString> tableId;
    QString type = QStringLiteral("branch");
    QString status = QStringLiteral("active");

    static QrFormValues of(const std::optional<QrCode> &code);
    bool operator==(const QrFormValues &) const = default;
    // A new type clears what lies under it: "venue" the branch, section and
    // table; "branch" the section and table; "table_group" the table.
    void setType(const QString &type);
    // The banner's message when the scope is incomplete, else none.
    std::optional<QString> scopeProblem() const;
    QrCodePayload payload() const;
};

// The form's content: in a sheet (showQrCodeFormSheet) or on its own page.
class QrCodeForm : public QWidget {
    Q_OBJECT
public:
    QrCodeForm(QrFormDeps deps, std::optional<QrCode> code, QWidget *parent = nullptr);

    bool isEditing() const { return code_.has_value(); }
    bool isDirty() const;
    const QrFormValues &values() const { return values_; }
    QCoro::Task<void> submit();
    // Its close button: at once when clean; with changes only once the user
    // confirmed leaving them.
    void requestClose();
    // The submit row, handed to a sheet's footer; the sheet's header then carries the title.
    QWidget *takeFooter();

signals:
    // true after a save, false when the user left through its close button.
    void done(bool saved);
    void dirtyChanged(bool dirty);

private:
    void rebuildScope();
    // The venue and branch selects, made once the branches are known.
    void placeVenueBranch();
    void refreshVenueBranch();
    void refreshHeader();
    QCoro::Task<void> loadBranches();
    QCoro::Task<void> loadScopeLists();
    void showBanner(const QString &text);
    void setFieldErrors(const QMap<QString, QString> &errors);

    QrFormDeps d_;
    std::optional<QrCode> code_;
    QrFormValues values_;
    QrFormValues initial_;
    bool manage_ = false;
    bool submitting_ = false;
    QMap<QString, QString> fieldErrors_;
    struct BranchChoice {
        QString id, name, venueId, venueName;
    };
    std::optional<std::vector<BranchChoice>> branches_;
    // Per branch: its sections (id, name, tables) and tables (id, name, branch name).
    std::optional<std::vector<std::tuple<QString, QString, std::optional<int>>>> sections_;
    std::optional<std::vector<std::tuple<QString, QString, QString>>> tables_;
    QString sectionsError_, tablesError_;
    QString listsBranch_;
    quint64 listsToken_ = 0;

    QLabel *title_ = nullptr;
    QLabel *chip_ = nullptr;
    QLabel *banner_ = nullptr;
    QLineEdit *name_ = nullptr;
    AppSelectInputField *type_ = nullptr;
    AppSelectInputField *status_ = nullptr;
    QWidget *scope_ = nullptr;
    QVBoxLayout *scopeLayout_ = nullptr;
    // Above the rebuilt part of the scope: kept, so its pickers stay open over a rebuild.
    QWidget *venueBranchHost_ = nullptr;
    QVBoxLayout *venueBranchLayout_ = nullptr;
    VenueBranchPicker *venueBranch_ = nullptr;
    QLabel *sheetTitle_ = nullptr;
    QWidget *footer_ = nullptr;
    AppButton *submit_ = nullptr;
    bool shownDirty_ = false;
    bool askingToLeave_ = false;
};

// `sheet` on a dimmed layer over `host`, scrolling when taller than it; the
// layer goes when the sheet finishes or is closed from outside.
compact::SheetLayer *showQrSheetLayer(compact::LayerSheet *sheet, QWidget *host);

// The form in a sheet over `host`; `done` gets whether it saved (false also
// when the sheet was closed by its own means).
void showQrCodeFormSheet(QrFormDeps deps, std::optional<QrCode> code, QWidget *host, std::function<void(bool)> done);

} // namespace qiro::app::qr
