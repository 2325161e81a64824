#pragma once

// The dashboard's cards: the graded vital carousel, today's orders by status
// and the pending-orders banner, the finance and stock cards, the catalog
// launchpad, the feedback banner and the loading skeletons. Each card paints
// itself from the summary it is given and reports taps through callbacks.

#include "features/dashboard/data/dashboard_models.h"
#include "features/dashboard/data/vital_grading.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QBoxLayout;

namespace qiro::common {
class Clock;
class Timer;
} // namespace qiro::common

namespace qiro::app {
class AppButton;
struct ThemeData;
} // namespace qiro::app

namespace qiro::app::dashboard {

QColor gradeColour(VitalGrade grade, const ThemeData &theme);
// Whole toman, grouped, Persian digits; "نامعلوم" for an unknown amount.
QString dashboardMoney(const std::optional<double> &amount);

struct VitalSlide {
    QString id;
    QString title;
    QString statusLabel;
    QString value;
    QString detail;
    VitalGrade grade = VitalGrade::neutral;
    QString actionLabel;
    QString route;
    AppIcon icon = AppIcon::none;
    bool operator==(const VitalSlide &) const = default;
};
// The four slides in their fixed order: net profit, stock, gross sales, orders.
QList<VitalSlide> buildVitalSlides(const DashboardSummary &summary);

// One slide at a time on a narrow window, two side by side at 1024 px and
// more; advances every 5 s on the given clock, not while pressed or hovered.
// A horizontal drag moves the pages under the pointer; let go, it settles on
// the nearest page, or on the next one when dragged far or fast enough. Page
// changes glide on the same clock.
class TodayVitalCarousel : public QWidget {
    Q_OBJECT
public:
    TodayVitalCarousel(common::Clock &clock, std::function<void(const VitalSlide &)> onTap, QWidget *parent = nullptr);
    ~TodayVitalCarousel() override;
    // Loading shows the skeleton; a loaded summary the slides.
    void setSummary(const std::optional<DashboardSummary> &summary, bool loading);
    const QList<VitalSlide> &slides() const { return slides_; }
    // The page shown, or the one a glide is heading to.
    int currentIndex() const { return index_; }
    // Where the pages stand, in pages (fractional during a drag or a glide).
    double position() const { return pos_; }
    bool isDragging() const { return dragging_; }
    int pageCount() const;
    // Two slides side by side on a window 1024 px wide or more.
    bool isDesktop() const;
    void goToPage(int page);
    void next();
    void previous();
    // The tooltip at a point of the carousel (the page buttons have one).
    QString toolTipAt(QPoint at) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {100, sizeHint().height()}; }

protected:
    bool event(QEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void startTimer();
    void tick();
    // Glides from where the pages stand to `page` (already in range).
    void glideTo(int page, std::chrono::milliseconds duration);
    void glideStep();
    // The width one page moves by, and the direction the next page lies in (+1 right, -1 left).
    int pageStride() const;
    int nextSide() const { return layoutDirection() == Qt::RightToLeft ? -1 : 1; }
    QRect slideRect(int slot) const;
    // `framed`: the slide draws its own frame (the desktop's cards); else only its content.
    void paintSlide(QPainter &p, const QRect &r, const VitalSlide &s, const QColor &accent, const ThemeData &t,
                    bool framed = true) const;
    void paintFrame(QPainter &p, const QRect &r, const QColor &accent, const ThemeData &t) const;

    common::Clock &clock_;
    std::function<void(const VitalSlide &)> onTap_;
    std::unique_ptr<common::Timer> timer_;
    std::unique_ptr<common::Timer> glide_;
    QList<VitalSlide> slides_;
    bool loading_ = false;
    // The shimmering blocks while the summary loads, laid out for the current width.
    void placeSkeleton();
    AppSkeletonGroup *skeleton_ = nullptr;
    bool skeletonDesktop_ = false;
    bool paused_ = false;
    int index_ = 0;
    double pos_ = 0;
    // The glide under way: from, to, started at, duration.
    double glideFrom_ = 0;
    std::chrono::steady_clock::time_point glideStart_;
    std::chrono::milliseconds glideFor_{0};
    // The cards of a glide, each painted once when it starts moving and then
    // only moved for every frame (by slide index); dropped when it stops.
    mutable QHash<int, QPixmap> glideCards_;
    // The drag: where the press was, where the pages stood then, the last
    // pointer position and time (for the release speed).
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressAt_;
    double pressPos_ = 0;
    QPointF lastAt_;
    std::chrono::steady_clock::time_point lastMoveAt_;
    double velocity_ = 0; // pages per second, towards the next page
    QRect prevButton_, nextButton_;
    QList<QRect> dotRects_;
};

// Today's orders by status: four pipeline stages and two side statuses.
class TodayOrdersStatusGrid : public QWidget {
    Q_OBJECT
public:
    // `onStatus` gets a status key, or "" for the view-all link.
    TodayOrdersStatusGrid(DashboardOrdersSummary orders, std::function<void(const QString &)> onStatus,
                          QWidget *parent = nullptr);
    void setOrders(DashboardOrdersSummary orders);
    // Where each status is tapped, and the view-all link.
    QRect statusRect(const QString &status) const;
    QRect viewAllRect() const;
    QSize sizeHint() const override { return {360, 206}; }
    QSize minimumSizeHint() const override { return {200, 206}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;

private:
    qint64 countOf(const QString &status) const;
    DashboardOrdersSummary orders_;
    std::function<void(const QString &)> onStatus_;
};

// Asks to review the orders waiting for confirmation; nothing below one.
class TodayPendingOrdersBanner : public QWidget {
    Q_OBJECT
public:
    TodayPendingOrdersBanner(qint64 pending, bool wide, std::function<void()> onReview, QWidget *parent = nullptr);
    // A count of one or more (the page takes the banner away below one).
    void setPending(qint64 pending);
    AppButton *reviewButton() const { return button_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    qint64 pending_;
    bool wide_;
    AppButton *button_ = nullptr;
};

// Today's money: gross sales, materials cost, average order, gross and net profit.
class TodayFinanceCard : public QWidget {
    Q_OBJECT
public:
    TodayFinanceCard(DashboardFinanceSummary finance, bool wide, QWidget *parent = nullptr);
    void setFinance(DashboardFinanceSummary finance);
    // The texts the card shows for each figure, in order (for tests).
    QStringList figureTexts() const;
    QString marginText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {200, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    DashboardFinanceSummary f_;
    bool wide_;
};

// Stock health: in stock, out of stock, negative stock, the stock value.
class TodayInventoryQuickCard : public QWidget {
    Q_OBJECT
public:
    TodayInventoryQuickCard(DashboardInventorySummary inventory, std::function<void()> onManage,
                            QWidget *parent = nullptr);
    void setInventory(DashboardInventorySummary inventory);
    QStringList figureTexts() const;
    QRect manageRect() const;
    QSize sizeHint() const override { return {360, 196}; }
    QSize minimumSizeHint() const override { return {200, 196}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    DashboardInventorySummary inv_;
    std::function<void()> onManage_;
};

// Invites a vendor with an empty catalog to build one.
class DashboardCatalogLaunchpadCard : public QWidget {
    Q_OBJECT
public:
    DashboardCatalogLaunchpadCard(std::function<void()> onAdd, std::function<void()> onImport, bool mayManage,
                                  bool wide, QWidget *parent = nullptr);
    AppButton *addButton() const { return add_; }
    AppButton *importButton() const { return import_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    // Where each road-map chip and chevron stands inside `width`, wrapping onto further lines.
    struct RoadMapItem {
        int x, line, width;
        bool chevron;
    };
    QList<RoadMapItem> roadMap(int width) const;
    AppButton *add_ = nullptr;
    AppButton *import_ = nullptr;
    QBoxLayout *buttons_ = nullptr;
};

// The banner into the support hub, for ideas and fault reports.
class DashboardFeedbackCard : public QWidget {
    Q_OBJECT
public:
    DashboardFeedbackCard(bool wide, std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {560, wide_ ? 138 : 124}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    bool wide_;
    bool pressed_ = false;
    bool hovered_ = false;
    std::function<void()> onTap_;
};

// The feedback banner's picture at `size`, faded towards the text beside it.
QImage feedbackBannerPicture(const QSize &size, bool dark, bool rightToLeft);

// Shimmering blocks where today's analytics will stand.
class DashboardAnalyticsSkeleton : public AppSkeletonGroup {
    Q_OBJECT
public:
    DashboardAnalyticsSkeleton(bool wide, QWidget *parent = nullptr);
};

// Frame and label helpers of the cards.
void paintDashboardCard(QPainter &p, const QRectF &r, const ThemeData &t);

} // namespace qiro::app::dashboard
