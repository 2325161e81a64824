/*
 * Feeds sample order notifications to the app's notification service and mock releases to its
 * update controller. Changes to the chosen sample, the countdown and the running flag are
 * announced through `changed()`, so cards can redraw from the getters. The mock setters copy the
 * controller's current state, edit the copy and hand it back through `previewState`, while a reset
 * starts from a blank state. Work that waits checks after each pause that this object and the
 * controller still exist, and a run number tells a stale simulation that it has been replaced.
 */
#include "features/settings/dev_tools/developer_tools.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "core/config/app_env.h"
#include "core/notifications/notification_service.h"
#include "core/update/app_update_notifier.h"
#include "features/app_update/presentation/update_views.h"
#include "features/feature_kit/app_services.h"

#include <QDateTime>

#include <cmath>

namespace qiro::app::settings {

namespace {

// `table` is `nullopt` for an order without a table, as in the takeaway sample. The id given here
// is replaced when a sample is posted.
NotificationPayload simulatedOrder(const QString &id, NotificationType type, QString title, QString body,
                                   QString orderId, std::optional<QString> table, qint64 total) {
    NotificationPayload p;
    p.id = id;
    p.type = type;
    p.title = std::move(title);
    p.body = std::move(body);
    p.orderId = std::move(orderId);
    p.tableNumber = std::move(table);
    p.totalPrice = total;
    p.isLocalInitiator = false;
    p.isSync = false;
    return p;
}

// Reads the system time directly, while the countdown and the download steps run on the app's
// clock. Two calls within one millisecond return the same text.
QString epochMs() { return QString::number(QDateTime::currentMSecsSinceEpoch()); }

} // namespace

// `deps_` holds a reference to the app services, so they must outlive this object. The update
// controller and the overlay go into guarded pointers instead, which turn null when their objects
// are destroyed; read `update_` and `overlay_`, not the raw copies in `deps_`.
DeveloperTools::DeveloperTools(Deps deps, QObject *parent)
    : QObject(parent), deps_(deps), update_(deps.update), overlay_(deps.overlay) {}

// Defined here because the header only forward-declares `common::Timer`, and destroying `ticker_`
// needs the complete type.
DeveloperTools::~DeveloperTools() = default;

// Null is accepted for both: the mock states then do nothing, and a simulated download stops at
// its next step.
void DeveloperTools::setUpdate(AppUpdateNotifier *notifier, UpdateOverlayHost *overlay) {
    update_ = notifier;
    overlay_ = overlay;
    emit changed();
}

AppUpdateNotifier *DeveloperTools::updateNotifier() const { return update_.data(); }

UpdateOverlayHost *DeveloperTools::overlay() const { return overlay_.data(); }

bool DeveloperTools::isShown() const { return deps_.app.env().isDevelopment(); }

// Built on the first call and kept for the life of the program, so references into the list stay
// valid. The three samples share one time suffix; their prefixes keep the ids apart.
const QList<SimulationScenario> &DeveloperTools::scenarios() {
    static const QList<SimulationScenario> list = [] {
        const QString now = epochMs();
        return QList<SimulationScenario>{
            {QStringLiteral("سفارش حضوری (میز ۴)"),
             simulatedOrder(QStringLiteral("sim_order_") + now, NotificationType::newOrder,
                            QStringLiteral("سفارش جدید ۱۰۴۲ ثبت شد"), QStringLiteral("سفارش سالن در انتظار تایید"),
                            QStringLiteral("ord_1042_dine_in"), QStringLiteral("۴"), 450000)},
            {QStringLiteral("سفارش بیرون‌بر (مانیروس)"),
             simulatedOrder(QStringLiteral("sim_takeaway_") + now, NotificationType::newOrder,
                            QStringLiteral("سفارش بیرون‌بر جدید ۱۰۴۵"),
                            QStringLiteral("مشتری: مانیروس • خیابان کلاریو"), QStringLiteral("ord_1045_takeaway"),
                            std::nullopt, 680000)},
            {QStringLiteral("درخواست لغو سفارش ۱۰۳۸"),
             simulatedOrder(QStringLiteral("sim_cancel_") + now, NotificationType::orderCancelled,
                            QStringLiteral("درخواست لغو سفارش ۱۰۳۸"),
                            QStringLiteral("مشتری درخواست لغو سفارش میز ۲ را دارد."),
                            QStringLiteral("ord_1038_cancelled"), QStringLiteral("۲"), 280000)},
        };
    }();
    return list;
}

// The range check keeps `selected_` valid for the `at()` calls in `postNow` and `postDelayed`.
// Choosing the current sample again emits nothing.
void DeveloperTools::selectScenario(int index) {
    if (index < 0 || index >= scenarios().size() || index == selected_) return;
    selected_ = index;
    emit changed();
}

QCoro::Task<bool> DeveloperTools::postNow() {
    NotificationService &service = deps_.app.notificationService();
    // The payload is a local of the coroutine, so it lives until the service has finished. No
    // member is touched after the wait.
    const NotificationPayload payload =
        scenarios().at(selected_).payload.copyWith(QStringLiteral("sim_sys_now_") + epochMs());
    const bool posted = co_await service.showCustomRemoteViewsNotification(payload, true);
    co_return posted;
}

bool DeveloperTools::postDelayed() {
    if (countdown_) return false;
    // The sample is fixed at this moment: choosing another one during the countdown does not
    // change what gets posted.
    const NotificationPayload payload =
        scenarios().at(selected_).payload.copyWith(QStringLiteral("sim_sys_") + epochMs());
    countdown_ = kCountdownSeconds;
    QPointer<DeveloperTools> self(this);
    // The service owns the five-second timer: the notice comes even if the page is gone.
    deps_.app.notificationService().scheduleDelayedSimulation(payload, [self] {
        // The service's callback and `tick` can both end the countdown at about the fifth second.
        // Whichever comes first clears `countdown_`, and the other then finds nothing to do, so
        // the end is announced once.
        if (!self || !self->countdown_) return;
        self->countdown_.reset();
        if (self->ticker_) self->ticker_->stop();
        emit self->changed();
    });
    // Assigning the new timer destroys the one left from an earlier countdown. This object owns
    // the timer, so its callback uses plain `this`, unlike the service's callback above, which can
    // outlive the object.
    ticker_ = deps_.app.clock().createTimer();
    ticker_->onTimeout([this] { tick(); });
    ticker_->start(std::chrono::seconds(1));
    emit changed();
    return true;
}

// Counts 5, 4, 3, 2, 1: the first four ticks lower the number, and the fifth finds 1, which is
// below 2, and clears it. Zero is therefore never shown.
void DeveloperTools::tick() {
    if (!countdown_ || *countdown_ < 2) {
        if (ticker_) ticker_->stop();
        if (countdown_) {
            countdown_.reset();
            emit changed();
        }
        return;
    }
    *countdown_ -= 1;
    emit changed();
}

void DeveloperTools::playChime() { deps_.app.notificationSoundService().playOrderChime(); }

// Both variants are newer than the installed 0.1.0 build 1: the breaking one is 1.0.0 build 10,
// the optional one 0.4.0 build 8. Only the flag, version, build and title differ; the breaking
// reason is filled in for both.
AppUpdateInfo DeveloperTools::mockRelease(bool breaking) {
    AppUpdateInfo info;
    info.hasUpdate = true;
    info.isBreaking = breaking;
    info.installedVersion = QStringLiteral("0.1.0");
    info.installedBuildNumber = 1;
    info.latestVersion = breaking ? QStringLiteral("1.0.0") : QStringLiteral("0.4.0");
    info.latestBuildNumber = breaking ? 10 : 8;
    info.title = breaking ? QStringLiteral("بروزرسانی نسخه ۱.۰.۰") : QStringLiteral("بروزرسانی جدید قیرو");
    info.changelog = {QStringLiteral("بهبود چشمگیر سرعت بارگذاری منو و غذاها"),
                      QStringLiteral("نصب خودکار و آماده در پس‌زمینه"),
                      QStringLiteral("رفع باگ‌های گزارش‌شده در سفارش سالن")};
    info.breakingReason = QStringLiteral(
        "جهت همگام‌سازی با ساختار جدید سرور، بروزرسانی الزامی است.");
    info.releaseDate = QStringLiteral("2026-11-11");
    info.downloadUrl = QStringLiteral("v1/app/download/arm64-v8a");
    info.fileSize = kMockFileSize;
    info.fileSizeFormatted = QStringLiteral("۲۴.۵ مگابایت");
    info.installerType = QStringLiteral("exe");
    info.abi = QStringLiteral("x64");
    info.platform = QStringLiteral("windows");
    info.channel = QStringLiteral("stable");
    // No signed release: nothing here can block the app or pass the package check.
    info.signedRelease.reset();
    return info;
}

namespace {

// A mock release as downloaded: a record in memory only. The name is no file:
// installing it fails the package check like any unsigned record.
StagedUpdateRecord mockStagedRecord(const AppUpdateInfo &info, const QString &fileName) {
    StagedUpdateRecord record;
    record.channel = QStringLiteral("stable");
    record.version = info.latestVersion;
    record.buildNumber = info.latestBuildNumber;
    record.platform = info.platform;
    record.filePath = fileName;
    record.fileSize = DeveloperTools::kMockFileSize;
    record.installerType = info.installerType;
    record.title = info.title;
    record.changelog = info.changelog;
    // Fixed rather than copied from `info`: both callers stage the optional release only.
    record.isBreaking = false;
    record.verified = true;
    record.downloadedAt = QDateTime::currentDateTime();
    return record;
}

} // namespace

void DeveloperTools::setMockUpdateInfo(bool breaking, bool readyToInstall) {
    if (!update_) return;
    // Starting from a copy keeps the fields not set below, such as the release channel.
    AppUpdateState next = update_->state();
    const AppUpdateInfo info = mockRelease(breaking);
    next.updateInfo = info;
    next.isPostponed = false;
    next.errorMessage.clear();
    next.upgradeNotice = false;
    // Breaking wins over `readyToInstall`: with both true the release is merely available and any
    // staged record is dropped.
    if (!readyToInstall || breaking) {
        next.status = AppUpdateStatus::available;
        next.stagedRecord.reset();
    } else {
        // For the optional release this gives "qiro_vendor_0.4.0.exe".
        next.stagedRecord = mockStagedRecord(info, QStringLiteral("qiro_vendor_") + info.latestVersion +
                                                       QLatin1Char('.') + info.installerType);
        next.status = AppUpdateStatus::downloaded;
        next.downloadProgress = 1;
        next.receivedBytes = kMockFileSize;
        next.totalBytes = kMockFileSize;
        next.isSilentDownload = false;
    }
    update_->previewState(std::move(next));
}

// Runs in three phases: publish an empty download, advance it once per pause, then publish the
// downloaded state. A full run takes about 20 × 100 ms, or two seconds.
QCoro::Task<void> DeveloperTools::simulateDownloadProgress(bool failure) {
    if (!update_ || simulating_) co_return;
    simulating_ = true;
    // Identifies this run. `resetState` also raises the counter, so after a wait a differing
    // number means that the run was reset or replaced.
    const int run = ++simulation_;
    emit changed();
    // Taken before the first wait, since this object may be destroyed during any of them. The
    // clock is held as its own reference so that the loop needs no member to reach it.
    QPointer<DeveloperTools> self(this);
    common::Clock &clock = deps_.app.clock();
    // Clears what an earlier mock left behind (postponement, error, staged record) before the
    // downloading state is laid over it.
    setMockUpdateInfo(false);
    const AppUpdateInfo info = update_->state().updateInfo.value_or(mockRelease(false));
    {
        AppUpdateState next = update_->state();
        next.status = AppUpdateStatus::downloading;
        next.updateInfo = info;
        next.downloadProgress = 0;
        next.receivedBytes = 0;
        next.totalBytes = kMockFileSize;
        next.isSilentDownload = false;
        next.errorMessage.clear();
        update_->previewState(std::move(next));
    }
    bool finished = true;
    for (int step = 1; step <= kDownloadSteps; ++step) {
        const std::chrono::milliseconds pause(kDownloadStepMs);
        co_await clock.sleep(pause);
        // `self` must be tested first, because the other two conditions read through it.
        if (!self || !self->update_ || self->simulation_ != run) {
            finished = false;
            break;
        }
        // The state is read afresh at each step, so changes made to it during the pause are kept.
        AppUpdateState next = update_->state();
        // The error keeps the progress of step 7, so the download fails at 7/20, or 35 percent.
        if (failure && step == kFailingStep) {
            next.status = AppUpdateStatus::error;
            next.errorMessage = QStringLiteral("خطا در دریافت فایل بروزرسانی. لطفاً اتصال اینترنت خود را بررسی کنید.");
            update_->previewState(std::move(next));
            finished = false;
            break;
        }
        // The cast avoids integer division, which would give 0 until the last step. Step 10 gives
        // 0.5 and 12,250,000 bytes.
        next.downloadProgress = double(step) / kDownloadSteps;
        next.receivedBytes = std::llround(double(step) / kDownloadSteps * double(kMockFileSize));
        update_->previewState(std::move(next));
    }
    // A loop left because this object was destroyed ends up here, so members are off limits until
    // this check has passed.
    if (!self) co_return;
    // Step 20 has already published full progress, but still as downloading. This adds the staged
    // record and the final status.
    if (finished && update_) {
        AppUpdateState next = update_->state();
        next.stagedRecord = mockStagedRecord(info, QStringLiteral("qiro_vendor_simulated.") + info.installerType);
        next.status = AppUpdateStatus::downloaded;
        next.downloadProgress = 1;
        next.receivedBytes = kMockFileSize;
        update_->previewState(std::move(next));
    }
    // Only the latest run may clear the flag. If run 1 is reset (counter 2) and a new download
    // starts (counter 3), run 1 wakes, sees 3 and leaves the new run's flag alone.
    if (simulation_ == run) {
        simulating_ = false;
        emit changed();
    }
}

void DeveloperTools::resetState() {
    // Raised even when nothing is running. A sleeping simulation notices the new number at its
    // next step and stops without publishing.
    ++simulation_;
    if (simulating_) {
        simulating_ = false;
        emit changed();
    }
    if (!update_) return;
    // Cancelled before the blank state is published, so that the blank state is the last one
    // written here.
    update_->cancelDownload();
    AppUpdateState next;
    // A default state would lose the release channel in use, so it is carried over.
    next.releaseChannel = update_->state().releaseChannel;
    update_->previewState(std::move(next));
}

} // namespace qiro::app::settings
