#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>

#include "common/async/spawn.h"
#include "core/state/async_state.h"
#include "core/state/paged_list.h"
#include "shared/widgets/app_icons.h"

class QGridLayout;
class QVBoxLayout;

namespace qiro::app {

class AppButton;
class AppErrorState;
class AppScrollablePageScaffold;
class EmptyStateView;
class LoadingView;
class SectionLoadingView;

// A list page over one PagedList: the scaffold (header, pull-to-refresh,
// action button, bottom gap), then the widgets above the list (search, chips),
// then one of loading, error with retry, empty, or the rows. Each state is
// built once; a change of the list updates the rows in place by id (a new id
// builds its row, a changed item updates it, a gone id drops it) and never
// rebuilds the rest. The next page loads when the list is scrolled within
// AppScrollablePageScaffold::kLoadMoreZone of its end, or from the "more"
// button while the whole list fits the view (the button exists only while
// another page follows).
//
// Object names: <name>_paged_list, _scroll, _loading, _error, _retry, _empty (and
// _empty_title, _empty_description on its texts), _rows, _more, _loading_more.
class PagedListPage : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString name;
        QWidget *header = nullptr;
        QList<QWidget *> above;         // between the header and the list; shown in every state
        QWidget *rowsHeader = nullptr;  // above the rows, shown only with them (a count line)
        QWidget *loadingView = nullptr; // instead of the spinner (a skeleton of the rows)
        QString errorTitle;             // over the failure's text
        // The failure as one banner, errorTitle + " " + its text, without a
        // retry button: a pull to refresh tries again.
        bool errorAsBanner = false;
        QString emptyTitle;
        QString emptyDescription;
        // With Rows::listed: the description while loaded items exist but none is listed.
        QString filteredEmptyDescription;
        AppIcon emptyIcon = AppIcon::none;
        QString emptyActionLabel; // with onEmptyAction: a primary button
        std::function<void()> onEmptyAction;
        QWidget *emptyContent = nullptr; // shown instead of the empty view (a page with two empty views)
        // While `offline` holds and nothing is loaded yet: shown in place of
        // the loading and error states (call sync() when it changes).
        QWidget *offlineView = nullptr;
        std::function<bool()> offline;
        // The list's offline answers are what this device keeps: an empty one
        // is the empty state (its filters may simply match nothing), and the
        // offline view stands only for a list with no value that is not loading.
        bool offlineAnswersHeld = false;
        QString moreLabel = QStringLiteral("موارد بیشتر"); // empty: no button
        // Shown with a retry when the cloud was not reached and this device holds no copy.
        QString unreachedText = QStringLiteral(
            "فهرست دریافت نشد و نسخه‌ای از آن روی این دستگاه نیست. اتصال را بررسی کنید و دوباره تلاش کنید.");
        // Rows per line for the page's width; one when not given.
        std::function<int(int width)> columnsFor;
        // The space between lines of rows for the page's width; the spacing when not given.
        std::function<int(int width)> rowSpacingFor;
        int spacing = 8;
        int columnSpacing = -1;                     // between columns; the spacing when negative
        QMargins margins = QMargins(16, 8, 16, 16); // around the states and the rows
        QWidget *floatingActionButton = nullptr;
        bool reserveBottomNavigation = false;
        bool pullToRefresh = true;
        // What a pull and the retry button run; the list's own refresh when
        // not given (a page over several lists reloads them all).
        std::function<QCoro::Task<void>()> refresh;
        // A view of the page's own that shows the rows instead of the grid (a
        // drag-to-reorder list that scrolls by itself): it takes the place of
        // the scrolling body while rows show, and Rows::show hands it the
        // listed items whenever they change.
        QWidget *rowsView = nullptr;
    };

    template <class T>
    struct Rows {
        std::function<QWidget *(const T &item)> create;
        // Shows a changed item in its row; without it a changed item builds its row anew.
        std::function<void(QWidget *row, const T &item)> update;
        // Whether two copies of an item look the same; == when not given and T has one.
        std::function<bool(const T &a, const T &b)> same;
        // The items shown as rows, in their order, from the list's items: a
        // search over a list the cloud sends whole, or entries grouped by day.
        // Every item in the list's order when not given; none shows the empty state.
        std::function<QList<T>(const QList<T> &items)> listed;
        // With Params::rowsView, instead of create and update: the listed items, in their order.
        std::function<void(const QList<T> &items)> show;
        // With a whole list: rows are built this many at a time, the next ones
        // near the list's end (or from the "more" button); 0 builds every row.
        int batch = 0;
    };

    template <class T, class Query>
    PagedListPage(Params params, PagedList<T, Query> &list, Rows<T> rows, QWidget *parent = nullptr)
        : PagedListPage(std::move(params), parent) {
        bind(list, std::move(rows));
    }

    // Shows another list in the same states (chips that choose between lists):
    // nothing is built for the change but the rows the new list's items need.
    template <class T, class Query>
    void showList(PagedList<T, Query> &list, Rows<T> rows) {
        bind(list, std::move(rows));
    }

    // A list the cloud sends whole (an AsyncState of a QList or std::vector,
    // not pages): the same states and rows; "more" builds the next Rows::batch of rows.
    template <class Items>
    PagedListPage(Params params, AsyncState<Items> &list, Rows<typename Items::value_type> rows,
                  QWidget *parent = nullptr)
        : PagedListPage(std::move(params), parent) {
        bind(list, std::move(rows));
    }
    template <class Items>
    void showList(AsyncState<Items> &list, Rows<typename Items::value_type> rows) {
        bind(list, std::move(rows));
    }
    // Rows built a batch at a time start again from the first batch (a new
    // search or filter over a whole list); then shows the list.
    void restartBatches();
    // Hides the states and rows, or shows them again; the widgets above stay
    // (a page that shows a view of its own in the same scroll, a drilled-in level).
    void setListShown(bool shown);
    bool isListShown() const { return listShown_; }

    // Reads the list again and shows it (the rows' own look changed, such as
    // a right the page checks when it builds a row: pass rebuildRows).
    void sync(bool rebuildRows = false);
    // What a pull and the retry button run.
    QCoro::Task<void> refresh();
    // Room kept below the list (a floating button over its end).
    void setBottomSpace(int px);
    QWidget *row(const QString &id) const { return rows_.value(id); }
    QStringList rowIds() const { return order_; }
    AppScrollablePageScaffold *scaffold() const { return scaffold_; }
    EmptyStateView *emptyView() const { return empty_; }
    // While another page follows; none at the list's end.
    AppButton *moreButton() const { return more_; }

signals:
    // After every change the page showed (the rows or a state).
    void synced();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Status { loading, error, empty, rows, offline };
    struct Shown {
        Status status = Status::loading;
        QString errorText;
        bool hasMore = false;
        bool loadingMore = false;
        bool filtered = false; // loaded items exist, Rows::listed keeps none
    };

    PagedListPage(Params params, QWidget *parent);

    template <class T, class Query>
    void bind(PagedList<T, Query> &list, Rows<T> rows) {
        const QPointer<PagedList<T, Query>> held(&list);
        // The item each row shows, to tell a changed item from the same one.
        auto shownItems = std::make_shared<QHash<QString, T>>();
        read_ = [this, held, rows, shownItems](bool rebuild) {
            if (!held) return Shown{};
            const PaginatedState<T> *state = held->valueOrNull();
            if (!state) return readUnloaded(held->state());
            Shown shown = readLoaded(state->items, state->isOffline, 0, rows, *shownItems, rebuild);
            shown.hasMore = state->hasMore;
            shown.loadingMore = state->isLoadingMore;
            return shown;
        };
        loadMore_ = [held] {
            if (held && held->hasMore() && !held->isLoadingMore() && !held->isLoading())
                common::spawn(held->loadMore(), QStringLiteral("list more"));
        };
        follow(list);
    }

    // The states both binds read, in one place. Nothing loaded yet: offline,
    // the failure with its retry, or loading.
    template <class V>
    Shown readUnloaded(const AsyncValue<V> &state) const {
        Shown shown;
        if (p_.offlineView && p_.offline && p_.offline() && !(p_.offlineAnswersHeld && state.isLoading())) {
            shown.status = Status::offline;
        } else if (state.hasError()) {
            shown.status = Status::error;
            shown.errorText = failureText(state.error());
        }
        return shown;
    }

    // Loaded items: nothing from the cloud and no copy here (`unreached`),
    // none listed, or the rows, the first `limit` of them when limit > 0
    // (hasMore then tells that more are listed).
    template <class T>
    Shown readLoaded(const QList<T> &all, bool unreached, int limit, const Rows<T> &rows, QHash<QString, T> &shownItems,
                     bool rebuild) {
        Shown shown;
        QList<T> items = rows.listed ? rows.listed(all) : all;
        if (all.isEmpty() && unreached && !p_.offlineAnswersHeld) {
            // Nothing from the cloud and no copy here: "none yet" would be a guess.
            if (p_.offlineView && p_.offline && p_.offline()) {
                shown.status = Status::offline;
            } else {
                shown.status = Status::error;
                shown.errorText = p_.unreachedText;
            }
        } else if (items.isEmpty()) {
            shown.status = Status::empty;
            shown.filtered = !all.isEmpty();
        } else {
            if (limit > 0 && items.size() > limit) {
                items = items.mid(0, limit);
                shown.hasMore = true;
            }
            shown.status = Status::rows;
            showItems(items, shownItems, rows, rebuild);
            return shown;
        }
        dropRowsExcept({});
        shownItems.clear();
        return shown;
    }

    // Shows `items` as the rows: builds a new id's row, updates a changed
    // item's, drops a gone id's; `shownItems` is what each row shows now.
    template <class T>
    void showItems(const QList<T> &items, QHash<QString, T> &shownItems, const Rows<T> &rows, bool rebuild) {
        if (p_.rowsView) {
            bool changed = rebuild || items.size() != shownItems.size();
            QStringList ids;
            ids.reserve(items.size());
            for (qsizetype i = 0; i < items.size(); ++i) {
                ids << entityIdOf(items.at(i)).value_or(QStringLiteral("#") + QString::number(i));
                if (!changed && (i >= order_.size() || order_.at(i) != ids.last() ||
                                 !sameItem(shownItems, ids.last(), items.at(i), rows.same)))
                    changed = true;
            }
            if (changed) {
                shownItems.clear();
                for (qsizetype i = 0; i < items.size(); ++i)
                    shownItems.insert(ids.at(i), items.at(i));
                order_ = ids;
                if (rows.show) rows.show(items);
            }
            return;
        }
        QStringList ids;
        QSet<QString> seen;
        ids.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            const T &item = items.at(i);
            QString id = entityIdOf(item).value_or(QString());
            if (id.isEmpty() || seen.contains(id)) id = QStringLiteral("#") + QString::number(i);
            ids << id;
            seen.insert(id);
            QWidget *existing = rows_.value(id);
            if (!existing) {
                putRow(id, rows.create(item));
            } else if (rebuild || !sameItem(shownItems, id, item, rows.same)) {
                if (rows.update && !rebuild)
                    rows.update(existing, item);
                else
                    putRow(id, rows.create(item));
            }
            shownItems.insert(id, item);
        }
        dropRowsExcept(seen);
        for (auto it = shownItems.begin(); it != shownItems.end();)
            it = seen.contains(it.key()) ? std::next(it) : shownItems.erase(it);
        order_ = ids;
    }

    template <class Items, class T = typename Items::value_type>
    void bind(AsyncState<Items> &list, Rows<T> rows) {
        const QPointer<AsyncState<Items>> held(&list);
        auto shownItems = std::make_shared<QHash<QString, T>>();
        batch_ = std::max(0, rows.batch);
        batchLimit_ = batch_;
        read_ = [this, held, rows, shownItems](bool rebuild) {
            batchMore_ = false;
            if (!held) return Shown{};
            const Items *loaded = held->valueOrNull();
            if (!loaded) return readUnloaded(held->state());
            Shown shown = readLoaded(QList<T>(loaded->begin(), loaded->end()), false, batch_ > 0 ? batchLimit_ : 0,
                                     rows, *shownItems, rebuild);
            batchMore_ = shown.hasMore;
            return shown;
        };
        loadMore_ = [this] {
            if (!batchMore_) return;
            batchLimit_ += batch_;
            sync();
        };
        follow(list);
    }

    // Both binds: what a pull and the retry run, a sync on every change of
    // the list, and its first load.
    template <class List>
    void follow(List &list) {
        const QPointer<List> held(&list);
        if (p_.refresh) {
            refresh_ = p_.refresh;
        } else {
            refresh_ = [held]() -> QCoro::Task<void> {
                const QPointer<List> kept = held; // the frame's own copy
                if (kept) co_await kept->refresh();
            };
        }
        QObject::disconnect(watched_);
        watched_ = list.watch(
            this, [this] { sync(); }, false);
        list.ensureLoaded();
        sync();
    }

    template <class T>
    static bool sameItem(const QHash<QString, T> &shown, const QString &id, const T &item,
                         const std::function<bool(const T &, const T &)> &same) {
        const auto found = shown.constFind(id);
        if (found == shown.cend()) return false;
        if (same) return same(*found, item);
        if constexpr (std::equality_comparable<T>) {
            return *found == item;
        } else {
            return false;
        }
    }

    static QString failureText(const std::exception_ptr &failure);
    void putRow(const QString &id, QWidget *row);
    void dropRowsExcept(const QSet<QString> &ids);
    void retry();
    void placeRows();
    void present(const Shown &shown);
    int columns() const;

    Params p_;
    std::function<Shown(bool rebuild)> read_;
    std::function<void()> loadMore_;
    std::function<QCoro::Task<void>()> refresh_;
    QMetaObject::Connection watched_;
    AppScrollablePageScaffold *scaffold_ = nullptr;
    QWidget *body_ = nullptr;
    QWidget *loading_ = nullptr;
    AppErrorState *error_ = nullptr;
    QWidget *errorBannerBox_ = nullptr; // Params::errorAsBanner: holds the banner of the shown failure
    EmptyStateView *empty_ = nullptr;
    QWidget *emptyShown_ = nullptr; // the empty view or the page's own
    QWidget *rowsBox_ = nullptr;
    QWidget *rowsViewBox_ = nullptr; // Params::rowsView, in its pull-to-refresh
    QGridLayout *grid_ = nullptr;
    AppButton *more_ = nullptr;
    SectionLoadingView *loadingMore_ = nullptr;
    QHash<QString, QWidget *> rows_;
    QStringList order_;
    QStringList placed_;
    int placedColumns_ = 0;
    QString errorShown_;
    bool listShown_ = true;
    // A whole list's rows built so far, a batch at a time.
    int batch_ = 0;
    int batchLimit_ = 0;
    bool batchMore_ = false;
};

} // namespace qiro::app
