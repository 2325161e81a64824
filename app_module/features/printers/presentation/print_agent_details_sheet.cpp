/*
 * Builds the details sheet of one print agent and lets a permitted user disconnect it. The
 * constructor lays out everything once from its own copy of the device, so a later change of the
 * agent does not show in an open sheet. From top to bottom come a status card, the connected
 * printers, a technical section and, for users with the right, a danger zone. The danger zone's
 * button starts confirmDelete(), which asks, hands the device to the feature and closes with true.
 * show() passes that answer on as its bool, and a close without an answer as false.
 */
#include "features/printers/presentation/print_agent_details_sheet.h"
#include "features/printers/presentation/printer_sheet_parts.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/printers/presentation/printer_cards.h"
#include "features/printers/presentation/printer_glyph.h"
#include "features/printers/presentation/printers_page.h"
#include "features/printers/runtime/printer_registry_lifecycle.h"
#include "features/printers/state/printers_feature.h"
#include "shared/components/app_radio.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scanner/app_qr_scanner_dialog.h"
#include "shared/components/search_select.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"

#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace qiro::app::printers {

using namespace sheet_parts;

namespace {

// The details sheet's status badge: a 44 px circle whose colours say whether the agent is online.
class AgentStatusBadge final : public QWidget {
public:
    // The state is fixed for the badge's lifetime, as there is no setter: a changed agent needs a
    // new badge.
    AgentStatusBadge(bool online, QWidget *parent) : QWidget(parent), online_(online) {
        setObjectName(QStringLiteral("agentStatusBadge"));
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // Colours are read at each paint instead of being stored, so a new theme shows with the
        // next repaint. The neutral set is the offline look and is replaced as a whole when
        // online.
        const ThemeData &t = AppTheme::of(this);
        QColor fill = t.colors.surfaceContainerHigh, border = t.colors.outline, icon = t.colors.onSurfaceVariant;
        if (online_) {
            fill = t.status.successSoft;
            border = withOpacity(t.status.active, 0.35);
            icon = t.status.success;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // The 1 px pen is centred on the outline, so the circle is pulled in by half a pixel: 44
        // px become 43, from 0.5 to 43.5, and the stroke stays inside the widget instead of being
        // cut at its edge.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // Centred: (44 - 24) / 2 = 10 px on every side.
        paintPrinterGlyph(p, QRectF(10, 10, 24, 24), icon);
    }

private:
    bool online_;
};

} // namespace

// The subtitle names the branch; a missing or empty branch name falls back to a general line about
// the details and printers.
PrintAgentDetailsSheet::PrintAgentDetailsSheet(PrintersFeature &feature, PrintAgentDeviceModel device, QWidget *parent)
    : QiroBottomSheet(QiroBottomSheet::titled(device.name, device.branchName && !device.branchName->isEmpty()
                                                               ? QStringLiteral("شعبه: ") + *device.branchName
                                                               : QStringLiteral("مشخصات و چاپگرهای متصل")),
                      parent) {
    setObjectName(QStringLiteral("printAgentDetailsSheet"));
    setLayoutDirection(Qt::RightToLeft);
    QWidget *body = QiroBottomSheet::newColumn(AppSpacing::md);
    QWidget *footer = QiroBottomSheet::newColumn(AppSpacing::sm);
    setBody(body);
    setFooter(footer);
    auto *layout = static_cast<QVBoxLayout *>(body->layout());
    const bool online = device.isOnline;
    auto *status = new AppCard(body, QMargins(14, 12, 14, 12));
    auto *statusContent = new QWidget(status);
    auto *sv = new QVBoxLayout(statusContent);
    sv->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->addWidget(new AgentStatusBadge(online, statusContent), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    // The colour is a function of the theme, not a fixed value. It takes `online` by copy because
    // the label keeps the function after the constructor has returned.
    texts->addWidget(label(
        online ? QStringLiteral("سرویس چاپ آنلاین و آماده کار") : QStringLiteral("سرویس چاپ آفلاین است"), 14, 700,
        [online](const ThemeData &t) {
            if (!online) return t.colors.onSurfaceVariant;
            return t.status.active;
        },
        statusContent));
    // This count reads in plain decimal digits.
    auto *count = label(QString::number(device.printers.size()) + QStringLiteral(" چاپگر متصل به این دستگاه"), 12, 400,
                        kMuted, statusContent);
    count->setObjectName(QStringLiteral("agentPrinterCount"));
    texts->addWidget(count);
    row->addLayout(texts, 1);
    row->addWidget(new AppStatusChip(online ? QStringLiteral("آنلاین") : QStringLiteral("آفلاین"),
                                     online ? AppStatusChipType::success : AppStatusChipType::neutral, AppIcon::none,
                                     statusContent),
                   0, Qt::AlignVCenter);
    sv->addLayout(row);
    // An agent without a last contact time gets neither the divider nor the row, so the card ends
    // after the status line.
    if (device.lastSeenAt) {
        sv->addWidget(card_parts::divider(statusContent));
        auto *seen = new QHBoxLayout;
        auto *clock = new QLabel(statusContent);
        // The pixmap is drawn once, in the colour of the theme at this moment. The theme is looked
        // up from the parent when there is one; show() passes none, so there the sheet itself is
        // asked.
        clock->setPixmap(
            AppIcons::icon(AppIcon::clock, 16, AppTheme::of(parent ? parent : this).colors.onSurfaceVariant)
                .pixmap(16, 16));
        seen->addWidget(clock);
        seen->addWidget(label(QStringLiteral("آخرین ارتباط با سرور:"), 12, 400, kMuted, statusContent));
        seen->addStretch(1);
        auto *when =
            label(AppDateFormatter::formatDateTime(QVariant(*device.lastSeenAt)), 12, 600, kOnSurface, statusContent);
        when->setObjectName(QStringLiteral("agentLastSeen"));
        when->setWordWrap(false);
        seen->addWidget(when);
        sv->addLayout(seen);
    }
    status->setChild(statusContent);
    layout->addWidget(status);
    // With no printers the heading and the list are left out together; the count in the status
    // card still says 0.
    if (!device.printers.empty()) {
        layout->addWidget(label(QStringLiteral("چاپگرهای متصل (") +
                                    common::toPersianDigits(QString::number(device.printers.size())) +
                                    QStringLiteral(")"),
                                13, 700, kOnSurface, body));
        for (const auto &p : device.printers)
            layout->addWidget(createPrinterTile(p, body, std::nullopt, {}, true));
    }
    // Created without a parent, filled by the helpers below and handed to the advanced section at
    // the end. The helpers capture locals by reference, so they may run only inside this
    // constructor; the click handlers outlive it and capture by value.
    auto *techContent = new QWidget;
    auto *tv = new QVBoxLayout(techContent);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(AppSpacing::sm);
    const QColor iconColor = AppTheme::of(parent ? parent : this).colors.onSurfaceVariant;
    const auto rowIcon = [&](AppIcon icon) {
        auto *mark = new QLabel(techContent);
        mark->setPixmap(AppIcons::icon(icon, 16, iconColor).pixmap(16, 16));
        return mark;
    };
    // Adds one row: icon and caption at the start, value at the far end. `ltr` is for Latin values
    // such as versions and host names, whose dots and digits could otherwise be reordered in this
    // right-to-left sheet.
    const auto detail = [&](AppIcon icon, const QString &caption, const QString &value, bool ltr, bool mono = false) {
        auto *r = new QHBoxLayout;
        r->setSpacing(AppSpacing::xs);
        r->addWidget(rowIcon(icon));
        r->addWidget(label(caption, 12, 400, kMuted, techContent));
        r->addStretch(1);
        auto *v = label(value, 12, 700, kOnSurface, techContent);
        v->setWordWrap(false);
        if (ltr) v->setLayoutDirection(Qt::LeftToRight);
        if (mono) {
            // A version in the figures face read "v" and a Persian zero as "۷۰".
            QFont f = monospaceLike(v->font());
            f.setBold(true);
            v->setFont(f);
        }
        r->addWidget(v);
        tv->addLayout(r);
    };
    const auto divider = [&] { tv->addWidget(card_parts::divider(techContent)); };
    // The click handlers can run long after construction, so they hold the feature weakly and
    // check it before use.
    QPointer<PrintersFeature> f(&feature);
    // An address of blanks only counts as none. The trimmed text is what is shown, copied and
    // stored, so stray spaces never reach the clipboard or the direct printing setting.
    if (device.localIp && !device.localIp->trimmed().isEmpty()) {
        const QString ip = device.localIp->trimmed();
        // detail() hands back no widgets, and this row needs an object name on its value and a
        // copy button after it, so it is put together here.
        auto *r = new QHBoxLayout;
        r->setSpacing(AppSpacing::xs);
        r->addWidget(rowIcon(AppIcon::hub));
        r->addWidget(label(QStringLiteral("آدرس IP محلی (LAN):"), 12, 400, kMuted, techContent));
        r->addStretch(1);
        auto *value = label(ip, 12, 700, kOnSurface, techContent);
        value->setObjectName(QStringLiteral("agentLocalIp"));
        value->setWordWrap(false);
        value->setLayoutDirection(Qt::LeftToRight);
        QFont mono = monospaceLike(value->font());
        mono.setBold(true);
        value->setFont(mono);
        r->addWidget(value);
        auto *copy = new AppIconButton(AppIcon::copy, 18, 32, {}, techContent);
        copy->setObjectName(QStringLiteral("agentCopyIpButton"));
        copy->setToolTip(QStringLiteral("کپی آدرس IP"));
        // `ip` is captured by copy, as the local is gone by the time of a click.
        connect(copy, &AppIconButton::clicked, this, [this, ip] {
            QApplication::clipboard()->setText(ip);
            QiroToast::showMinimal(QStringLiteral("آدرس IP در حافظه کپی شد."), this);
        });
        r->addWidget(copy);
        tv->addLayout(r);
        auto *setIp = new AppButton(QStringLiteral("تنظیم به عنوان IP چاپ مستقیم LAN"), AppButtonType::secondary,
                                    AppIcon::sensors, techContent);
        setIp->setObjectName(QStringLiteral("setDirectIpButton"));
        setIp->setFullWidth(true);
        connect(setIp, &AppButton::clicked, this, [this, f, ip] {
            if (!f) return;
            f->localAgentIp().setIp(ip); // the notifier tells the other printer screens
            QiroToast::showMinimal(QStringLiteral("آدرس ") + ip + QStringLiteral(" به عنوان IP چاپ مستقیم تنظیم شد."),
                                   this);
        });
        tv->addWidget(setIp);
        // This block closes with its divider because the operating system row always follows. The
        // optional mDNS row further down opens with one instead, so the section never starts or
        // ends with a line.
        divider();
    }
    detail(AppIcon::devices, QStringLiteral("سیستم‌عامل:"),
           device.platform.value_or(QStringLiteral("نامشخص")), false);
    divider();
    // A known version such as 2.1 reads "v2.1", left to right and in the monospace face. An
    // unknown one shows a Persian word, so both flags go off with it.
    detail(AppIcon::infoOutline, QStringLiteral("نسخه برنامه:"),
           device.appVersion ? QStringLiteral("v") + *device.appVersion : QStringLiteral("نامشخص"),
           device.appVersion.has_value(), device.appVersion.has_value());
    if (device.mdnsName && !device.mdnsName->trimmed().isEmpty()) {
        divider();
        detail(AppIcon::language, QStringLiteral("نام شبکه mDNS:"), *device.mdnsName, true);
    }
    auto *tech = new AppAdvancedSectionCard(
        QStringLiteral("اطلاعات فنی و شبکه"),
        QStringLiteral("آدرس IP محلی، سیستم‌عامل و پیکربندی شبکه"), techContent,
        nullptr, body);
    tech->setObjectName(QStringLiteral("agentTechnicalSection"));
    layout->addWidget(tech);
    // The right is read once, while the sheet is built; without it there is no way to disconnect
    // from here.
    if (feature.canManagePrintAgents()) {
        // The handler is a plain function, so it starts the coroutine through spawn(). It carries
        // its own copy of the device, since the constructor's parameter does not outlive the
        // constructor.
        const auto confirm = [this, f, device] {
            common::spawn(confirmDelete(f, device), QStringLiteral("disconnect print agent"));
        };
        auto *danger = new AppDangerZoneSection(
            QStringLiteral("قطع اتصال سرویس چاپ"),
            QStringLiteral(
                "با قطع اتصال، این دستگاه دیگر قادر به دریافت و چاپ سفارشات نخواهد بود. برای اتصال مجدد باید کد اتصال جدید وارد کنید."),
            QStringLiteral("قطع اتصال و حذف دستگاه"), confirm, false, true, body);
        danger->setObjectName(QStringLiteral("agentDangerZone"));
        danger->button()->setObjectName(QStringLiteral("agentDisconnectButton"));
        layout->addWidget(danger);
    }
    // No footer: the sheet's own close control ends it.
    footer->hide();
    // The view is counted on construction, and only when the feature has a tracker.
    if (InteractionTracker *tracker = feature.tracker()) tracker->trackView(device.id, QStringLiteral("printer_agent"));
}

// Asks first; the device then leaves the list at once, with the undo toast.
QCoro::Task<void> PrintAgentDetailsSheet::confirmDelete(QPointer<PrintersFeature> feature,
                                                        PrintAgentDeviceModel device) {
    // The question can stay open for any length of time, and the sheet may be destroyed meanwhile.
    // The guard is taken before the first wait, while `this` is certainly valid.
    QPointer<PrintAgentDetailsSheet> self(this);
    // The texts are named locals, so they live in the coroutine's frame until the question is
    // answered.
    const QString question = QStringLiteral("آیا از حذف و قطع اتصال دستگاه \"") + device.name +
                             QStringLiteral("\" اطمینان دارید؟ برای اتصال مجدد باید کد اتصال جدید وارد شود.");
    const QString confirmLabel = QStringLiteral("حذف و قطع اتصال");
    const QString title = QStringLiteral("قطع اتصال سرویس چاپ");
    const QString cancel = QStringLiteral("انصراف");
    const bool ok = co_await QiroConfirmBottomSheet::show(this, confirmLabel, question, title, cancel, true);
    // `self` is tested before any member is touched: after the wait, `this` may point to a
    // destroyed sheet. A refusal leaves the sheet open and the device as it was.
    if (!ok || !self || !feature) co_return;
    // The window is passed instead of the sheet, because the sheet closes in the next step.
    feature->deleteDeviceWithUndo(self->window(), device);
    // Tested again, as the call above runs outside code that could have ended the sheet. True is
    // the answer show() waits for.
    if (self) closeWith(QVariant(true));
}

// The builder holds copies of its arguments, so it does not depend on the caller's variables when
// the sheet is created.
QCoro::Task<bool> PrintAgentDetailsSheet::show(QWidget *context, PrintersFeature &feature,
                                               PrintAgentDeviceModel device) {
    QPointer<PrintersFeature> f(&feature);
    std::function<QWidget *()> builder = [f, device]() -> QWidget * { return new PrintAgentDetailsSheet(*f, device); };
    const auto result = co_await QiroBottomSheet::show(context, builder);
    // No result, as after a dismissal, counts as false.
    co_return result && result->toBool();
}

} // namespace qiro::app::printers
