#pragma once

// "/activity-logs": the vendor's activity log grouped by day, with search,
// category chips, the time and employee filters, a filter sheet, paging on
// scroll and the detail sheet of an entry (old and new values of a change).

#include "features/activity_log/data/activity_log_models.h"
#include "shared/widgets/app_icons.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace qiro::common {
class Timer;
}

namespace qiro::app {
class AppServices;
class ChipRow;
class PagedListPage;
class QiroBottomSheet;
} // namespace qiro::app

namespace qiro::app {
struct AppPageHeaderServices;
class AppPageHeaderSearchBar;
} // namespace qiro::app

namespace qiro::app::activity {

struct ActivityLogsPageDeps {
    ActivityLogs &logs;
    AppServices &app;
    std::optional<QString> employeeId;
    // The shell's header services and the page's place (the header's back step); may be absent.
    const AppPageHeaderServices *headerServices = nullptr;
    std::optional<QString> location;
};

// One entry in the list, painted whole.
class ActivityLogCard : public QWidget {
public:
    ActivityLogCard(ActivityLogModel entry, QDateTime now, QWidget *parent = nullptr);
    const ActivityLogModel &entry() const { return entry_; }
    QSize sizeHint() const override;
    std::function<void()> onTap;

    // The description's lines at the card's width (at most two, the second cut).
    QStringList descriptionLines() const { return descriptionLines_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int textWidth() const;
    ActivityLogModel entry_;
    QDateTime now_;
    bool showDescription_ = false;
    QStringList descriptionLines_;
    // Worked out once: a paint only draws.
    AppIcon icon_ = AppIcon::history;
    QString ago_, title_, actorLine_;
    QStringList pills_;
};

// A row of the list: the day's title when its entry opens the day, then the card.
class ActivityLogRow : public QWidget {
public:
    ActivityLogRow(const ActivityLogModel &entry, const QDateTime &now, QWidget *parent = nullptr);
    ActivityLogCard *card() const { return card_; }
    // Empty: the entry joins the day above it.
    void setGroupTitle(const QString &title);
    QString groupTitle() const;

private:
    QWidget *title_ = nullptr;
    ActivityLogCard *card_ = nullptr;
};

class ActivityLogsPage : public QWidget {
    Q_OBJECT
public:
    explicit ActivityLogsPage(ActivityLogsPageDeps deps, QWidget *parent = nullptr);
    ~ActivityLogsPage() override;

    int shownEntries() const { return shown_; }
    const ActivityLogs &logs() const { return d_.logs; }
    void openFilterSheet();
    void openDetail(const ActivityLogModel &entry);
    void closeLayer();
    // The open detail sheet, if any.
    QWidget *layerBox() const;

signals:
    void listRebuilt();

private:
    void rebuildHeader();
    // After every change of the rows: the days' titles, the count, the empty view's words.
    void showGroups();

    ActivityLogsPageDeps d_;
    std::unique_ptr<common::Timer> debounce_;
    QLineEdit *search_ = nullptr;
    QAbstractButton *filterButton_ = nullptr;
    AppPageHeaderSearchBar *searchBar_ = nullptr;
    ChipRow *chips_ = nullptr;
    QWidget *summary_ = nullptr;
    PagedListPage *list_ = nullptr;
    QPointer<QiroBottomSheet> detail_;
    int shown_ = 0;
};

} // namespace qiro::app::activity
