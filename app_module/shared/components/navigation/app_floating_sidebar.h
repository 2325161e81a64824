#pragma once

#include <QCoro/QCoroTask>
#include <QVariant>
#include <QWidget>

#include <functional>

#include "shared/components/navigation/nav_icons.h"

class QScrollArea;
class QVariantAnimation;

namespace qiro::app {

class NavigationContext;
class Router;

// One entry of the floating sidebar; `onTap` is the caller's (as a rule it
// closes the sidebar and goes to the page).
struct SidebarItem {
    NavGlyph icon = NavGlyph::add;
    QString label;
    std::function<void()> onTap;
    bool isActive = false;
};

// A section's page list on narrow windows: a 280-wide panel sliding in at the
// top start corner over a dimmed window, with the logo, the title and the
// entries. Completes with the result it was closed with, or nothing at once
// on a wide window, when the shell's sidebar shows or one is already open.
QCoro::Task<QVariant> showAppFloatingSidebar(QWidget *context, QList<SidebarItem> items, QString title,
                                             std::function<bool(const QWidget *)> hasDesktopSidebar = {});
// Closes the open floating sidebar (its entries call this before navigating).
void closeAppFloatingSidebar(QVariant result = {});
bool isAppFloatingSidebarOpen();

// Where a section's entry leads: the router's go (replaces the location).
using SidebarGo = std::function<void(const QString &path)>;

// The operations section: "عملیات" with its six pages, the current one marked;
// an entry closes the sidebar and goes to its page unless it is the current one.
QList<SidebarItem> operationSidebarItems(const QString &currentPath, const SidebarGo &go);
QList<SidebarItem> operationSidebarItems(const QString &currentPath, NavigationContext &navigation);
QCoro::Task<void> showOperationSidebar(QWidget *context, QString currentPath, SidebarGo go);
QCoro::Task<void> showOperationSidebar(QWidget *context, const QString &currentPath, NavigationContext &navigation);

// The locations section, "مدیریت شعب، QR و نمایشگرها": venues, branches,
// tables (also current on "/table-groups"), QR codes and displays.
QList<SidebarItem> locationSidebarItems(const QString &currentPath, const SidebarGo &go);
QCoro::Task<void> showLocationSidebar(QWidget *context, QString currentPath, SidebarGo go);

// The menu button of a section page that draws its own header: shown while
// the window is narrower than 900, where the floating sidebar opens, marked
// at `currentPath`. `router` is asked at the press (none: nothing opens);
// `header` is the widget the button sits in.
// A header's menu button that calls `open` and shows only on windows narrower
// than the shell's side navigation; with no header it goes with its own parent.
QWidget *floatingSidebarButton(std::function<void(QWidget *at)> open, QWidget *header = nullptr);
QWidget *locationSidebarButton(QString currentPath, std::function<Router *()> router, QWidget *header);
QWidget *operationSidebarButton(QString currentPath, std::function<Router *()> router, QWidget *header);

// The sidebar's page (shown by showAppFloatingSidebar).
class AppFloatingSidebarPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 280;
    static constexpr int kDurationMs = 300;

    AppFloatingSidebarPage(QList<SidebarItem> items, QString title, QWidget *parent = nullptr);
    void dismiss(QVariant result = {});
    QWidget *panel() const { return panel_; }
    QWidget *closeButton() const { return close_; }
    QScrollArea *list() const { return list_; }
    QList<QWidget *> entries() const { return entries_; }
    qreal progress() const;
    // Backdrop, panel and close button opacity now (ease-out of the progress).
    qreal contentOpacity() const;
    QVariantAnimation *animation() const { return anim_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void relayout();
    QVariantAnimation *anim_;
    QWidget *panel_;
    QWidget *close_;
    QScrollArea *list_;
    QList<QWidget *> entries_;
    bool closing_ = false;
};

} // namespace qiro::app
