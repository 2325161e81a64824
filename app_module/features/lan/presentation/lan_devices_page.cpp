#include "features/lan/presentation/lan_devices_page.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/lan/hub/lan_hub_server.h"
#include "shared/components/app_text_field.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace qiro::app::lan {
namespace {

using Role = ThemedLabel::ColorRole;

// The page's tones: live (a running hub, a connected device), reachable, waiting, failed, idle, and printers.
QColor kLanGreen(const ThemeData &t) { return t.status.active; }
QColor kLanTeal(const ThemeData &t) { return t.hues.teal; }
QColor kLanAmber(const ThemeData &t) { return t.status.warning; }
QColor kLanRed(const ThemeData &t) { return t.status.danger; }
QColor kLanGrey(const ThemeData &t) { return t.hues.slate; }
QColor kLanIndigo(const ThemeData &t) { return t.hues.indigo; }

// A status dot in a tinted circle; with `tintOnly`, only the circle (none
// without a colour), for a dot of its own laid over it.
class LanDot : public QWidget {
public:
    LanDot(Role color, QWidget *parent, bool tintOnly = false)
        : QWidget(parent), color_(std::move(color)), tintOnly_(tintOnly) {
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!color_) return;
        const QColor color = color_(AppTheme::of(this));
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, 0.16));
        p.drawEllipse(rect());
        if (tintOnly_) return;
        p.setBrush(color);
        p.drawEllipse(QRectF(9, 9, 10, 10));
    }

private:
    Role color_;
    bool tintOnly_;
};

// A round tinted badge with a glyph in the same colour.
class LanIconBadge : public QWidget {
public:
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
        AppIcons::paint(p, icon_, QRectF(11, 11, 22, 22), color, true);
    }

private:
    AppIcon icon_;
    Role color_;
};

ThemedLabel *lanLabel(const QString &text, int size, int weight, ThemedLabel::ColorRole role, QWidget *parent) {
    auto *l = new ThemedLabel(text, AppTypography::font(size, weight), std::move(role), parent);
    l->setWordWrap(true);
    return l;
}

// One line: titles and captions beside a chip or an address.
ThemedLabel *lanLine(const QString &text, int size, int weight, ThemedLabel::ColorRole role, QWidget *parent) {
    ThemedLabel *l = lanLabel(text, size, weight, std::move(role), parent);
    l->setWordWrap(false);
    return l;
}

// An address line: left to right, monospace.
ThemedLabel *addressLabel(const QString &text, Role color, QWidget *parent) {
    QFont f = AppTypography::font(13, 600);
    f.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    // Without a colour of its own the line takes the muted text colour.
    auto *l = new ThemedLabel(text, f, color ? std::move(color) : Role(roles::onSurfaceVariant), parent);
    l->setLayoutDirection(Qt::LeftToRight);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

void copyAddress(const QString &text, QWidget *context, int ms = 1000) {
    if (QClipboard *c = QGuiApplication::clipboard()) c->setText(text);
    QiroToast::showSuccess(context, std::nullopt, QStringLiteral("آدرس ") + text + QStringLiteral(" کپی شد"));
    Q_UNUSED(ms);
}

AppIconButton *copyButton(const QString &text, QWidget *parent) {
    auto *b = new AppIconButton(AppIcon::copy, 18, 32, {}, parent);
    b->setObjectName(QStringLiteral("lanCopyButton"));
    b->setToolTip(QStringLiteral("کپی آدرس"));
    QObject::connect(b, &QAbstractButton::clicked, b, [text, b] { copyAddress(text, b); });
    return b;
}

QString endpointText(const LanDeviceInfo &d, int defaultPort = 0) {
    const int port = d.port > 0 ? d.port : defaultPort;
    return d.ipAddress + u':' + QString::number(port);
}

// A small pill with a count.
QWidget *countPill(int count, QWidget *parent) {
    auto *chip = new AppStatusChip(common::toPersianDigits(count), AppStatusChipType::info, AppIcon::none, parent);
    chip->setObjectName(QStringLiteral("lanCountPill"));
    return chip;
}

} // namespace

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
    std::vector<LanDeviceInfo> merged = devices;
    if (activeHub && connected) {
        LanDeviceChanges changes;
        changes.status = LanDeviceStatus::connected;
        changes.latencyMs = latencyMs ? latencyMs : activeHub->latencyMs;
        const LanDeviceInfo hub = activeHub->copyWith(changes);
        const auto it = std::find_if(merged.begin(), merged.end(), [&](const LanDeviceInfo &d) {
            return d.deviceId == hub.deviceId || (d.ipAddress == hub.ipAddress && d.port == hub.port);
        });
        if (it == merged.end())
            merged.insert(merged.begin(), hub);
        else
            *it = hub;
    }
    return LanDiscoveryService::deduplicate(merged);
}

std::vector<LanDeviceInfo> orderHubFinderDevices(const std::vector<LanDeviceInfo> &devices,
                                                 const std::optional<QString> &activeHubId) {
    std::vector<LanDeviceInfo> sorted = devices;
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

// ---- worker: hub finder ----

WorkerHubFinderCard::WorkerHubFinderCard(LanDevicesPageDeps deps, QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("workerHubFinderCard"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(AppSpacing::md);
    devices_ = mergeWithActiveHub(deps_.discovery.discoveredDevices(), deps_.worker.connectedHub(),
                                  deps_.worker.isConnected(), deps_.worker.lastLatencyMs());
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

QCoro::Task<void> WorkerHubFinderCard::triggerScan() {
    if (deps_.tracker)
        deps_.tracker->trackClick(QStringLiteral("manual_rescan"), QStringLiteral("lan_devices"),
                                  Json::object({{"action", "rescan"}}));
    // The hub in use is asked first, as on opening the page.
    const std::optional<LanDeviceInfo> active = deps_.worker.connectedHub();
    co_await deps_.discovery.triggerScan(active ? active->ipAddress : QString());
}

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
    Role dot = kLanGrey;
    QString title = QStringLiteral("آفلاین (عدم اتصال به هاب)");
    QString line =
        QStringLiteral("برای تبادل سفارش‌ها و پرینت محلی به هاب متصل شوید");
    if (state == LanConnectionState::connected) {
        dot = kLanGreen;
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
    if (state == LanConnectionState::connected && deps_.worker.lastLatencyMs()) {
        const int ms = *deps_.worker.lastLatencyMs();
        auto *chip = new AppStatusChip(lanLatencyText(ms), AppStatusChipType::neutral, AppIcon::speed, body);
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
                const auto active = deps_.worker.connectedHub();
                deps_.tracker->trackClick(active ? active->deviceId : QStringLiteral("unknown"),
                                          QStringLiteral("lan_hub"), Json::object({{"action", "disconnect"}}));
            }
            deps_.worker.disconnect(true);
        });
        v->addWidget(disconnect);
    }
    card->setChild(body);
    return card;
}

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
    if (device.latencyMs) {
        auto *latency = addressLabel(
            common::toPersianDigits(static_cast<qint64>(*device.latencyMs)) + QStringLiteral("ms"), kLanGreen, body);
        latency->setObjectName(QStringLiteral("lanDeviceLatency"));
        address->addWidget(latency);
    }
    address->addStretch(1);
    address->addWidget(copyButton(endpointText(device), body));
    v->addLayout(address);
    AppButton *button = nullptr;
    if (connected) {
        button =
            new AppButton(QStringLiteral("قطع اتصال از این هاب"), AppButtonType::dangerOutline, AppIcon::close, body);
        const QString id = device.deviceId;
        connect(button, &AppButton::clicked, this, [this, id] {
            if (deps_.tracker)
                deps_.tracker->trackClick(id, QStringLiteral("lan_hub"), Json::object({{"action", "disconnect"}}));
            deps_.worker.disconnect(true);
        });
    } else if (device.isConnectable()) {
        button = new AppButton(QStringLiteral("اتصال به این هاب"), AppButtonType::primary, AppIcon::check, body);
        connect(button, &AppButton::clicked, this, [this, device] {
            if (deps_.tracker)
                deps_.tracker->trackClick(device.deviceId, QStringLiteral("lan_hub"),
                                          Json::object({{"action", "connect"}}));
            common::spawn(deps_.worker.connectToHub(device), QStringLiteral("[LanDevicesPage] connect"));
        });
    } else {
        button =
            new AppButton(QStringLiteral("غیرقابل اتصال (شعبه متفاوت)"), AppButtonType::outline, AppIcon::none, body);
        button->setEnabled(false);
    }
    button->setObjectName(QStringLiteral("lanHubAction"));
    button->setFullWidth(true);
    v->addWidget(button);
    card->setChild(body);
    return card;
}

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
    const QString text = endpointText(device, 9500);
    address->addWidget(
        addressLabel(device.port > 0 ? text : device.ipAddress + QStringLiteral(":9500"), kLanIndigo, body));
    if (device.latencyMs)
        address->addWidget(addressLabel(
            common::toPersianDigits(static_cast<qint64>(*device.latencyMs)) + QStringLiteral("ms"), kLanGreen, body));
    address->addStretch(1);
    address->addWidget(copyButton(text, body));
    v->addLayout(address);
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
            if (!deps_.setLocalPrintAgent(text) || !self) return;
            QiroToast::showSuccess(this, std::nullopt,
                                   QStringLiteral("آدرس سرویس چاپ به ") + text + QStringLiteral(" تنظیم شد"));
        });
        v->addWidget(local);
    }
    card->setChild(body);
    return card;
}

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

void WorkerHubFinderCard::rebuild() {
    clearLayout(layout_);
    layout_->addWidget(connectionCard(this));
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
    refresh->setEnabled(!deps_.discovery.isScanning());
    connect(refresh, &QAbstractButton::clicked, this,
            [this] { common::spawn(triggerScan(), QStringLiteral("[LanDevicesPage] scan")); });
    h->addWidget(refresh);
    layout_->addWidget(header);
    if (list.empty()) {
        layout_->addWidget(emptyCard(this));
        return;
    }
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
    common::spawn(ManualHubConnectSheet::show(this, deps_.discovery, deps_.worker, deps_.tracker),
                  QStringLiteral("[LanDevicesPage] manual"));
}

// ---- manual connection ----

namespace {
QiroBottomSheet::Params manualSheetParams() {
    QiroBottomSheet::Params p;
    p.title = QStringLiteral("اتصال دستی به هاب مرکزی");
    p.subtitle = QStringLiteral("آدرس IP هاب نمایش داده شده در نسخه دسکتاپ را وارد نمایید.");
    return p;
}

QWidget *newManualBody() {
    auto *body = new QWidget;
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(AppSpacing::md);
    return body;
}

QWidget *newManualFooter() {
    auto *footer = new QWidget;
    auto *fl = new QVBoxLayout(footer);
    fl->setContentsMargins(0, 0, 0, 0);
    return footer;
}
} // namespace

ManualHubConnectSheet::ManualHubConnectSheet(LanDiscoveryService &discovery, HubWorkerClient &worker,
                                             InteractionTracker *tracker, QWidget *parent)
    : QiroBottomSheet(manualSheetParams(), parent),
      discovery_(discovery),
      worker_(worker),
      tracker_(tracker),
      body_(newManualBody()),
      footer_(newManualFooter()) {
    setObjectName(QStringLiteral("manualHubConnectSheet"));
    setBody(body_);
    setFooter(footer_);
    setLayoutDirection(Qt::RightToLeft);
    address_ = new AppTextController({}, this);
    port_ = new AppTextController(QStringLiteral("9600"), this);
    addressField_ = new AppTextField(address_, body_);
    addressField_->setObjectName(QStringLiteral("lanAddressField"));
    addressField_->setLabel(QStringLiteral("آدرس IP هاب"));
    addressField_->setHint(QStringLiteral("مثال: 192.168.1.50 یا 10.0.2.2"));
    addressField_->setLayoutDirection(Qt::LeftToRight);
    // A number field: Persian digits in groups of three, read back by parseLanPort.
    portField_ = new AppTextField(port_, body_);
    portField_->setKeyboardType(AppKeyboardType::number);
    portField_->setFormatAsPersianNumber(true);
    portField_->setUseGrouping(true);
    portField_->setObjectName(QStringLiteral("lanPortField"));
    portField_->setLabel(QStringLiteral("پورت ارتباطی"));
    portField_->setHint(QStringLiteral("9600"));
    portField_->setLayoutDirection(Qt::LeftToRight);
    connect(address_, &AppTextController::textChanged, this, [this] {
        if (!error_) return;
        error_.reset();
        render();
    });
    submit_ =
        new AppButton(QStringLiteral("بررسی و اتصال"), AppButtonType::primary, AppIcon::checkCircleOutline, footer_);
    submit_->setObjectName(QStringLiteral("lanManualSubmit"));
    submit_->setFullWidth(true);
    connect(submit_, &AppButton::clicked, this,
            [this] { common::spawn(handleConnect(), QStringLiteral("[LanDevicesPage] manual connect")); });
    footer_->layout()->addWidget(submit_);
    auto *bl = static_cast<QVBoxLayout *>(body_->layout());
    bl->addWidget(addressField_);
    auto *chips = new QHBoxLayout;
    for (const auto &[label, value] :
         {std::pair{"10.0.2.2 (شبیه‌ساز)", "10.0.2.2"}, std::pair{"127.0.0.1 (محلی)", "127.0.0.1"}}) {
        auto *chip = new AppButton(QString::fromUtf8(label), AppButtonType::secondary, AppIcon::none, body_);
        chip->setLabelFont(AppTypography::font(12, 500));
        chip->setHeight(34);
        chip->setObjectName(QStringLiteral("lanQuickFill"));
        const QString text = QString::fromLatin1(value);
        connect(chip, &AppButton::clicked, this, [this, text] {
            const std::optional<QString> keep = error_;
            address_->setText(text);
            if (keep && !error_) {
                error_ = keep; // the quick fills leave the error as it is
                render();
            }
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    bl->addLayout(chips);
    bl->addWidget(portField_);
    render();
}

ManualHubConnectSheet::~ManualHubConnectSheet() { *alive_ = false; }

void ManualHubConnectSheet::render() {
    if (errorBox_) {
        errorBox_->hide();
        errorBox_->deleteLater();
        errorBox_ = nullptr;
    }
    if (error_) {
        auto *box = new AppCard(body_, QMargins(12, 10, 12, 10));
        box->setObjectName(QStringLiteral("lanManualError"));
        followThemeOf(box, [box](const ThemeData &t) {
            box->setBackgroundColor(withOpacity(kLanRed(t), 0.1));
            box->setBorderColor(kLanRed(t));
        });
        box->setChild(lanLabel(*error_, 13, 500, kLanRed, box));
        body_->layout()->addWidget(box);
        errorBox_ = box;
    }
    submit_->setLoading(connecting_);
}

QCoro::Task<void> ManualHubConnectSheet::show(QWidget *context, LanDiscoveryService &discovery, HubWorkerClient &worker,
                                              InteractionTracker *tracker) {
    QPointer<LanDiscoveryService> d(&discovery);
    QPointer<HubWorkerClient> w(&worker);
    std::function<QWidget *()> builder = [d, w, tracker]() -> QWidget * {
        return new ManualHubConnectSheet(*d, *w, tracker);
    };
    co_await QiroBottomSheet::show(context, builder);
}

QCoro::Task<void> ManualHubConnectSheet::handleConnect() {
    const QString address = address_->text().trimmed();
    const int port = parseLanPort(port_->text());
    if (address.isEmpty()) {
        error_ = QStringLiteral("لطفاً آدرس IP را وارد نمایید");
        render();
        co_return;
    }
    connecting_ = true;
    error_.reset();
    render();
    const std::shared_ptr<bool> alive = alive_;
    try {
        const std::optional<LanDeviceInfo> device =
            co_await discovery_.probeHost(address, port, std::chrono::milliseconds(3000));
        if (!*alive) co_return;
        connecting_ = false;
        if (!device) {
            error_ = QStringLiteral("هاب روی این آدرس پاسخ نداد. لطفاً از اتصال به شبکه یکسان و روشن بودن هاب "
                                    "اطمینان حاصل فرمایید.");
            render();
            co_return;
        }
        if (!device->isSameVendor || device->role != LanDeviceRole::hub) {
            error_ = QStringLiteral(
                "کسب‌وکار این هاب با حساب کاربری شما همخوانی ندارد.");
            render();
            co_return;
        }
        if (tracker_)
            tracker_->trackClick(device->ipAddress, QStringLiteral("lan_hub"),
                                 Json::object({{"action", "manual_connect"}}));
        // The worker checks the endpoint again before its token goes there.
        common::spawn(worker_.connectToHub(*device), QStringLiteral("[LanDevicesPage] manual connect"));
        QiroToast::showSuccess(parentWidget() ? parentWidget() : this, std::nullopt,
                               QStringLiteral("در حال برقراری ارتباط با ") + device->deviceName +
                                   QStringLiteral("..."));
        closeWith(QVariant(true));
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        connecting_ = false;
        error_ = QStringLiteral("خطا در برقراری ارتباط: ") + userMessage(e);
        render();
    }
}

// ---- hub station: devices card ----

DesktopHubDevicesCard::DesktopHubDevicesCard(LanDevicesPageDeps deps, QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("desktopHubDevicesCard"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(AppSpacing::md);
    if (deps_.hub) {
        connect(&deps_.hub->sockets(), &HubWebSocketManager::connectedDevicesChanged, this, [this] { rebuild(); });
        connect(deps_.hub, &LanHubServer::runningChanged, this, [this] { rebuild(); });
    }
    connect(&deps_.discovery, &LanDiscoveryService::devicesChanged, this, [this] { rebuild(); });
    rebuild();
}

void DesktopHubDevicesCard::rebuild() {
    clearLayout(layout_);
    const bool running = deps_.hub && deps_.hub->isRunning();
    const std::vector<LanDeviceInfo> workers =
        deps_.hub ? deps_.hub->sockets().connectedDevices() : std::vector<LanDeviceInfo>{};
    const std::vector<LanDeviceInfo> printers = deps_.discovery.discoveredPrinters();
    const int total = static_cast<int>(workers.size() + printers.size());
    QString address = QStringLiteral("127.0.0.1");
    if (deps_.hub) {
        const QStringList ips = deps_.hub->localIpAddressesCached();
        if (!ips.isEmpty()) address = ips.first();
    }
    const int port = deps_.hub ? deps_.hub->port() : 9600;
    const QString hubAddress = address + u':' + QString::number(port);

    auto *status = new AppCard(this, QMargins(16, 14, 16, 14));
    status->setObjectName(QStringLiteral("lanHubStatusCard"));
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
    auto *count = new AppStatusChip(common::toPersianDigits(total) + QStringLiteral(" متصل"),
                                    AppStatusChipType::success, AppIcon::none, sb);
    count->setObjectName(QStringLiteral("lanHubTotalChip"));
    row->addWidget(count, 0, Qt::AlignTop);
    sv->addLayout(row);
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

    if (workers.empty() && printers.empty()) {
        auto *empty = new AppCard(this, QMargins(16, 20, 16, 20));
        empty->setObjectName(QStringLiteral("lanHubEmptyCard"));
        auto *eb = new QWidget(empty);
        auto *ev = new QVBoxLayout(eb);
        ev->setContentsMargins(0, 0, 0, 0);
        auto *title = lanLabel(QStringLiteral("هنوز دستگاهی به هاب متصل نشده است"), 14, 700, roles::onSurface, eb);
        title->setAlignment(Qt::AlignCenter);
        ev->addWidget(title);
        auto *line = lanLabel(QStringLiteral("پرسنل با وارد کردن آدرس ") + address + u':' + QString::number(port) +
                                  QStringLiteral(" در گوشی یا تبلت خود متصل می‌شوند"),
                              12, 400, roles::onSurfaceVariant, eb);
        line->setAlignment(Qt::AlignCenter);
        line->setObjectName(QStringLiteral("lanHubEmptyLine"));
        ev->addWidget(line);
        empty->setChild(eb);
        layout_->addWidget(empty);
        return;
    }
    if (!workers.empty()) {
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
            wt->addWidget(
                lanLabel(w.employeeName.value_or(QStringLiteral("پرسنل")) + QStringLiteral(" • IP: ") + w.ipAddress, 12,
                         400, roles::onSurfaceVariant, cb));
            ch->addLayout(wt, 1);
            ch->addWidget(new AppStatusChip(QStringLiteral("همگام"), AppStatusChipType::success, AppIcon::check, cb), 0,
                          Qt::AlignTop);
            auto *drop = new AppIconButton(AppIcon::close, 20, 36, kLanAmber, cb);
            drop->setObjectName(QStringLiteral("lanDropWorker"));
            drop->setToolTip(QStringLiteral("قطع ارتباط دستگاه"));
            const QString id = w.deviceId;
            connect(drop, &QAbstractButton::clicked, this, [this, id] {
                if (deps_.tracker)
                    deps_.tracker->trackClick(id, QStringLiteral("lan_device"),
                                              Json::object({{"action", "disconnect_worker"}}));
                if (deps_.hub) deps_.hub->sockets().removeClient(id);
            });
            ch->addWidget(drop, 0, Qt::AlignTop);
            card->setChild(cb);
            layout_->addWidget(card);
        }
    }
    if (!printers.empty()) {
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
            if (p.latencyMs) {
                auto *latency =
                    lanLabel(common::toPersianDigits(static_cast<qint64>(*p.latencyMs)) + QStringLiteral("ms"), 12, 700,
                             kLanTeal, cb);
                latency->setObjectName(QStringLiteral("lanPrinterLatency"));
                ch->addWidget(latency, 0, Qt::AlignVCenter);
            }
            auto *synced =
                new AppStatusChip(QStringLiteral("همگام"), AppStatusChipType::success, AppIcon::checkCircleOutline, cb);
            synced->setObjectName(QStringLiteral("lanPrinterSynced"));
            ch->addWidget(synced, 0, Qt::AlignVCenter);
            card->setChild(cb);
            layout_->addWidget(card);
        }
    }
}

// ---- the page ----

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
    if (shown_) return;
    shown_ = true;
    if (deps_.tracker) deps_.tracker->trackView(QStringLiteral("lan_devices_page"), QStringLiteral("settings"));
    const QString preferred = deps_.worker.connectedHub() ? deps_.worker.connectedHub()->ipAddress : QString();
    common::spawn(deps_.discovery.triggerScan(preferred), QStringLiteral("[LanDevicesPage] scan"));
}

// ---- the settings entry ----

LanSettingsEntryPage::LanSettingsEntryPage(std::function<void(const QString &)> open, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("lanSettingsEntryPage"));
    setLayoutDirection(Qt::RightToLeft);
    auto *content = new QWidget(this);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(AppSpacing::all(AppSpacing::md));
    v->setSpacing(AppSpacing::sm);
    v->addWidget(
        lanLabel(QStringLiteral("مدیریت و دسترسی‌ها"), 13, 600, roles::onSurfaceVariant, content));
    auto *card = new AppCard(content, QMargins(8, 8, 8, 8));
    auto *entry = new AppButton(QStringLiteral("شبکه محلی"), AppButtonType::text, AppIcon::settings, card);
    entry->setObjectName(QStringLiteral("settingsLanDevicesEntry"));
    connect(entry, &QAbstractButton::clicked, this, [open] {
        if (open) open(QStringLiteral("/settings/lan-devices"));
    });
    card->setChild(entry);
    v->addWidget(card);
    v->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    AppScrollablePageScaffold::Params sp;
    sp.child = content;
    outer->addWidget(new AppScrollablePageScaffold(std::move(sp), this));
}

} // namespace qiro::app::lan
