#pragma once

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "features/shell/domain/sidebar_navigation_item.h"
#include "features/shell/presentation/shell_services.h"
#include "shared/widgets/app_icon_button.h"

class QGraphicsOpacityEffect;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace qiro::app {

class AppIconButton;
class SidebarRow;
class SidebarGroupBody;

// The navigation column of the wide layout: the logo, the whole navigation
// tree (a direct entry and five groups), the place-order button, the user
// card with sign-out. Marks the page on screen, opens its group, locks what
// the role may not view.
class SideNavigation : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;
    // A group's pages fade in or out and the chevron turns in this time.
    static constexpr int kGroupMotionMs = 200;

    SideNavigation(ShellServices services, ShellNavigationContext &navigation, QWidget *parent = nullptr);

    QString currentPath() const { return path_; }
    // Follows the router's location: marks the entry and opens its group.
    void syncPath(const QString &path);
    const QSet<QString> &expandedGroups() const { return expanded_; }
    void toggleGroup(QString key, bool active);
    // Goes to an entry's page, or explains that access is missing.
    void navigateTo(const QString &path, const QString &label, bool locked,
                    const SidebarNavigationItem *item = nullptr);
    bool isLocked(const SidebarNavigationItem &item) const;
    // 0 closed, 1 open; in between while the group opens or closes.
    qreal groupProgress(const QString &key) const;
    // The running open/close animation of a group, if any was started.
    QVariantAnimation *groupAnimation(const QString &key) const { return groupAnims_.value(key); }
    SidebarGroupBody *groupBody(const QString &key) const { return bodies_.value(key); }
    SidebarRow *row(const QString &key) const;
    QWidget *placeOrderButton() const { return placeOrder_; }
    // Greys the place-order button out while the vendor has no food yet.
    void syncPlaceOrder();
    QAbstractButton *signoutButton() const { return signout_; }
    QWidget *userCard() const { return userCard_; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    friend class SidebarRow;
    // Keeps the list where the user scrolled it unless `revealActiveEntry`.
    void rebuild(bool revealActiveEntry = false);
    // What the list shows from the navigation's state: the pending dot and the
    // rights. A count that moves without changing it builds nothing.
    QString shownState() const;
    void rebuildUser();
    void updateRows();
    void revealActive();
    void animateGroup(QString key, bool open);
    void applyGroupProgress(const QString &key);

    ShellServices s_;
    ShellNavigationContext &nav_;
    QString path_;
    std::optional<QString> lastSyncedPath_;
    QSet<QString> expanded_;
    QHash<QString, QVariantAnimation *> groupAnims_;
    QHash<QString, QPointer<SidebarGroupBody>> bodies_;
    QScrollArea *scroll_ = nullptr;
    // The place a rebuilt list goes back to while its groups measure themselves.
    std::optional<int> keepScroll_;
    QWidget *list_ = nullptr;
    QVBoxLayout *bottom_ = nullptr;
    QList<SidebarRow *> rows_;
    QString builtState_;
    QPointer<QWidget> placeOrder_;
    QPointer<QWidget> userCard_;
    QPointer<QAbstractButton> signout_;
};

// One row of the column: a direct entry, a group header or a group's page.
class SidebarRow : public QWidget {
    Q_OBJECT
public:
    enum class Kind { direct, header, sub };
    SidebarRow(Kind kind, SidebarNavigationItem item, SideNavigation *nav, QWidget *parent = nullptr);

    Kind kind() const { return kind_; }
    const SidebarNavigationItem &item() const { return item_; }
    bool isActive() const;
    bool isLocked() const { return locked_; }
    bool hasBadge() const { return badge_; }
    bool isExpanded() const;
    void setFlags(bool locked, bool badge, bool first, bool last);
    void tap();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    void paintRail(QPainter &p, bool rtl);
    Kind kind_;
    SidebarNavigationItem item_;
    SideNavigation *nav_;
    bool locked_ = false, badge_ = false, first_ = false, last_ = false, hover_ = false;
    QWidget *dot_ = nullptr;
};

// The pages of one group below its header; clips and fades them while the
// group opens or closes.
class SidebarGroupBody : public QWidget {
    Q_OBJECT
public:
    explicit SidebarGroupBody(QWidget *parent = nullptr);
    void addRow(SidebarRow *row);
    void setProgress(qreal progress);
    qreal progress() const { return progress_; }
    int fullHeight() const;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QList<SidebarRow *> rows_;
    QGraphicsOpacityEffect *fade_;
    qreal progress_ = 1;
};

} // namespace qiro::app
