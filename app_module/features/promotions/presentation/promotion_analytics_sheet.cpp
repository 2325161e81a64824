#include "features/promotions/presentation/promotion_sheets.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/promotions/data/promotions_repository.h"
#include "features/promotions/state/promotions_lists.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/compact_ui.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace qiro::app::promotions {

namespace {

// A figure of the analytics sheet: on its colour at 6 %, bordered with it at 15 %.
class PromoMetricCard : public QWidget {
public:
    PromoMetricCard(ColorRole tone, QWidget *parent) : QWidget(parent), tone_(std::move(tone)) {
        setMinimumHeight(100);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(box, withOpacity(tone_(AppTheme::of(this)), 0.06));
        p.setPen(QPen(withOpacity(tone_(AppTheme::of(this)), 0.15), 1));
        p.drawPath(box);
    }

private:
    ColorRole tone_;
};

} // namespace

PromotionAnalyticsSheet::PromotionAnalyticsSheet(PromotionSheetDeps deps, Promotion promotion, QWidget *parent)
    : PromotionSheet(parent), d_(std::move(deps)), promotion_(std::move(promotion)) {
    setObjectName(QStringLiteral("promotion_analytics"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, AppSpacing::xxl);
    v->setSpacing(AppSpacing::md);
    addHeader(v, QStringLiteral("promotion_analytics"), QStringLiteral("گزارش و عملکرد پروموشن"), promotion_.name,
              AppIcon::insights);
    body_ = new QVBoxLayout;
    v->addLayout(body_);
    rebuild();
    common::spawn(load(), QStringLiteral("promotion analytics"));
}

QCoro::Task<void> PromotionAnalyticsSheet::load() {
    QPointer<PromotionAnalyticsSheet> self(this);
    const QString id = promotion_.id;
    PromotionsRepository *repo = &d_.lists.repository();
    std::optional<PromotionAnalytics> got;
    std::exception_ptr failure;
    try {
        got = co_await repo->getPromotionAnalytics(id);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure)
        error_ = QStringLiteral("خطا در دریافت آمار پروموشن: ") + userMessage(failure, UserMessageDetail::firstField);
    else
        figures_ = got;
    rebuild();
}

void PromotionAnalyticsSheet::rebuild() {
    clearLayout(body_);
    if (error_) {
        QLabel *banner = compact::banner(QStringLiteral("promotion_analytics_error"), this);
        banner->setText(*error_);
        banner->show();
        body_->addWidget(banner);
        emit contentChanged();
        return;
    }
    auto *row = new QHBoxLayout;
    // A figure: its mark and label in the card's colour, the value large and bold below,
    // on the colour at 6 %.
    const auto metric = [&](const ColorRole &tone, AppIcon icon, const QString &label, const QString &value,
                            const QString &name) {
        auto *card = new PromoMetricCard(tone, this);
        card->setObjectName(name + QStringLiteral("_card"));
        auto *cv = new QVBoxLayout(card);
        cv->setContentsMargins(AppSpacing::all(AppSpacing::md));
        auto *head = new QHBoxLayout;
        head->addWidget(new AppIconView(icon, 18, tone, card), 0, Qt::AlignVCenter);
        auto *caption =
            new compact::Label([tone](const ThemeData &t) { return qMakePair(tone(t), QColor()); }, label, card);
        head->addWidget(caption, 1);
        cv->addLayout(head);
        auto *figure =
            new compact::Label([tone](const ThemeData &t) { return qMakePair(tone(t), QColor()); }, value, card);
        figure->setObjectName(name);
        QFont f = figure->font();
        f.setPixelSize(20);
        f.setBold(true);
        figure->setFont(f);
        cv->addWidget(figure);
        row->addWidget(card, 1);
    };
    if (!figures_) {
        // Two grey boxes, a shimmering bar in each.
        auto *group = new AppSkeletonGroup(this);
        group->setObjectName(QStringLiteral("promotion_analytics_loading"));
        auto *gh = new QHBoxLayout(group);
        gh->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 2; ++i) {
            auto *box = new compact::Panel(group);
            box->setMinimumHeight(100);
            auto *bv = new QVBoxLayout(box);
            bv->addWidget(new AppSkeleton(80, 14, SkeletonShape::roundedRectangle, std::nullopt, 0.1 * i, box), 0,
                          Qt::AlignCenter);
            gh->addWidget(box, 1);
        }
        body_->addWidget(group);
        delete row;
        emit contentChanged();
        return;
    }
    metric([](const ThemeData &t) { return t.hues.indigo; }, AppIcon::receiptLong,
           QStringLiteral("سفارشات بهره‌مند"),
           QString::number(figures_->totalOrders), // ASCII digits, in the app's text face
           QStringLiteral("promotion_analytics_orders"));
    metric([](const ThemeData &t) { return t.hues.green; }, AppIcon::savings, QStringLiteral("مجموع تخفیف اعطایی"),
           promoPrice(figures_->totalDiscountGiven) + QStringLiteral(" تومان"),
           QStringLiteral("promotion_analytics_discount"));
    body_->addLayout(row);
    auto *state = new compact::Panel(this);
    auto *sv = new QVBoxLayout(state);
    sv->setContentsMargins(AppSpacing::all(AppSpacing::md));
    sv->addWidget(compact::heading(QStringLiteral("وضعیت کمپین"), state, 13));
    sv->addWidget(compact::note(
        promotion_.isActive
            ? QStringLiteral(
                  "این پروموشن هم‌اکنون فعال بوده و در سفارشات آنلاین اعمال می‌شود.")
            : QStringLiteral("این پروموشن غیرفعال است و برای مشتریان اعمال نخواهد شد."),
        QStringLiteral("promotion_analytics_state"), state));
    body_->addWidget(state);
    emit contentChanged();
}

} // namespace qiro::app::promotions
