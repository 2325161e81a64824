#pragma once

#include "features/modifiers/presentation/modifier_page_deps.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace qiro::app {
class AppButton;
class QiroRefreshIndicator;
class AppTextField;
class AppSelectableChip;
class PagedListPage;
class SpeedDialRegistrar;
} // namespace qiro::app

namespace qiro::app::modifiers {

// Where a child-group link hangs: the id in the child-group paths (a group's
// or an item's) and the group whose nesting must not loop back to itself.
struct ChildGroupParent {
    QString id;
    QString ownerGroupId;
};

// The forms, each in the app's sheet; each completes with true after a save or delete.
QCoro::Task<std::optional<QVariant>> showModifierGroupForm(QWidget *context, ModifierPageDeps deps,
                                                           std::optional<QString> groupId);
QCoro::Task<std::optional<QVariant>> showModifierItemForm(QWidget *context, ModifierPageDeps deps, QString groupId,
                                                          std::optional<QString> itemId);
QCoro::Task<std::optional<QVariant>> showChildGroupForm(QWidget *context, ModifierPageDeps deps,
                                                        ChildGroupParent parent, std::optional<QString> childGroupId);

// Whether linking `group` under `parentGroupId` would nest the parent inside itself.
bool wouldCreateCycle(const ModifierGroup &group, const QString &parentGroupId);

// "/modifier-groups": the library, drilled into groups and their child groups
// without leaving the screen.
class ModifierGroupsListPage : public QWidget {
    Q_OBJECT
public:
    explicit ModifierGroupsListPage(ModifierPageDeps deps, QWidget *parent = nullptr);
    ~ModifierGroupsListPage() override;

    const QList<ModifierGroup> &stack() const { return stack_; }
    void pushGroup(const ModifierGroup &group);
    void popGroup();
    void jumpToDepth(int depth);
    void popToRoot();
    void setSearchQuery(const QString &text);
    void setFilter(const QString &filter);
    // The groups the root shows now (after search and filter).
    QList<ModifierGroup> shownGroups() const;
    // Reloads what the level shows (a pull, a retry); completes with the new answer.
    QCoro::Task<void> refreshLevel();
    // The slide between levels and the level it draws leaving.
    static constexpr int kLevelTransitionMs = 280;
    bool isTransitioning() const;
    const QList<ModifierGroup> &previousStack() const { return previousStack_; }
    bool lastMoveWasForward() const { return isForward_; }

    QCoro::Task<void> openCreateGroupModal();
    QCoro::Task<void> openEditGroupModal(ModifierGroup group);
    QCoro::Task<void> deleteGroup(ModifierGroup group);
    QCoro::Task<void> openCreateItemModal(QString groupId);
    QCoro::Task<void> openEditItemModal(QString groupId, QString itemId);
    QCoro::Task<void> deleteItem(ModifierItem item, QString groupId);
    QCoro::Task<void> openAddChildGroupModal(QString parentGroupId);
    QCoro::Task<void> removeChildGroup(QString parentGroupId, QString childGroupId);
    // The page of its own of an item or of a group (a route); the level reloads on return.
    QCoro::Task<void> openPage(QString path);

signals:
    void rendered();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moveTo(QList<ModifierGroup> stack, bool forward);
    void placeLevels(double t);
    void render();
    void renderHeader();
    void renderGroup();
    void watchTop();
    void refresh();
    void registerSpeedDial();
    QList<ModifierGroup> filtered(const QList<ModifierGroup> &all) const;
    void fitCard(QWidget *card) const;
    void updateCount();

    ModifierPageDeps deps_;
    QList<ModifierGroup> stack_;
    QList<ModifierGroup> previousStack_;
    bool isForward_ = true;
    int levelX_ = 0;
    QiroRefreshIndicator *pull_ = nullptr;
    QLabel *leaving_ = nullptr;
    QVariantAnimation *transition_ = nullptr;
    QString search_;
    QString filter_ = QStringLiteral("all");
    QVBoxLayout *headerLayout_ = nullptr;
    // The library level: the shared list page; a drilled-in level is drawn in groupLevel_ above it.
    PagedListPage *list_ = nullptr;
    QWidget *groupLevel_ = nullptr;
    QVBoxLayout *groupBody_ = nullptr;
    QWidget *skeleton_ = nullptr;
    QLabel *count_ = nullptr;
    QHash<QString, QPointer<AppSelectableChip>> filterChips_;
    QScrollArea *scroll_ = nullptr;
    AppTextField *searchField_ = nullptr;
    QMetaObject::Connection topConnection_;
    bool wide_ = false;
    QPointer<QWidget> headerWindow_; // the window the header was made in
    SpeedDialRegistrar *speedDial_ = nullptr;

public:
    static constexpr int kCardsPerBatch = 12;
    // The library's cards made so far.
    int rootCardCount() const;
};

// "/modifier-groups/:id": one group's rules and items.
class ModifierGroupDetailPage : public QWidget {
    Q_OBJECT
public:
    ModifierGroupDetailPage(ModifierPageDeps deps, QString groupId, QWidget *parent = nullptr);

    QCoro::Task<void> loadData();
    const std::optional<ModifierGroup> &group() const { return group_; }
    const QList<ModifierItem> &items() const { return items_; }
    QCoro::Task<void> openItemForm(std::optional<QString> itemId);
    QCoro::Task<void> openItemPage(QString itemId);

signals:
    void loaded();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void placeFab();
    QCoro::Task<void> editGroup();
    QCoro::Task<void> deleteGroup();

    ModifierPageDeps deps_;
    QString groupId_;
    bool loading_ = true;
    std::optional<QString> error_;
    std::optional<ModifierGroup> group_;
    QList<ModifierItem> items_;
    QVBoxLayout *header_ = nullptr;
    QVBoxLayout *body_ = nullptr;
    AppButton *fab_ = nullptr;
};

// "/modifier-items/:groupId/:itemId": one item, its inventory link and its child groups.
class ModifierItemDetailPage : public QWidget {
    Q_OBJECT
public:
    ModifierItemDetailPage(ModifierPageDeps deps, QString groupId, QString itemId, QWidget *parent = nullptr);

    QCoro::Task<void> loadData();
    const std::optional<ModifierItem> &item() const { return item_; }
    const std::optional<ModifierFormula> &formula() const { return formula_; }
    // Opens a path below this page and reloads when it comes back with true.
    QCoro::Task<void> openBelow(QString suffix);
    // Opens another page (a child group's) and reloads when it comes back.
    QCoro::Task<void> openGroupPage(QString path);
    QCoro::Task<void> unlinkChildGroup(QString childGroupId);

signals:
    void loaded();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void placeFab();
    QCoro::Task<void> deleteItem();

    ModifierPageDeps deps_;
    QString groupId_;
    QString itemId_;
    static constexpr int kStackChipsBelow = 360;
    bool stackedChips_ = false;
    AppButton *fab_ = nullptr;
    bool loading_ = true;
    std::optional<QString> error_;
    std::optional<ModifierItem> item_;
    std::optional<ModifierFormula> formula_;
    QVBoxLayout *header_ = nullptr;
    QVBoxLayout *body_ = nullptr;
};

} // namespace qiro::app::modifiers
