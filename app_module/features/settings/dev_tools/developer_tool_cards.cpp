#include "features/settings/dev_tools/developer_tool_cards.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/notifications/notification_service.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/modal_host.h"
#include "core/update/app_update_notifier.h"
#include "features/app_update/presentation/update_views.h"
#include "features/feature_kit/app_services.h"
#include "features/settings/dev_tools/developer_tools.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/notification_permission_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace qiro::app::settings {

namespace {

QFont devToolsFont(int size, int weight) {
    QFont f(QStringLiteral("Vazirmatn"));
    f.setPixelSize(size);
    f.setWeight(QFont::Weight(weight));
    return f;
}

ThemedLabel *devToolsLabel(const QString &text, int size, int weight, ThemedLabel::ColorRole role, QWidget *parent) {
    auto *l = new ThemedLabel(text, devToolsFont(size, weight), std::move(role), parent);
    l->setWordWrap(true);
    return l;
}

class DevToolsIcon : public QWidget {
public:
    DevToolsIcon(AppIcon icon, ColorRole tone, QWidget *parent) : QWidget(parent), icon_(icon), tone_(std::move(tone)) {
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppIcons::paint(p, icon_, QRectF(rect()), tone_(AppTheme::of(this)));
    }

private:
    AppIcon icon_;
    ColorRole tone_;
};

// Wraps the scenario chips onto as many lines as the card's width needs.
class DevToolsWrapLayout : public QLayout {
public:
    explicit DevToolsWrapLayout(QWidget *parent = nullptr) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~DevToolsWrapLayout() override {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem *itemAt(int i) const override { return i >= 0 && i < items_.size() ? items_.at(i) : nullptr; }
    QLayoutItem *takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override {
        QLayout::setGeometry(rect);
        place(rect, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override {
        QSize size;
        for (const QLayoutItem *item : items_)
            size = size.expandedTo(item->minimumSize());
        return size;
    }

private:
    int place(const QRect &rect, bool apply) const {
        const int gap = 8;
        const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
        int x = 0;
        int y = rect.y();
        int lineHeight = 0;
        for (QLayoutItem *item : items_) {
            const QSize hint = item->sizeHint();
            if (x > 0 && x + hint.width() > rect.width()) {
                x = 0;
                y += lineHeight + gap;
                lineHeight = 0;
            }
            if (apply) {
                const int left = rtl ? rect.right() + 1 - x - hint.width() : rect.x() + x;
                item->setGeometry(QRect(QPoint(left, y), hint));
            }
            x += hint.width() + gap;
            lineHeight = std::max(lineHeight, hint.height());
        }
        return y + lineHeight - rect.y();
    }
    QList<QLayoutItem *> items_;
};

QWidget *devToolsHeader(AppIcon icon, ColorRole tone, const QString &title, const QString &subtitle,
                        const QString &name, QWidget *parent) {
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::m);
    row->addWidget(new DevToolsIcon(icon, std::move(tone), header), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xxs);
    auto *titleLabel = devToolsLabel(title, 15, 700, roles::onSurface, header);
    titleLabel->setObjectName(name + QStringLiteral("Title"));
    texts->addWidget(titleLabel);
    texts->addWidget(devToolsLabel(subtitle, 12, 400, roles::onSurfaceVariant, header));
    row->addLayout(texts, 1);
    return header;
}

AppButton *devToolsButton(const QString &label, AppButtonType type, const QString &name, QWidget *parent) {
    auto *b = new AppButton(label, type, AppIcon::none, parent);
    b->setObjectName(name);
    return b;
}

// Long labels on a narrow card take a smaller face rather than being cut.
void fitDevToolsLabel(AppButton *b, int room) {
    QVariant base = b->property("devToolsBasePx");
    if (!base.isValid()) {
        base = b->font().pixelSize() > 0 ? b->font().pixelSize() : 14;
        b->setProperty("devToolsBasePx", base);
    }
    const std::optional<int> cap = b->maxWidth();
    b->setMaxWidth(std::nullopt);
    QFont f = b->font();
    for (int px = base.toInt(); px >= 11; --px) {
        f.setPixelSize(px);
        b->setLabelFont(f);
        if (b->sizeHint().width() <= room) break;
    }
    b->setMaxWidth(cap);
}

} // namespace

QWidget *buildDeveloperToolCards(DeveloperTools *tools, QWidget *parent) {
    if (!tools || !tools->isShown()) return nullptr;
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("settingsDeveloperTools"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AppSpacing::lg);
    column->addWidget(new NotificationSimulationCard(*tools, box));
    if (tools->updateNotifier()) column->addWidget(new AppUpdateSimulationCard(*tools, box));
    return box;
}

// ---- notifications ----

NotificationSimulationCard::NotificationSimulationCard(DeveloperTools &tools, QWidget *parent)
    : AppCard(parent, QMargins(16, 16, 16, 16)), tools_(tools) {
    setObjectName(QStringLiteral("notificationSimulationCard"));
    // Wherever it is placed, outside a development run it shows nothing.
    if (!tools_.isShown()) {
        setFixedSize(0, 0);
        hide();
        return;
    }
    setBorderRole([](const ThemeData &t) { return t.hues.teal; });
    auto *v = contentLayout();
    v->setSpacing(AppSpacing::md);
    v->addWidget(devToolsHeader(
        AppIcon::infoOutline, [](const ThemeData &t) { return t.hues.teal; },
        QStringLiteral("آزمایشگاه نوتیفیکیشن (شبیه‌ساز)"),
        QStringLiteral("تست نوتیفیکیشن سیستمی، اعلان اختصاصی و صدای زنگ"), QStringLiteral("notificationSimulation"),
        this));
    v->addWidget(devToolsLabel(QStringLiteral("سناریوی تستی:"), 13, 600, roles::onSurface, this));
    auto *chipBox = new QWidget(this);
    auto *wrap = new DevToolsWrapLayout(chipBox);
    const auto &list = DeveloperTools::scenarios();
    for (int i = 0; i < list.size(); ++i) {
        auto *chip = new AppSelectableChip(list.at(i).label, i == tools_.selectedScenario(), chipBox);
        chip->setObjectName(QStringLiteral("notificationScenarioChip%1").arg(i));
        chip->setOnSelected([this, i](bool) { tools_.selectScenario(i); });
        wrap->addWidget(chip);
        chips_ << chip;
    }
    v->addWidget(chipBox);
    instant_ = devToolsButton(QStringLiteral("تست نوتیفیکیشن اختصاصی سیستم (فوری)"), AppButtonType::primary,
                              QStringLiteral("notificationSimulationInstant"), this);
    instant_->setOnPressed([this] { triggerInstantSystemNotification(); });
    delayed_ =
        devToolsButton(QString(), AppButtonType::secondary, QStringLiteral("notificationSimulationDelayed"), this);
    delayed_->setOnPressed([this] { triggerDelayedSystemNotification(); });
    v->addWidget(instant_);
    v->addWidget(delayed_);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::sm);
    auto *permission = permission_ =
        devToolsButton(QStringLiteral("تست باتم‌شیت مجوز"), AppButtonType::outline,
                       QStringLiteral("notificationSimulationPermission"), this);
    permission->setOnPressed([this] { testPermissionPrompt(); });
    auto *sound = sound_ = devToolsButton(QStringLiteral("تست صدای زنگ"), AppButtonType::outline,
                                          QStringLiteral("notificationSimulationSound"), this);
    sound->setOnPressed([this] { testSoundOnly(); });
    row->addWidget(permission, 1);
    row->addWidget(sound, 1);
    v->addLayout(row);
    connect(&tools_, &DeveloperTools::changed, this, &NotificationSimulationCard::refresh);
    refresh();
}

void NotificationSimulationCard::resizeEvent(QResizeEvent *event) {
    AppCard::resizeEvent(event);
    if (!instant_) return;
    // Wider screens keep the two main buttons to 360 at the start side.
    const bool wide = AppBreakpoints::isTabletOrDesktop(this);
    for (AppButton *b : {instant_, delayed_}) {
        b->setMaxWidth(wide ? std::optional<int>(360) : std::nullopt);
        contentLayout()->setAlignment(b, wide ? Qt::AlignLeading : Qt::Alignment());
    }
    fitLabels();
}

void NotificationSimulationCard::fitLabels() {
    const int inner = width() - 32;
    const int main = AppBreakpoints::isTabletOrDesktop(this) ? std::min(360, inner) : inner;
    fitDevToolsLabel(instant_, main);
    fitDevToolsLabel(delayed_, main);
    for (auto *b : {permission_, sound_})
        fitDevToolsLabel(b, (inner - 8) / 2);
}

void NotificationSimulationCard::refresh() {
    for (int i = 0; i < chips_.size(); ++i)
        chips_.at(i)->setSelected(i == tools_.selectedScenario());
    if (const auto left = tools_.countdown()) {
        delayed_->setText(QStringLiteral("ارسال نوتیفیکیشن در ") + common::toPersianDigits(QString::number(*left)) +
                          QStringLiteral(" ثانیه دیگر... (برنامه را ببندید)"));
        // A spinner would hide the label (the button's loading look): the seconds say it runs.
        delayed_->setLeadingIcon(AppIcon::clock);
        delayed_->setEnabled(false);
    } else {
        delayed_->setText(QStringLiteral("تست نوتیفیکیشن اختصاصی با ۵ ثانیه تاخیر"));
        delayed_->setLeadingIcon(AppIcon::timer);
        delayed_->setEnabled(true);
    }
    fitLabels();
}

QCoro::Task<bool> NotificationSimulationCard::permissionStep(QString title, QString message) {
    QPointer<NotificationSimulationCard> self(this);
    NotificationService &service = tools_.app().notificationService();
    if (co_await service.checkPermission()) co_return true;
    if (!self) co_return false;
    const bool granted = co_await service.requestPermissionWithPrePrompt();
    if (granted) co_return true;
    if (self) QiroToast::showWarning(message, title, self);
    co_return false;
}

void NotificationSimulationCard::triggerInstantSystemNotification() {
    QPointer<NotificationSimulationCard> self(this);
    common::spawn(
        [self]() -> QCoro::Task<void> {
            const QString title = QStringLiteral("مجوز اعلان فعال نشد");
            const QString message = QStringLiteral(
                "برای مشاهده نوتیفیکیشن سیستم در شبیه‌ساز، دسترسی اعلان را تایید نمایید.");
            const bool allowed = co_await self->permissionStep(title, message);
            if (!allowed || !self) co_return;
            const bool posted = co_await self->tools_.postNow();
            if (!self) co_return;
            if (posted)
                QiroToast::showMinimal(QStringLiteral("نوتیفیکیشن سیستم ارسال شد."), self);
            else
                QiroToast::showWarning(
                    QStringLiteral(
                        "لطفاً از دکمه «تست باتم‌شیت مجوز»، دسترسی اعلان را فعال کنید."),
                    QStringLiteral("عدم نمایش نوتیفیکیشن سیستم"), self);
        },
        QStringLiteral("[DeveloperTools] instant notification"));
}

void NotificationSimulationCard::triggerDelayedSystemNotification() {
    if (tools_.countdown()) return;
    QPointer<NotificationSimulationCard> self(this);
    common::spawn(
        [self]() -> QCoro::Task<void> {
            const QString title = QStringLiteral("مجوز اعلان فعال نیست");
            const QString message = QStringLiteral("برای مشاهده اعلان در نوار سیستم، ابتدا مجوز اعلان را تایید کنید.");
            const bool allowed = co_await self->permissionStep(title, message);
            if (!allowed || !self) co_return;
            if (self->tools_.postDelayed())
                QiroToast::showMinimal(QStringLiteral("شمارش معکوس آغاز شد (۵ ثانیه)"), self);
        },
        QStringLiteral("[DeveloperTools] delayed notification"));
}

void NotificationSimulationCard::testPermissionPrompt() {
    // The page may draw this card anew while the sheet is open: the answer is
    // told on the window, and the service is the app's, not the card's.
    QPointer<QWidget> window(this->window());
    NotificationService *service = &tools_.app().notificationService();
    QWidget *context = this;
    common::spawn(
        [window, service, context]() -> QCoro::Task<void> {
            // The desktop never needs to ask, so the service would not show the
            // pre-permission sheet: the test shows it, then asks the service.
            const bool accepted = co_await NotificationPermissionBottomSheet::show(context);
            bool granted = false;
            if (accepted) granted = co_await service->requestPermissionWithPrePrompt();
            if (!window) co_return;
            if (granted)
                QiroToast::showMinimal(QStringLiteral("مجوز اعلان فعال است."), window);
            else
                QiroToast::showWarning(
                    QStringLiteral("کاربر از فعال‌سازی اعلان‌ها انصراف داد."),
                    QStringLiteral("مجوز اعلان داده نشد"), window);
        },
        QStringLiteral("[DeveloperTools] permission prompt"));
}

void NotificationSimulationCard::testSoundOnly() {
    tools_.playChime();
    QiroToast::showMinimal(QStringLiteral("صدای زنگ سفارش پخش شد."), this);
}

// ---- update ----

AppUpdateSimulationCard::AppUpdateSimulationCard(DeveloperTools &tools, QWidget *parent)
    : AppCard(parent, QMargins(16, 16, 16, 16)), tools_(tools) {
    setObjectName(QStringLiteral("appUpdateSimulationCard"));
    auto *v = contentLayout();
    v->setSpacing(AppSpacing::md);
    v->addWidget(devToolsHeader(
        AppIcon::refresh, roles::primary, QStringLiteral("آزمایشگاه بروزرسانی برنامه (محیط توسعه)"),
        QStringLiteral(
            "شبیه‌سازی جریان‌های بروزرسانی و آزمون نوار پیشرفت"),
        QStringLiteral("appUpdateSimulation"), this));
    auto *strip = new QHBoxLayout;
    strip->setSpacing(AppSpacing::sm);
    status_ = devToolsLabel(QString(), 12, 500, roles::onSurfaceVariant, this);
    status_->setObjectName(QStringLiteral("appUpdateSimulationStatus"));
    status_->setWordWrap(false);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progress_ = devToolsLabel(QString(), 12, 500, roles::onSurfaceVariant, this);
    progress_->setObjectName(QStringLiteral("appUpdateSimulationProgress"));
    progress_->setWordWrap(false);
    strip->addWidget(status_, 1);
    strip->addWidget(progress_);
    v->addLayout(strip);
    auto *ready =
        devToolsButton(QStringLiteral("شبیه‌سازی بروزرسانی آماده (دکمه تلگرامی)"),
                       AppButtonType::primary, QStringLiteral("appUpdateSimulationReady"), this);
    ready->setOnPressed([this] { simulateReadyBanner(); });
    auto *optional =
        devToolsButton(QStringLiteral("پیش‌نمایش بروزرسانی اختیاری (باتم‌شیت)"),
                       AppButtonType::outline, QStringLiteral("appUpdateSimulationOptional"), this);
    optional->setOnPressed([this] { previewOptionalBottomSheet(); });
    auto *mandatory = devToolsButton(QStringLiteral("پیش‌نمایش بروزرسانی الزامی (اسپلش)"),
                                     AppButtonType::outline, QStringLiteral("appUpdateSimulationMandatory"), this);
    mandatory->setOnPressed([this] { previewMandatorySplash(); });
    download_ = devToolsButton(QString(), AppButtonType::outline, QStringLiteral("appUpdateSimulationDownload"), this);
    download_->setOnPressed([this] { simulateDownload(false); });
    failure_ = devToolsButton(QStringLiteral("شبیه‌سازی خطا"), AppButtonType::outline,
                              QStringLiteral("appUpdateSimulationFailure"), this);
    failure_->setOnPressed([this] { simulateDownload(true); });
    auto *reset = devToolsButton(QStringLiteral("بازنشانی وضعیت بروزرسانی"), AppButtonType::text,
                                 QStringLiteral("appUpdateSimulationReset"), this);
    reset->setOnPressed([this] { resetUpdateState(); });
    v->addWidget(ready);
    v->addWidget(optional);
    v->addWidget(mandatory);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::sm);
    row->addWidget(download_, 1);
    row->addWidget(failure_, 1);
    v->addLayout(row);
    v->addWidget(reset);
    connect(&tools_, &DeveloperTools::changed, this, &AppUpdateSimulationCard::refresh);
    if (AppUpdateNotifier *n = tools_.updateNotifier())
        connect(n, &AppUpdateNotifier::stateChanged, this, &AppUpdateSimulationCard::refresh);
    refresh();
}

void AppUpdateSimulationCard::resizeEvent(QResizeEvent *event) {
    AppCard::resizeEvent(event);
    refresh(); // the status is cut to the strip's new width
}

void AppUpdateSimulationCard::refresh() {
    const AppUpdateNotifier *n = tools_.updateNotifier();
    const AppUpdateState state = n ? n->state() : AppUpdateState{};
    progress_->setText(QStringLiteral("پیشرفت: ") +
                       common::toPersianDigits(QString::number(static_cast<int>(state.downloadProgress * 100))) +
                       QStringLiteral("٪"));
    const QString status = QStringLiteral("وضعیت کنترلر: ") + appUpdateStatusName(state.status);
    // The strip's width beside the progress figure, inside the card's padding.
    const int room = width() - 32 - progress_->sizeHint().width() - 8;
    status_->setText(status_->fontMetrics().elidedText(status, Qt::ElideRight, std::max(40, room)));
    status_->setToolTip(status);
    const bool running = tools_.isSimulating();
    download_->setText(running ? QStringLiteral("در حال شبیه‌سازی...")
                               : QStringLiteral("شبیه‌سازی دانلود"));
    download_->setEnabled(!running);
    failure_->setEnabled(!running);
    const int inner = width() - 32;
    for (AppButton *b : findChildren<AppButton *>())
        fitDevToolsLabel(b, b == download_ || b == failure_ ? (inner - 8) / 2 : inner);
}

void AppUpdateSimulationCard::simulateReadyBanner() {
    tools_.app().interactionTracker().trackClick(QStringLiteral("preview_telegram_ready_cta"),
                                                 QStringLiteral("dev_tools"));
    tools_.setMockReadyToInstallUpdate();
}

void AppUpdateSimulationCard::previewOptionalBottomSheet() {
    tools_.app().interactionTracker().trackClick(QStringLiteral("preview_optional_bottom_sheet"),
                                                 QStringLiteral("dev_tools"));
    previewOptionalUpdate(tools_);
}

void AppUpdateSimulationCard::previewMandatorySplash() {
    tools_.app().interactionTracker().trackClick(QStringLiteral("preview_mandatory_splash"),
                                                 QStringLiteral("dev_tools"));
    previewMandatoryUpdate(tools_, this);
}

void AppUpdateSimulationCard::simulateDownload(bool failure) {
    if (tools_.isSimulating()) return;
    tools_.app().interactionTracker().trackAction(failure ? QStringLiteral("simulated_download_error")
                                                          : QStringLiteral("simulated_download_progress"),
                                                  QStringLiteral("download_simulation"), QStringLiteral("dev_tools"));
    common::spawn(tools_.simulateDownloadProgress(failure), QStringLiteral("[DeveloperTools] download simulation"));
}

void AppUpdateSimulationCard::resetUpdateState() {
    tools_.app().interactionTracker().trackClick(QStringLiteral("reset_update_state"), QStringLiteral("dev_tools"));
    tools_.resetState();
}

void previewOptionalUpdate(DeveloperTools &tools) {
    tools.setMockUpdateInfo(false);
    const AppUpdateNotifier *n = tools.updateNotifier();
    if (n && n->state().updateInfo && tools.overlay()) tools.overlay()->showSheet();
}

void previewMandatoryUpdate(DeveloperTools &tools, QWidget *context) {
    // A mock release carries no signed release, so the overlay never locks
    // the window for it: the preview below is the only mandatory screen.
    tools.setMockUpdateInfo(true);
    const AppUpdateNotifier *n = tools.updateNotifier();
    ModalHost *host = ModalHost::of(context);
    if (!n || !n->state().updateInfo || !host) return;
    auto *preview = new MandatoryUpdatePreview(tools);
    ModalOptions options;
    options.name = QStringLiteral("mandatory_update_preview");
    options.barrier = false;
    ModalRoute *route = host->present(NavigatorRoute::Kind::Page, preview, options);
    QPointer<DeveloperTools> kept(&tools);
    QObject::connect(preview, &MandatoryUpdatePreview::exitRequested, route, [route] { route->close(); });
    // However the preview ends (its exit, the back key), the mock goes with it.
    QObject::connect(route, &NavigatorRoute::closed, &tools, [kept] {
        if (kept) kept->resetState();
    });
}

// ---- mandatory preview ----

MandatoryUpdatePreview::MandatoryUpdatePreview(DeveloperTools &tools, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mandatoryUpdatePreview"));
    setLayoutDirection(Qt::RightToLeft);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    AppUpdateNotifier &notifier = *tools.updateNotifier();
    splash_ = new MandatoryUpdateSplash(notifier, this, true);
    v->addWidget(splash_);
    connect(&notifier, &AppUpdateNotifier::stateChanged, splash_, &MandatoryUpdateSplash::refresh);
    auto *exit = new AppButton(QStringLiteral("خروج از پیش‌نمایش"), AppButtonType::outline,
                               AppIcon::close, this);
    exit->setObjectName(QStringLiteral("mandatoryUpdatePreviewExit"));
    exit->setOnPressed([this] { emit exitRequested(); });
    exit->move(16, 16);
    exit->adjustSize();
    exit->raise();
}

} // namespace qiro::app::settings
