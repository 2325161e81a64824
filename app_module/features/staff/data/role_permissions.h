#pragma once

// The permissions a role form edits: the catalogue grouped by module and
// group, and the rule that a group's manage permissions need its view
// permission. A grant the form shows unticked (a manage permission without
// its group's view) is listed as hidden and still sent by a save: the role
// had it, and the form does not take it away unasked.

#include "features/staff/data/staff_models.h"

#include <QPair>

namespace qiro::app::staff {

struct PermissionGroup {
    QString key;
    QList<PermissionModel> permissions; // catalogue order
};
struct PermissionModule {
    QString key;
    QList<PermissionGroup> groups;
    QList<PermissionModel> all() const;
};

// Modules and groups in the order their first permission comes.
QList<PermissionModule> groupPermissionsByModule(const QList<PermissionModel> &catalogue);

class RolePermissionSelection {
public:
    RolePermissionSelection() = default;
    RolePermissionSelection(QList<PermissionModel> catalogue, bool ownerRole, QStringList selected);

    void setCatalogue(QList<PermissionModel> catalogue) { catalogue_ = std::move(catalogue); }
    const QStringList &selected() const { return selected_; }
    bool isSelected(const QString &id) const { return selected_.contains(id); }

    // The group's view permission (its first ".view"), if it has one.
    std::optional<PermissionModel> viewOf(const QString &group) const;
    // A group without a view permission counts as granted: its permissions
    // tick on their own.
    bool viewGranted(const QString &group) const;
    bool isLocked(const PermissionModel &permission) const;
    bool isTicked(const PermissionModel &permission) const;

    void toggle(const PermissionModel &permission);
    // Clears the list when all of it is selected, else selects all of it.
    void toggleAll(const QList<PermissionModel> &permissions);
    bool allSelected(const QList<PermissionModel> &permissions) const;

    // Selected manage permissions whose group's view is not selected.
    QStringList hiddenGrants() const;
    // What a save sends: the whole selection, hidden grants included.
    QStringList idsToSave() const;

private:
    QList<PermissionModel> catalogue_;
    bool owner_ = false;
    QStringList selected_;
};

} // namespace qiro::app::staff
