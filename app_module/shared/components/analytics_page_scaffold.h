#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "common/async/spawn.h"
#include "core/state/async_value.h"
#include "shared/components/branch_venue_selector.h"
#include "shared/components/navigation/app_floating_sidebar.h"

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class InteractionTracker;
class AppSelectableChip;
class QiroRefreshIndicator;
class StatusBarSafeZone;

// What the analytics pages read of the app: permissions, the branch list,
// connectivity, and the shell's navigation. The vendor context, auth and
// connectivity features implement it; emits changed() when any of it moves.
class AnalyticsPageContext : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool canView(const QString &moduleCode) const = 0;
    virtual AsyncValue<QList<BranchLookupItem>> branchesLookup() const = 0;
    virtual bool isOffline() const = 0;
    // The floating "عملیات" sidebar with `currentPath` marked.
    virtual void showOperationSidebar(QWidget *context, const QString &currentPath) = 0;
    virtual void openSettings() = 0;                      // push "/settings"
    virtual void goBack(const QString &fallbackPath) = 0; // the header's back button
    virtual void goToDashboard() = 0;                     // go "/dashboard"

signals:
    void changed();
};

// The app's side of the analytics frame, as functions a page's route fills in.
class FunctionAnalyticsContext : public AnalyticsPageContext {
public:
    std::function<bool(const QString &)> canViewModule;
    std::function<AsyncValue<QList<BranchLookupItem>>()> branches;
    std::function<bool()> offline;
    std::function<void(const QString &)> go;

    bool canView(const QString &code) const override { return !canViewModule || canViewModule(code); }
    AsyncValue<QList<BranchLookupItem>> branchesLookup() const override {
        return branches ? branches() : AsyncValue<QList<BranchLookupItem>>::data({});
    }
    bool isOffline() const override { return offline && offline(); }
    // The operations section's floating sidebar, this page marked.
    void showOperationSidebar(QWidget *context, const QString &path) override {
        const SidebarGo to = go;
        common::spawn(qiro::app::showOperationSidebar(context, path, to), QStringLiteral("operations sidebar"));
    }
    void openSettings() override {
        if (go) go(QStringLiteral("/settings"));
    }
    void goBack(const QString &fallback) override {
        if (go) go(fallback);
    }
    void goToDashboard() override {
        if (go) go(QStringLiteral("/dashboard"));
    }
    void notify() { emit changed(); }
};

// In-memory context for previews and tests.
class StubAnalyticsPageContext : public AnalyticsPageContext {
    Q_OBJECT
public:
    using AnalyticsPageContext::AnalyticsPageContext;
    bool allowAnalytics = true;
    AsyncValue<QList<BranchLookupItem>> branches = AsyncValue<QList<BranchLookupItem>>::data({});
    bool offline = false;
    QStringList sidebarOpenedFor;
    QStringList navigations; // "/settings", "back:<fallback>", "/dashboard"

    bool canView(const QString &code) const override { return code == QLatin1String("analytics") && allowAnalytics; }
    AsyncValue<QList<BranchLookupItem>> branchesLookup() const override { return branches; }
    bool isOffline() const override { return offline; }
    void showOperationSidebar(QWidget *, const QString &path) override { sidebarOpenedFor << path; }
    void openSettings() override { navigations << QStringLiteral("/settings"); }
    void goBack(const QString &fallback) override { navigations << QStringLiteral("back:") + fallback; }
    void goToDashboard() override { navigations << QStringLiteral("/dashboard"); }

    void setBranches(const QList<BranchLookupItem> &list) {
        branches = AsyncValue<QList<BranchLookupItem>>::data(list);
        emit changed();
    }
    void notify() { emit changed(); }
};

// The branch and period an analytics page shows, made anew on every build.
struct AnalyticsFilterSelection {
    std::optional<QString> branchId;
    QString dateFrom; // Gregorian "YYYY-MM-DD"
    QString dateTo;
    bool isOffline = false;

    friend bool operator==(const AnalyticsFilterSelection &, const AnalyticsFilterSelection &) = default;

    // Year unpadded, month and day with two digits.
    static QString formatDay(const QDate &day);
    static AnalyticsFilterSelection make(std::optional<QString> branchId, const QDate &today, int days, bool offline);
};

// The frame of the operations area's analytics pages: header with the
// branch and period choice, pull-to-refresh, and the page's body built from
// the current selection.
class AnalyticsPageScaffold : public QWidget {
    Q_OBJECT
public:
    // Builds the body: a scrolling view whose first section is `header`.
    using Builder =
        std::function<QWidget *(QWidget *context, const AnalyticsFilterSelection &selection, QWidget *header)>;

    struct Params {
        QString title;
        QString currentPath;  // e.g. "/orders/analytics"
        QString analyticsKey; // e.g. "orders_analytics"
        std::optional<QString> initialBranchId;
        std::function<QCoro::Task<void>(AnalyticsFilterSelection)> onRefresh;
        Builder builder;
    };

    static constexpr int kHeaderMaxWidth = 1440;

    AnalyticsPageScaffold(Params params, AnalyticsPageContext &context, InteractionTracker &tracker,
                          common::Clock &clock, QWidget *parent = nullptr);

    // A plain body for builders: a vertical scroll view of `header` and then
    // `sections`, with `spacing` between the sections.
    static QWidget *scrollBody(QWidget *header, const QList<QWidget *> &sections, int spacing = 16);

    std::optional<QString> selectedBranchState() const { return branchId_; }
    int selectedDays() const { return days_; }
    AnalyticsFilterSelection selection() const { return selection_; }
    QString rangeText() const;
    int buildCount() const { return builds_; }
    bool isUnauthorized() const { return unauthorized_ != nullptr; }

    // What the chips do (tests and keyboard use them too).
    void selectDaysRange(int days);
    void selectBranch(const QString &branchId);
    void showDomainSidebar();
    QCoro::Task<void> refresh(); // as a pull would

    QList<AppSelectableChip *> branchChips() const;
    QList<AppSelectableChip *> periodChips() const;
    QiroRefreshIndicator *refreshIndicator() const { return indicator_; }

    static QString periodLabel(int days); // "۷ روز"

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void dependenciesChanged();
    void rebuild();
    QWidget *buildHeader(const QList<BranchLookupItem> &branches);
    QDate today() const;

    Params p_;
    AnalyticsPageContext &ctx_;
    InteractionTracker &tracker_;
    common::Clock &clock_;
    std::optional<QString> branchId_;
    int days_ = 30;
    bool viewRecorded_ = false;
    int builds_ = 0;
    AnalyticsFilterSelection selection_;
    QPointer<QWidget> unauthorized_;
    QiroRefreshIndicator *indicator_ = nullptr;
    StatusBarSafeZone *safeZone_ = nullptr;
    QPointer<QWidget> header_;
};

} // namespace qiro::app
