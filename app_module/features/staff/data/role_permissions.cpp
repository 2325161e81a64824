/*
 * Sorts a flat permission catalogue into modules and groups for a form, and answers what is ticked
 * or locked against a list of selected ids. Only the ids are stored; ticks and locks are worked
 * out from them and the catalogue on each call, so both must use the same ids. For an owner role
 * the ticks read as granted and the toggles change nothing.
 */
#include "features/staff/data/role_permissions.h"

#include <algorithm>

namespace qiro::app::staff {

QList<PermissionModel> PermissionModule::all() const {
    QList<PermissionModel> out;
    for (const PermissionGroup &g : groups)
        out += g.permissions;
    return out;
}

// Finds or appends the module, then the group inside it. A catalogue of orders, menus, orders
// gives operations with one orders group of two permissions, then catalog with menus.
QList<PermissionModule> groupPermissionsByModule(const QList<PermissionModel> &catalogue) {
    QList<PermissionModule> out;
    for (const PermissionModel &p : catalogue) {
        const QString module = p.moduleGroup();
        auto m = std::find_if(out.begin(), out.end(), [&](const PermissionModule &x) { return x.key == module; });
        if (m == out.end()) {
            out.push_back(PermissionModule{module, {}});
            // Appending can move the list's storage, so the iterator is taken again.
            m = out.end() - 1;
        }
        auto g = std::find_if(m->groups.begin(), m->groups.end(),
                              [&](const PermissionGroup &x) { return x.key == p.group; });
        if (g == m->groups.end()) {
            m->groups.push_back(PermissionGroup{p.group, {}});
            g = m->groups.end() - 1;
        }
        g->permissions.push_back(p);
    }
    return out;
}

RolePermissionSelection::RolePermissionSelection(QList<PermissionModel> catalogue, bool ownerRole, QStringList selected)
    : catalogue_(std::move(catalogue)), owner_(ownerRole) {
    // Drops empty and repeated ids and keeps the first order, so a save sends an id once.
    for (const QString &id : selected)
        if (!id.isEmpty() && !selected_.contains(id)) selected_ << id;
}

std::optional<PermissionModel> RolePermissionSelection::viewOf(const QString &group) const {
    for (const PermissionModel &p : catalogue_)
        if (p.group == group && p.isReadOnly()) return p;
    return std::nullopt;
}

bool RolePermissionSelection::viewGranted(const QString &group) const {
    if (owner_) return true;
    const std::optional<PermissionModel> view = viewOf(group);
    return !view || selected_.contains(view->id);
}

bool RolePermissionSelection::isLocked(const PermissionModel &p) const {
    return !owner_ && p.isManage() && !viewGranted(p.group);
}

// A selected manage id whose group's view is missing reads as unticked though it stays in the
// list.
bool RolePermissionSelection::isTicked(const PermissionModel &p) const {
    if (owner_) return true;
    return selected_.contains(p.id) && (p.isReadOnly() || viewGranted(p.group));
}

void RolePermissionSelection::toggle(const PermissionModel &p) {
    if (owner_) return;
    if (p.isReadOnly()) {
        if (selected_.contains(p.id)) {
            selected_.removeAll(p.id);
            // Dropping the view drops the group's manage ids too, so none stays behind as a hidden
            // grant.
            for (const PermissionModel &other : catalogue_)
                if (other.group == p.group && other.isManage()) selected_.removeAll(other.id);
        } else {
            // Manage ids already held as hidden grants show as ticked again from here on.
            selected_ << p.id;
        }
        return;
    }
    if (!viewGranted(p.group)) return;
    if (selected_.contains(p.id))
        selected_.removeAll(p.id);
    else
        selected_ << p.id;
}

bool RolePermissionSelection::allSelected(const QList<PermissionModel> &permissions) const {
    for (const PermissionModel &p : permissions)
        if (!selected_.contains(p.id)) return false;
    return true;
}

void RolePermissionSelection::toggleAll(const QList<PermissionModel> &permissions) {
    if (owner_) return;
    // Decided before the loop, because the loop changes the selection this answer rests on.
    const bool clear = allSelected(permissions);
    for (const PermissionModel &p : permissions) {
        if (clear)
            selected_.removeAll(p.id);
        else if (!selected_.contains(p.id))
            selected_ << p.id;
    }
}

QStringList RolePermissionSelection::hiddenGrants() const {
    QStringList out;
    if (owner_) return out;
    for (const PermissionModel &p : catalogue_)
        if (selected_.contains(p.id) && isLocked(p)) out << p.id;
    return out;
}

QStringList RolePermissionSelection::idsToSave() const {
    // A kept grant whose group's view is not selected goes too: the role had it.
    return selected_;
}

} // namespace qiro::app::staff
