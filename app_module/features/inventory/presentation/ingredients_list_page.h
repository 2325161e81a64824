#pragma once

// The vendor's ingredients: a server-side search, a page at a time with load
// more, and the ingredient form for a new or a tapped one.

#include "features/inventory/data/inventory_models.h"
#include "features/inventory/presentation/inventory_page_deps.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace qiro::app {
class PagedListPage;
}

namespace qiro::app::inventory {

class IngredientsListPage : public QWidget {
    Q_OBJECT
public:
    explicit IngredientsListPage(InventoryPageDeps deps, QWidget *parent = nullptr);

    void setSearchText(const QString &text);
    // The form for a new ingredient (none) or an existing one; the list reloads when it closes with true.
    // Opens the form on the details (0) or usage figures (1) screen.
    void openForm(const std::optional<QString> &ingredientId, int screen = 0);

signals:
    void rendered();

protected:
    void changeEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QWidget *newCard(const Ingredient &ingredient);
    QCoro::Task<void> showOptions(QWidget *card, Ingredient ingredient);
    QCoro::Task<void> deleteIngredient(Ingredient ingredient);
    // The count line and the empty view's words for the search in force.
    void showSearch();
    // Cards of the two-column grid share one height; a single column lets each keep its own.
    void fitCards();

    InventoryPageDeps deps_;
    QVBoxLayout *outer_ = nullptr;
    PagedListPage *list_ = nullptr;
    QLabel *count_ = nullptr;
    QLineEdit *search_ = nullptr;
    bool queued_ = false;
};

} // namespace qiro::app::inventory
