#pragma once

// Small pieces the catalog screens share: labels, error texts, card data.

#include "features/catalog/domain/catalog_models.h"
#include "shared/widgets/themed_label.h"

#include <QString>

#include <exception>

class QLayout;
class QWidget;

namespace qiro::app {
struct CategoryCardData;
struct MenuCardData;
struct FoodCardData;
} // namespace qiro::app

namespace qiro::app::catalog::parts {

ThemedLabel *text(const QString &value, int size = 14, int weight = 400, bool muted = false, QWidget *parent = nullptr);
ThemedLabel *heading(const QString &value, int size = 16, QWidget *parent = nullptr);
// The failure's message: an AppError's own, the offline notice's, else the exception text.
QString errorText(const std::exception_ptr &e);
bool isOfflineQueued(const std::exception_ptr &e);
// The failure's message, or `fallback` when it is no AppError.
QString appErrorTextOr(const std::exception_ptr &e, const QString &fallback);
std::optional<int> httpStatusOf(const std::exception_ptr &e);
void clearLayout(QLayout *layout);

MenuCardData menuCard(const Menu &m);
CategoryCardData categoryCard(const Category &c);
FoodCardData foodCard(const Food &f);

// A status line: a green check and "فعال", or a grey cancel mark and "غیرفعال".
QWidget *activeLine(bool active, QWidget *parent = nullptr);

// Whether a menu is offered in the branch: an entry of "branch_menus" names it
// by "branch_id", "branchId", "id" or the "id" of its "branch", else by its own text.
bool menuServesBranch(const Menu &menu, const QString &branchId);

} // namespace qiro::app::catalog::parts
