/*
 * Builds a right-to-left bottom sheet that explains four print setup steps, and tells the caller
 * whether the user asked to go on to direct LAN printing. build() assembles the whole widget tree:
 * a large badge, one card per entry of a step table, and a footer with two buttons. show() hands
 * build() to the base sheet as a builder and suspends until a result arrives. The buttons share no
 * state with show(); the value they pass to closeWith is the only link, and show() reduces it to a
 * bool.
 */
#include "features/printers/presentation/print_setup_guide_sheet.h"
#include "features/printers/presentation/printer_sheet_parts.h"

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/printers/presentation/printers_page.h"
#include "shared/components/app_radio.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scanner/app_qr_scanner_dialog.h"
#include "shared/components/search_select.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"

#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qiro::app::printers {

using namespace sheet_parts;

namespace {

// A round badge in the primary tint holding an icon or a step's number.
class GuideMark final : public QWidget {
public:
    // A non-empty number wins over the icon, so icon badges pass an empty QString and number
    // badges pass AppIcon::none. The fixed square size is what makes the painted ellipse a circle.
    GuideMark(int size, AppIcon icon, QString number, QWidget *parent)
        : QWidget(parent), icon_(icon), number_(std::move(number)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const QColor primary = AppTheme::of(this).colors.primary;
        QColor bg = primary;
        // Only this copy becomes translucent; primary stays opaque for the digit or icon drawn on
        // top.
        bg.setAlphaF(0.12);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawEllipse(rect());
        if (!number_.isEmpty()) {
            QFont f = font();
            // The digit scales with the badge: a 28 pixel badge gets 14 pixel text.
            f.setPixelSize(height() / 2);
            f.setBold(true);
            p.setFont(f);
            p.setPen(primary);
            p.drawText(rect(), Qt::AlignCenter, number_);
            return;
        }
        // The margin is 18% on each side, so the 72 pixel badge insets by 12.96 and leaves about
        // 46 pixels for the icon.
        const qreal inset = width() * 0.18;
        AppIcons::paint(p, icon_, QRectF(rect()).adjusted(inset, inset, -inset, -inset), primary,
                        layoutDirection() == Qt::RightToLeft);
    }

private:
    AppIcon icon_;
    QString number_;
};

} // namespace

// The sheet is created without a parent, so the caller has to take it over.
QiroBottomSheet *PrintSetupGuideSheet::build() {
    auto params = QiroBottomSheet::titled(
        QStringLiteral("راهنمای راه‌اندازی سرویس چاپ"),
        QStringLiteral("مراحل اتصال چاپگرها و پیکربندی چاپ سریع سفارش‌ها"));
    QWidget *body = QiroBottomSheet::newColumn(AppSpacing::md);
    QWidget *footer = QiroBottomSheet::newColumn(AppSpacing::sm);
    auto *sheet = new QiroBottomSheet(params);
    sheet->setBody(body);
    sheet->setFooter(footer);
    sheet->setObjectName(QStringLiteral("printSetupGuideSheet"));
    sheet->setLayoutDirection(Qt::RightToLeft);
    // The cast is unchecked and relies on newColumn giving the body a QVBoxLayout. The box type is
    // needed for addWidget with a stretch and an alignment, which plain QLayout lacks.
    auto *layout = static_cast<QVBoxLayout *>(body->layout());
    auto *top = new GuideMark(72, AppIcon::print, QString(), body);
    top->setObjectName(QStringLiteral("guidePrintMark"));
    layout->addWidget(top, 0, Qt::AlignHCenter);
    // Each entry holds badge number, icon, title and text. The numbers are literals and not
    // derived from the position, so reordering or inserting a step means renumbering by hand.
    const QList<std::tuple<QString, AppIcon, QString, QString>> steps{
        {QStringLiteral("۱"), AppIcon::devices, QStringLiteral("اجرای نرم‌افزار Qiro Print Agent"),
         QStringLiteral(
             "نرم‌افزار عامل چاپ را روی کامپیوتر یا سیستم صندوق متصل به چاپگرها (ویندوز، مک یا لینوکس) دانلود و اجرا نمایید.")},
        {QStringLiteral("۲"), AppIcon::router, QStringLiteral("اتصال به شبکه وای‌فای مشترک"),
         QStringLiteral(
             "مطمئن شوید این دستگاه (موبایل یا تبلت) و کامپیوتر عامل چاپ به یک شبکه Wi-Fi محلی یکسان متصل هستند.")},
        {QStringLiteral("۳"), AppIcon::verifiedUser, QStringLiteral("بررسی فایروال و پورت ۹۵۰۰"),
         QStringLiteral(
             "پورت پیش‌فرض ارتباط محلی ۹۵۰۰ است. در صورت عدم اتصال، مطمئن شوید این پورت در فایروال ویندوز یا آنتی‌ویروس مسدود نشده است.")},
        {QStringLiteral("۴"), AppIcon::polyline, QStringLiteral("تنظیم قوانین مسیریابی چاپ (Rules)"),
         QStringLiteral(
             "در تب قوانین، مشخص کنید هر نوع سفارش (سالن، بیرون‌بر یا ارسال) و فاکتورها به کدام چاپگر فیزیکی فرستاده شود.")},
    };
    for (const auto &[number, icon, title, text] : steps) {
        auto *box = new AppCard(body, QMargins(12, 10, 12, 10));
        auto *content = new QWidget(box);
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(AppSpacing::m);
        // Top alignment keeps the number level with the heading when the text below makes the card
        // taller.
        row->addWidget(new GuideMark(28, AppIcon::none, number, content), 0, Qt::AlignTop);
        auto *col = new QVBoxLayout;
        auto *heading = new QHBoxLayout;
        heading->setSpacing(AppSpacing::xs);
        heading->addWidget(new GuideMark(26, icon, QString(), content), 0, Qt::AlignVCenter);
        heading->addWidget(label(title, 14, 700, kOnSurface, content), 1);
        col->addLayout(heading);
        col->addWidget(label(text, 12, 400, kMuted, content));
        // The stretch gives the text column the width left over by the fixed-size badge.
        row->addLayout(col, 1);
        box->setChild(content);
        layout->addWidget(box);
    }
    auto *direct =
        new AppButton(QStringLiteral("تنظیم چاپ مستقیم (LAN)"), AppButtonType::primary, AppIcon::sensors, footer);
    direct->setObjectName(QStringLiteral("guideDirectButton"));
    // Passing the sheet as context object drops the connection when the sheet is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(direct, &AppButton::clicked, sheet, [sheet] { sheet->closeWith(QVariant(true)); });
    auto *ok = new AppButton(QStringLiteral("متوجه شدم"), AppButtonType::text, AppIcon::none, footer);
    // Closing without a value makes show() return false.
    QObject::connect(ok, &AppButton::clicked, sheet, [sheet] { sheet->closeWith(std::nullopt); });
    footer->layout()->addWidget(direct);
    footer->layout()->addWidget(ok);
    return sheet;
}

QCoro::Task<bool> PrintSetupGuideSheet::show(QWidget *context) {
    std::function<QWidget *()> builder = [] { return static_cast<QWidget *>(build()); };
    const auto result = co_await QiroBottomSheet::show(context, builder);
    // The first test guards the dereference: an empty result gives false without reaching
    // toBool(), while QVariant(true) gives true. This function opens nothing further itself, so
    // acting on true is up to the caller.
    co_return result && result->toBool();
}

} // namespace qiro::app::printers
