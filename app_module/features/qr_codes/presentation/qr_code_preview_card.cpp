/*
 * Draws one QR code's card on screen and renders the same card again for a PNG or a printed page.
 * The constructor draws it at once, and once more if the design's logo picture arrives; that
 * picture is kept in logo_, which the later renders read too. Saving and printing go through the
 * callbacks in output_, and their result is written on the line under the buttons. The button row
 * turns into a column when the card is too narrow.
 */
#include "features/qr_codes/presentation/qr_code_preview_card.h"
#include "features/qr_codes/presentation/qr_code_output.h"
#include "features/qr_codes/presentation/qr_code_parts.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/networking/foundation_providers.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "core/undo/delete_with_undo.h"
#include "features/feature_kit/app_services.h"
#include "features/qr_codes/render/qr_renderer.h"
#include "features/tables/data/tables_repository.h"
#include "features/tables/module/tables_module.h"
#include "shared/components/network_image_loader.h"
#include "shared/components/search_select.h"
#include "shared/utils/url_utils.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/themed_label.h"

#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QVBoxLayout>

namespace qiro::app::qr {

using namespace code_parts;

// The code is copied into code_, so later changes to the caller's object do not reach this card.
// `app` and `output` are kept as references and must outlive it.
QrCodePreviewCard::QrCodePreviewCard(const QrCode &code, AppServices &app, tables::TablesOutput &output,
                                     QWidget *parent)
    : QWidget(parent), code_(code), app_(app), output_(output) {
    setObjectName(QStringLiteral("qr_preview_card"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::lg);
    // The code's card in its design.
    auto *preview = new QLabel(this);
    preview->setObjectName(QStringLiteral("qr_detail_preview"));
    // Drawn before the logo is asked for, so the card is there without waiting for the network.
    showCard(preview);
    // A logo named by its address is fetched, and the card drawn again with it;
    // until then, or when it cannot be loaded, the glyph stands in its place.
    const QrLogoConfig &logo = code_.effectiveConfig().design.logo;
    if (logo.enabled && logo.url && !logo.url->trimmed().isEmpty()) {
        // The answer may come after the label has gone. The label is this card's child, so while
        // `shown` is set the members used below are there too.
        QPointer<QLabel> shown(preview);
        NetworkImageLoader::shared().load(QUrl(UrlUtils::getFullUrl(logo.url->trimmed())), this,
                                          [this, shown](const QImage &image) {
                                              if (image.isNull() || !shown) return;
                                              // Stored before drawing because showCard reads
                                              // logo_; exportImage and printCard then include the
                                              // picture as well.
                                              logo_ = image;
                                              showCard(shown);
                                          });
    }
    preview->setAlignment(Qt::AlignCenter);
    v->addWidget(preview);
    // The card's own ways out: the studio, an image and a printed page.
    auto *actionRow = new QWidget(this);
    actionRow->setObjectName(QStringLiteral("qr_detail_actions"));
    // A plain QBoxLayout rather than a QHBoxLayout type, since resizeEvent changes its direction
    // and casts the layout back to QBoxLayout.
    auto *actions = new QBoxLayout(QBoxLayout::LeftToRight, actionRow);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(AppSpacing::m);
    auto *designButton = qrFormButton(QStringLiteral("طراحی QR"), QStringLiteral("qr_detail_studio"), actionRow,
                                      AppButtonType::secondary);
    auto *exportButton = qrFormButton(QStringLiteral("خروجی عکس (PNG)"), QStringLiteral("qr_detail_export"), actionRow,
                                      AppButtonType::outline);
    auto *printButton = qrFormButton(QStringLiteral("چاپ کارت (PDF)"), QStringLiteral("qr_detail_print"), actionRow,
                                     AppButtonType::primary);
    designButton->setLeadingIcon(AppIcon::palette);
    exportButton->setLeadingIcon(AppIcon::image);
    actions->addWidget(designButton);
    actions->addWidget(exportButton);
    actions->addWidget(printButton);
    v->addWidget(actionRow, 0, Qt::AlignHCenter);
    actions_ = actionRow;
    output_label_ = new QLabel(this);
    output_label_->setObjectName(QStringLiteral("qr_detail_output"));
    output_label_->setAlignment(Qt::AlignCenter);
    output_label_->setWordWrap(true);
    // A line kept for it: a message appearing later does not push the sheet's footer down.
    output_label_->setMinimumHeight(output_label_->fontMetrics().height() + 4);
    v->addWidget(output_label_);
    connect(designButton, &QAbstractButton::clicked, this, [this] { openStudio(); });
    connect(exportButton, &QAbstractButton::clicked, this, [this] { exportImage(); });
    connect(printButton, &QAbstractButton::clicked, this, [this] { printCard(); });
}

// The card at scale 1 with a code of 190, as it will look on paper.
void QrCodePreviewCard::showCard(QLabel *preview) {
    // The pixel ratio given here and the one set on the pixmap below must agree. With 2.0 in both,
    // a card 600 pixels wide takes 300 on screen and stays sharp on dense displays.
    const QImage card = renderQrCardView(code_, code_.effectiveConfig(), 1.0, 190, 2.0, logo_);
    if (card.isNull()) {
        preview->setText(QStringLiteral("خطا در تولید QR"));
    } else {
        QPixmap pm = QPixmap::fromImage(card);
        pm.setDevicePixelRatio(2.0);
        preview->setPixmap(pm);
    }
}

void QrCodePreviewCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Side by side while all three fit whole; on a phone-wide window one above the other.
    auto *box = static_cast<QBoxLayout *>(actions_->layout());
    // The width the row needs is the buttons' size hints plus the gaps between them, one fewer
    // than the buttons. Three buttons of 130 with gaps of 10 would need 410, so a card 400 wide
    // stacks them and one of 410 keeps the row.
    int wanted = box->spacing() * (box->count() - 1);
    for (int i = 0; i < box->count(); ++i)
        if (QWidget *w = box->itemAt(i)->widget()) wanted += w->sizeHint().width();
    box->setDirection(width() < wanted ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

// Shows the outcome of the last save or print. A success sets an empty style sheet, which removes
// the danger colour an earlier failure left on the line.
void QrCodePreviewCard::showOutput(const QString &text, bool failed) {
    output_label_->setText(text);
    output_label_->setStyleSheet(failed ? QStringLiteral("color:%1;").arg(AppTheme::of(this).status.danger.name())
                                        : QString());
    output_label_->show();
}

void QrCodePreviewCard::exportImage() {
    // Without a callback to choose a path there is nowhere to save, and the click does nothing.
    if (!output_.savePath) return;
    const QString path = output_.savePath(qrImageFileName(code_.name));
    // An empty path ends the export without a message, and the line keeps what it said before.
    if (path.isEmpty()) return;
    // The preview as shown, at four times its size.
    const QImage card = renderQrCardView(code_, code_.effectiveConfig(), 1.0, 190, 4.0, logo_);
    // A card that could not be rendered is a null image; writeQrPng answers false for it, so one
    // check covers both rendering and writing.
    if (!writeQrPng(card, path)) {
        showOutput(QStringLiteral("ذخیره تصویر ممکن نشد."), true);
        return;
    }
    showOutput(QStringLiteral("تصویر کد «%1» ذخیره شد.").arg(common::toPersianDigits(code_.name)), false);
}

void QrCodePreviewCard::printCard() {
    if (!output_.preparePrinter) return;
    QPrinter printer(QPrinter::HighResolution);
    // The page size and document name are set before the callback gets the printer, so it starts
    // from them and can still change them.
    setUpQrPrinter(printer, code_.name);
    // A false answer stops here before anything is rendered, and no message is shown.
    if (!output_.preparePrinter(printer)) return;
    // The card as shown, drawn at three times its size.
    const QImage card = renderQrCardView(code_, code_.effectiveConfig(), 1.0, 190, 3.0, logo_);
    // The larger render adds detail, not size: printQrImage fits the picture to its own width in
    // points whatever the pixel count.
    if (!printQrImage(printer, card)) {
        showOutput(QStringLiteral("کد «%1» قابل ساخت نبود.").arg(common::toPersianDigits(code_.name)), true);
        return;
    }
    showOutput(QStringLiteral("کارت به چاپگر فرستاده شد."), false);
}

void QrCodePreviewCard::openStudio() {
    // Runs first and directly, while the route change below is only queued.
    if (beforeStudio) beforeStudio();
    // Once this click has returned: the route change deletes this page.
    if (Router *router = app_.router())
        QMetaObject::invokeMethod(
            router,
            [router, to = QStringLiteral("/qr-codes/") + code_.id + QStringLiteral("/design")] { router->go(to); },
            Qt::QueuedConnection);
}

} // namespace qiro::app::qr
