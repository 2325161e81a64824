/*
 * Maps the agent's internal state words and codes to Persian text and to chip colours. The plain
 * tables go through lookup, which answers an unknown key unchanged, so a new state shows its raw
 * name rather than an empty label. jobErrorText and paperLabelText go further and fill in a
 * printer name or a width. The chip functions answer the words that the theme's QLabel[chip] rules
 * match.
 */
#include "ui/agent_texts.h"

#include "common/text/persian_digits.h"

#include <QHash>

namespace qiro::agent::ui {

namespace {
// Keys match exactly, case included: "FAILED" is found among the job states, while "failed" comes
// back as it is.
QString lookup(const QHash<QString, QString> &table, const QString &key) {
    const auto it = table.constFind(key);
    return it == table.constEnd() ? key : *it;
}
} // namespace

// The table is static, so it is built at the first call and shared by later ones; the tables below
// work the same way.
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

// States between the two ends, and words not known here, get "warning": "lan_only" and an empty
// state look unsettled rather than broken.
QString connectionStateChip(const QString &state) {
    if (state == QLatin1String("connected")) return QStringLiteral("success");
    if (state == QLatin1String("disconnected")) return QStringLiteral("danger");
    return QStringLiteral("warning");
}

// Has the same keys as connectionStateText with shorter words for some of them, so a new state
// needs an entry in both tables.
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

// CONFIRMED reads as printed, while SUBMITTED says just that the job reached the printer.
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

// SUBMITTED is coloured as a success although its text claims less than that of CONFIRMED.
// RECEIVED, RETRY_WAIT and unknown states are among those that fall through to "warning".
QString jobStateChip(const QString &state) {
    if (state == QLatin1String("CONFIRMED") || state == QLatin1String("SUBMITTED")) return QStringLiteral("success");
    if (state == QLatin1String("FAILED") || state == QLatin1String("EXPIRED")) return QStringLiteral("danger");
    if (state == QLatin1String("CANCELLED")) return QStringLiteral("neutral");
    return QStringLiteral("warning");
}

// Unlike lookup, this wraps an unknown code in a general sentence. Only the PRINTER_UNAVAILABLE
// text carries a %1 for the printer's name; another text that gains one is filled too, but then
// needs its own wording for an empty name.
QString jobErrorText(const QString &code, const QString &printerName) {
    static const QHash<QString, QString> t{
        {QStringLiteral("JOB_EXPIRED"), QStringLiteral("مهلت این کار پیش از چاپ به پایان رسید.")},
        {QStringLiteral("CRASH_RECOVERY"),
         QStringLiteral(
             "برنامه دوباره راه‌اندازی شد و این کار دوباره در صف چاپ رفت.")},
        {QStringLiteral("RESTART_RECONCILIATION_REQUIRED"),
         QStringLiteral(
             "برنامه هنگام فرستادن این کار به چاپگر بسته شد و شاید کار چاپ شده باشد. پیش از تلاش دوباره، کاغذ چاپگر را نگاه کنید تا دو بار چاپ نشود.")},
        {QStringLiteral("MAX_RETRIES_EXCEEDED"), QStringLiteral("این کار پس از پنج بار تلاش چاپ نشد.")},
        {QStringLiteral("PRINTER_NOT_FOUND"), QStringLiteral("هیچ چاپگر فعالی برای این کار تنظیم نشده است.")},
        {QStringLiteral("PROBE_ERROR"),
         QStringLiteral(
             "وضعیت چاپگر خوانده نشد؛ کار دوباره فرستاده می‌شود.")},
        {QStringLiteral("PRINTER_UNAVAILABLE"),
         QStringLiteral(
             "چاپگر «%1» در دسترس نیست؛ کار دوباره فرستاده می‌شود.")},
        {QStringLiteral("ORDER_NOT_APPROVED"), QStringLiteral("سفارش هنوز تأیید نشده است و کار آن چاپ نشد.")},
        {QStringLiteral("DUPLICATE_PRINT_SUPPRESSED"), QStringLiteral("این کار تکراری بود و دوباره چاپ نشد.")},
        {QStringLiteral("JOB_PAYLOAD_INVALID"),
         QStringLiteral("محتوای این کار خوانا نیست و چاپ نمی‌شود.")},
        {QStringLiteral("PDF_HASH_MISMATCH"),
         QStringLiteral(
             "فایل PDF دریافت‌شده با فایلی که فرستاده شده بود یکی نیست.")},
        {QStringLiteral("PDF_DOWNLOAD_FAILED"), QStringLiteral("فایل PDF این کار دریافت نشد.")},
        {QStringLiteral("SUBMIT_FAILED"),
         QStringLiteral(
             "فرستادن کار به چاپگر انجام نشد؛ دوباره تلاش می‌شود.")},
        {QStringLiteral("SUBMIT_PERMANENT_ERROR"),
         QStringLiteral("چاپگر این کار را نپذیرفت؛ تنظیمات چاپگر را بررسی کنید.")},
        {QStringLiteral("UNSUPPORTED_SCHEMA_VERSION"),
         QStringLiteral("این نسخهٔ برنامه قالب این کار را نمی‌شناسد.")},
        {QStringLiteral("UNSUPPORTED_DOCUMENT_FORMAT"),
         QStringLiteral("چاپگر این نوع سند را چاپ نمی‌کند.")},
        {QStringLiteral("MANUAL_CANCEL"), QStringLiteral("این کار را کاربر لغو کرد.")},
        {QStringLiteral("LOCATION_MISMATCH"), QStringLiteral("شعبهٔ این کار با شعبهٔ این رایانه یکی نیست.")},
        {QStringLiteral("UNAUTHORIZED"), QStringLiteral("کلید دسترسی عامل چاپ فرستاده نشده یا نادرست است.")},
        {QStringLiteral("PAYLOAD_PRUNED"),
         QStringLiteral(
             "محتوای این کار پس از ۱۴ روز پاک شده است و دوباره چاپ نمی‌شود.")},
    };
    const auto it = t.constFind(code);
    // An empty code gives an empty text. An unknown one, say "PAPER_JAM", appears in brackets
    // after the words for a print error.
    if (it == t.constEnd()) return code.isEmpty() ? QString() : QStringLiteral("خطای چاپ (%1)").arg(code);
    // printerName is empty by default; the %1 text would then show a pair of empty quotation
    // marks, so this case has a sentence without a name.
    if (code == QLatin1String("PRINTER_UNAVAILABLE") && printerName.isEmpty())
        return QStringLiteral(
            "چاپگر این کار در دسترس نیست؛ کار دوباره فرستاده می‌شود.");
    // arg() is called only where a place exists, as Qt warns at run time about an argument without
    // one.
    return it->contains(QLatin1String("%1")) ? it->arg(printerName) : *it;
}

// Long and short kinds share words: "kitchen_ticket" and "kitchen" read alike, as do
// "takeaway_grid_receipt" and "takeaway". The text therefore can't be turned back into a kind.
QString jobKindText(const QString &kind) {
    static const QHash<QString, QString> t{
        {QStringLiteral("test_print"), QStringLiteral("چاپ آزمایشی")},
        {QStringLiteral("kitchen_ticket"), QStringLiteral("فیش آشپزخانه")},
        {QStringLiteral("bar_ticket"), QStringLiteral("فیش کافی‌شاپ")},
        {QStringLiteral("customer_receipt"), QStringLiteral("فاکتور مشتری")},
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
        // For "Custom (72.5mm)" the prefix takes 8 characters and the suffix 3, so size 15 minus
        // 11 leaves the 4 of "72.5". The prefix ends in "(" and the suffix begins with "m", so
        // they can't overlap and the count can't go below zero.
        QString width = common::toPersianDigits(label.mid(8, label.size() - 11));
        // U+066B is the Arabic decimal separator, which goes with Persian digits.
        width.replace(u'.', QChar(0x066B));
        return QStringLiteral("سفارشی (%1 میلی‌متری)").arg(width);
    }
    return label;
}

// Matching is looser than in paperLabelText: a label that begins with "Custom" is custom, whatever
// follows. "Thermal 80mm", an empty label and an unknown one all end at thermal_80mm, so the
// answer is never empty.
QString paperKeyForLabel(const QString &label) {
    if (label == QLatin1String("Thermal 58mm")) return QStringLiteral("thermal_58mm");
    if (label == QLatin1String("A4 Standard")) return QStringLiteral("a4");
    if (label.startsWith(QLatin1String("Custom"))) return QStringLiteral("custom");
    return QStringLiteral("thermal_80mm");
}

} // namespace qiro::agent::ui
