#include "features/auth/presentation/splash_page.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/device/app_device_info_service.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/splash_completed.h"
#include "shared/components/app_logo.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/themed_label.h"

#include <QDebug>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace qiro::app {

QString SplashPage::versionLabel(const QString &version) {
    return QStringLiteral("نسخه ") + MoneyFormatter::convertEnglishToPersianNumbers(version);
}

SplashPage::SplashPage(AuthPageContext context, QWidget *parent) : QWidget(parent), ctx_(std::move(context)) {
    setObjectName(QStringLiteral("splashPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(44, 0, 44, 34);
    layout->addStretch(1);
    logo_ = new AppLogo(72, Qt::AlignCenter, this);
    logo_->setAccessibleName(QStringLiteral("لوگوی قیرو"));
    layout->addWidget(logo_, 0, Qt::AlignCenter);
    layout->addStretch(1);
    version_ = new ThemedLabel(
        versionLabel(AppDeviceInfoService::instance().appVersion), AppTypography::font(12),
        [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, this);
    version_->setObjectName(QStringLiteral("splashVersion"));
    version_->setAlignment(Qt::AlignCenter);
    layout->addWidget(version_);

    // The intro, then a safety net in case the intro never reports its end.
    QPointer<SplashPage> self(this);
    SplashCompleted *splash = &ctx_.splash;
    common::Clock *clock = &ctx_.clock;
    common::spawn(
        [self, splash, clock]() -> QCoro::Task<void> {
            co_await clock->sleep(std::chrono::milliseconds(kIntroMs));
            if (!self) co_return;
            splash->markCompleted();
        },
        QStringLiteral("splash intro"));
    common::spawn(
        [self, splash, clock]() -> QCoro::Task<void> {
            co_await clock->sleep(std::chrono::milliseconds(kSafetyMs));
            if (!self || splash->isCompleted()) co_return;
            qDebug().noquote() << "[SplashPage] Triggering safety fallback completion";
            splash->markCompleted();
        },
        QStringLiteral("splash safety"));
}

SplashPage::~SplashPage() = default;

void SplashPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

} // namespace qiro::app
