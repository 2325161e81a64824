/*
 * Shows a list page in one of several states: loading, error, empty, offline or rows. The
 * constructor builds the views for these states up front and hides them; sync() then asks read_
 * for the current state and present() makes the matching view visible. Rows are kept by id in
 * rows_, their wanted sequence in order_, and the arrangement last put in the grid in placed_ and
 * placedColumns_, which lets placeRows() skip work when nothing moved. A page with its own
 * rowsView bypasses that grid and swaps the whole scaffold for its view.
 */
#include "shared/components/scaffold/paged_list_page.h"

#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_theme.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/page_states.h"

namespace qiro::app {

QCoro::Task<void> PagedListPage::refresh() {
    if (!refresh_) co_return;
    // The page may close while the list loads: the call keeps its own copy.
    const std::function<QCoro::Task<void>()> run = refresh_;
    // No member may be touched after this await, since the page can be gone when it resumes.
    co_await run();
}

PagedListPage::PagedListPage(Params params, QWidget *parent) : QWidget(parent), p_(std::move(params)) {
    setObjectName(p_.name + QStringLiteral("_paged_list"));
    body_ = new QWidget;
    body_->setObjectName(p_.name + QStringLiteral("_list_body"));
    auto *column = new QVBoxLayout(body_);
    column->setContentsMargins(p_.margins);
    column->setSpacing(p_.spacing);

    loading_ = p_.loadingView ? p_.loadingView : new LoadingView(QStringLiteral("در حال بارگذاری..."), body_);
    loading_->setParent(body_);
    if (loading_->objectName().isEmpty()) loading_->setObjectName(p_.name + QStringLiteral("_loading"));
    column->addWidget(loading_);

    // The callbacks below hold this guarded pointer instead of a bare this, so a call that comes
    // after the page is destroyed does nothing.
    const QPointer<PagedListPage> self(this);
    error_ = new AppErrorState(
        p_.errorTitle, QString(),
        [self] {
            if (self) self->retry();
        },
        body_);
    error_->setObjectName(p_.name + QStringLiteral("_error"));
    error_->retryButton()->setObjectName(p_.name + QStringLiteral("_retry"));
    column->addWidget(error_);
    // The full error view is still created in banner mode, but present() keeps it hidden and fills
    // this box instead.
    if (p_.errorAsBanner) {
        errorBannerBox_ = new QWidget(body_);
        errorBannerBox_->setObjectName(p_.name + QStringLiteral("_error_banner"));
        auto *banner = new QVBoxLayout(errorBannerBox_);
        banner->setContentsMargins(0, 0, 0, 0);
        errorBannerBox_->hide();
        column->addWidget(errorBannerBox_);
    }

    empty_ = new EmptyStateView(p_.emptyTitle, p_.emptyDescription, p_.emptyIcon, p_.emptyActionLabel, p_.onEmptyAction,
                                body_);
    empty_->setObjectName(p_.name + QStringLiteral("_empty"));
    empty_->titleLabel()->setObjectName(p_.name + QStringLiteral("_empty_title"));
    if (QLabel *description = empty_->descriptionLabel())
        description->setObjectName(p_.name + QStringLiteral("_empty_description"));
    column->addWidget(empty_);
    // emptyShown_ is whichever widget stands for the empty state; present() toggles only this one,
    // so the built-in view stays hidden when the page brings its own content.
    emptyShown_ = empty_;
    if (p_.emptyContent) {
        empty_->hide();
        emptyShown_ = p_.emptyContent;
        column->addWidget(emptyShown_);
    }

    if (p_.offlineView) {
        p_.offlineView->setParent(body_);
        p_.offlineView->hide();
        column->addWidget(p_.offlineView);
    }
    if (p_.rowsHeader) column->addWidget(p_.rowsHeader);
    rowsBox_ = new QWidget(body_);
    rowsBox_->setObjectName(p_.name + QStringLiteral("_rows"));
    grid_ = new QGridLayout(rowsBox_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(p_.spacing);
    // A negative columnSpacing keeps the general spacing between columns; 0 is a real value and
    // closes the gap.
    if (p_.columnSpacing >= 0) grid_->setHorizontalSpacing(p_.columnSpacing);
    column->addWidget(rowsBox_);

    loadingMore_ = new SectionLoadingView(QStringLiteral("در حال بارگذاری..."), body_);
    loadingMore_->setObjectName(p_.name + QStringLiteral("_loading_more"));
    column->addWidget(loadingMore_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Nothing shows until the first present() picks a state.
    for (QWidget *w :
         {loading_, static_cast<QWidget *>(error_), emptyShown_, rowsBox_, static_cast<QWidget *>(loadingMore_)})
        w->hide();
    if (p_.rowsHeader) p_.rowsHeader->hide();

    AppScrollablePageScaffold::Params sp;
    sp.header = p_.header;
    sp.slivers = p_.above;
    sp.slivers << body_;
    sp.floatingActionButton = p_.floatingActionButton;
    sp.reserveBottomNavigation = p_.reserveBottomNavigation;
    sp.onLoadMore = [self] {
        // A hidden list loads nothing while another view shows in its scroll.
        if (self && self->listShown_ && self->loadMore_) self->loadMore_();
    };
    if (p_.pullToRefresh)
        sp.onRefresh = [self]() -> QCoro::Task<void> {
            if (self) co_await self->refresh();
        };
    scaffold_ = new AppScrollablePageScaffold(std::move(sp), this);
    scaffold_->scrollArea()->setObjectName(p_.name + QStringLiteral("_scroll"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold_);
    // The page's own rows view is a sibling of the scaffold, not part of its scroll, and present()
    // shows one of the two at a time.
    if (p_.rowsView) {
        rowsViewBox_ = p_.rowsView;
        if (p_.pullToRefresh) {
            // The scaffold's indicator is hidden along with the scaffold while rows show, so this
            // view needs one of its own.
            auto *pull = new QiroRefreshIndicator([self]() -> QCoro::Task<void> {
                if (self) co_await self->refresh();
            });
            pull->setObjectName(p_.name + QStringLiteral("_rows_refresh"));
            pull->setChild(p_.rowsView);
            rowsViewBox_ = pull;
        }
        outer->addWidget(rowsViewBox_, 1);
        rowsViewBox_->hide();
    }
}

QString PagedListPage::failureText(const std::exception_ptr &failure) { return userErrorText(failure); }

void PagedListPage::sync(bool rebuildRows) {
    // Without a reader there is no state to show and synced is not sent. With one, synced is sent
    // even while the list is hidden and present() returns early.
    if (!read_) return;
    present(read_(rebuildRows));
    emit synced();
}

// Stores the row under its id and takes it over as a child, replacing any earlier widget for that
// id. The row enters the grid only at the next placeRows().
void PagedListPage::putRow(const QString &id, QWidget *row) {
    if (QWidget *old = rows_.take(id)) {
        grid_->removeWidget(old);
        // Hidden first: a deferred delete leaves it painted until it runs.
        old->hide();
        old->deleteLater();
        placed_.clear(); // its cell is empty now
    }
    row->setParent(rowsBox_);
    rows_.insert(id, row);
}

void PagedListPage::restartBatches() {
    // Goes back to the first batch before reading again, so a list grown by earlier batches starts
    // short.
    batchLimit_ = batch_;
    sync();
}

void PagedListPage::setListShown(bool shown) {
    if (listShown_ == shown) return;
    // Set before sync() below, because present() ignores everything while this is false.
    listShown_ = shown;
    body_->setVisible(shown);
    if (rowsViewBox_ && !shown) {
        // The scaffold may have been hidden in favour of the rows view; it comes back here so that
        // other content in its scroll can be seen.
        scaffold_->show();
        rowsViewBox_->hide();
    }
    if (shown) sync();
}

void PagedListPage::setBottomSpace(int px) {
    // Starts from the configured margins, not the current ones, so calls don't add up: with a
    // bottom margin of 16, passing 56 twice gives 72 both times and passing 0 restores 16.
    QMargins m = p_.margins;
    m.setBottom(m.bottom() + px);
    body_->layout()->setContentsMargins(m);
}

void PagedListPage::retry() {
    if (refresh_) common::spawn(refresh_(), QStringLiteral("list retry"));
}

void PagedListPage::dropRowsExcept(const QSet<QString> &ids) {
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        QWidget *old = it.value();
        grid_->removeWidget(old);
        old->hide();
        old->deleteLater();
        // erase() returns the next entry, which keeps the loop valid while it removes.
        it = rows_.erase(it);
        // Forgetting the last arrangement makes the next placeRows() lay out the rest, even if
        // order_ compares equal.
        placed_.clear();
    }
    if (ids.isEmpty()) order_.clear();
}

// Never below 1, since placeRows() divides by it.
int PagedListPage::columns() const { return p_.columnsFor ? std::max(1, p_.columnsFor(width())) : 1; }

void PagedListPage::placeRows() {
    const int cols = columns();
    // Cheap exit for repeated syncs; code that empties a cell must clear placed_, or the hole
    // would stay.
    if (placed_ == order_ && placedColumns_ == cols) return;
    for (QWidget *row : std::as_const(rows_))
        grid_->removeWidget(row);
    // A QGridLayout keeps its column count once grown. Going from 3 columns to 2, the third would
    // keep its stretch and go on taking a share of the width.
    for (int c = 0; c < grid_->columnCount(); ++c)
        grid_->setColumnStretch(c, 0);
    for (int c = 0; c < cols; ++c)
        grid_->setColumnStretch(c, 1);
    if (p_.rowSpacingFor) grid_->setVerticalSpacing(p_.rowSpacingFor(width()));
    for (qsizetype i = 0; i < order_.size(); ++i) {
        // Each id in order_ must have a row in rows_ by now, as the result is used without a
        // check.
        QWidget *row = rows_.value(order_.at(i));
        // With 2 columns, index 5 lands in row 2, column 1, both counted from 0.
        grid_->addWidget(row, int(i / cols), int(i % cols));
        row->show();
    }
    placed_ = order_;
    placedColumns_ = cols;
}

void PagedListPage::present(const Shown &shown) {
    if (!listShown_) return; // shown again by setListShown
    loading_->setVisible(shown.status == Status::loading);
    if (p_.offlineView) p_.offlineView->setVisible(shown.status == Status::offline);
    // The message, and the banner with it, is rebuilt only when the text differs from the last one
    // shown.
    if (shown.status == Status::error && shown.errorText != errorShown_) {
        error_->setMessage(shown.errorText);
        errorShown_ = shown.errorText;
        if (errorBannerBox_) {
            QLayout *banner = errorBannerBox_->layout();
            while (QLayoutItem *item = banner->takeAt(0)) {
                // takeAt() hands over just the layout item, so the widget has to be deleted
                // separately.
                delete item->widget();
                delete item;
            }
            banner->addWidget(new ErrorBanner(p_.errorTitle + QLatin1Char(' ') + shown.errorText, errorBannerBox_));
        }
    }
    error_->setVisible(shown.status == Status::error && !errorBannerBox_);
    if (errorBannerBox_) errorBannerBox_->setVisible(shown.status == Status::error);
    // The text is set on each empty result, because the same view serves both an empty list and a
    // filter without matches.
    if (shown.status == Status::empty && !p_.filteredEmptyDescription.isEmpty() && !p_.emptyContent)
        empty_->setTexts(p_.emptyTitle, shown.filtered ? p_.filteredEmptyDescription : p_.emptyDescription);
    emptyShown_->setVisible(shown.status == Status::empty);
    const bool withRows = shown.status == Status::rows;
    if (rowsViewBox_) {
        // The page's own view scrolls the rows; the body holds the other states.
        scaffold_->setVisible(!withRows);
        rowsViewBox_->setVisible(withRows);
        if (p_.rowsHeader) p_.rowsHeader->setVisible(withRows);
        loadingMore_->hide();
        return;
    }
    // Placed before the box is shown, so the old arrangement doesn't appear first.
    if (withRows) placeRows();
    rowsBox_->setVisible(withRows);
    if (p_.rowsHeader) p_.rowsHeader->setVisible(withRows);
    loadingMore_->setVisible(withRows && shown.loadingMore);
    // The button is there only while another page follows.
    if (withRows && shown.hasMore && !p_.moreLabel.isEmpty()) {
        // Created on first need and then reused while more pages follow.
        if (!more_) {
            more_ = new AppButton(p_.moreLabel, AppButtonType::outline, AppIcon::none, body_);
            more_->setObjectName(p_.name + QStringLiteral("_more"));
            more_->setCursor(Qt::PointingHandCursor);
            connect(more_, &QAbstractButton::clicked, this, [this] {
                if (loadMore_) loadMore_();
            });
            auto *column = static_cast<QVBoxLayout *>(body_->layout());
            // Goes right below the loading row and so above the closing stretch, which keeps it
            // next to the rows.
            column->insertWidget(column->indexOf(loadingMore_) + 1, more_, 0, Qt::AlignHCenter);
        }
        // Hidden during a load, so it can't be clicked again for the same page.
        more_->setVisible(!shown.loadingMore);
    } else if (more_) {
        more_->hide();
        // Deferred, because this may run inside the button's own clicked signal. Clearing the
        // pointer lets a later page create a new button.
        more_->deleteLater();
        more_ = nullptr;
    }
}

void PagedListPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Only a changed column count moves rows. While they are hidden nothing is done, since
    // placeRows() compares the count again when present() next shows them.
    if (!listShown_ || !rowsBox_->isVisible() || columns() == placedColumns_) return;
    placeRows();
}

} // namespace qiro::app
