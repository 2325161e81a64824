/*
 * Supplies the LAN devices page and the free functions around it, which word and colour a latency
 * figure, merge and order found devices, and read a typed port. The constructor picks one card by
 * the station's role and puts it in a scrollable scaffold. Scans start in two ways, by the first
 * show event and by the pull gesture through refresh, and both go to the discovery service's
 * triggerScan.
 */
#include "features/lan/presentation/lan_devices_page.h"
#include "core/analytics/interaction_tracker.h"
#include "features/lan/presentation/desktop_hub_devices_card.h"
#include "features/lan/presentation/lan_devices_parts.h"
#include "features/lan/presentation/worker_hub_finder_card.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace qiro::app::lan {

using namespace devices_parts;

// Each bound belongs to the better band: 35 takes the first word, 36 the second, and 181 the last.
// lanLatencyColor repeats the same bounds, so change both together or the word and the colour will
// disagree.
QString lanLatencyText(int ms) {
    const QString word = ms <= 35    ? QStringLiteral("عالی")
                         : ms <= 90  ? QStringLiteral("خوب")
                         : ms <= 180 ? QStringLiteral("متوسط")
                                     : QStringLiteral("تاخیر");
    return common::toPersianDigits(static_cast<qint64>(ms)) + QStringLiteral("ms ") + word;
}

QColor lanLatencyColor(int ms, const ThemeData &t) {
    return ms <= 35 ? kLanGreen(t) : ms <= 90 ? kLanTeal(t) : ms <= 180 ? kLanAmber(t) : kLanRed(t);
}

std::vector<LanDeviceInfo> mergeWithActiveHub(const std::vector<LanDeviceInfo> &devices,
                                              const std::optional<LanDeviceInfo> &activeHub, bool connected,
                                              std::optional<int> latencyMs) {
    // Works on a copy, so the caller's list stays as it was. Without a connected hub the result is
    // just the list deduplicated.
    std::vector<LanDeviceInfo> merged = devices;
    if (activeHub && connected) {
        LanDeviceChanges changes;
        changes.status = LanDeviceStatus::connected;
        // A fresh measurement wins; without one the hub record keeps the latency it already had.
        changes.latencyMs = latencyMs ? latencyMs : activeHub->latencyMs;
        const LanDeviceInfo hub = activeHub->copyWith(changes);
        // The id alone is enough, so a hub that moved to another address is still found. The
        // endpoint alone is enough too, for an entry listed under a different id.
        const auto it = std::find_if(merged.begin(), merged.end(), [&](const LanDeviceInfo &d) {
            return d.deviceId == hub.deviceId || (d.ipAddress == hub.ipAddress && d.port == hub.port);
        });
        // An unlisted hub goes to the front, while a listed one is replaced where it stands, so
        // its row does not jump.
        if (it == merged.end())
            merged.insert(merged.begin(), hub);
        else
            *it = hub;
    }
    // Replacing an entry can create a duplicate. If the hub's id is listed at an old address and a
    // second entry holds its new one, only the first match is overwritten, and both then share an
    // endpoint.
    return LanDiscoveryService::deduplicate(merged);
}

std::vector<LanDeviceInfo> orderHubFinderDevices(const std::vector<LanDeviceInfo> &devices,
                                                 const std::optional<QString> &activeHubId) {
    std::vector<LanDeviceInfo> sorted = devices;
    // The keys apply in turn, and a later one counts only when the earlier ones tie. Devices equal
    // in all three keep their incoming order, so equal names do not swap rows between rebuilds.
    // Names compare by character code, not by locale, so "Zed" sorts before "alpha".
    std::stable_sort(sorted.begin(), sorted.end(), [&](const LanDeviceInfo &a, const LanDeviceInfo &b) {
        const bool aActive = activeHubId && a.deviceId == *activeHubId;
        const bool bActive = activeHubId && b.deviceId == *activeHubId;
        if (aActive != bActive) return aActive;
        const bool aPrinter = a.role == LanDeviceRole::printer;
        const bool bPrinter = b.role == LanDeviceRole::printer;
        if (aPrinter != bPrinter) return !aPrinter;
        return a.deviceName < b.deviceName;
    });
    return LanDiscoveryService::deduplicate(sorted);
}

AppIcon lanPlatformIcon(const QString &platform) {
    const QString p = platform.toLower();
    if (p == QLatin1String("android") || p == QLatin1String("ios")) return AppIcon::touchApp;
    if (p == QLatin1String("windows") || p == QLatin1String("macos")) return AppIcon::tv;
    return AppIcon::router;
}

// Digits of any script are rewritten as Latin ones before conversion, so "۹٬۶۰۰" gives 9600 and "8
// 080" gives 8080. One other character, as in "80a", drops the whole text for the default. Empty
// text and a number too large for int fail in toInt and end at the same default.
int parseLanPort(const QString &text) {
    QString digits;
    for (const QChar c : text) {
        if (c == u'٬' || c == u',' || c.isSpace()) continue;
        if (c.isDigit())
            digits += QChar(u'0' + c.digitValue());
        else
            return 9600;
    }
    bool ok = false;
    const int port = digits.toInt(&ok);
    return ok ? port : 9600;
}
// The body reads deps_, because deps has already been moved from.
LanDevicesPage::LanDevicesPage(LanDevicesPageDeps deps, QWidget *parent) : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("lanDevicesPage"));
    setLayoutDirection(Qt::RightToLeft);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget(this);
    content->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(AppSpacing::all(AppSpacing::md));
    auto *column = new QWidget(content);
    column->setMaximumWidth(800);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    // The role is read once, here, so a page does not change its card later. The card gets its own
    // copy of the deps, but the references and pointers inside still lead to the same services,
    // which must outlive the page.
    if (deps_.role == LanRole::hub)
        v->addWidget(new DesktopHubDevicesCard(deps_, column));
    else
        v->addWidget(new WorkerHubFinderCard(deps_, column));
    v->addStretch(1);
    row->addStretch(0);
    row->addWidget(column, 1);
    row->addStretch(0);
    // Pulled down: a new scan, the indicator stays until it ends.
    AppScrollablePageScaffold::Params sp;
    AppPageHeaderTopBar::Params top;
    top.title = QStringLiteral("شبکه محلی");
    top.leadingType = AppPageHeaderLeadingType::back;
    top.backFallbackPath = QStringLiteral("/settings");
    top.showSettingsAction = false;
    top.services = deps_.header;
    sp.header = new AppPageHeaderTopBar(std::move(top), this);
    sp.header->setObjectName(QStringLiteral("lanDevicesHeader"));
    sp.child = content;
    sp.reserveBottomNavigation = true; // the page's end clears the narrow window's bottom bar
    // The scaffold keeps this callback, so it holds a guarded pointer that turns null once the
    // page is destroyed. The capture lives in the lambda object, not in the coroutine's frame, so
    // code added after the co_await must not count on self.
    QPointer<LanDevicesPage> self(this);
    sp.onRefresh = [self]() -> QCoro::Task<void> {
        if (!self) co_return;
        co_await self->refresh();
    };
    auto *scaffold = new AppScrollablePageScaffold(std::move(sp), this);
    scaffold->setObjectName(QStringLiteral("lanDevicesScaffold"));
    outer->addWidget(scaffold);
}

LanDevicesPage::~LanDevicesPage() { *alive_ = false; }

QCoro::Task<void> LanDevicesPage::refresh() {
    if (deps_.tracker) deps_.tracker->trackClick(QStringLiteral("pull_refresh"), QStringLiteral("lan_devices"));
    co_await deps_.discovery.triggerScan();
}

void LanDevicesPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the page becomes visible again. This flag limits the view
    // record and the automatic scan to the first one.
    if (shown_) return;
    shown_ = true;
    if (deps_.tracker) deps_.tracker->trackView(QStringLiteral("lan_devices_page"), QStringLiteral("settings"));
    // The connected hub's IP goes to the scan as its preferred address; it is empty when there is
    // no such hub.
    const QString preferred = deps_.worker.connectedHub() ? deps_.worker.connectedHub()->ipAddress : QString();
    // An event handler cannot await, so the scan runs as a spawned task.
    common::spawn(deps_.discovery.triggerScan(preferred), QStringLiteral("[LanDevicesPage] scan"));
}

} // namespace qiro::app::lan
