#pragma once

#include "features/modifiers/data/modifier_inventory.h"
#include "features/modifiers/state/modifier_state.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QVBoxLayout;
class QWidget;

namespace qiro::app {
struct AppPageHeaderServices;
class FabVisibilityNotifier;
class InteractionTracker;
class Router;
class SpeedDialOptionsNotifier;
class StateBase;
class VendorContextController;
} // namespace qiro::app

namespace qiro::app::modifiers {

// A branch as the modifier forms list it.
struct ModifierBranchChoice {
    QString id;
    QString name;
    QString venueId;
    QString venueName;
};

// What every modifier page reads and writes through.
struct ModifierPageDeps {
    ModifierState &state;
    ModifierInventory &inventory;
    VendorContextController &context;
    InteractionTracker *tracker = nullptr;
    // The shell's floating button, hidden while a card's options are open over it.
    FabVisibilityNotifier *fab = nullptr;
    // The shell's speed dial, which the library fills per level.
    SpeedDialOptionsNotifier *speedDial = nullptr;
    const AppPageHeaderServices *headerServices = nullptr;
    std::optional<QString> location;
    Router *router = nullptr;
    // The vendor's branches in venue order (a lookup that loads on first use).
    std::function<QList<ModifierBranchChoice>()> branches;
    // True when the branch lookup failed and holds nothing: the forms then show no branch section.
    std::function<bool()> branchesFailed;
    // True while the lookup loads with nothing to show yet; `branchesSource` reports when that changes.
    std::function<bool()> branchesLoading;
    const StateBase *branchesSource = nullptr;

    ModifiersRepository &repository() const { return state.repository(); }
};

// The branch section of a form before its rows: hidden when the branch list failed (it never
// claims there are no branches then), a placeholder while the list loads, the "no branches" line
// when it is empty. Gives the branches to build rows for, or nothing while the list loads.
std::optional<QList<ModifierBranchChoice>> branchSectionChoices(const ModifierPageDeps &deps, QVBoxLayout *rows,
                                                                QWidget *heading, QWidget *box,
                                                                const QString &loadingName);

} // namespace qiro::app::modifiers
