#pragma once

// Small pieces the catalog screens share: labels, error texts, card data.

#include "features/catalog/domain/catalog_models.h"
#include "shared/components/search_select.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/themed_label.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>

class QLayout;
class QVBoxLayout;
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
bool isOfflineQueued(const std::exception_ptr &e);
// The failure's message, or `fallback` when it is no AppError.
std::optional<int> httpStatusOf(const std::exception_ptr &e);
// Buttons side by side, one above the other when the row is too narrow for
// every label (a button is never narrower than its label).
QWidget *buttonRow(QList<AppButton *> buttons, Qt::Alignment sideBySide = {});

MenuCardData menuCard(const Menu &m);
CategoryCardData categoryCard(const Category &c);
FoodCardData foodCard(const Food &f);

// A status line: a green check and "فعال", or a grey cancel mark and "غیرفعال".
QWidget *activeLine(bool active, QWidget *parent = nullptr);

// A detail page's frame: its column (the pages' margins) and, with the view
// right, an empty slot on top for the header the page fills; without the
// right the column shows the unauthorised view and the slot is null.
QWidget *detailPageFrame(QWidget *page, bool canView, const QString &section, QVBoxLayout *&column);

// A detail page's body when its record failed to load: the error, and a
// retry button centred below it.
void addLoadError(QVBoxLayout *body, const QString &error, const QString &retryName, bool primary,
                  std::function<void()> retry);
// The card at the head of a detail page: its title, the record's
// description (when it has one) and its active line.
QWidget *detailCard(const QString &name, const QString &title, const std::optional<QString> &description, bool active);

// Records with an id and a name (menus, categories, foods) as picker items.
template <class Records>
QList<SearchSelectItem> searchItems(const Records &records, AppIcon icon) {
    QList<SearchSelectItem> items;
    for (const auto &r : records) {
        SearchSelectItem item;
        item.value = r.id;
        item.label = r.name;
        item.icon = icon;
        items << item;
    }
    return items;
}

// An attach action of a detail page: the candidates (the first page of a
// list), the user's pick in a search dialog, then the attach call with
// {idKey: the pick, "sort_order": 0, "is_active": true}. A failure shows its
// toast; true once attached.
struct AttachTexts {
    QString pickTitle, searchHint;
    QString listFailed;   // the candidates did not load
    QString attachFailed; // followed by the failure's text
    const char *idKey;
};
using AttachCandidates = std::function<QCoro::Task<QList<SearchSelectItem>>()>;
using AttachCall = std::function<QCoro::Task<void>(Json body)>;
QCoro::Task<bool> pickAndAttach(QWidget *host, AttachCandidates candidates, AttachCall attach, AttachTexts texts);

// Whether a menu is offered in the branch: an entry of "branch_menus" names it
// by "branch_id", "branchId", "id" or the "id" of its "branch", else by its own text.
bool menuServesBranch(const Menu &menu, const QString &branchId);

} // namespace qiro::app::catalog::parts
