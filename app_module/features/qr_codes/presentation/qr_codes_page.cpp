#include "features/qr_codes/presentation/qr_codes_page.h"

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/platform/media/image_picker.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/toast_service.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/qr_codes/data/qr_codes_repository.h"
#include "features/qr_codes/render/qr_export.h"
#include "features/qr_codes/render/qr_renderer.h"
#include "features/tables/data/tables_repository.h"
#include "features/tables/module/tables_module.h"
#include "shared/components/scanner/app_qr_scanner_dialog.h"
#include "shared/widgets/app_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiro::app::qr {

namespace {

AppButton *qrButton(const QString &text, const QString &name, QWidget *parent,
                    AppButtonType type = AppButtonType::outline) {
    auto *b = new AppButton(text, type, AppIcon::none, parent);
    b->setObjectName(name);
    b->setHeight(36);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QComboBox *qrCombo(const QString &name, const QStringList &values, const QString &current, QWidget *parent) {
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(values);
    c->setCurrentText(current);
    return c;
}

QString qrErrorText(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &e) {
        return e.errors().firstMessage().value_or(e.message());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    return file.write(bytes) == bytes.size();
}

} // namespace

QrCodesPage::QrCodesPage(QrCodesPageDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("qr_codes_page"));
    config_.design.eyeFrameStyle = QStringLiteral("rounded");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    auto *title = new QLabel(QStringLiteral("کدهای QR"), this);
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setBold(true);
    title->setFont(tf);
    outer->addWidget(title);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("qr_status"));
    status_->setWordWrap(true);
    outer->addWidget(status_);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // The studio: the design and its live preview.
    auto *studio = new QWidget(body);
    studio->setObjectName(QStringLiteral("qr_studio"));
    auto *studioLayout = new QHBoxLayout(studio);
    studioLayout_ = studioLayout;
    auto *form = new QFormLayout;
    const QrDesignConfig &d = config_.design;
    dots_ = qrCombo(QStringLiteral("qr_dot_style"), {"square", "rounded", "dots", "extra_rounded", "classy", "fluid"},
                    d.dotStyle, studio);
    frames_ = qrCombo(QStringLiteral("qr_eye_frame"), {"square", "rounded", "extra_rounded", "circle", "leaf"},
                      d.eyeFrameStyle, studio);
    balls_ = qrCombo(QStringLiteral("qr_eye_ball"), {"square", "rounded", "circle", "diamond"}, d.eyeBallStyle, studio);
    level_ = qrCombo(QStringLiteral("qr_level"), {"L", "M", "Q", "H"}, d.errorCorrectionLevel, studio);
    template_ = qrCombo(QStringLiteral("qr_template"), {"classic_card", "table_tent", "none"},
                        config_.cardFrame.templateName, studio);
    layout_ = qrCombo(QStringLiteral("qr_layout"), {"3x4", "2x3", "2x2", "single"}, QStringLiteral("3x4"), studio);
    fg_ = new QLineEdit(d.fgColor, studio);
    fg_->setObjectName(QStringLiteral("qr_fg"));
    bg_ = new QLineEdit(d.bgColor, studio);
    bg_->setObjectName(QStringLiteral("qr_bg"));
    gradient_ = new QCheckBox(QStringLiteral("گرادیان"), studio);
    gradient_->setObjectName(QStringLiteral("qr_gradient"));
    transparent_ = new QCheckBox(QStringLiteral("پس‌زمینه شفاف"), studio);
    transparent_->setObjectName(QStringLiteral("qr_transparent"));
    logoOn_ = new QCheckBox(QStringLiteral("لوگو در مرکز"), studio);
    logoOn_->setObjectName(QStringLiteral("qr_logo"));
    logoOn_->setChecked(d.logo.enabled);
    logoSize_ = new QDoubleSpinBox(studio);
    logoSize_->setObjectName(QStringLiteral("qr_logo_size"));
    logoSize_->setRange(0.15, 0.3);
    logoSize_->setSingleStep(0.01);
    logoSize_->setValue(d.logo.sizeRatio);
    form->addRow(QStringLiteral("شکل نقطه‌ها"), dots_);
    form->addRow(QStringLiteral("قاب چشم‌ها"), frames_);
    form->addRow(QStringLiteral("مرکز چشم‌ها"), balls_);
    form->addRow(QStringLiteral("رنگ کد"), fg_);
    form->addRow(QStringLiteral("رنگ زمینه"), bg_);
    form->addRow(QString(), gradient_);
    form->addRow(QString(), transparent_);
    form->addRow(QString(), logoOn_);
    form->addRow(QStringLiteral("اندازه لوگو"), logoSize_);
    form->addRow(QStringLiteral("سطح تصحیح خطا"), level_);
    form->addRow(QStringLiteral("قالب کارت"), template_);
    form->addRow(QStringLiteral("چیدمان برگه"), layout_);
    studioLayout->addLayout(form, 1);
    preview_ = new QLabel(studio);
    preview_->setObjectName(QStringLiteral("qr_preview"));
    preview_->setFixedSize(200, 275);
    preview_->setAlignment(Qt::AlignCenter);
    studioLayout->addWidget(preview_, 0, Qt::AlignHCenter);
    bodyLayout->addWidget(studio);
    // The centre logo from a picture on this computer.
    auto *pickLogo = qrButton(QStringLiteral("انتخاب لوگو"), QStringLiteral("qr_pick_logo"), body);
    bodyLayout->addWidget(pickLogo);
    connect(pickLogo, &QAbstractButton::clicked, this, [this] {
        QPointer<QrCodesPage> self(this);
        ImagePicker *picker = &d_.app.imagePicker();
        const auto pick = [self, picker]() -> QCoro::Task<void> {
            if (!self) co_return;
            ImagePickRequest request;
            request.maxWidth = 512;
            request.maxHeight = 512;
            std::optional<PickedImageFile> picked;
            try {
                picked = co_await picker->pickImage(self, request);
            } catch (const std::exception &) {
            }
            if (!self || !picked || picked->path.isEmpty()) co_return;
            const QImage logo(picked->path);
            if (logo.isNull()) {
                self->report(QStringLiteral("تصویر لوگو خوانده نشد."), true);
                co_return;
            }
            self->logoOn_->setChecked(true);
            self->setLogo(logo);
        };
        common::spawn(pick, QStringLiteral("qr logo"));
    });

    // The design kept as a preset of the vendor's.
    auto *presetRow = new QHBoxLayout;
    auto *presetName = new QLineEdit(body);
    presetName->setObjectName(QStringLiteral("qr_preset_name"));
    presetName->setPlaceholderText(QStringLiteral("نام طرح"));
    auto *savePreset = qrButton(QStringLiteral("ذخیره طرح"), QStringLiteral("qr_save_preset"), body);
    presetRow->addWidget(presetName, 1);
    presetRow->addWidget(savePreset);
    bodyLayout->addLayout(presetRow);
    connect(savePreset, &QAbstractButton::clicked, this, [this, presetName] {
        const QString name = presetName->text().trimmed();
        QPointer<QrCodesPage> self(this);
        const QrConfig config = config_;
        QrCodesRepository *codes = &d_.codes;
        const auto save = [self, name, config, codes]() -> QCoro::Task<void> {
            std::exception_ptr failure;
            QrPreset preset;
            try {
                preset = co_await codes->createPreset(name, config, false);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self) co_return;
            if (failure)
                self->report(qrErrorText(failure), true);
            else
                self->report(QStringLiteral("طرح «%1» ذخیره شد.").arg(preset.name));
        };
        common::spawn(save, QStringLiteral("qr preset"));
    });
    for (QComboBox *c : {dots_, frames_, balls_, level_, template_})
        connect(c, &QComboBox::currentTextChanged, this, [this] { readStudio(); });
    for (QLineEdit *e : {fg_, bg_})
        connect(e, &QLineEdit::textChanged, this, [this] { readStudio(); });
    for (QCheckBox *b : {gradient_, transparent_, logoOn_})
        connect(b, &QCheckBox::toggled, this, [this] { readStudio(); });
    connect(logoSize_, &QDoubleSpinBox::valueChanged, this, [this] { readStudio(); });

    // Output.
    auto *actions = new QGridLayout;
    auto *png = qrButton(QStringLiteral("خروجی PNG"), QStringLiteral("qr_export_png"), body);
    auto *zip = qrButton(QStringLiteral("خروجی ZIP"), QStringLiteral("qr_export_zip"), body);
    auto *pdf = qrButton(QStringLiteral("خروجی PDF"), QStringLiteral("qr_export_pdf"), body);
    auto *print = qrButton(QStringLiteral("چاپ برچسب‌ها"), QStringLiteral("qr_print"), body);
    actions->addWidget(png, 0, 0);
    actions->addWidget(zip, 0, 1);
    actions->addWidget(pdf, 1, 0);
    actions->addWidget(print, 1, 1);
    bodyLayout->addLayout(actions);
    connect(png, &QAbstractButton::clicked, this, [this] { common::spawn(exportPng(), QStringLiteral("qr png")); });
    connect(zip, &QAbstractButton::clicked, this, [this] { common::spawn(exportZip(), QStringLiteral("qr zip")); });
    connect(pdf, &QAbstractButton::clicked, this, [this] { common::spawn(exportPdf(), QStringLiteral("qr pdf")); });
    connect(print, &QAbstractButton::clicked, this,
            [this] { common::spawn(printSheets(), QStringLiteral("qr print")); });

    // Claim of a printed label.
    auto *claimBox = new QWidget(body);
    claimBox->setObjectName(QStringLiteral("qr_claim"));
    auto *claimLayout = new QHBoxLayout(claimBox);
    claimLayout_ = claimLayout;
    claimLayout->setContentsMargins(0, 0, 0, 0);
    claimCode_ = new QLineEdit(claimBox);
    claimCode_->setObjectName(QStringLiteral("qr_claim_code"));
    claimCode_->setPlaceholderText(QStringLiteral("QRO-XXXXXX"));
    claimCode_->setLayoutDirection(Qt::LeftToRight);
    claimTable_ = new QComboBox(claimBox);
    claimTable_->setObjectName(QStringLiteral("qr_claim_table"));
    auto *scan = qrButton(QStringLiteral("اسکن با دوربین"), QStringLiteral("qr_claim_scan"), claimBox);
    auto *claimButton = qrButton(QStringLiteral("اتصال به میز"), QStringLiteral("qr_claim_submit"), claimBox);
    claimLayout->addWidget(claimCode_, 1);
    claimLayout->addWidget(claimTable_);
    claimLayout->addWidget(scan);
    claimLayout->addWidget(claimButton);
    bodyLayout->addWidget(new QLabel(QStringLiteral("اتصال کد QR فیزیکی به میز یا منو"), body));
    bodyLayout->addWidget(claimBox);
    connect(claimButton, &QAbstractButton::clicked, this, [this] {
        common::spawn(claim(claimCode_->text(), claimTable_->currentData().toString()), QStringLiteral("qr claim"));
    });
    connect(scan, &QAbstractButton::clicked, this,
            [this] { common::spawn(scanAndClaim(), QStringLiteral("qr scan")); });

    list_ = new QWidget(body);
    list_->setObjectName(QStringLiteral("qr_list"));
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(list_);
    bodyLayout->addStretch(1);

    refreshPreview();
    common::spawn(reload(), QStringLiteral("qr codes"));
}

void QrCodesPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // On a phone-wide window the preview stands above the studio's fields,
    // and the claim's field above its buttons.
    const bool narrow = width() < 720;
    studioLayout_->setDirection(narrow ? QBoxLayout::BottomToTop : QBoxLayout::LeftToRight);
    claimLayout_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void QrCodesPage::setDesign(const QrConfig &config) {
    config_ = config;
    const QSignalBlocker b1(dots_), b2(frames_), b3(balls_), b4(level_), b5(fg_), b6(bg_), b7(gradient_), b8(logoOn_),
        b9(logoSize_), b10(template_), b11(transparent_);
    dots_->setCurrentText(config.design.dotStyle);
    frames_->setCurrentText(config.design.eyeFrameStyle);
    balls_->setCurrentText(config.design.eyeBallStyle);
    level_->setCurrentText(config.design.errorCorrectionLevel);
    fg_->setText(config.design.fgColor);
    bg_->setText(config.design.bgColor);
    gradient_->setChecked(config.design.gradient.enabled);
    transparent_->setChecked(parseHexColor(config.design.bgColor, Qt::white).alpha() == 0);
    logoOn_->setChecked(config.design.logo.enabled);
    logoSize_->setValue(config.design.logo.sizeRatio);
    template_->setCurrentText(config.cardFrame.templateName);
    refreshPreview();
}

void QrCodesPage::setLogo(const QImage &logo) {
    logo_ = logo;
    refreshPreview();
}

void QrCodesPage::readStudio() {
    QrDesignConfig &d = config_.design;
    d.dotStyle = dots_->currentText();
    d.eyeFrameStyle = frames_->currentText();
    d.eyeBallStyle = balls_->currentText();
    d.errorCorrectionLevel = level_->currentText();
    d.fgColor = fg_->text();
    d.bgColor = transparent_->isChecked() ? QStringLiteral("#00FFFFFF") : bg_->text();
    d.gradient.enabled = gradient_->isChecked();
    d.logo.enabled = logoOn_->isChecked();
    d.logo.sizeRatio = logoSize_->value();
    config_.cardFrame.templateName = template_->currentText();
    refreshPreview();
}

void QrCodesPage::refreshPreview() {
    QrCode sample = codes_.empty() ? QrCode{} : codes_.front();
    if (codes_.empty()) sample.name = QStringLiteral("میز ۱");
    const QImage card = renderQrCard(sample, config_, 2.0, logo_);
    if (card.isNull()) {
        preview_->setText(QStringLiteral("خطا در تولید QR"));
        return;
    }
    preview_->setPixmap(
        QPixmap::fromImage(card).scaled(preview_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void QrCodesPage::report(const QString &text, bool failed) {
    status_->setText(text);
    status_->setStyleSheet(failed ? QStringLiteral("color:#DC2626;") : QString());
    if (failed)
        d_.app.toastService().showError(this, QStringLiteral("کدهای QR"), text);
    else
        d_.app.toastService().showMinimal(this, text);
    emit finished(text);
}

QCoro::Task<void> QrCodesPage::reload() {
    QPointer<QrCodesPage> self(this);
    const std::optional<QString> branch = d_.app.vendorContext().state().selectedBranchId;
    std::exception_ptr failure;
    std::vector<QrCode> codes;
    try {
        codes = co_await d_.codes.fetchAll(branch);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        report(QStringLiteral("خطا در دریافت کدهای QR: ") + qrErrorText(failure), true);
        co_return;
    }
    codes_ = std::move(codes);
    rebuildList();
    refreshPreview();
    // The tables a label may be claimed for.
    const tables::TablesPageResult tables = co_await d_.tables.list(branch, 1, 100);
    if (!self) co_return;
    claimTable_->clear();
    for (const tables::TableModel &t : tables.tables)
        claimTable_->addItem(t.name && !t.name->isEmpty() ? *t.name : QStringLiteral("میز ") + t.tableNumber, t.id);
    emit loaded();
}

void QrCodesPage::rebuildList() {
    while (QLayoutItem *item = listLayout_->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QString countText = QStringLiteral("%1 کد").arg(codes_.size());
    for (QChar &ch : countText)
        if (ch >= u'0' && ch <= u'9') ch = QChar(0x06F0 + (ch.unicode() - u'0'));
    auto *count = new QLabel(countText, list_);
    count->setObjectName(QStringLiteral("qr_count"));
    listLayout_->addWidget(count);
    for (const QrCode &code : codes_) {
        auto *row = new QWidget(list_);
        row->setObjectName(QStringLiteral("qr_row_") + code.id);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        auto *icon = new QLabel(row);
        const QImage image = renderQrImage(code.landingLink(), config_.design, 48, true);
        if (!image.isNull()) icon->setPixmap(QPixmap::fromImage(image));
        icon->setFixedSize(48, 48);
        h->addWidget(icon);
        auto *text = new QLabel(code.name + QStringLiteral("\n") + code.scopeDisplayName(), row);
        h->addWidget(text, 1);
        auto *state = new QLabel(
            code.status == QLatin1String("active") ? QStringLiteral("فعال") : QStringLiteral("غیرفعال"), row);
        h->addWidget(state);
        listLayout_->addWidget(row);
    }
}

QCoro::Task<std::optional<std::vector<QrCode>>> QrCodesPage::batch() {
    QPointer<QrCodesPage> self(this);
    const std::optional<QString> branch = d_.app.vendorContext().state().selectedBranchId;
    std::exception_ptr failure;
    std::vector<QrCode> codes;
    try {
        codes = co_await d_.codes.fetchAll(branch);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return std::nullopt;
    if (failure) {
        report(QStringLiteral("دریافت همه کدها ممکن نشد؛ چیزی ساخته نشد: ") + qrErrorText(failure), true);
        co_return std::nullopt;
    }
    co_return codes;
}

QCoro::Task<void> QrCodesPage::exportPng() {
    if (codes_.empty()) co_return;
    const QrCode code = codes_.front();
    const QString path = d_.output.savePath(code.name + QStringLiteral(".png"));
    if (path.isEmpty()) co_return;
    const std::optional<QByteArray> png = renderQrPng(code, config_, true, 2, logo_);
    if (!png) {
        report(QStringLiteral("کد «%1» قابل ساخت نبود.").arg(code.name), true);
        co_return;
    }
    if (!writeFile(path, *png)) {
        report(QStringLiteral("ذخیره فایل ممکن نشد."), true);
        co_return;
    }
    report(QStringLiteral("تصویر کد «%1» ذخیره شد.").arg(code.name));
}

QCoro::Task<void> QrCodesPage::exportZip() {
    QPointer<QrCodesPage> self(this);
    const std::optional<std::vector<QrCode>> codes = co_await batch();
    if (!self || !codes) co_return;
    const QString path = d_.output.savePath(QStringLiteral("qr-codes.zip"));
    if (path.isEmpty()) co_return;
    const QrBatchResult result =
        exportQrZip(*codes, config_, config_.cardFrame.templateName == QLatin1String("none"), 1, {}, logo_);
    if (result.written == 0 || !writeFile(path, result.bytes)) {
        report(QStringLiteral("ساخت فایل ZIP ممکن نشد. ") + qrBatchSummary(result), true);
        co_return;
    }
    report(qrBatchSummary(result), !result.skipped.isEmpty());
}

QCoro::Task<void> QrCodesPage::exportPdf() {
    QPointer<QrCodesPage> self(this);
    const std::optional<std::vector<QrCode>> codes = co_await batch();
    if (!self || !codes) co_return;
    const QString path = d_.output.savePath(QStringLiteral("qr-codes.pdf"));
    if (path.isEmpty()) co_return;
    const QrBatchResult result = exportQrPdf(*codes, config_, layout_->currentText(), true, logo_);
    if (result.written == 0 || !writeFile(path, result.bytes)) {
        report(QStringLiteral("ساخت فایل PDF ممکن نشد. ") + qrBatchSummary(result), true);
        co_return;
    }
    report(qrBatchSummary(result), !result.skipped.isEmpty());
}

QCoro::Task<void> QrCodesPage::printSheets() {
    QPointer<QrCodesPage> self(this);
    const std::optional<std::vector<QrCode>> codes = co_await batch();
    if (!self || !codes) co_return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setFullPage(true);
    if (!d_.output.preparePrinter(printer)) co_return;
    const QrBatchResult result = paintQrSheets(printer, *codes, config_, layout_->currentText(), true, logo_);
    if (result.written == 0) {
        report(QStringLiteral("چیزی برای چاپ نبود. ") + qrBatchSummary(result), true);
        co_return;
    }
    report(QStringLiteral("برگه‌ها به چاپگر فرستاده شد. ") + qrBatchSummary(result),
           !result.skipped.isEmpty());
}

QCoro::Task<void> QrCodesPage::claim(QString code, QString tableId) {
    QPointer<QrCodesPage> self(this);
    QrCodeClaimPayload payload;
    payload.code = code;
    payload.type = QStringLiteral("table");
    payload.tableId = tableId;
    payload.branchId = d_.app.vendorContext().state().selectedBranchId.value_or(QString());
    std::exception_ptr failure;
    QrCode claimed;
    try {
        claimed = co_await d_.codes.claim(payload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        report(qrErrorText(failure), true);
        co_return;
    }
    claimCode_->clear();
    co_await reload();
    if (self) report(QStringLiteral("کد «%1» به %2 متصل شد.").arg(claimed.code, claimed.scopeDisplayName()));
}

QCoro::Task<void> QrCodesPage::scanAndClaim() {
    QPointer<QrCodesPage> self(this);
    const QString title = QStringLiteral("اسکن برچسب QR");
    const std::optional<QString> scanned = co_await AppQrScannerDialog::show(this, title);
    if (!self || !scanned || scanned->trimmed().isEmpty()) co_return;
    // A label's code, or a landing link that ends with it.
    QString code = scanned->trimmed();
    const int slash = code.lastIndexOf(u'/');
    if (slash >= 0) code = code.mid(slash + 1);
    claimCode_->setText(code);
    co_await claim(code, claimTable_->currentData().toString());
}

} // namespace qiro::app::qr
