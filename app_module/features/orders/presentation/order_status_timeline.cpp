/*
 * Turns an order into a list of dated status steps and draws them from top to bottom, a row per
 * step. resolveTimelineHistories patches gaps in the stored history, or builds a history from the
 * order's status and timestamps when none is stored. The widget's constructor lays out the rows,
 * and each row's marker paints its circle and its own piece of the connecting line. The list is
 * resolved once, at construction, so showing a changed order takes a new widget.
 */
#include "features/orders/presentation/order_status_timeline.h"

#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "features/orders/presentation/order_badges.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qiro::app::orders {

namespace {

// The two till sources get the cashier wording and the rest get the staff wording. A phone order
// falls in the second group here, although resolveTimelineHistories counts it among the counter
// sources.
QString confirmationReason(const Order &o) {
    return o.orderSource == u"pos_app" || o.orderSource == u"pos_lan"
               ? QStringLiteral("تایید و تسویه سفارش توسط صندوقدار")
               : QStringLiteral("تایید سفارش توسط پرسنل");
}

OrderStatusHistory entry(QString id, OptText from, QString to, OptText reason, QDateTime at) {
    OrderStatusHistory h;
    h.id = std::move(id);
    h.fromStatus = std::move(from);
    h.toStatus = std::move(to);
    h.reason = std::move(reason);
    h.createdAt = std::move(at);
    return h;
}

// Finds the first entry that moved to the status, or -1. Index 0 is a valid hit, so callers
// compare with 0 instead of testing for truth.
int indexOf(const std::vector<OrderStatusHistory> &list, const QString &to) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].toStatus == to) return int(i);
    return -1;
}

} // namespace

// A status outside this list gives no reason, and the timeline row then shows its title alone.
OptText defaultStatusReason(const QString &s) {
    if (s == u"confirmed") return QStringLiteral("تایید سفارش توسط پرسنل");
    if (s == u"preparing") return QStringLiteral("شروع آماده‌سازی و پخت در آشپزخانه");
    if (s == u"ready") return QStringLiteral("اعلام آمادگی سفارش");
    if (s == u"delivered") return QStringLiteral("سفارش با موفقیت تحویل داده شد.");
    if (s == u"cancelled") return QStringLiteral("لغو سفارش");
    if (s == u"waiting_payment") return QStringLiteral("در انتظار پرداخت");
    if (s == u"pending") return QStringLiteral("در انتظار تایید سفارش");
    return std::nullopt;
}

std::vector<OrderStatusHistory> resolveTimelineHistories(const Order &o, const QDateTime &now) {
    if (!o.statusHistories.empty()) {
        std::vector<OrderStatusHistory> list = o.statusHistories;
        const int wp = indexOf(list, QStringLiteral("waiting_payment"));
        const int conf = indexOf(list, QStringLiteral("confirmed"));
        // Applies to an order that went from waiting for payment straight to confirmed. The step
        // between them is added only when no pending entry is stored, so it cannot appear twice.
        if (wp >= 0 && conf >= 0 && indexOf(list, QStringLiteral("pending")) < 0 && wp < conf) {
            const QDateTime paid = o.paidAt ? *o.paidAt : list[wp].createdAt.addSecs(30);
            // The added step may not be later than the confirmation it precedes. Waiting from
            // 12:00:00 with no paidAt gives 12:00:30; if the confirmation came at 12:00:10, the
            // step takes 12:00:10.
            const QDateTime at = std::min(paid, list[conf].createdAt);
            list.insert(list.begin() + conf,
                        entry(QStringLiteral("synth_pending_") + o.id, QStringLiteral("waiting_payment"),
                              QStringLiteral("pending"),
                              QStringLiteral("پرداخت با موفقیت انجام شد / در انتظار تایید سفارش"), at));
        }
        // A history that begins further on, say at confirmed, gets a placed step in front, dated
        // by the order's creation. The stored entries themselves stay unchanged.
        if (list.front().toStatus != u"waiting_payment" && list.front().toStatus != u"pending")
            list.insert(list.begin(),
                        entry(QStringLiteral("synth_initial_") + o.id, std::nullopt, QStringLiteral("pending"),
                              QStringLiteral("ثبت سفارش در سامانه"), o.createdAt));
        // Runs before the general catch-up below, so that this case gets the wording by order
        // source and the acceptance time. The list then ends at confirmed and the catch-up adds
        // nothing.
        if (list.size() == 1 && list.front().toStatus == u"pending" && o.status == u"confirmed")
            list.push_back(entry(QStringLiteral("hist_conf_") + o.id, QStringLiteral("pending"),
                                 QStringLiteral("confirmed"), confirmationReason(o),
                                 o.acceptedAt.value_or(o.createdAt)));
        // Brings the end of the list to the order's current status with a single entry. A history
        // that ends at confirmed for an order now ready gains only ready, coming from confirmed;
        // preparing is not filled in.
        if (list.back().toStatus != o.status && o.status != u"waiting_payment") {
            const QDateTime at = o.completedAt ? *o.completedAt : o.acceptedAt ? *o.acceptedAt : now;
            list.push_back(entry(QStringLiteral("curr_%1").arg(now.toMSecsSinceEpoch()), list.back().toStatus, o.status,
                                 defaultStatusReason(o.status), at));
        }
        return list;
    }
    std::vector<OrderStatusHistory> list;
    // Counter orders do not show an online payment step: without a history they start at pending,
    // even when their status is waiting_payment.
    const bool counter = o.orderSource == u"pos_app" || o.orderSource == u"pos_lan" || o.orderSource == u"phone";
    if (!counter && o.status == u"waiting_payment")
        list.push_back(entry(QStringLiteral("synth_wp"), std::nullopt, QStringLiteral("waiting_payment"),
                             QStringLiteral("ثبت اولیه سفارش / در انتظار پرداخت آنلاین"), o.createdAt));
    else
        list.push_back(entry(QStringLiteral("synth_placed"), std::nullopt, QStringLiteral("pending"),
                             QStringLiteral("ثبت سفارش در سامانه"), o.createdAt));
    const QDateTime accepted = o.acceptedAt.value_or(o.createdAt);
    // A cancelled order skips this step, because nothing here tells whether it was confirmed
    // before it was cancelled.
    if (o.status != u"pending" && o.status != u"waiting_payment" && o.status != u"cancelled")
        list.push_back(entry(QStringLiteral("synth_confirmed"), QStringLiteral("pending"), QStringLiteral("confirmed"),
                             confirmationReason(o), accepted));
    // Estimated times count from acceptance, or from creation when acceptedAt is missing. With
    // acceptance at 12:00 and no completedAt, a delivered order shows preparing at 12:01, ready at
    // 12:15 and delivered at 12:20.
    const auto prep = [&] {
        return entry(QStringLiteral("synth_prep"), QStringLiteral("confirmed"), QStringLiteral("preparing"),
                     QStringLiteral("شروع آماده‌سازی و پخت در آشپزخانه"),
                     accepted.addSecs(60));
    };
    const auto ready = [&](QDateTime at) {
        return entry(QStringLiteral("synth_ready"), QStringLiteral("preparing"), QStringLiteral("ready"),
                     QStringLiteral("اعلام آمادگی سفارش"), at);
    };
    if (o.status == u"preparing") {
        list.push_back(prep());
    } else if (o.status == u"ready") {
        list.push_back(prep());
        list.push_back(ready(o.completedAt.value_or(accepted.addSecs(900))));
    } else if (o.status == u"delivered") {
        list.push_back(prep());
        list.push_back(ready(o.completedAt ? o.completedAt->addSecs(-300) : accepted.addSecs(900)));
        list.push_back(entry(QStringLiteral("synth_delivered"), QStringLiteral("ready"), QStringLiteral("delivered"),
                             QStringLiteral("سفارش با موفقیت تحویل داده شد."),
                             o.completedAt.value_or(accepted.addSecs(1200))));
    } else if (o.status == u"cancelled") {
        // Has no previous status, since the stage the order had reached is unknown. A reason that
        // is present but empty is kept here, and the widget leaves its line out.
        list.push_back(entry(QStringLiteral("synth_cancelled"), std::nullopt, QStringLiteral("cancelled"),
                             o.cancellationReason ? o.cancellationReason : OptText(QStringLiteral("لغو سفارش")),
                             o.cancelledAt.value_or(now)));
    }
    return list;
}

namespace {

struct StatusMeta {
    QColor background, border, icon;
    AppIcon glyph;
    QString title;
};

StatusMeta statusMeta(const ThemeData &t, const QString &s) {
    const StatusBadgeInfo badge = statusBadgeInfo(s);
    const QColor neutralBg =
        t.colors.surfaceContainerHighest.isValid() ? t.colors.surfaceContainerHighest : t.colors.surface;
    // Starts from neutral colours, which delivered and unknown statuses keep. The cases below
    // replace the colours only and carry the glyph and title over.
    StatusMeta m{neutralBg, t.colors.outlineVariant, t.colors.onSurfaceVariant,
                 badge.icon == AppIcon::none ? AppIcon::radioOff : badge.icon, badge.label};
    const auto &st = t.status;
    if (s == u"waiting_payment" || s == u"pending")
        m = {st.warningSoft, st.warning, st.onWarningSoft, m.glyph, m.title};
    else if (s == u"confirmed" || s == u"preparing")
        m = {st.infoSoft, st.info, st.onInfoSoft, m.glyph, m.title};
    else if (s == u"ready")
        m = {st.successSoft, st.active, st.onSuccessSoft, m.glyph, m.title};
    else if (s == u"cancelled")
        m = {st.dangerSoft, st.danger, st.onDangerSoft, m.glyph, m.title};
    return m;
}

// The circle of one entry and its connector, painted with the current theme.
class TimelineMarker : public QWidget {
public:
    TimelineMarker(QString status, bool first, bool last) : status_(std::move(status)), first_(first), last_(last) {
        setFixedWidth(36);
        setMinimumHeight(36);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData &t = AppTheme::of(this);
        const StatusMeta m = statusMeta(t, status_);
        // The line runs the full height of the row, except that it starts at the circle's centre
        // in the first row and ends there in the last. A single entry gives 18 to 18, so no line
        // is drawn. The rows are stacked without spacing, which lets the pieces meet.
        const qreal top = first_ ? 18 : 0, bottom = last_ ? 18 : height();
        if (top < bottom) {
            p.setPen(QPen(withOpacity(t.colors.outlineVariant, 0.8), 2));
            p.drawLine(QPointF(18, top), QPointF(18, bottom));
        }
        p.setPen(QPen(withOpacity(m.border, 0.6), 1.5));
        p.setBrush(m.background);
        // The inset is half the 1.5 pen width: 0.75 + 34.5 + 0.75 fills the 36 wide marker without
        // clipping the ring. It is painted after the line so that the circle lies on top.
        p.drawEllipse(QRectF(0.75, 0.75, 34.5, 34.5));
        AppIcons::paint(p, m.glyph, QRectF(9, 9, 18, 18), m.icon, layoutDirection() == Qt::RightToLeft);
    }

private:
    QString status_;
    bool first_, last_;
};

} // namespace

OrderStatusTimeline::OrderStatusTimeline(const Order &order, const QDateTime &now, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("order_status_timeline"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(AppSpacing::all(AppSpacing::md));
    col->setSpacing(0);
    const std::vector<OrderStatusHistory> list = resolveTimelineHistories(order, now);
    count_ = int(list.size());
    for (int i = 0; i < count_; ++i) {
        const OrderStatusHistory &h = list[i];
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("timeline_entry"));
        auto *hl = new QHBoxLayout(row);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->setSpacing(AppSpacing::m);
        hl->addWidget(new TimelineMarker(h.toStatus, i == 0, i == count_ - 1));
        auto *texts = new QVBoxLayout;
        // The gap between entries is a margin inside the row and not layout spacing, so the marker
        // grows with it and the connector stays unbroken. The last row needs no gap.
        texts->setContentsMargins(0, AppSpacing::s, 0, i == count_ - 1 ? 0 : AppSpacing::lg);
        texts->setSpacing(AppSpacing::xxs);
        const QString title = statusBadgeInfo(h.toStatus).label;
        texts->addWidget(new ThemedLabel(title, AppTypography::font(14, 700), roles::onSurface));
        if (h.reason && !h.reason->isEmpty()) {
            auto *reason = new ThemedLabel(*h.reason, AppTypography::font(12), roles::onSurfaceVariant);
            reason->setWordWrap(true);
            reason->setObjectName(QStringLiteral("timeline_reason"));
            texts->addWidget(reason);
        }
        texts->addStretch();
        hl->addLayout(texts, 1);
        auto *when = new QVBoxLayout;
        when->setContentsMargins(0, AppSpacing::s, 0, 0);
        when->setSpacing(AppSpacing::xxs);
        auto *time = new ThemedLabel(AppDateFormatter::formatTime(h.createdAt), AppTypography::figures(13, 700),
                                     roles::onSurface);
        auto *date = new ThemedLabel(AppDateFormatter::formatDate(h.createdAt), AppTypography::figures(11),
                                     roles::onSurfaceVariant);
        time->setAlignment(Qt::AlignLeft);
        date->setAlignment(Qt::AlignLeft);
        when->addWidget(time);
        when->addWidget(date);
        when->addStretch();
        hl->addLayout(when);
        col->addWidget(row);
    }
}

} // namespace qiro::app::orders
