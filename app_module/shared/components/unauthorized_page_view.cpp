/*
 * Shows a centred lock, a title, an explanation and one button that leads to the dashboard. A
 * click runs the callback given to the view's constructor or, if that is empty, a fallback kept
 * for the whole process, which an owner installs and later clears. The fallback is looked up at
 * the click, so it may be installed after the view was built.
 */
#include "shared/components/unauthorized_page_view.h"

#include <QPainter>
#include <QVBoxLayout>

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {

class LockIcon : public QWidget {
public:
    // A plain QWidget has no size hint, so without the fixed size the centred layout cell would
    // give the icon no room.
    explicit LockIcon(QWidget *parent) : QWidget(parent) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppIcons::paint(p, AppIcon::lock, rect(), AppTheme::of(this).colors.onSurfaceVariant,
                        layoutDirection() == Qt::RightToLeft);
    }
};

struct DefaultDashboard {
    // Only compared, never dereferenced; it is the key that clearDefaultDashboard() must present.
    const void *owner = nullptr;
    std::function<void()> go;
};

DefaultDashboard &defaultDashboard() {
    // One instance for the process, created on first use and shared by every view.
    static DefaultDashboard d;
    return d;
}

} // namespace

// The last call wins and replaces the earlier owner along with its callback.
void UnauthorizedPageView::setDefaultDashboard(const void *owner, std::function<void()> go) {
    defaultDashboard() = {owner, std::move(go)};
}

void UnauthorizedPageView::clearDefaultDashboard(const void *owner) {
    // A late clear from an earlier owner changes nothing: if A installs, then B, then A clears,
    // B's callback stays.
    if (defaultDashboard().owner == owner) defaultDashboard() = {};
}

QString UnauthorizedPageView::titleFor(const QString &sectionName) {
    if (sectionName.isEmpty()) return QStringLiteral("این بخش در دسترس شما نیست");
    return QStringLiteral("«%1» در دسترس شما نیست").arg(sectionName);
}

QString UnauthorizedPageView::message() {
    return QStringLiteral(
        "شما دسترسی لازم برای مشاهده این بخش را ندارید. برای فعال‌سازی دسترسی با مدیر مجموعه تماس بگیرید.");
}

UnauthorizedPageView::UnauthorizedPageView(const QString &sectionName, std::function<void()> onDashboard,
                                           QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("unauthorized_page_view"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(AppSpacing::xxl, 48, AppSpacing::xxl, 48);
    col->setSpacing(0);
    // This stretch and the equal one at the end share the spare height, which keeps the content
    // vertically centred.
    col->addStretch(1);
    col->addWidget(new LockIcon(this), 0, Qt::AlignHCenter);
    col->addSpacing(16);

    auto *title = new ThemedLabel(titleFor(sectionName), AppTypography::font(22, 700), roles::onSurface, this);
    title->setObjectName(QStringLiteral("unauthorized_title"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    col->addWidget(title);
    col->addSpacing(8);

    auto *msg = new ThemedLabel(message(), AppTypography::font(14, 400), roles::onSurfaceVariant, this);
    msg->setObjectName(QStringLiteral("unauthorized_message"));
    msg->setAlignment(Qt::AlignCenter);
    msg->setWordWrap(true);
    msg->setLineHeight(1.6);
    col->addWidget(msg);
    col->addSpacing(24);

    button_ = new AppButton(QStringLiteral("بازگشت به داشبورد"), AppButtonType::secondary, AppIcon::grid, this);
    button_->setObjectName(QStringLiteral("unauthorized_dashboard"));
    button_->setFixedWidth(240);
    connect(button_, &QAbstractButton::clicked, this, [onDashboard] {
        if (onDashboard) {
            onDashboard();
        } else if (const auto &fallback = defaultDashboard().go) {
            // Copied: going to the dashboard may destroy this view.
            const std::function<void()> go = fallback;
            go();
        }
    });
    col->addWidget(button_, 0, Qt::AlignHCenter);
    col->addStretch(1);
}

} // namespace qiro::app
