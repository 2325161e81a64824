/*
 * Turns the update notifier's current state into three settings rows: check or install, background
 * download, and beta channel. The rows are a snapshot, since nothing here listens to the notifier;
 * a later state needs a new build to show in subtitles, chip and switches. Taps go the other way,
 * into the notifier, either directly or through a spawned coroutine that may still be waiting when
 * the page is gone. Those coroutines share the page's alive flag and read it after a wait, before
 * they touch the page.
 */
#include "features/settings/presentation/settings_update_rows.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/update/app_update_notifier.h"
#include "shared/components/app_switch.h"
#include "shared/components/qiro_toast.h"
#include "shared/widgets/page_states.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(qiroSettingsUpdateLog, "qiro.settings.update")

namespace qiro::app::settings {

namespace {

// A running check wins over a known update: with status checking and hasUpdate true, the row gets
// the spinner and no chip. With no update to announce the result is null, so the row has no
// trailing widget.
QWidget *updateRowTrailing(const AppUpdateState &s, QWidget *parent) {
    if (s.status == AppUpdateStatus::checking) {
        auto *spinner = new AppSpinner(16, parent);
        spinner->setObjectName(QStringLiteral("settingsUpdateSpinner"));
        return spinner;
    }
    if (!s.updateInfo || !s.updateInfo->hasUpdate) return nullptr;
    // Text and colour are chosen separately: a breaking release that is already downloaded gets
    // the ready label in the settingsOff colour.
    auto *chip = settingsPill(s.isReadyToInstall() ? QStringLiteral("آماده نصب") : QStringLiteral("نسخه جدید"),
                              s.updateInfo->isBreaking ? settingsOff : settingsOn, parent, true);
    chip->setObjectName(QStringLiteral("settingsUpdateChip"));
    return chip;
}

// Ready: the sheet at once. Else a visible check, then the sheet, a toast, or
// nothing for a breaking release (the mandatory screen takes over).
void runUpdateEntry(const SettingsUpdateHooks &hooks, QWidget *page, const std::shared_ptr<bool> &alive) {
    AppUpdateNotifier *notifier = hooks.notifier;
    const AppUpdateState &s = notifier->state();
    // A ready state without updateInfo does not open the sheet; it falls through to a new check.
    if (s.isReadyToInstall() && s.updateInfo) {
        if (hooks.openUpdateSheet) hooks.openUpdateSheet();
        return;
    }
    // The coroutine can outlast the hooks reference, so it takes its own copy of the callback.
    const auto openSheet = hooks.openUpdateSheet;
    common::spawn(
        [notifier, page, alive, openSheet]() -> QCoro::Task<void> {
            std::optional<AppUpdateInfo> info;
            try {
                info = co_await notifier->checkForUpdate(false);
            } catch (const common::WaitAbandoned &) {
                // An abandoned wait is passed on without a warning or an error toast; this handler
                // has to stay ahead of the general one.
                throw;
            } catch (const std::exception &e) {
                qCWarning(qiroSettingsUpdateLog).noquote() << "update check failed:" << e.what();
                // The cause stays in the log; the user is pointed at the connection.
                if (*alive)
                    QiroToast::showError(
                        QStringLiteral("خطا در بررسی نسخه جدید"), page,
                        QStringLiteral("برقراری ارتباط با سرور ممکن نشد. لطفاً اتصال اینترنت خود را بررسی کنید."));
                co_return;
            }
            // page is a raw pointer and may have been destroyed during the wait, so the flag is
            // read before any toast or sheet.
            if (!*alive) co_return;
            // No result and a result without an update end alike, with the up-to-date toast.
            if (!info || !info->hasUpdate) {
                QiroToast::showMinimal(QStringLiteral("برنامه شما به آخرین نسخه بروزرسانی شده است."), page);
                co_return;
            }
            if (info->isBreaking) co_return;
            if (openSheet) openSheet();
        },
        QStringLiteral("[SettingsPage] update check"));
}

void setBetaChannel(const SettingsUpdateHooks &hooks, QWidget *page, const std::shared_ptr<bool> &alive, bool on) {
    AppUpdateNotifier *notifier = hooks.notifier;
    const auto ask = hooks.askBetaOptIn;
    common::spawn(
        [notifier, page, alive, on, ask]() -> QCoro::Task<void> {
            if (on) {
                // Joining beta needs consent, so without a way to ask, the channel stays as it is.
                if (!ask) co_return;
                const bool confirmed = co_await ask();
                // A page that closed during the question cancels the switch, even if the answer
                // was yes.
                if (!confirmed || !*alive) co_return;
                const QString beta = QStringLiteral("beta");
                co_await notifier->setReleaseChannel(beta);
                co_return;
            }
            const QString stable = QStringLiteral("stable");
            co_await notifier->setReleaseChannel(stable);
            // Going back to stable asks nothing and takes effect even if the page has closed; the
            // flag guards only the toast, which an exception from the channel change would also
            // skip.
            if (*alive)
                QiroToast::showMinimal(QStringLiteral("کانال بروزرسانی به نسخه رسمی (پایدار) بازگردانده شد."), page);
        },
        QStringLiteral("[SettingsPage] release channel"));
}

} // namespace

QList<SettingsItem> buildSettingsUpdateRows(const SettingsUpdateHooks &hooks, QWidget *page,
                                            std::shared_ptr<bool> alive, QWidget *parent) {
    QList<SettingsItem> items;
    // The helpers above use the notifier without a null check and rely on this return.
    if (!hooks.notifier) return items;
    AppUpdateNotifier *notifier = hooks.notifier;
    const AppUpdateState &s = notifier->state();
    // Only a finished or a silent download gets a subtitle; a download that is not silent leaves
    // it empty.
    std::optional<QString> subtitle;
    if (s.isReadyToInstall())
        subtitle = QStringLiteral("نسخه جدید دانلود و آماده نصب است");
    else if (s.status == AppUpdateStatus::downloading && s.isSilentDownload)
        subtitle =
            QStringLiteral("در حال دریافت بی‌صدای نسخه جدید در پس‌زمینه...");
    items << SettingsItem{.icon = AppIcon::refresh,
                          .title = QStringLiteral("بروزرسانی برنامه"),
                          .subtitle = subtitle,
                          .onTap = [hooks, page, alive] { runUpdateEntry(hooks, page, alive); },
                          .trailing = updateRowTrailing(s, parent),
                          .objectName = QStringLiteral("settingsUpdateEntry")};

    const bool autoOn = s.autoDownloadEnabled;
    auto *autoSwitch = new AppSwitch(autoOn, parent);
    autoSwitch->setObjectName(QStringLiteral("settingsUpdateAutoDownloadSwitch"));
    // The switch passes on its new value, while a tap on the row inverts the notifier's value at
    // that moment, not autoOn. If the setting was on at build time and has since gone off, the tap
    // turns it on.
    autoSwitch->setOnChanged([notifier](bool on) { notifier->setAutoDownloadEnabled(on); });
    items << SettingsItem{
        .icon = AppIcon::cloudDone,
        .title = QStringLiteral("دانلود خودکار بروزرسانی در پس‌زمینه"),
        .subtitle = QStringLiteral(
            "دریافت بی‌صدای نسخه‌های جدید بدون ایجاد وقفه در کار و "
            "آماده‌سازی برای نصب فوری"),
        .onTap = [notifier] { notifier->setAutoDownloadEnabled(!notifier->state().autoDownloadEnabled); },
        .trailing = autoSwitch,
        .objectName = QStringLiteral("settingsUpdateAutoDownloadEntry")};

    const bool beta = s.isBetaChannel();
    auto *betaSwitch = new AppSwitch(beta, parent);
    betaSwitch->setObjectName(QStringLiteral("settingsUpdateBetaSwitch"));
    // The switch shows the channel: it moves once the channel does, not when pressed.
    betaSwitch->setOnChanged([hooks, page, alive](bool on) { setBetaChannel(hooks, page, alive, on); });
    items << SettingsItem{
        .icon = AppIcon::sparkle,
        .title = QStringLiteral("دریافت نسخه‌های آزمایشی (بتا)"),
        .subtitle =
            QStringLiteral("دسترسی زودهنگام به جدیدترین قابلیت‌های برنامه "
                           "پیش از انتشار رسمی"),
        .onTap = [hooks, page, alive] { setBetaChannel(hooks, page, alive, !hooks.notifier->state().isBetaChannel()); },
        .trailing = betaSwitch,
        .objectName = QStringLiteral("settingsUpdateBetaEntry")};
    return items;
}

} // namespace qiro::app::settings
