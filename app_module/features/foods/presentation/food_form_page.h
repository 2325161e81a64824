#pragma once

// The food form.

#include "features/foods/presentation/foods_pages.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace qiro::app {

// The food form: essential fields, images and categories, then the dietary tags.
// Closes with the result map (create/update), true after a delete, or nothing.
class FoodFormPage {
public:
    static QCoro::Task<std::optional<QVariant>> show(QWidget *context, FoodsPageDeps deps,
                                                     std::optional<QString> foodId, std::optional<QString> categoryId,
                                                     int initialScreen = 0);
    // Builds the sheet around a ready state (loaded or new).
    // `venues`: the venue select's choices and the branches screen's list; none: the
    // select is left out and the branches screen reads them itself. `tagsFailed`: the
    // dietary tags could not be read (the tags screen says so); `groupsFailed`, the same for the
    // modifier groups.
    static QiroBottomSheet *build(FoodsPageDeps deps, FoodFormState *state, std::vector<common::json::Json> categories,
                                  std::vector<common::json::Json> tags,
                                  std::vector<common::json::Json> modifierGroups = {},
                                  std::optional<FoodVenueLists> venues = std::nullopt, bool tagsFailed = false,
                                  bool groupsFailed = false, bool categoriesFailed = false);
    // The sheet that says why a food could not be read: true when its retry was chosen.
    // Offline it is the offline sheet, which turns into the error sheet once the app is back online.
    static QCoro::Task<bool> showLoadError(QWidget *context, QString message, IsOfflineState *offline = nullptr);
};

} // namespace qiro::app
