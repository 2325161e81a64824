/*
 * Supplies the shared pieces the agent window's pages are built from: status frames, an inline
 * confirmation, a combo box, a picture view, and helpers for images and Persian text. A page
 * command runs through callCommand(), which drives an ActionFeedback and turns a failure into
 * Persian by way of failureLine() and knownErrorReason(). Widgets keep their state in their own
 * members, while the formatting and image helpers are free functions without shared mutable state.
 * Image helpers answer a null QImage when they cannot produce a picture, so a caller can test for
 * that and fall back.
 */
#include "ui/page_support.h"

#include "common/text/persian_digits.h"
#include "receipts/receipt_limits.h"
#include "ui/agent_theme.h"

#include <QBuffer>
#include <QCalendar>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStylePainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <qrencode.h>

namespace qiro::agent::ui {

// The frame starts hidden, because the constructor ends in clear(), which sets an empty kind. The
// show methods fill the labels first and call setKind() last, so the frame becomes visible with
// its new content already in place.
ActionFeedback::ActionFeedback(const QString &objectName, QWidget *parent) : QFrame(parent) {
    setObjectName(objectName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(4);
    m_progress = new QProgressBar(this);
    // A range of 0 to 0 puts QProgressBar in its indeterminate mode: it shows activity without a
    // percentage, since a command reports no progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("feedbackText"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("feedbackDetail"));
    m_detail->setWordWrap(true);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The command's own text is English; keep it readable left to right.
    m_detail->setLayoutDirection(Qt::LeftToRight);
    // The label's direction is left to right, so AlignRight means the real right edge here. In a
    // right-to-left label, Qt would mirror it to the left.
    m_detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_progress);
    layout->addWidget(m_text);
    layout->addWidget(m_detail);
    clear();
}

// Single place where kind, style property and visibility change together; an empty kind means
// there is nothing to show and hides the whole frame.
void ActionFeedback::setKind(const QString &kind) {
    m_kind = kind;
    setStyleProperty(this, "feedback", kind);
    setVisible(!kind.isEmpty());
}

void ActionFeedback::showBusy(const QString &text) {
    m_text->setText(text);
    m_detail->clear();
    m_detail->hide();
    m_progress->show();
    setKind(QStringLiteral("busy"));
}

// The detail label is hidden when there is no detail, so it takes no room in the layout under the
// main text.
void ActionFeedback::showError(const QString &text, const QString &detail) {
    m_text->setText(text);
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
    m_progress->hide();
    setKind(QStringLiteral("error"));
}

void ActionFeedback::showSuccess(const QString &text) {
    m_text->setText(text);
    m_detail->clear();
    m_detail->hide();
    m_progress->hide();
    setKind(QStringLiteral("success"));
}

void ActionFeedback::showInfo(const QString &text) {
    m_text->setText(text);
    m_detail->clear();
    m_detail->hide();
    m_progress->hide();
    setKind(QStringLiteral("info"));
}

void ActionFeedback::clear() {
    m_text->clear();
    m_detail->clear();
    m_progress->hide();
    setKind(QString());
}

QString ActionFeedback::text() const { return m_text->text(); }
QString ActionFeedback::detail() const { return m_detail->text(); }

ConfirmStrip::ConfirmStrip(const QString &objectName, QWidget *parent) : QFrame(parent) {
    // The object name is the same for all strips; the caller's name goes into the stripName
    // property and the accessible name, which is where to look to tell two strips apart.
    setObjectName(QStringLiteral("confirmStrip"));
    setProperty("stripName", objectName);
    setAccessibleName(objectName);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_confirm = makeButton(QString(), QStringLiteral("danger"), QStringLiteral("confirmButton"), this);
    m_cancel = makeButton(QStringLiteral("انصراف"), QString(), QStringLiteral("cancelConfirmButton"), this);
    layout->addWidget(m_message, 1);
    layout->addWidget(m_confirm);
    layout->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &ConfirmStrip::dismiss);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // The action is moved out before dismiss(), which empties m_onConfirm. Running it last
        // also lets the action call ask() on this same strip: the new question is neither hidden
        // nor stripped of its callback afterwards.
        auto action = std::move(m_onConfirm);
        dismiss();
        if (action) action();
    });
    hide();
}

// Returns at once; the answer arrives later through the buttons. Asking again while a question is
// open replaces its text and its action, so the earlier action is dropped without running.
void ConfirmStrip::ask(const QString &message, const QString &confirmText, std::function<void()> onConfirm) {
    m_message->setText(message);
    m_confirm->setText(confirmText);
    m_onConfirm = std::move(onConfirm);
    show();
    // Focus goes to the cancel button, so a stray press of the space bar dismisses the question
    // instead of confirming it.
    m_cancel->setFocus();
}

void ConfirmStrip::dismiss() {
    m_onConfirm = nullptr;
    hide();
}

FormComboBox::FormComboBox(QWidget *parent) : QComboBox(parent) {}

// Lets the style draw the frame and label with the text blanked, then draws the text by hand on
// the side that follows the layout direction.
void FormComboBox::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // An editable box shows its text in its own line edit.
    const QString text = isEditable() ? QString() : option.currentText;
    // Without this the style would paint its own copy of the text and the two would overlap.
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const QRect textRect = field.adjusted(2, 0, -2, 0);
    painter.setPen(option.palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    // AlignAbsolute, added when drawing, stops Qt from mirroring this choice a second time in a
    // right-to-left widget.
    const Qt::Alignment side = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    painter.drawText(textRect, int(side | Qt::AlignAbsolute | Qt::AlignVCenter),
                     fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    // The drop-down mark, on the side away from the text.
    const QRect mark = side == Qt::AlignRight ? QRect(8, 0, 16, height()) : QRect(width() - 24, 0, 16, height());
    // The mark is 16 pixels wide and 8 from the edge: in a box 200 wide it spans 8 to 24 when the
    // text is at the right, and 176 to 192 otherwise.
    painter.setPen(option.palette.color(QPalette::PlaceholderText));
    painter.drawText(mark, Qt::AlignCenter, QStringLiteral("▾"));
}

PreviewImage::PreviewImage(const QString &objectName, QWidget *parent) : QWidget(parent) {
    setObjectName(objectName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    // Made without a parent because QScrollArea::setWidget() takes ownership of it.
    m_label = new QLabel;
    m_label->setObjectName(QStringLiteral("previewImage"));
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_label->setMinimumHeight(160);
    m_label->setWordWrap(true);
    m_scroll->setWidget(m_label);
    layout->addWidget(m_scroll);
}

// Keeps the full-size image; render() scales from it each time, so repeated resizes do not add up
// to a loss of quality.
void PreviewImage::setImage(const QImage &image) {
    m_image = image;
    render();
}

void PreviewImage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    render();
}

void PreviewImage::render() {
    if (m_image.isNull()) {
        m_shownKey = 0;
        m_label->setPixmap({});
        return;
    }
    // Receipts are drawn at the printer's dots; show them at about their size
    // on paper (half their width), narrower when the place is narrower.
    const int room = m_scroll->viewport()->width() - 8;
    // Never wider than the image itself, so nothing is enlarged. An image 576 wide gives max(200,
    // 288) = 288; with a room of 250 it shrinks to 250. An image 150 wide stays at 150, and a room
    // below 120 counts as 120.
    const int width = std::min({std::max(200, m_image.width() / 2), m_image.width(), std::max(120, room)});
    // A resize at the same width keeps the picture; a new image never does.
    if (m_shownKey == m_image.cacheKey() && m_label->pixmap().width() == width) return;
    // QImage::cacheKey() identifies the image content, so together with the pixmap width it tells
    // whether the smooth scaling has to run again.
    m_shownKey = m_image.cacheKey();
    m_label->setPixmap(QPixmap::fromImage(m_image.scaledToWidth(width, Qt::SmoothTransformation)));
}

void PreviewImage::setPlaceholder(const QString &text) {
    m_image = QImage();
    m_shownKey = 0;
    m_label->setPixmap({});
    m_label->setText(text);
}

// The name, arguments and texts are taken by value because the coroutine outlives the caller's
// expression. The registry is a reference and must stay alive until the command ends. The feedback
// is a QPointer, since its page may be destroyed during the wait. An empty busyText makes a quiet
// call: no progress and no clearing on success, but a failure is still shown.
QCoro::Task<std::optional<Json>> callCommand(CommandRegistry &registry, QString name, Json args,
                                             QPointer<ActionFeedback> feedback, QString busyText, QString failureText) {
    if (feedback && !busyText.isEmpty()) feedback->showBusy(busyText);
    auto task = registry.invoke(name, std::move(args));
    CommandOutcome outcome = co_await task;
    if (!outcome.ok) {
        qWarning("[agent window] %s failed: %s", qPrintable(name), qPrintable(outcome.error));
        if (feedback) feedback->showError(failureLine(failureText, outcome.error), outcome.error);
        co_return std::nullopt;
    }
    // Success leaves the line empty, so a caller that wants a success message sets it after
    // awaiting this call.
    if (feedback && !busyText.isEmpty()) feedback->clear();
    std::optional<Json> result(std::move(outcome.value));
    co_return result;
}

namespace {
// The longest ticket in metres, as the drawing limits it.
QString ticketTooLongText() {
    // Dots divided by dots per millimetre give millimetres, and 1000 of those a metre. The cast to
    // double comes first so the division keeps its fraction. The text carries three significant
    // digits, with the point replaced by the Persian decimal separator.
    const double metres = double(receipts::kMaxReceiptHeightDots) / receipts::kDotsPerMillimetre / 1000.0;
    return QStringLiteral(
               "این فیش از %1 متر، بلندترین فیشی که چاپ می‌شود، بلندتر است.")
        .arg(common::toPersianDigits(QString::number(metres, 'g', 3)).replace(u'.', QChar(0x066B)));
}
} // namespace

QString knownErrorReason(const QString &error) {
    struct Reason {
        const char *needle;
        QString text;
    };
    // The first matching row wins, so specific texts must stay above general ones. "Printer not
    // found" also contains "not found"; if that row came first, the user would lose the hint that
    // it is the printer that is gone. Matching ignores case and looks anywhere in the error.
    static const Reason reasons[] = {
        {"Printer configuration not found", QStringLiteral("این چاپگر دیگر وجود ندارد.")},
        {"Printer not found", QStringLiteral("این چاپگر دیگر وجود ندارد.")},
        {"Pairing session has expired",
         QStringLiteral(
             "زمان کد جفت‌سازی به پایان رسیده است؛ دوباره شروع کنید.")},
        {"Pairing session already consumed",
         QStringLiteral(
             "این کد جفت‌سازی پیش‌تر به کار رفته است؛ دوباره شروع "
             "کنید.")},
        {"Network error", QStringLiteral("ارتباط با سرور برقرار نشد؛ اتصال اینترنت را بررسی کنید.")},
        {"servicing in progress",
         QStringLiteral("عامل چاپ در حال آماده شدن برای خاموشی است؛ کمی بعد دوباره تلاش کنید.")},
        {"Manual reconciliation is required",
         QStringLiteral(
             "این کار هنگام راه‌اندازی دوباره در حال چاپ بوده است؛ "
             "پیش از تکرار، برگهٔ چاپ‌شده را "
             "بررسی کنید.")},
        {"Unsupported endpoint type",
         QStringLiteral("این نوع اتصال چاپگر پشتیبانی نمی‌شود.")},
        {"IPP URI cannot be empty", QStringLiteral("نشانی IPP را وارد کنید.")},
        {"OS print queue name cannot be empty", QStringLiteral("یک صف چاپ سیستم را انتخاب کنید.")},
        {"not found", QStringLiteral("مورد خواسته‌شده پیدا نشد.")},
        {"Database error", QStringLiteral("پایگاه دادهٔ عامل چاپ پاسخ نداد.")},
        {"timed out", QStringLiteral("پاسخی در زمان مقرر نرسید.")},
        // What the receipt drawing refuses: no printer takes such a ticket.
        {"may hold at most",
         QStringLiteral(
             "این فیش بیش از اندازه بخش و ردیف دارد و چاپ نمی‌شود.")},
        {"nested deeper than", QStringLiteral("ساختار محتوای این فیش بیش از اندازه تودرتو است.")},
        {"Framed boxes may nest", QStringLiteral("ساختار محتوای این فیش بیش از اندازه تودرتو است.")},
        {"more text than one render",
         QStringLiteral("این فیش بیش از اندازه نوشته دارد و چاپ نمی‌شود.")},
        {"Receipt image of",
         QStringLiteral("تصویر این فیش بزرگ‌تر از آن است که چاپ شود.")},
        {"Printable width", QStringLiteral("پهنای چاپ این چاپگر بیش از اندازه است.")},
    };
    // Checked ahead of the table because its sentence is computed from the drawing limits rather
    // than fixed.
    if (error.contains(QLatin1String("The ticket would be"))) return ticketTooLongText();
    for (const auto &r : reasons)
        if (!r.text.isEmpty() && error.contains(QLatin1String(r.needle), Qt::CaseInsensitive)) return r.text;
    // Some errors already arrive in Persian; this one gets the same sentence as the general "not
    // found" row.
    if (error.contains(QStringLiteral("یافت نشد")))
        return QStringLiteral("مورد خواسته‌شده پیدا نشد.");
    return {};
}

// An unrecognised error leaves the action's text alone; the raw error is not mixed into the line,
// and callers pass it as the detail instead.
QString failureLine(const QString &failureText, const QString &error) {
    const QString reason = knownErrorReason(error);
    return reason.isEmpty() ? failureText : failureText + QLatin1Char(' ') + reason;
}

// Accepts just this exact PNG prefix. Any other text, or a payload that does not decode as PNG,
// ends in a null image.
QImage imageFromDataUrl(const QString &dataUrl) {
    static const QString prefix = QStringLiteral("data:image/png;base64,");
    if (!dataUrl.startsWith(prefix)) return {};
    const QByteArray png = QByteArray::fromBase64(dataUrl.mid(prefix.size()).toLatin1());
    QImage image;
    image.loadFromData(png, "PNG");
    return image;
}

QImage imageFromSvg(const QByteArray &svg, int side) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return {};
    // The format has no alpha channel, so transparent parts of the SVG come out on the white fill.
    // The drawing is fitted to the whole square.
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Modules must stay crisp for scanners.
    painter.setRenderHint(QPainter::Antialiasing, false);
    renderer.render(&painter, QRectF(0, 0, side, side));
    return image;
}

// Draws with a whole number of pixels per module, so the result is usually somewhat smaller than
// side. A code of 21 modules has 29 cells with its margin; for side 220 that is 7 pixels each and
// an image of 203. If side is smaller than the cell count, a module is still 1 pixel and the image
// exceeds side.
QImage qrImage(const QString &text, int side) {
    // Version 0 lets the library pick the smallest code that fits, and the last argument keeps
    // letter case. It returns null when the text cannot be encoded; otherwise the code must be
    // released with QRcode_free().
    QRcode *code = QRcode_encodeString(text.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code) return {};
    const int n = code->width;
    const int cells = n + 8; // four modules of quiet zone on each side
    const int module = std::max(1, side / cells);
    QImage image(cells * module, cells * module, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The library stores one byte per module, row by row, and the lowest bit says whether it is
    // black; the other bits are masked off. The offset of 4 skips the quiet zone.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1)
                painter.fillRect((x + 4) * module, (y + 4) * module, module, module, Qt::black);
    painter.end();
    QRcode_free(code);
    return image;
}

static QLocale persian() { return QLocale(QLocale::Persian, QLocale::Iran); }

QString faNumber(qint64 value) { return persian().toString(value); }

// Shows local time in the Jalali calendar: with the machine on Iran time, 2024-03-20T08:30:00Z
// reads 1403/01/01  12:00 in Persian digits. Empty input gives a dash, and text that parses in
// neither form is returned unchanged.
QString faDateTime(const QString &rfc3339) {
    if (rfc3339.isEmpty()) return QStringLiteral("—");
    QDateTime dt = QDateTime::fromString(rfc3339, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(rfc3339, Qt::ISODate);
    if (!dt.isValid()) return rfc3339;
    return persian().toString(dt.toLocalTime(), QStringLiteral("yyyy/MM/dd  HH:mm"),
                              QCalendar(QCalendar::System::Jalali));
}

// Units step by 1024 and stop at megabytes: 1536 bytes read as 1.5 kilobytes, and 5 gigabytes as
// 5120.0 megabytes.
QString faBytes(quint64 bytes) {
    if (bytes < 1024) return faNumber(qint64(bytes)) + QStringLiteral(" بایت");
    if (bytes < 1024 * 1024) return persian().toString(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" کیلوبایت");
    return persian().toString(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" مگابایت");
}

// Leftover seconds are dropped and zero parts are skipped: 90061 gives one day, one hour and one
// minute, 7200 just two hours. Below a minute the list would be empty, so "0 minutes" is shown.
QString faDuration(quint64 seconds) {
    const quint64 days = seconds / 86400, hours = (seconds % 86400) / 3600, minutes = (seconds % 3600) / 60;
    QStringList parts;
    if (days) parts << faNumber(qint64(days)) + QStringLiteral(" روز");
    if (hours) parts << faNumber(qint64(hours)) + QStringLiteral(" ساعت");
    if (minutes || parts.isEmpty()) parts << faNumber(qint64(minutes)) + QStringLiteral(" دقیقه");
    return parts.join(QStringLiteral(" و "));
}

QLabel *makeLabel(const QString &text, const QString &role, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    if (!role.isEmpty()) label->setProperty("role", role);
    // Chips stay on one line; other labels wrap so long Persian sentences do not widen the page.
    label->setWordWrap(role != QStringLiteral("chip"));
    return label;
}

QPushButton *makeButton(const QString &text, const QString &variant, const QString &objectName, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    if (!variant.isEmpty()) button->setProperty("variant", variant);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    // Push buttons inside a dialog are auto-default, and Enter could then click one the user did
    // not choose.
    button->setAutoDefault(false);
    return button;
}

void setLeftToRight(QLabel *label) {
    label->setLayoutDirection(Qt::LeftToRight);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QFrame *makeCard(QWidget *parent) {
    auto *card = new QFrame(parent);
    card->setProperty("card", true);
    return card;
}

} // namespace qiro::agent::ui
