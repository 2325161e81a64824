#include "ui/agent_texts.h"

#include "common/text/persian_digits.h"

#include <QHash>

namespace qiro::agent::ui {

namespace {
QString lookup(const QHash<QString, QString> &table, const QString &key) {
    const auto it = table.constFind(key);
    return it == table.constEnd() ? key : *it;
}
} // namespace

QString pairingStateText(const QString &state) {
    static const QHash<QString, QString> t{
        {QStringLiteral("unpaired"), QStringLiteral("جفت نشده")},
        {QStringLiteral("pairing"), QStringLiteral("در حال جفت‌سازی")},
        {QStringLiteral("paired"), QStringLiteral("جفت شده")},
        {QStringLiteral("revoked"), QStringLiteral("دسترسی لغو شده")},
    };
    return lookup(t, state);
}

QString connectionStateText(const QString &state) {
    static const QHash<QString, QString> t{
        {QStringLiteral("connected"), QStringLiteral("متصل به سرور")},
        {QStringLiteral("degraded"), QStringLiteral("اتصال ناپایدار")},
        {QStringLiteral("reconnecting"), QStringLiteral("در حال اتصال دوباره")},
        {QStringLiteral("connecting"), QStringLiteral("در حال اتصال")},
        {QStringLiteral("lan_only"), QStringLiteral("فقط شبکهٔ محلی")},
        {QStringLiteral("disconnected"), QStringLiteral("قطع")},
    };
    return lookup(t, state);
}

QString connectionStateChip(const QString &state) {
    if (state == QLatin1String("connected")) return QStringLiteral("success");
    if (state == QLatin1String("disconnected")) return QStringLiteral("danger");
    return QStringLiteral("warning");
}

QString linkStatusText(const QString &status) {
    static const QHash<QString, QString> t{
        {QStringLiteral("connected"), QStringLiteral("متصل")},
        {QStringLiteral("degraded"), QStringLiteral("ناپایدار")},
        {QStringLiteral("connecting"), QStringLiteral("در حال اتصال")},
        {QStringLiteral("reconnecting"), QStringLiteral("در حال اتصال دوباره")},
        {QStringLiteral("disconnected"), QStringLiteral("قطع")},
        {QStringLiteral("lan_only"), QStringLiteral("فقط شبکهٔ محلی")},
    };
    return lookup(t, status);
}

QString jobStateText(const QString &state) {
    static const QHash<QString, QString> t{
        {QStringLiteral("RECEIVED"), QStringLiteral("دریافت شد")},
        {QStringLiteral("VALIDATED"), QStringLiteral("در صف چاپ")},
        {QStringLiteral("WAITING_FOR_PRINTER"), QStringLiteral("در انتظار چاپگر")},
        {QStringLiteral("RENDERING"), QStringLiteral("در حال آماده‌سازی")},
        {QStringLiteral("READY"), QStringLiteral("آمادهٔ ارسال")},
        {QStringLiteral("SUBMITTING"), QStringLiteral("در حال ارسال")},
        {QStringLiteral("SUBMITTED"), QStringLiteral("به چاپگر رسید")},
        {QStringLiteral("CONFIRMED"), QStringLiteral("چاپ شد")},
        {QStringLiteral("RETRY_WAIT"), QStringLiteral("در انتظار تلاش دوباره")},
        {QStringLiteral("FAILED"), QStringLiteral("ناموفق")},
        {QStringLiteral("CANCELLED"), QStringLiteral("لغو شد")},
        {QStringLiteral("EXPIRED"), QStringLiteral("منقضی شد")},
    };
    return lookup(t, state);
}

QString jobStateChip(const QString &state) {
    if (state == QLatin1String("CONFIRMED") || state == QLatin1String("SUBMITTED")) return QStringLiteral("success");
    if (state == QLatin1String("FAILED") || state == QLatin1String("EXPIRED")) return QStringLiteral("danger");
    if (state == QLatin1String("CANCELLED")) return QStringLiteral("neutral");
    return QStringLiteral("warning");
}

QString jobKindText(const QString &kind) {
    static const QHash<QString, QString> t{
        {QStringLiteral("test_print"), QStringLiteral("چاپ آزمایشی")},
        {QStringLiteral("kitchen_ticket"), QStringLiteral("فیش آشپزخانه")},
        {QStringLiteral("bar_ticket"), QStringLiteral("فیش کافی‌شاپ")},
        {QStringLiteral("classic_boxed_receipt"), QStringLiteral("فاکتور کلاسیک")},
        {QStringLiteral("takeaway_grid_receipt"), QStringLiteral("فیش بیرون‌بر")},
        {QStringLiteral("modern_barcode_receipt"), QStringLiteral("فیش بارکددار")},
        {QStringLiteral("receipt"), QStringLiteral("فاکتور")},
        {QStringLiteral("kitchen"), QStringLiteral("فیش آشپزخانه")},
        {QStringLiteral("takeaway"), QStringLiteral("فیش بیرون‌بر")},
    };
    return lookup(t, kind);
}

QString endpointTypeText(const QString &type) {
    static const QHash<QString, QString> t{
        {QStringLiteral("escpos_tcp"), QStringLiteral("ESC/POS روی شبکه")},
        {QStringLiteral("ipp"), QStringLiteral("چاپگر IPP")},
        {QStringLiteral("system_queue"), QStringLiteral("صف چاپ سیستم")},
    };
    return lookup(t, type);
}

QString paperLabelText(const QString &label) {
    if (label == QLatin1String("Thermal 58mm")) return QStringLiteral("حرارتی ۵۸ میلی‌متری");
    if (label == QLatin1String("Thermal 80mm")) return QStringLiteral("حرارتی ۸۰ میلی‌متری");
    if (label == QLatin1String("A4 Standard")) return QStringLiteral("A4");
    if (label.startsWith(QLatin1String("Custom (")) && label.endsWith(QLatin1String("mm)"))) {
        QString width = common::toPersianDigits(label.mid(8, label.size() - 11));
        width.replace(u'.', QChar(0x066B));
        return QStringLiteral("سفارشی (%1 میلی‌متری)").arg(width);
    }
    return label;
}

QString paperKeyForLabel(const QString &label) {
    if (label == QLatin1String("Thermal 58mm")) return QStringLiteral("thermal_58mm");
    if (label == QLatin1String("A4 Standard")) return QStringLiteral("a4");
    if (label.startsWith(QLatin1String("Custom"))) return QStringLiteral("custom");
    return QStringLiteral("thermal_80mm");
}

} // namespace qiro::agent::ui
