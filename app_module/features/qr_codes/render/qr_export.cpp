/*
 * Turns codes into image files and label sheets: a single PNG, a zip of PNG or JPEG images, or A4
 * pages on a paged device such as a PDF writer. Both batch paths record the name of a code that
 * cannot be made and carry on with the rest, so a caller should read the written and skipped
 * results along with the bytes. Zip images follow the given design and card, whereas the sheets
 * draw plain modules. The PDF export wraps the sheet painter in a writer, so a PDF and any other
 * paged device share one layout. Zip and PDF are both built in memory.
 */
#include "features/qr_codes/render/qr_export.h"

#include "common/text/persian_digits.h"
#include "features/qr_codes/render/qr_renderer.h"

#include <QBuffer>
#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSet>

#include <zip.h>

#include <cmath>
#include <ctime>
#include <memory>

namespace qiro::app::qr {

namespace {

// The printed sheet's inks: greys on white paper, whatever the app's theme.
const QColor kCutLineInk(0xBDBDBD);
const QColor kFrameInk(0xE0E0E0);
const QColor kTitleInk(0x37474F);
const QColor kCaptionInk(0x616161);
const QColor kFootnoteInk(0x757575);

// A4 in points, 72 to the inch: 210 mm / 25.4 * 72 = 595.28 and 297 mm gives 841.89. All sheet
// measures below are in this unit.
constexpr double kA4Width = 595.28;
constexpr double kA4Height = 841.89;

// "NN_name_code.ext": the position from 1, two digits at least, keeps
// repeated names apart and the archive in the list's order.
QString zipEntryName(int position, const QrCode &code, const QString &extension) {
    // For position 3, safe name "Menu", code "A7" and "png" this gives "03_Menu_A7.png". A name
    // with nothing usable left becomes "qr", and an empty code drops its part together with the
    // underscore.
    QString safe = qrSafeFileName(code.name);
    if (safe.isEmpty()) safe = QStringLiteral("qr");
    QString name = QStringLiteral("%1_").arg(position, 2, 10, QChar(u'0')) + safe;
    if (!code.code.isEmpty()) name += u'_' + code.code;
    return name + u'.' + extension;
}

void sheetText(QPainter &p, const QRectF &box, const QString &text, double size, bool bold, const QColor &colour) {
    // Sizes are in points of the page; the painter is already scaled to points.
    QFont font = p.font();
    // Qt turns points into device pixels by the device's resolution, and the painter's scale would
    // then enlarge the text a second time. Dividing by the resolution first cancels that: size 18
    // at 300 dpi becomes 4.32 pt, which is 18 pixels before scaling and so 18 points on the page.
    font.setPointSizeF(size * 72.0 / p.device()->logicalDpiY());
    font.setBold(bold);
    p.setFont(font);
    p.setPen(colour);
    const QString shown = QFontMetricsF(font, p.device()).elidedText(text, Qt::ElideRight, box.width());
    p.drawText(box, Qt::AlignCenter, shown);
}

// The code on a printed label: plain black modules filling the square, the
// design left aside, so any printer and any phone reads it.
void sheetQr(QPainter &p, const QRectF &square, const QrMatrix &matrix) {
    // The modules fill the whole square, with no quiet zone added: 25 modules in 180 points are
    // 7.2 each. The white around the code has to come from the caller's layout.
    const double m = square.width() / matrix.size;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Smoothed edges between neighbouring modules would show as pale hairlines. Hard edges and the
    // 0.01 overlap keep dark areas solid; restore() brings smoothing back for the caller.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int row = 0; row < matrix.size; ++row)
        for (int col = 0; col < matrix.size; ++col)
            if (matrix.at(row, col))
                p.drawRect(QRectF(square.left() + col * m, square.top() + row * m, m + 0.01, m + 0.01));
    p.restore();
}

// JPEG has no transparency: the picture goes on white first.
std::optional<QByteArray> asJpeg(const QByteArray &png) {
    const QImage source = QImage::fromData(png, "PNG");
    if (source.isNull()) return std::nullopt;
    QImage flat(source.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    // The temporary painter ends with this statement, so the image is no longer being painted on
    // when it is saved.
    QPainter(&flat).drawImage(0, 0, source);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!flat.save(&buffer, "JPEG", 92)) return std::nullopt;
    return bytes;
}

} // namespace

// The values are codes per page, columns, row height as a share of the column width, the largest
// code side in points, and whether it is the one-card page. "3x4" means 3 columns of 4 rows, 12 to
// a page. Any other name, an empty one included, gets 4 to a page in 2 columns.
QrSheetLayout QrSheetLayout::named(const QString &name) {
    if (name == QLatin1String("single")) return {1, 1, 1.0, 180, true};
    if (name == QLatin1String("2x3")) return {6, 2, 0.85, 95, false};
    if (name == QLatin1String("3x4")) return {12, 3, 1.0, 75, false};
    return {4, 2, 0.75, 120, false};
}

QString qrBatchSummary(const QrBatchResult &result) {
    QString text = QStringLiteral("%1 کد QR آماده شد").arg(result.written);
    // The joined names go in with the last arg(), so a "%1" inside a name is not taken for a
    // placeholder.
    if (!result.skipped.isEmpty())
        text += QStringLiteral("؛ %1 کد قابل ساخت نبود و کنار گذاشته شد: %2")
                    .arg(result.skipped.size())
                    .arg(result.skipped.join(QStringLiteral("، ")));
    // Persian digits, as every count on screen.
    return common::toPersianDigits(text);
}

std::optional<QByteArray> renderQrPng(const QrCode &code, const QrConfig &config, bool qrOnly, double pixelRatio,
                                      const QImage &logo) {
    QImage image;
    // The "none" card template has no frame to draw, so it takes the bare-code path too. A
    // pixelRatio of 2 asks for 600 pixels.
    if (qrOnly || config.cardFrame.templateName == QLatin1String("none"))
        image = renderQrImage(code.landingLink(), config.design, static_cast<int>(300 * pixelRatio), true, logo);
    else
        image = renderQrCard(code, config, pixelRatio, logo);
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QrBatchResult exportQrZip(const std::vector<QrCode> &codes, const QrConfig &config, bool qrOnly, double pixelRatio,
                          const QrProgress &progress, const QImage &logo, const QString &imageFormat) {
    QrBatchResult result;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!source) return result;
    zip_t *archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    if (!archive) {
        // A failed open leaves the source with the caller; after a successful one it belongs to
        // the archive.
        zip_source_free(source);
        return result;
    }
    // Closing the archive releases its hold on the source. This extra reference keeps the finished
    // bytes readable afterwards and is given back by the zip_source_free() calls below.
    zip_source_keep(source);
    const QString format = imageFormat.toLower();
    const bool jpeg = format == QLatin1String("jpeg") || format == QLatin1String("jpg");
    const QString extension = jpeg ? QStringLiteral("jpg") : QStringLiteral("png");
    const time_t now = time(nullptr);
    const int total = static_cast<int>(codes.size());
    for (int i = 0; i < total; ++i) {
        // Reported before the code is drawn and counted from 1, so skipped codes move the progress
        // on as well.
        if (progress) progress(i + 1, total);
        const QrCode &code = codes[size_t(i)];
        std::optional<QByteArray> png = renderQrPng(code, config, qrOnly, pixelRatio, logo);
        if (png && jpeg) png = asJpeg(*png);
        if (!png) {
            result.skipped << code.name;
            continue;
        }
        // libzip reads the data only in zip_close(), when png is long gone, so it gets a malloc'ed
        // copy; the final 1 in the next call tells it to free that copy.
        void *copy = malloc(size_t(png->size()));
        memcpy(copy, png->constData(), size_t(png->size()));
        zip_source_t *file = zip_source_buffer(archive, copy, zip_uint64_t(png->size()), 1);
        // Numbered by place in the input, not by images written: if the second of three codes is
        // skipped, the archive holds 01_ and 03_.
        const QByteArray name = zipEntryName(i + 1, code, extension).toUtf8();
        const zip_int64_t at = file ? zip_file_add(archive, name.constData(), file, ZIP_FL_ENC_UTF_8) : -1;
        if (at < 0) {
            // The archive takes over the source only when the add succeeds; otherwise it is freed
            // here, along with the copied data.
            if (file) zip_source_free(file);
            result.skipped << code.name;
            continue;
        }
        // The upper 16 bits hold the Unix mode: a regular file, writable by its owner and readable
        // by everyone.
        zip_file_set_external_attributes(archive, zip_uint64_t(at), 0, ZIP_OPSYS_UNIX, (0100644u) << 16);
        zip_file_set_mtime(archive, zip_uint64_t(at), now, 0);
        ++result.written;
    }
    // The archive is put together here, so this can fail after every add went well. A failed close
    // leaves the archive open, hence the discard, and written returns to 0 because there are no
    // bytes to deliver.
    if (zip_close(archive) < 0) {
        zip_discard(archive);
        zip_source_free(source);
        result.written = 0;
        return result;
    }
    if (zip_source_open(source) == 0) {
        // The length is found by seeking to the end; the source must be rewound before reading.
        zip_source_seek(source, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(source);
        zip_source_seek(source, 0, SEEK_SET);
        result.bytes.resize(static_cast<qsizetype>(size));
        zip_source_read(source, result.bytes.data(), zip_uint64_t(size));
        zip_source_close(source);
    }
    zip_source_free(source);
    return result;
}

QrBatchResult paintQrSheets(QPagedPaintDevice &device, const std::vector<QrCode> &codes, const QrConfig &config,
                            const QString &layoutName, bool cutLines, const QImage &logo) {
    // Printed labels ignore the design: plain black modules at level L.
    Q_UNUSED(config);
    Q_UNUSED(logo);
    QrBatchResult result;
    struct Ready {
        const QrCode *code;
        QrMatrix matrix;
    };
    std::vector<Ready> ready;
    // Everything is encoded before anything is drawn, so skipped codes leave no gaps on the page.
    // The entries point into `codes`, which the caller keeps alive during the call.
    for (const QrCode &code : codes) {
        std::optional<QrMatrix> m = encodeQr(code.landingLink(), QrLevel::L);
        if (!m) {
            result.skipped << code.name;
            continue;
        }
        ready.push_back({&code, std::move(*m)});
    }
    result.written = static_cast<int>(ready.size());
    // Returns before a painter is opened, so the device is left untouched when there is nothing to
    // print.
    if (ready.empty()) return result;

    const QrSheetLayout layout = QrSheetLayout::named(layoutName);
    QPainter p(&device);
    // Fits the A4 width to the device's paintable width: at 300 dpi without margins about 2480
    // pixels, a scale near 4.17. A narrower paint area shrinks the whole sheet evenly.
    const double scale = device.width() / kA4Width;
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    const int total = static_cast<int>(ready.size());
    for (int first = 0; first < total; first += layout.perPage) {
        // The device starts on an open page, so only later ones are requested. With 12 to a page,
        // 14 codes make two pages, of 12 and 2.
        if (first > 0) device.newPage();
        ++result.pages;
        const int count = std::min(layout.perPage, total - first);
        if (layout.single) {
            const Ready &item = ready[size_t(first)];
            // The height adds up to 320, a square card. The steps of y below follow the same
            // parts, so a change to one needs the other.
            const double w = 320, inner = 24, h = inner * 2 + 18 + 4 + 12 + 20 + 180 + 16 + 10 + 12;
            const QRectF card((kA4Width - w) / 2, (kA4Height - h) / 2, w, h);
            p.setPen(QPen(kCutLineInk, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(card, 12, 12);
            double y = card.top() + inner;
            const QRectF line(card.left() + inner, 0, w - 2 * inner, 0);
            sheetText(p, QRectF(line.left(), y, line.width(), 24), common::toPersianDigits(item.code->name), 18, true,
                      Qt::black);
            y += 28;
            sheetText(p, QRectF(line.left(), y, line.width(), 16),
                      common::toPersianDigits(item.code->scopeDisplayName()), 12, false, kTitleInk);
            y += 36;
            sheetQr(p, QRectF((kA4Width - 180) / 2, y, 180, 180), item.matrix);
            y += 196;
            sheetText(p, QRectF(line.left(), y, line.width(), 14), QStringLiteral("اسکن برای مشاهده منو و ثبت سفارش"),
                      10, false, kCaptionInk);
            continue;
        }
        const double margin = 20, width = kA4Width - 2 * margin, height = kA4Height - 2 * margin;
        const double colW = width / layout.columns;
        // Rounds up: 5 codes in 2 columns need 3 rows.
        const int rows = (count + layout.columns - 1) / layout.columns;
        // The second value caps the height so that the rows stay on the page. In the
        // four-to-a-page layout a column is 277.64 wide, so a row is 208.23 high, well under the
        // cap.
        const double rowH = std::min(colW * layout.rowRatio, height / rows);
        for (int i = 0; i < count; ++i) {
            const Ready &item = ready[size_t(first + i)];
            const int row = i / layout.columns, col = i % layout.columns;
            const QRectF cell(margin + col * colW, margin + row * rowH, colW, rowH);
            const QRectF card = cell.adjusted(6, 6, -6, -6);
            QPen border(cutLines ? kCutLineInk : kFrameInk, 1);
            if (cutLines) border.setDashPattern({3, 3});
            p.setPen(border);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(card, 8, 8);
            // Leaves 64 points of the card for texts and gaps. In the four-to-a-page layout the
            // card is 196.23 high, so 132.23 remain and the layout's own 120 wins.
            const double side = std::min(layout.qrSide, card.height() - 20 - 14 - 10 - 6 - 4 - 10);
            // Must match the steps of y below, since it centres the block: with a side of 120 it
            // is 166, leaving about 15 points above and below.
            const double content = 14 + 2 + 10 + 6 + side + 4 + 10;
            double y = card.top() + (card.height() - content) / 2;
            const QRectF textBox(card.left() + 10, 0, card.width() - 20, 0);
            sheetText(p, QRectF(textBox.left(), y, textBox.width(), 14), common::toPersianDigits(item.code->name), 11,
                      true, Qt::black);
            y += 16;
            sheetText(p, QRectF(textBox.left(), y, textBox.width(), 10),
                      common::toPersianDigits(item.code->scopeDisplayName()), 8, false, kCaptionInk);
            y += 16;
            sheetQr(p, QRectF(card.center().x() - side / 2, y, side, side), item.matrix);
            y += side + 4;
            sheetText(p, QRectF(textBox.left(), y, textBox.width(), 10), QStringLiteral("اسکن برای منو"), 7, false,
                      kFootnoteInk);
        }
    }
    p.end();
    return result;
}

QrBatchResult exportQrPdf(const std::vector<QrCode> &codes, const QrConfig &config, const QString &layout,
                          bool cutLines, const QImage &logo) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QrBatchResult result;
    {
        // The writer lives in its own scope so that it is gone, and the PDF complete, before the
        // buffer is closed and the bytes are used.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Without margins the writer's width is the full page, which the painter's scale to A4
        // points relies on.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(300);
        writer.setTitle(QStringLiteral("QR"));
        result = paintQrSheets(writer, codes, config, layout, cutLines, logo);
    }
    buffer.close();
    // When every code was skipped the bytes stay empty, while the skipped names still reach the
    // caller.
    if (result.written > 0) result.bytes = bytes;
    return result;
}

} // namespace qiro::app::qr
