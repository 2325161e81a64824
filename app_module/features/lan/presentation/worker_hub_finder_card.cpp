/*
 * Builds a widget that shows a worker's hub connection and lists the hubs and print agents found
 * on the network. Discovery and the worker client hold the live state. Their signals lead to
 * rebuild(), which empties the layout and makes the cards again from that state, so no card is
 * updated in place. Clicks go the other way: a button reports to the optional tracker, then calls
 * the worker or discovery, and the signals that follow redraw the widget. The device list in
 * devices_ and the angle of scanTurn_ are kept here from one rebuild to the next.
 */
#include "features/lan/presentation/worker_hub_finder_card.h"
#include "core/analytics/interaction_tracker.h"
#include "features/lan/presentation/lan_devices_page.h"
#include "features/lan/presentation/lan_devices_parts.h"
#include "features/lan/presentation/manual_hub_connect_sheet.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qiro::app::lan {

using namespace devices_parts;

// All connections use this widget as their context, so Qt drops them when it is destroyed. The
// first rebuild() comes last, because it needs layout_, scanTurn_ and devices_ to be set already.
WorkerHubFinderCard::WorkerHubFinderCard(LanDevicesPageDeps deps, QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("workerHubFinderCard"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(AppSpacing::md);
    // The hub in use joins what discovery found, so it is listed even when no scan reached it.
    devices_ = mergeWithActiveHub(deps_.discovery.discoveredDevices(), deps_.worker.connectedHub(),
                                  deps_.worker.isConnected(), deps_.worker.lastLatencyMs());
    // One turn takes 1000 ms from 0 to 360 degrees, so 250 ms into a turn the angle is 90. A loop
    // count of -1 repeats until followScanning() stops it.
    scanTurn_ = new QVariantAnimation(this);
    scanTurn_->setStartValue(0.0);
    scanTurn_->setEndValue(360.0);
    scanTurn_->setDuration(1000);
    scanTurn_->setLoopCount(-1);
    // The button is replaced at a rebuild while the animation lives on. scanButton_ is a QPointer,
    // so a tick that comes when the button is gone finds null and does nothing.
    connect(scanTurn_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (scanButton_) scanButton_->setTurn(value.toReal());
    });
    // Only this signal brings a new device list, and it is merged again with the hub in use before
    // it is drawn. The scanning and state signals below redraw from the list already in devices_.
    connect(&deps_.discovery, &LanDiscoveryService::devicesChanged, this,
            [this](const std::vector<LanDeviceInfo> &list) {
                devices_ = mergeWithActiveHub(list, deps_.worker.connectedHub(), deps_.worker.isConnected(),
                                              deps_.worker.lastLatencyMs());
                rebuild();
            });
    connect(&deps_.discovery, &LanDiscoveryService::scanningChanged, this, [this] { rebuild(); });
    connect(&deps_.worker, &HubWorkerClient::stateChanged, this, [this] { rebuild(); });
    rebuild();
}

WorkerHubFinderCard::~WorkerHubFinderCard() { *alive_ = false; }

// Brings the animation and the current refresh button into line with the scan state. It is called
// from rebuild() after scanButton_ is set, so a new button is never left with the angle of an
// earlier state.
void WorkerHubFinderCard::followScanning() {
    if (deps_.discovery.isScanning()) {
        // A rebuild in the middle of a scan finds the animation running and leaves it alone, so
        // the turn goes on without a restart.
        if (scanTurn_->state() != QAbstractAnimation::Running) scanTurn_->start();
        // The new button takes over the present angle at once. Without this it would show 0
        // degrees until the next tick, and the icon would jump at a rebuild during a scan.
        if (scanButton_) scanButton_->setTurn(scanTurn_->currentValue().toReal());
    } else {
        // The animation is stopped before the angle is set to 0, so no later tick can turn the
        // resting icon again.
        scanTurn_->stop();
        if (scanButton_) scanButton_->setTurn(0);
    }
}

QCoro::Task<void> WorkerHubFinderCard::triggerScan() {
    if (deps_.tracker)
        deps_.tracker->trackClick(QStringLiteral("manual_rescan"), QStringLiteral("lan_devices"),
                                  Json::object({{"action", "rescan"}}));
    // The hub in use is asked first, as on opening the page.
    const std::optional<LanDeviceInfo> active = deps_.worker.connectedHub();
    // An empty string tells discovery that there is no address to try first. The hub is copied
    // into a local beforehand, so the argument doesn't hang on the worker's own record.
    co_await deps_.discovery.triggerScan(active ? active->ipAddress : QString());
}

// Takes the state once and derives the dot, title and text from it. The latency chip, the address
// panel and the disconnect button appear only when connected; the caller puts the returned card
// into the layout.
QWidget *WorkerHubFinderCard::connectionCard(QWidget *parent) {
    const LanConnectionState state = deps_.worker.state();
    const auto &hub = deps_.worker.connectedHub();
    auto *card = new AppCard(parent, QMargins(16, 14, 16, 14));
    card->setObjectName(QStringLiteral("lanConnectionCard"));
    auto *body = new QWidget(card);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::m);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::md);
    // These defaults describe the disconnected state. The branches below replace them, and a
    // refusal changes just the dot and the second line, so the title still says that the worker is
    // offline.
    Role dot = kLanGrey;
    QString title = QStringLiteral("آفلاین (عدم اتصال به هاب)");
    QString line =
        QStringLiteral("برای تبادل سفارش‌ها و پرینت محلی به هاب متصل شوید");
    if (state == LanConnectionState::connected) {
        dot = kLanGreen;
        // The connected state and the hub record are separate values in the worker, so a missing
        // record falls back to a general hub name here and leaves out the address panel further
        // down.
        title = QStringLiteral("متصل به ") + (hub ? hub->deviceName : QStringLiteral("هاب مرکزی"));
        line =
            QStringLiteral("ارتباط لحظه‌ای با پایانه صندوق مرکزی برقرار است");
    } else if (state == LanConnectionState::connecting) {
        dot = kLanAmber;
        title = QStringLiteral("در حال اتصال به هاب...");
        line = QStringLiteral("در حال جستجو و برقراری ارتباط در شبکه محلی");
    } else if (!deps_.worker.refusalText().isEmpty()) {
        // The hub's own words (its station still choosing a branch, say).
        dot = kLanRed;
        line = deps_.worker.refusalText();
    }
    row->addWidget(new LanDot(dot, body), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xxs);
    auto *titleLabel = lanLabel(title, 15, 700, roles::onSurface, body);
    titleLabel->setObjectName(QStringLiteral("lanConnectionTitle"));
    texts->addWidget(titleLabel);
    auto *lineLabel = lanLabel(line, 12, 400, roles::onSurfaceVariant, body);
    lineLabel->setObjectName(QStringLiteral("lanConnectionLine"));
    lineLabel->setTextFormat(Qt::PlainText); // may be the hub's own words
    texts->addWidget(lineLabel);
    row->addLayout(texts, 1);
    // A latency may be missing even while connected, and then there is no chip. A measured 0 still
    // gives one, since the optional is tested and not its number.
    if (state == LanConnectionState::connected && deps_.worker.lastLatencyMs()) {
        const int ms = *deps_.worker.lastLatencyMs();
        auto *chip = new AppStatusChip(lanLatencyText(ms), AppStatusChipType::neutral, AppIcon::speed, body);
        // The chip's colour depends on both the latency and the theme. The number is captured by
        // value, so a theme change can work out the colour again after this method has returned.
        followThemeOf(chip, [chip, ms](const ThemeData &t) { chip->setAccent(lanLatencyColor(ms, t)); });
        chip->setObjectName(QStringLiteral("lanLatencyChip"));
        row->addWidget(chip, 0, Qt::AlignTop);
    }
    v->addLayout(row);
    if (state == LanConnectionState::connected && hub) {
        auto *panel = new AppCard(body, QMargins(12, 8, 12, 8));
        auto *pw = new QWidget(panel);
        auto *ph = new QHBoxLayout(pw);
        ph->setContentsMargins(0, 0, 0, 0);
        ph->addWidget(lanLine(QStringLiteral("آدرس هاب در شبکه:"), 12, 500, roles::onSurfaceVariant, pw));
        ph->addWidget(addressLabel(endpointText(*hub), kLanTeal, pw));
        ph->addStretch(1);
        ph->addWidget(copyButton(endpointText(*hub), pw));
        panel->setChild(pw);
        v->addWidget(panel);
        // What the connection carries: the branch's orders and events, live.
        auto *divider = new QFrame(body);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        v->addWidget(divider);
        auto *sync = new QHBoxLayout;
        sync->setSpacing(AppSpacing::s);
        sync->addWidget(
            lanLine(QStringLiteral("وضعیت همگام‌سازی:"), 12, 500, roles::onSurfaceVariant, body));
        auto *live = new ThemedLabel(QStringLiteral("برخط و لحظه‌ای"), AppTypography::font(12, 700),
                                     kLanGreen, body);
        live->setObjectName(QStringLiteral("lanSyncState"));
        sync->addWidget(live);
        sync->addStretch(1);
        sync->addWidget(
            new AppStatusChip(QStringLiteral("همین شعبه"), AppStatusChipType::success, AppIcon::none, body));
        v->addLayout(sync);
        auto *disconnect =
            new AppButton(QStringLiteral("قطع اتصال از این هاب"), AppButtonType::dangerOutline, AppIcon::close, body);
        disconnect->setObjectName(QStringLiteral("lanDisconnectButton"));
        connect(disconnect, &AppButton::clicked, this, [this] {
            if (deps_.tracker) {
                // The hub is read at the click and not when the card was built, so the tracker
                // gets the id in force at that moment, or "unknown" when there is none.
                const auto active = deps_.worker.connectedHub();
                deps_.tracker->trackClick(active ? active->deviceId : QStringLiteral("unknown"),
                                          QStringLiteral("lan_hub"), Json::object({{"action", "disconnect"}}));
            }
            // Passing true marks the disconnect as the user's own choice: the worker then turns
            // automatic connecting off and doesn't schedule a reconnect.
            deps_.worker.disconnect(true);
        });
        v->addWidget(disconnect);
    }
    card->setChild(body);
    return card;
}

// Draws one hub with its scope, address and a single action. The connected flag comes from
// rebuild() and outranks the device's own flags, so the hub in use gets a disconnect button even
// if its record would not count as connectable.
QWidget *WorkerHubFinderCard::hubCard(const LanDeviceInfo &device, bool connected, QWidget *parent) {
    auto *card = new AppCard(parent, QMargins(14, 12, 14, 12));
    card->setObjectName(QStringLiteral("lanHubCard"));
    if (connected) followThemeOf(card, [card](const ThemeData &t) { card->setBorderColor(kLanGreen(t)); });
    auto *body = new QWidget(card);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::sm);
    auto *row = new QHBoxLayout;
    row->addWidget(new LanDot(device.isConnectable() ? Role(kLanTeal) : Role(kLanGrey), body), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    auto *name = lanLabel(device.deviceName, 14, 700, roles::onSurface, body);
    name->setObjectName(QStringLiteral("lanHubName"));
    texts->addWidget(name);
    texts->addWidget(
        lanLabel(connected ? QStringLiteral("هاب فعال در حال استفاده") : QStringLiteral("پایانه صندوق فروشگاهی"), 12,
                 400, roles::onSurfaceVariant, body));
    row->addLayout(texts, 1);
    // The first match wins: connected, then another vendor, then another branch, then the same
    // branch. A device of another vendor and another branch is therefore shown as invalid and not
    // as a different branch.
    AppStatusChip *scope = nullptr;
    if (connected)
        scope = new AppStatusChip(QStringLiteral("متصل (فعال)"), AppStatusChipType::success, AppIcon::none, body);
    else if (!device.isSameVendor)
        scope = new AppStatusChip(QStringLiteral("نامعتبر"), AppStatusChipType::error, AppIcon::none, body);
    else if (!device.isSameBranch)
        scope = new AppStatusChip(QStringLiteral("شعبه دیگر"), AppStatusChipType::warning, AppIcon::none, body);
    else
        scope = new AppStatusChip(QStringLiteral("همین شعبه"), AppStatusChipType::success, AppIcon::none, body);
    row->addWidget(scope, 0, Qt::AlignTop);
    v->addLayout(row);
    auto *address = new QHBoxLayout;
    address->addWidget(addressLabel(endpointText(device), kLanTeal, body));
    // Discovery may list a device without a measured latency; the label is then left out, so that
    // no made-up number is shown.
    if (device.latencyMs) {
        auto *latency = addressLabel(
            common::toPersianDigits(static_cast<qint64>(*device.latencyMs)) + QStringLiteral("ms"), kLanGreen, body);
        latency->setObjectName(QStringLiteral("lanDeviceLatency"));
        address->addWidget(latency);
    }
    address->addStretch(1);
    address->addWidget(copyButton(endpointText(device), body));
    v->addLayout(address);
    // Each of the three branches below assigns a button, which is why it can be used without a
    // null check afterwards.
    AppButton *button = nullptr;
    if (connected) {
        button =
            new AppButton(QStringLiteral("قطع اتصال از این هاب"), AppButtonType::dangerOutline, AppIcon::close, body);
        // The id is copied because the lambda runs long after the call, when the referenced list
        // entry no longer exists: rebuild() passes elements of a local vector.
        const QString id = device.deviceId;
        connect(button, &AppButton::clicked, this, [this, id] {
            if (deps_.tracker)
                deps_.tracker->trackClick(id, QStringLiteral("lan_hub"), Json::object({{"action", "disconnect"}}));
            deps_.worker.disconnect(true);
        });
    } else if (device.isConnectable()) {
        button = new AppButton(QStringLiteral("اتصال به این هاب"), AppButtonType::primary, AppIcon::check, body);
        // The whole device is captured by value for the same reason: the click must connect to the
        // hub this card shows, even if discovery has replaced its list since.
        connect(button, &AppButton::clicked, this, [this, device] {
            if (deps_.tracker)
                deps_.tracker->trackClick(device.deviceId, QStringLiteral("lan_hub"),
                                          Json::object({{"action", "connect"}}));
            common::spawn(deps_.worker.connectToHub(device), QStringLiteral("[LanDevicesPage] connect"));
        });
    } else {
        button =
            new AppButton(QStringLiteral("غیرقابل اتصال (شعبه متفاوت)"), AppButtonType::outline, AppIcon::none, body);
        // The button stays visible but disabled and has no click handler, so its text can say why
        // this hub can't be chosen.
        button->setEnabled(false);
    }
    button->setObjectName(QStringLiteral("lanHubAction"));
    button->setFullWidth(true);
    v->addWidget(button);
    card->setChild(body);
    return card;
}

// Draws one print agent. It can be copied and, where the page supplies a setter, made the local
// print address; it has no connect action, since a worker connects to hubs only.
QWidget *WorkerHubFinderCard::printerCard(const LanDeviceInfo &device, QWidget *parent) {
    auto *card = new AppCard(parent, QMargins(14, 12, 14, 12));
    card->setObjectName(QStringLiteral("lanPrinterCard"));
    auto *body = new QWidget(card);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::s);
    auto *row = new QHBoxLayout;
    row->addWidget(new LanDot(kLanIndigo, body), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(lanLabel(device.deviceName, 14, 700, roles::onSurface, body));
    texts->addWidget(lanLabel(QStringLiteral("سرویس چاپ حرارتی شبکه محلی (Qiro Print Service)"), 12, 400,
                              roles::onSurfaceVariant, body));
    row->addLayout(texts, 1);
    row->addWidget(new AppStatusChip(QStringLiteral("سرویس چاپ"), AppStatusChipType::success, AppIcon::none, body), 0,
                   Qt::AlignTop);
    v->addLayout(row);
    auto *address = new QHBoxLayout;
    // 9500 stands in as the port for a device that reports none. With port 0 the label reads the
    // address followed by ":9500", while a positive port shows the endpoint text as it is.
    const QString text = endpointText(device, 9500);
    address->addWidget(
        addressLabel(device.port > 0 ? text : device.ipAddress + QStringLiteral(":9500"), kLanIndigo, body));
    if (device.latencyMs)
        address->addWidget(addressLabel(
            common::toPersianDigits(static_cast<qint64>(*device.latencyMs)) + QStringLiteral("ms"), kLanGreen, body));
    address->addStretch(1);
    address->addWidget(copyButton(text, body));
    v->addLayout(address);
    // The setter is an optional callback. Without it the button is not created, so the click
    // handler can call it without testing it again.
    if (deps_.setLocalPrintAgent) {
        auto *local = new AppButton(QStringLiteral("تنظیم به عنوان چاپگر محلی"), AppButtonType::outline,
                                    AppIcon::checkCircleOutline, body);
        local->setObjectName(QStringLiteral("lanSetLocalPrinter"));
        local->setFullWidth(true);
        const QString ip = device.ipAddress;
        QPointer<WorkerHubFinderCard> self(this);
        connect(local, &AppButton::clicked, this, [this, self, ip, text] {
            if (deps_.tracker)
                deps_.tracker->trackClick(ip, QStringLiteral("lan_printer"),
                                          Json::object({{"action", "set_local_ip"}}));
            // The setter runs first and may lead to this card being destroyed, so self is tested
            // after the call and before the toast takes this as its parent. A setter that returns
            // false ends the handler without a success message.
            if (!deps_.setLocalPrintAgent(text) || !self) return;
            QiroToast::showSuccess(this, std::nullopt,
                                   QStringLiteral("آدرس سرویس چاپ به ") + text + QStringLiteral(" تنظیم شد"));
        });
        v->addWidget(local);
    }
    card->setChild(body);
    return card;
}

// Fills the place of the device list when it is empty. During a scan it shows a spinner and no
// buttons; otherwise it shows the tips with the rescan and manual connect buttons.
QWidget *WorkerHubFinderCard::emptyCard(QWidget *parent) {
    auto *card = new AppCard(parent, QMargins(16, 20, 16, 20));
    card->setObjectName(QStringLiteral("lanEmptyCard"));
    auto *body = new QWidget(card);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::m);
    if (deps_.discovery.isScanning()) {
        v->addWidget(new AppSpinner(32, body), 0, Qt::AlignHCenter);
        auto *title = lanLabel(QStringLiteral("در حال اسکن شبکه محلی..."), 15, 700, roles::onSurface, body);
        title->setAlignment(Qt::AlignCenter);
        v->addWidget(title);
        auto *line = lanLabel(
            QStringLiteral("جستجوی هاب‌های پوز و سرویس‌های چاپ فعال در شبکه"),
            12, 400, roles::onSurfaceVariant, body);
        line->setAlignment(Qt::AlignCenter);
        v->addWidget(line);
    } else {
        auto *router = new AppIconView(AppIcon::router, 48, roles::onSurfaceVariant, body);
        router->setObjectName(QStringLiteral("lanEmptyRouterIcon"));
        v->addWidget(router, 0, Qt::AlignHCenter);
        auto *title = lanLabel(QStringLiteral("دستگاهی در شبکه محلی یافت نشد"), 15, 700, roles::onSurface, body);
        title->setAlignment(Qt::AlignCenter);
        title->setObjectName(QStringLiteral("lanEmptyTitle"));
        v->addWidget(title);
        auto *line = lanLabel(
            QStringLiteral(
                "برای شناسایی دستگاه‌ها، موارد زیر را بررسی فرمایید:"),
            12, 400, roles::onSurfaceVariant, body);
        line->setAlignment(Qt::AlignCenter);
        v->addWidget(line);
        for (const char *tip :
             {"۱. اتصال هر دو دستگاه به مودم Wi-Fi یا کابل شبکه یکسان",
              "۲. خاموش بودن ویژگی AP Isolation (جداسازی کاربران) در مودم",
              "۳. باز بودن نرم‌افزار هاب در نسخه ویندوز یا دسکتاپ"}) {
            auto *tipRow = new QHBoxLayout;
            tipRow->addWidget(lanLabel(QStringLiteral("✓"), 13, 700, kLanTeal, body));
            // The tips are plain char pointers holding UTF-8 text, so they are converted
            // explicitly on their way into a QString.
            tipRow->addWidget(lanLabel(QString::fromUtf8(tip), 12, 400, roles::onSurface, body), 1);
            v->addLayout(tipRow);
        }
        auto *buttons = new QHBoxLayout;
        auto *rescan = new AppButton(QStringLiteral("اسکن مجدد"), AppButtonType::outline, AppIcon::refresh, body);
        rescan->setObjectName(QStringLiteral("lanRescanButton"));
        connect(rescan, &AppButton::clicked, this,
                [this] { common::spawn(triggerScan(), QStringLiteral("[LanDevicesPage] scan")); });
        auto *manual = new AppButton(QStringLiteral("اتصال با آدرس IP"), AppButtonType::primary, AppIcon::add, body);
        manual->setObjectName(QStringLiteral("lanManualButton"));
        connect(manual, &AppButton::clicked, this, [this] { openManualConnect(); });
        buttons->addWidget(rescan, 1);
        buttons->addWidget(manual, 1);
        v->addLayout(buttons);
    }
    card->setChild(body);
    return card;
}

// Draws everything again from the present state. It is public and can be called at any time after
// construction, as it starts by clearing the layout and keeps no widget but the refresh button,
// through a QPointer.
void WorkerHubFinderCard::rebuild() {
    clearLayout(layout_);
    layout_->addWidget(connectionCard(this));
    // The id marks the hub in use for the ordering and for the comparison below. It can be present
    // while the worker is not connected, because the worker keeps its hub record after a lost
    // connection.
    const std::optional<QString> activeId =
        deps_.worker.connectedHub() ? std::optional<QString>(deps_.worker.connectedHub()->deviceId) : std::nullopt;
    const std::vector<LanDeviceInfo> list = orderHubFinderDevices(devices_, activeId);
    auto *header = new QWidget(this);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(0, AppSpacing::xs, 0, 0);
    h->addWidget(lanLine(QStringLiteral("دستگاه‌های شناسایی‌شده در شبکه"), 14, 700,
                         roles::onSurface, header));
    h->addWidget(countPill(static_cast<int>(list.size()), header));
    h->addStretch(1);
    auto *refresh = new AppIconButton(AppIcon::refresh, 20, 36, roles::primary, header);
    refresh->setObjectName(QStringLiteral("lanScanButton"));
    refresh->setToolTip(QStringLiteral("اسکن مجدد شبکه"));
    // The button is disabled while a scan runs. The scanningChanged signal rebuilds the card when
    // the scan ends, and that enables it again.
    refresh->setEnabled(!deps_.discovery.isScanning());
    connect(refresh, &QAbstractButton::clicked, this,
            [this] { common::spawn(triggerScan(), QStringLiteral("[LanDevicesPage] scan")); });
    h->addWidget(refresh);
    scanButton_ = refresh;
    followScanning();
    layout_->addWidget(header);
    if (list.empty()) {
        layout_->addWidget(emptyCard(this));
        // The empty card brings its own manual connect button, so returning here keeps a second
        // one from being added under it.
        return;
    }
    // A hub counts as connected only if the worker is connected and the ids match. Testing the id
    // alone would show a lost hub as active while the worker tries to reach it again.
    const bool connected = deps_.worker.isConnected();
    for (const LanDeviceInfo &d : list) {
        if (d.role == LanDeviceRole::printer)
            layout_->addWidget(printerCard(d, this));
        else
            layout_->addWidget(hubCard(d, connected && activeId && d.deviceId == *activeId, this));
    }
    auto *manual =
        new AppButton(QStringLiteral("اتصال به هاب دیگر با آدرس IP"), AppButtonType::outline, AppIcon::add, this);
    manual->setObjectName(QStringLiteral("lanManualButton"));
    manual->setFullWidth(true);
    connect(manual, &AppButton::clicked, this, [this] { openManualConnect(); });
    layout_->addWidget(manual);
}

void WorkerHubFinderCard::openManualConnect() {
    if (deps_.tracker)
        deps_.tracker->trackClick(QStringLiteral("open_manual_connect_sheet"), QStringLiteral("lan_devices"));
    // The sheet is a coroutine and is spawned, so this click handler returns at once while the
    // sheet goes on by itself.
    common::spawn(ManualHubConnectSheet::show(this, deps_.discovery, deps_.worker, deps_.tracker),
                  QStringLiteral("[LanDevicesPage] manual"));
}

} // namespace qiro::app::lan
