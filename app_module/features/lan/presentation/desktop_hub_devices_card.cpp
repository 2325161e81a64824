/*
 * Shows the hub's state and the devices around it: a status card, a header with the total, then
 * one card for each worker and each print agent, or a single card when there are none. rebuild()
 * discards the whole content and creates it again from the hub's and the discovery service's
 * current state, and it runs whenever one of them signals a change. No pointer to a built widget
 * is therefore kept as a member, and handlers hold device ids instead. The hub may be absent, and
 * the card then shows it as inactive; the discovery service is always needed.
 */
#include "features/lan/presentation/desktop_hub_devices_card.h"
#include "core/analytics/interaction_tracker.h"
#include "features/lan/presentation/lan_devices_page.h"
#include "features/lan/presentation/lan_devices_parts.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/lan/hub/lan_hub_server.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qiro::app::lan {

using namespace devices_parts;

namespace {

// A round tinted badge with a glyph in the same colour.
class LanIconBadge : public QWidget {
public:
    // The colour is kept as a role and not as a finished colour, so paintEvent() can resolve it
    // against the theme in force at each paint.
    LanIconBadge(AppIcon icon, Role color, QWidget *parent) : QWidget(parent), icon_(icon), color_(std::move(color)) {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = color_(AppTheme::of(this));
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, 0.12));
        p.drawEllipse(rect());
        // The 22-pixel glyph sits in the middle of the 44-pixel badge: (44 - 22) / 2 = 11 on each
        // side. Changing one size means changing the others.
        AppIcons::paint(p, icon_, QRectF(11, 11, 22, 22), color, true);
    }

private:
    AppIcon icon_;
    Role color_;
};

} // namespace

DesktopHubDevicesCard::DesktopHubDevicesCard(LanDevicesPageDeps deps, QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("desktopHubDevicesCard"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(AppSpacing::md);
    // Without a hub there is nothing to connect to, and only discovery drives the rebuilds.
    // Passing this as the context ends the connections when the card is destroyed.
    if (deps_.hub) {
        connect(&deps_.hub->sockets(), &HubWebSocketManager::connectedDevicesChanged, this, [this] { rebuild(); });
        connect(deps_.hub, &LanHubServer::runningChanged, this, [this] { rebuild(); });
    }
    connect(&deps_.discovery, &LanDiscoveryService::devicesChanged, this, [this] { rebuild(); });
    // The signals report changes only, so what is already connected or discovered must be drawn
    // once here.
    rebuild();
}

// Works from one snapshot of workers and printers taken at the top, so the counts and the cards
// below agree with each other.
void DesktopHubDevicesCard::rebuild() {
    // Removes the earlier content but keeps the layout itself, which is filled again below.
    // Without this each signal would append a second set of cards.
    clearLayout(layout_);
    const bool running = deps_.hub && deps_.hub->isRunning();
    const std::vector<LanDeviceInfo> workers =
        deps_.hub ? deps_.hub->sockets().connectedDevices() : std::vector<LanDeviceInfo>{};
    const std::vector<LanDeviceInfo> printers = deps_.discovery.discoveredPrinters();
    // Feeds both the chip in the status card and the pill in the header, so the two show the same
    // number.
    const int total = static_cast<int>(workers.size() + printers.size());
    // Stays the loopback address when there is no hub or it has no cached network address;
    // otherwise the first cached address is taken.
    QString address = QStringLiteral("127.0.0.1");
    if (deps_.hub) {
        const QStringList ips = deps_.hub->localIpAddressesCached();
        if (!ips.isEmpty()) address = ips.first();
    }
    const int port = deps_.hub ? deps_.hub->port() : 9600;
    const QString hubAddress = address + u':' + QString::number(port);

    auto *status = new AppCard(this, QMargins(16, 14, 16, 14));
    status->setObjectName(QStringLiteral("lanHubStatusCard"));
    // The card's content is assembled in a plain widget and handed over with setChild() once it is
    // complete. The other cards here are built the same way.
    auto *sb = new QWidget(status);
    auto *sv = new QVBoxLayout(sb);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(AppSpacing::m);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::md);
    // The hub's beacon: green and pulsing in a teal circle while it runs, grey and still otherwise.
    auto *beacon = new LanDot(running ? Role(kLanTeal) : Role(), sb, true);
    beacon->setObjectName(QStringLiteral("lanHubBeacon"));
    auto *bl = new QHBoxLayout(beacon);
    bl->setContentsMargins(0, 0, 0, 0);
    auto *beaconDot = new AppBeaconDot(10, QColor(), running, std::nullopt, beacon);
    // The dot is created without a colour and gets it here from the theme. The captured running
    // value is fixed for this dot; a change of state reaches the screen through a rebuild, which
    // makes a new one.
    followThemeOf(beaconDot, [beaconDot, running](const ThemeData &t) {
        beaconDot->setColor(running ? kLanGreen(t) : kLanGrey(t));
    });
    bl->addWidget(beaconDot, 0, Qt::AlignCenter);
    row->addWidget(beacon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xxs);
    texts->addWidget(lanLabel(QStringLiteral("هاب مرکزی (POS Station)"), 15, 700, roles::onSurface, sb));
    auto *state = running ? lanLabel(QStringLiteral("سرویس هاب روی پورت ") + common::toPersianDigits(port) +
                                         QStringLiteral(" در حال اجراست"),
                                     12, 700, kLanGreen, sb)
                          : lanLabel(QStringLiteral("سرویس هاب غیرفعال است"), 12, 400, roles::onSurfaceVariant, sb);
    state->setObjectName(QStringLiteral("lanHubStateLine"));
    texts->addWidget(state);
    row->addLayout(texts, 1);
    // Print agents found by discovery count too, so the total can be above zero while the hub is
    // not running.
    auto *count = new AppStatusChip(common::toPersianDigits(total) + QStringLiteral(" متصل"),
                                    AppStatusChipType::success, AppIcon::none, sb);
    count->setObjectName(QStringLiteral("lanHubTotalChip"));
    row->addWidget(count, 0, Qt::AlignTop);
    sv->addLayout(row);
    // The address is offered only while the hub runs, since nobody could connect to it otherwise.
    if (running) {
        auto *panel = new AppCard(sb, QMargins(12, 8, 12, 8));
        auto *pw = new QWidget(panel);
        auto *ph = new QHBoxLayout(pw);
        ph->setContentsMargins(0, 0, 0, 0);
        ph->addWidget(lanLine(QStringLiteral("آدرس هاب جهت اتصال پرسنل:"), 12, 500, roles::onSurfaceVariant, pw));
        auto *addr = addressLabel(hubAddress, kLanTeal, pw);
        addr->setObjectName(QStringLiteral("lanHubAddress"));
        ph->addWidget(addr);
        ph->addStretch(1);
        // Takes the same string as the label beside it, so what is copied is what is shown.
        auto *copy = copyButton(hubAddress, pw);
        copy->setToolTip(QStringLiteral("کپی آدرس هاب"));
        ph->addWidget(copy);
        panel->setChild(pw);
        sv->addWidget(panel);
    }
    status->setChild(sb);
    layout_->addWidget(status);

    auto *header = new QWidget(this);
    auto *hh = new QHBoxLayout(header);
    hh->setContentsMargins(0, AppSpacing::xs, 0, 0);
    hh->addWidget(lanLine(QStringLiteral("دستگاه‌های متصل به این هاب"), 14, 700,
                          roles::onSurface, header));
    hh->addWidget(countPill(total, header));
    hh->addStretch(1);
    layout_->addWidget(header);

    // Both lists must be empty. A single print agent without any worker already leads to the lists
    // below.
    if (workers.empty() && printers.empty()) {
        auto *empty = new AppCard(this, QMargins(16, 20, 16, 20));
        empty->setObjectName(QStringLiteral("lanHubEmptyCard"));
        auto *eb = new QWidget(empty);
        auto *ev = new QVBoxLayout(eb);
        ev->setContentsMargins(0, 0, 0, 0);
        auto *title = lanLabel(QStringLiteral("هنوز دستگاهی به هاب متصل نشده است"), 14, 700, roles::onSurface, eb);
        title->setAlignment(Qt::AlignCenter);
        ev->addWidget(title);
        // The port keeps Latin digits here as well, so the line reads as the address a worker has
        // to type in.
        auto *line = lanLabel(QStringLiteral("پرسنل با وارد کردن آدرس ") + address + u':' + QString::number(port) +
                                  QStringLiteral(" در گوشی یا تبلت خود متصل می‌شوند"),
                              12, 400, roles::onSurfaceVariant, eb);
        line->setAlignment(Qt::AlignCenter);
        line->setObjectName(QStringLiteral("lanHubEmptyLine"));
        ev->addWidget(line);
        empty->setChild(eb);
        layout_->addWidget(empty);
        // The two lists below have nothing to show in this case, so the rebuild ends here.
        return;
    }
    if (!workers.empty()) {
        // Counts the workers only. With two workers and one print agent this heading says 2, the
        // one below says 1, and the chip and the pill say 3.
        layout_->addWidget(lanLabel(QStringLiteral("دستگاه‌های پرسنل (") +
                                        common::toPersianDigits(workers.size()) + u')',
                                    13, 600, roles::onSurfaceVariant, this));
        for (const LanDeviceInfo &w : workers) {
            auto *card = new AppCard(this, QMargins(14, 10, 14, 10));
            card->setObjectName(QStringLiteral("lanWorkerCard"));
            auto *cb = new QWidget(card);
            auto *ch = new QHBoxLayout(cb);
            ch->setContentsMargins(0, 0, 0, 0);
            auto *platform = new AppIconView(lanPlatformIcon(w.platform), 26, kLanTeal, cb);
            platform->setObjectName(QStringLiteral("lanWorkerPlatform"));
            ch->addWidget(platform, 0, Qt::AlignTop);
            auto *wt = new QVBoxLayout;
            wt->addWidget(lanLabel(w.deviceName, 14, 700, roles::onSurface, cb));
            // A worker without an employee name is shown with the general word for staff. Only an
            // absent name is replaced; an empty one would be shown as it is.
            wt->addWidget(
                lanLabel(w.employeeName.value_or(QStringLiteral("پرسنل")) + QStringLiteral(" • IP: ") + w.ipAddress, 12,
                         400, roles::onSurfaceVariant, cb));
            ch->addLayout(wt, 1);
            // A place in the hub's list of connected devices is enough for this chip; the record's
            // status field is not read.
            ch->addWidget(new AppStatusChip(QStringLiteral("همگام"), AppStatusChipType::success, AppIcon::check, cb), 0,
                          Qt::AlignTop);
            auto *drop = new AppIconButton(AppIcon::close, 20, 36, kLanAmber, cb);
            drop->setObjectName(QStringLiteral("lanDropWorker"));
            drop->setToolTip(QStringLiteral("قطع ارتباط دستگاه"));
            // Copied for the handler, because w refers to an element of the local vector, which is
            // gone by the time of a click.
            const QString id = w.deviceId;
            connect(drop, &QAbstractButton::clicked, this, [this, id] {
                // The tracker is optional. The click is reported before the client is removed, and
                // the removal does not depend on the report.
                if (deps_.tracker)
                    deps_.tracker->trackClick(id, QStringLiteral("lan_device"),
                                              Json::object({{"action", "disconnect_worker"}}));
                // Asks the hub to drop the client by its id. The handler does not touch the card
                // itself: it goes with the next rebuild that no longer finds the device in the
                // list.
                if (deps_.hub) deps_.hub->sockets().removeClient(id);
            });
            ch->addWidget(drop, 0, Qt::AlignTop);
            card->setChild(cb);
            layout_->addWidget(card);
        }
    }
    if (!printers.empty()) {
        // The extra gap separates the two groups, so it is left out when the print agents are the
        // only group.
        if (!workers.empty()) layout_->addSpacing(12);
        layout_->addWidget(lanLabel(QStringLiteral("سرویس‌های چاپ محلی (") +
                                        common::toPersianDigits(printers.size()) + u')',
                                    13, 600, roles::onSurfaceVariant, this));
        for (const LanDeviceInfo &p : printers) {
            auto *card = new AppCard(this, QMargins(12, 12, 12, 12));
            card->setObjectName(QStringLiteral("lanPrinterCard"));
            auto *cb = new QWidget(card);
            auto *ch = new QHBoxLayout(cb);
            ch->setContentsMargins(0, 0, 0, 0);
            ch->addWidget(new LanIconBadge(AppIcon::receiptLong, kLanIndigo, cb), 0, Qt::AlignVCenter);
            auto *pt = new QVBoxLayout;
            pt->setSpacing(AppSpacing::xxs);
            pt->addWidget(lanLabel(p.deviceName, 14, 700, roles::onSurface, cb));
            QString line = QStringLiteral("IP: ") + endpointText(p, 9500);
            // A Latin line: the version and latency keep Latin digits, as the finder's latency does.
            if (p.version && !p.version->isEmpty()) line += QStringLiteral(" • v") + common::toAsciiDigits(*p.version);
            auto *addressLine = addressLabel(line, Role(), cb);
            addressLine->setObjectName(QStringLiteral("lanPrinterAddress"));
            pt->addWidget(addressLine);
            ch->addLayout(pt, 1);
            // Tests whether a latency is present, not its value, so a measured 0 is still shown
            // and a device without a measurement gets no label.
            if (p.latencyMs) {
                auto *latency =
                    lanLabel(common::toPersianDigits(static_cast<qint64>(*p.latencyMs)) + QStringLiteral("ms"), 12, 700,
                             kLanTeal, cb);
                latency->setObjectName(QStringLiteral("lanPrinterLatency"));
                ch->addWidget(latency, 0, Qt::AlignVCenter);
            }
            // Given to each discovered print agent alike, as with the workers above; it does not
            // depend on the latency or the version.
            auto *synced =
                new AppStatusChip(QStringLiteral("همگام"), AppStatusChipType::success, AppIcon::checkCircleOutline, cb);
            synced->setObjectName(QStringLiteral("lanPrinterSynced"));
            ch->addWidget(synced, 0, Qt::AlignVCenter);
            card->setChild(cb);
            layout_->addWidget(card);
        }
    }
}

} // namespace qiro::app::lan
