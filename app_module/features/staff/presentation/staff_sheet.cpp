/*
 * Builds the frame shared by the staff sheets, a header, a body layout and a footer layout, and
 * answers questions about access and venues. Nothing is cached here: canManage() reads the vendor
 * context at each call, and accessChanged tells listeners when to ask again. The venue methods all
 * read the same branches lookup.
 */
#include "features/staff/presentation/staff_sheet.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/staff/presentation/staff_sheet_parts.h"

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "shared/components/entity_metric_views.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/compact_ui.h"

#include <QVBoxLayout>

#include <algorithm>

namespace qiro::app::staff {

using namespace sheet_parts;

QIcon staffTabIcon(AppIcon icon, const ThemeData &theme) { return staffChipIcon(icon, theme); }
StaffSheet::StaffSheet(StaffSheetDeps deps, const QString &name, QWidget *parent)
    : compact::LayerSheet(parent), d_(deps) {
    setObjectName(name);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(AppSpacing::all(AppSpacing::lg));
    v->setSpacing(AppSpacing::m);
    addHeader(v, name);
    body_ = new QVBoxLayout;
    body_->setSpacing(AppSpacing::m);
    v->addLayout(body_);
    // The buttons stay under the body while a long sheet scrolls.
    foot_ = new QVBoxLayout(footer());
    foot_->setContentsMargins(0, 0, 0, 0);
    // The manage right follows the signed-in user's permissions at once.
    d_.app.vendorContext().watch(
        this, [this] { emit accessChanged(); }, false);
}

bool StaffSheet::canManage() const { return d_.app.vendorContext().state().canManage(QStringLiteral("employees")); }

// Groups the flat branch list by venue id, keeping venues in order of first appearance. Branches
// without a venue id share one entry.
QList<StaffVenue> StaffSheet::venues() const {
    QList<StaffVenue> out;
    const auto *items = d_.app.branchesLookup().valueOrNull();
    // An empty result can also mean the lookup has no value yet; venuesLoaded() tells the two
    // apart.
    if (!items) return out;
    for (const BranchLookupItem &b : *items) {
        const QString venueId = b.venueId.value_or(QString());
        auto it = std::find_if(out.begin(), out.end(), [&](const StaffVenue &v) { return v.id == venueId; });
        if (it == out.end()) {
            out.push_back(StaffVenue{venueId, b.venueName.value_or(QStringLiteral("مجموعه")), {}});
            // push_back may reallocate the list and invalidate the iterator, so it is taken again.
            it = out.end() - 1;
        }
        it->branches.push_back({b.id, b.name});
    }
    return out;
}

bool StaffSheet::venuesLoaded() const { return d_.app.branchesLookup().valueOrNull() != nullptr; }
// An error counts as a failure only while there is no value to show.
bool StaffSheet::venuesFailed() const { return d_.app.branchesLookup().state().hasError() && !venuesLoaded(); }

} // namespace qiro::app::staff
