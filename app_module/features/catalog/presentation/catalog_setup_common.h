#pragma once

// What the setup wizard and the menu import share: the venues to choose from.

#include "features/catalog/presentation/catalog_setup_pages.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include "core/theme/app_spacing.h"
#include "features/catalog/data/catalog_import_client.h"
#include "features/catalog/presentation/catalog_page_widgets.h"
#include "features/catalog/state/catalog_module.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/venue_branch_fields.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiro::app::catalog {

using namespace parts;
namespace lenient = common::json::lenient;

// The venues a page may choose: the venue list, else the venues of the grouped branches.
inline QList<VenueChoice> venueChoicesOf(VenuesFeature *feature) {
    QList<VenueChoice> out;
    if (!feature) return out;
    for (AsyncState<QList<Venue>> *list : {&feature->venuesList(), &feature->groupedBranches()}) {
        const QList<Venue> *venues = list->valueOrNull();
        if (!venues || venues->isEmpty()) continue;
        for (const Venue &v : *venues)
            out << VenueChoice{v.id, v.name, int(v.branches.size())};
        break;
    }
    return out;
}

} // namespace qiro::app::catalog
