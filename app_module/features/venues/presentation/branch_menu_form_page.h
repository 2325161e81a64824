/*
 * Declares the sheet for one menu on a branch, with its form state held in plain members from
 * which the widgets are redrawn. Callers and tests can drive it through the public setters,
 * inspect the next request with body() and await loadData() or save() directly. The setters check
 * the rights and saving_ themselves, except setTableGroups(), which just replaces the offered
 * choices.
 */
#pragma once

#include "features/catalog/domain/catalog_models.h"
#include "features/venues/domain/branch_menu.h"
#include "features/venues/presentation/venue_page_context.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QMap>

#include <memory>
#include <vector>

namespace qiro::app {

class AppButton;
class AppSelectInputField;
class AppSwitchCard;
class AppTextController;
class AppTextField;

// The settings of one menu on a branch: assigns a catalog menu, or edits an
// assignment's display name, out-of-hours behaviour, active flag and table
// groups. Closes with true after a save.
class BranchMenuFormPage : public QiroBottomSheet {
    Q_OBJECT
public:
    // Without a branchMenuId the page creates an assignment; with one it edits that assignment.
    // The mode does not change afterwards.
    BranchMenuFormPage(VenuePageContext ctx, QString venueId, QString branchId,
                       std::optional<QString> branchMenuId = std::nullopt, QWidget *parent = nullptr);
    ~BranchMenuFormPage() override;

    bool isEditing() const { return branchMenuId_.has_value(); }
    bool isLoading() const { return loading_; }
    bool isSaving() const { return saving_; }
    const std::optional<QString> &loadError() const { return loadError_; }
    bool isFormDirty() const;
    // Messages by request field name, such as "menu_id", from the last save that failed
    // validation; emptied when the next save starts.
    const QMap<QString, QString> &fieldErrors() const { return errors_; }

    void setMenuId(std::optional<QString> id);
    void setBehavior(const QString &value);
    void setActive(bool on);
    void setTableGroups(QList<BranchTableGroupChoice> groups);
    void toggleTableGroup(const QString &id, bool selected);
    // The body the next save sends.
    Json body() const;
    QCoro::Task<void> loadData();
    QCoro::Task<void> save();

    AppTextController *displayNameText() const { return displayName_; }
    AppSelectInputField *menuField() const { return menuField_; }
    AppButton *saveButton() const { return save_; }

private:
    bool canManage() const;
    // False during a save as well, so the form cannot drift from the body already sent.
    bool editable() const { return canManage() && !saving_; }
    void takeSnapshot();
    void rebuild();
    void refreshFooter();

    VenuePageContext ctx_;
    QString venueId_, branchId_;
    std::optional<QString> branchMenuId_;
    std::optional<QString> menuId_;
    AppTextController *displayName_;
    // Has no input on the form. An edit loads it and sends it back unchanged; a new assignment
    // sends 0.
    qint64 sortOrder_ = 0;
    QString behavior_ = QStringLiteral("hide");
    bool active_ = true;
    QStringList selectedGroups_; // in selection order
    // Set by any toggle, even one that is undone, and reset by a load in edit mode. It decides
    // whether an edit sends table_group_ids.
    bool groupsTouched_ = false;
    // Field values at the last load or save, against which isFormDirty() compares.
    struct Snapshot {
        std::optional<QString> menuId;
        QString displayName;
        QString behavior = QStringLiteral("hide");
        bool active = true;
        QStringList groups;
    } initial_;
    // Starts true so that Save stays disabled until the first load has ended.
    bool loading_ = true;
    bool saving_ = false;
    std::optional<QString> loadError_;
    QMap<QString, QString> errors_;
    std::vector<catalog::Menu> menus_;
    QList<BranchTableGroupChoice> groups_;
    QWidget *body_ = nullptr;
    QWidget *footer_ = nullptr;
    // Null unless the form itself is on screen; replaced by each rebuild that draws it.
    AppSelectInputField *menuField_ = nullptr;
    AppButton *save_ = nullptr;
    QWidget *noRights_ = nullptr;
    // Shared with running coroutines, which outlive the page if it closes during a request.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app
