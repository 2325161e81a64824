#include "features/qr_codes/presentation/qr_studio.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/platform/media/image_picker.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/qr_codes/data/qr_codes_repository.h"
#include "features/qr_codes/presentation/qr_code_form.h"
#include "features/qr_codes/render/qr_export.h"
#include "features/qr_codes/render/qr_renderer.h"
#include "features/tables/module/tables_module.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/themed_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiro::app::qr {

namespace {

const QString kStudioModule = QStringLiteral("qr_codes");

AppButton *studioButton(const QString &text, const QString &name, QWidget *parent,
                        AppButtonType type = AppButtonType::outline) {
    auto *b = new AppButton(text, type, AppIcon::none, parent);
    b->setObjectName(name);
    b->setHeight(36);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A choice shown in Persian that keeps the design's own value.
QComboBox *studioCombo(const QString &name, const QList<std::pair<const char *, QString>> &items,
                       const QString &current, QWidget *parent) {
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    for (const auto &[value, label] : items)
        c->addItem(label, QString::fromLatin1(value));
    c->setCurrentIndex(qMax(0, c->findData(current)));
    return c;
}

void selectValue(QComboBox *c, const QString &value) {
    const int at = c->findData(value);
    if (at >= 0) c->setCurrentIndex(at);
}

} // namespace

QrStudio::QrStudio(QrStudioDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("qr_studio"));
    config_.design.eyeFrameStyle = QStringLiteral("rounded");
    sample_.name = QStringLiteral("میز ۱");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *top = new QWidget(this);
    layout_ = new QHBoxLayout(top);
    layout_->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout;
    const QrDesignConfig &d = config_.design;
    dots_ = studioCombo(QStringLiteral("qr_dot_style"),
                        {{"square", QStringLiteral("مربعی کلاسیک")},
                         {"rounded", QStringLiteral("گرد")},
                         {"dots", QStringLiteral("دایره‌ای")},
                         {"extra_rounded", QStringLiteral("سوپربیضوی")},
                         {"classy", QStringLiteral("الماسی شیک")},
                         {"fluid", QStringLiteral("سیال")}},
                        d.dotStyle, top);
    frames_ = studioCombo(QStringLiteral("qr_eye_frame"),
                          {{"square", QStringLiteral("مربعی")},
                           {"rounded", QStringLiteral("گوشه‌گرد")},
                           {"extra_rounded", QStringLiteral("بسیار گرد")},
                           {"circle", QStringLiteral("دایره‌ای کامل")},
                           {"leaf", QStringLiteral("برگی")}},
                          d.eyeFrameStyle, top);
    balls_ = studioCombo(QStringLiteral("qr_eye_ball"),
                         {{"square", QStringLiteral("مربع")},
                          {"rounded", QStringLiteral("گرد")},
                          {"circle", QStringLiteral("دایره")},
                          {"diamond", QStringLiteral("لوزی")}},
                         d.eyeBallStyle, top);
    level_ = studioCombo(QStringLiteral("qr_level"),
                         {{"L", QStringLiteral("کم")},
                          {"M", QStringLiteral("متوسط")},
                          {"Q", QStringLiteral("زیاد")},
                          {"H", QStringLiteral("بسیار زیاد")}},
                         d.errorCorrectionLevel, top);
    template_ = studioCombo(QStringLiteral("qr_template"),
                            {{"classic_card", QStringLiteral("کارت کلاسیک")},
                             {"table_tent", QStringLiteral("استند تاشو میز")},
                             {"modern_badge", QStringLiteral("بج مدرن")},
                             {"sticker_round", QStringLiteral("استیکر گرد")},
                             {"minimal_border", QStringLiteral("مینیمال قاب‌دار")},
                             {"none", QStringLiteral("فقط کد QR")}},
                            config_.cardFrame.templateName, top);
    sheet_ = studioCombo(QStringLiteral("qr_layout"),
                         {{"3x4", QStringLiteral("۱۲ برچسب در برگه (۳ × ۴)")},
                          {"2x3", QStringLiteral("۶ برچسب در برگه (۲ × ۳)")},
                          {"2x2", QStringLiteral("۴ برچسب در برگه (۲ × ۲)")},
                          {"single", QStringLiteral("یک کارت در برگه")}},
                         QStringLiteral("3x4"), top);
    fg_ = new QLineEdit(d.fgColor, top);
    fg_->setObjectName(QStringLiteral("qr_fg"));
    fg_->setLayoutDirection(Qt::LeftToRight);
    bg_ = new QLineEdit(d.bgColor, top);
    bg_->setObjectName(QStringLiteral("qr_bg"));
    bg_->setLayoutDirection(Qt::LeftToRight);
    gradient_ = new QCheckBox(QStringLiteral("گرادیان"), top);
    gradient_->setObjectName(QStringLiteral("qr_gradient"));
    transparent_ = new QCheckBox(QStringLiteral("پس‌زمینه شفاف"), top);
    transparent_->setObjectName(QStringLiteral("qr_transparent"));
    logoOn_ = new QCheckBox(QStringLiteral("لوگو در مرکز"), top);
    logoOn_->setObjectName(QStringLiteral("qr_logo"));
    logoOn_->setChecked(d.logo.enabled);
    logoSize_ = new QDoubleSpinBox(top);
    logoSize_->setObjectName(QStringLiteral("qr_logo_size"));
    logoSize_->setRange(0.15, 0.3);
    logoSize_->setSingleStep(0.01);
    logoSize_->setValue(d.logo.sizeRatio);
    logoSize_->setMinimumHeight(34);
    logoSize_->setLayoutDirection(Qt::LeftToRight);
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
    form->addRow(QStringLiteral("چیدمان برگه"), sheet_);
    // The card's texts.
    const QrCardFrameConfig &f = config_.cardFrame;
    header_ = new QLineEdit(f.headerText, top);
    header_->setObjectName(QStringLiteral("qr_header_text"));
    header_->setPlaceholderText(QStringLiteral("نام کد"));
    subheader_ = new QLineEdit(f.subheaderText, top);
    subheader_->setObjectName(QStringLiteral("qr_subheader_text"));
    tableInfo_ = new QCheckBox(QStringLiteral("نمایش میز یا بخش"), top);
    tableInfo_->setObjectName(QStringLiteral("qr_show_table_info"));
    tableInfo_->setChecked(f.showTableInfo);
    wifi_ = new QCheckBox(QStringLiteral("نمایش وای‌فای"), top);
    wifi_->setObjectName(QStringLiteral("qr_show_wifi"));
    wifi_->setChecked(f.showWifiInfo);
    wifiSsid_ = new QLineEdit(f.wifiSsid, top);
    wifiSsid_->setObjectName(QStringLiteral("qr_wifi_ssid"));
    wifiSsid_->setPlaceholderText(QStringLiteral("نام شبکه"));
    wifiPassword_ = new QLineEdit(f.wifiPassword, top);
    wifiPassword_->setObjectName(QStringLiteral("qr_wifi_password"));
    wifiPassword_->setPlaceholderText(QStringLiteral("رمز شبکه"));
    watermark_ = new QCheckBox(QStringLiteral("نمایش نشان کیرو"), top);
    watermark_->setObjectName(QStringLiteral("qr_watermark"));
    watermark_->setChecked(f.showPowerWatermark);
    form->addRow(QStringLiteral("عنوان کارت"), header_);
    form->addRow(QStringLiteral("زیرعنوان"), subheader_);
    form->addRow(QString(), tableInfo_);
    form->addRow(QString(), wifi_);
    form->addRow(QStringLiteral("نام وای‌فای"), wifiSsid_);
    form->addRow(QStringLiteral("رمز وای‌فای"), wifiPassword_);
    form->addRow(QString(), watermark_);
    layout_->addLayout(form, 1);
    preview_ = new QLabel(top);
    preview_->setObjectName(QStringLiteral("qr_preview"));
    preview_->setFixedSize(200, 275);
    preview_->setAlignment(Qt::AlignCenter);
    layout_->addWidget(preview_, 0, Qt::AlignHCenter);
    outer->addWidget(top);

    // The centre logo from a picture on this computer.
    auto *pickLogo = studioButton(QStringLiteral("انتخاب لوگو"), QStringLiteral("qr_pick_logo"), this);
    outer->addWidget(pickLogo);
    connect(pickLogo, &QAbstractButton::clicked, this, [this] {
        QPointer<QrStudio> self(this);
        ImagePicker *picker = &d_.app.imagePicker();
        const auto pick = [self, picker]() -> QCoro::Task<void> {
            if (!self) co_return;
            ImagePickRequest request;
            request.maxWidth = 512;
            request.maxHeight = 512;
            std::optional<PickedImageFile> picked;
            try {
                picked = co_await picker->pickImage(self, request);
            } catch (const common::WaitAbandoned &) {
                throw;
            } catch (const std::exception &) {
            }
            if (!self || !picked || picked->path.isEmpty()) co_return;
            const QImage logo(picked->path);
            if (logo.isNull()) {
                emit self->reported(QStringLiteral("تصویر لوگو خوانده نشد."), true);
                co_return;
            }
            self->logoOn_->setChecked(true);
            self->setLogo(logo);
        };
        common::spawn(pick, QStringLiteral("qr logo"));
    });

    // The design kept as a preset of the vendor's, for those who manage codes.
    auto *presetBox = new QWidget(this);
    presetBox->setObjectName(QStringLiteral("qr_preset_row"));
    auto *presetRow = new QHBoxLayout(presetBox);
    presetRow->setContentsMargins(0, 0, 0, 0);
    auto *presetName = new QLineEdit(presetBox);
    presetName->setObjectName(QStringLiteral("qr_preset_name"));
    presetName->setPlaceholderText(QStringLiteral("نام قالب آماده"));
    auto *savePreset =
        studioButton(QStringLiteral("ذخیره به عنوان قالب آماده"), QStringLiteral("qr_save_preset"), presetBox);
    presetRow->addWidget(presetName, 1);
    presetRow->addWidget(savePreset);
    outer->addWidget(presetBox);
    presetBox->setVisible(d_.app.vendorContext().state().canManage(kStudioModule));
    connect(savePreset, &QAbstractButton::clicked, this, [this, presetName] {
        const QString name = presetName->text().trimmed();
        QPointer<QrStudio> self(this);
        const QrConfig config = config_;
        QrCodesRepository *codes = &d_.codes;
        const auto save = [self, name, config, codes]() -> QCoro::Task<void> {
            std::exception_ptr failure;
            QrPreset preset;
            try {
                preset = co_await codes->createPreset(name, config, false);
            } catch (const common::WaitAbandoned &) {
                throw;
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self) co_return;
            if (failure)
                emit self->reported(userMessage(failure, UserMessageDetail::firstField), true);
            else
                emit self->reported(QStringLiteral("قالب «%1» ذخیره شد.").arg(preset.name), false);
        };
        common::spawn(save, QStringLiteral("qr preset"));
    });
    for (QComboBox *c : {dots_, frames_, balls_, level_, template_})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { readControls(); });
    for (QLineEdit *e : {fg_, bg_, header_, subheader_, wifiSsid_, wifiPassword_})
        connect(e, &QLineEdit::textChanged, this, [this] { readControls(); });
    for (QCheckBox *b : {gradient_, transparent_, logoOn_, tableInfo_, wifi_, watermark_})
        connect(b, &QCheckBox::toggled, this, [this] { readControls(); });
    connect(logoSize_, &QDoubleSpinBox::valueChanged, this, [this] { readControls(); });
    refreshPreview();
}

QString QrStudio::sheetLayout() const { return sheet_->currentData().toString(); }

void QrStudio::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // On a phone-wide window the preview stands above the fields.
    layout_->setDirection(width() < 680 ? QBoxLayout::BottomToTop : QBoxLayout::LeftToRight);
}

void QrStudio::setDesign(const QrConfig &config) {
    config_ = config;
    const QSignalBlocker b1(dots_), b2(frames_), b3(balls_), b4(level_), b5(fg_), b6(bg_), b7(gradient_), b8(logoOn_),
        b9(logoSize_), b10(template_), b11(transparent_), b12(header_), b13(subheader_), b14(tableInfo_), b15(wifi_),
        b16(wifiSsid_), b17(wifiPassword_), b18(watermark_);
    selectValue(dots_, config.design.dotStyle);
    selectValue(frames_, config.design.eyeFrameStyle);
    selectValue(balls_, config.design.eyeBallStyle);
    selectValue(level_, config.design.errorCorrectionLevel);
    fg_->setText(config.design.fgColor);
    bg_->setText(config.design.bgColor);
    gradient_->setChecked(config.design.gradient.enabled);
    transparent_->setChecked(parseHexColor(config.design.bgColor, Qt::white).alpha() == 0);
    logoOn_->setChecked(config.design.logo.enabled);
    logoSize_->setValue(config.design.logo.sizeRatio);
    selectValue(template_, config.cardFrame.templateName);
    header_->setText(config.cardFrame.headerText);
    subheader_->setText(config.cardFrame.subheaderText);
    tableInfo_->setChecked(config.cardFrame.showTableInfo);
    wifi_->setChecked(config.cardFrame.showWifiInfo);
    wifiSsid_->setText(config.cardFrame.wifiSsid);
    wifiPassword_->setText(config.cardFrame.wifiPassword);
    watermark_->setChecked(config.cardFrame.showPowerWatermark);
    refreshPreview();
    emit designChanged();
}

void QrStudio::setLogo(const QImage &logo) {
    logo_ = logo;
    refreshPreview();
}

void QrStudio::setSample(const QrCode &code) {
    sample_ = code;
    refreshPreview();
}

void QrStudio::readControls() {
    QrDesignConfig &d = config_.design;
    d.dotStyle = dots_->currentData().toString();
    d.eyeFrameStyle = frames_->currentData().toString();
    d.eyeBallStyle = balls_->currentData().toString();
    d.errorCorrectionLevel = level_->currentData().toString();
    d.fgColor = fg_->text();
    d.bgColor = transparent_->isChecked() ? QStringLiteral("#00FFFFFF") : bg_->text();
    d.gradient.enabled = gradient_->isChecked();
    d.logo.enabled = logoOn_->isChecked();
    d.logo.sizeRatio = logoSize_->value();
    QrCardFrameConfig &f = config_.cardFrame;
    f.templateName = template_->currentData().toString();
    f.headerText = header_->text();
    f.subheaderText = subheader_->text();
    f.showTableInfo = tableInfo_->isChecked();
    f.showWifiInfo = wifi_->isChecked();
    f.wifiSsid = wifiSsid_->text();
    f.wifiPassword = wifiPassword_->text();
    f.showPowerWatermark = watermark_->isChecked();
    refreshPreview();
    emit designChanged();
}

void QrStudio::refreshPreview() {
    const QImage card = renderQrCard(sample_, config_, 2.0, logo_);
    if (card.isNull()) {
        preview_->setText(QStringLiteral("خطا در تولید QR"));
        return;
    }
    preview_->setPixmap(
        QPixmap::fromImage(card).scaled(preview_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// ---- the studio page of one code ----

QrStudioPage::QrStudioPage(QrStudioPageDeps deps, QString id, QWidget *parent)
    : QWidget(parent), d_(deps), id_(std::move(id)) {
    setObjectName(QStringLiteral("qr_studio_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("qr_studio_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(16, 12, 16, 24);
    body_->setSpacing(12);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    rebuild();
    common::spawn(reload(), QStringLiteral("qr studio"));
}

QCoro::Task<void> QrStudioPage::reload() {
    QPointer<QrStudioPage> self(this);
    loading_ = true;
    rebuild();
    QrCodesRepository *codes = &d_.codes;
    const QString id = id_;
    std::optional<QrCode> code;
    QString error;
    try {
        code = co_await codes->detail(id);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (const AppError &e) {
        error = e.message();
    } catch (...) {
        error = QStringLiteral("QR پیدا نشد.");
    }
    if (!self) co_return;
    loading_ = false;
    code_ = code;
    error_ = error;
    rebuild();
    emit loaded();
}

void QrStudioPage::rebuild() {
    studio_ = nullptr;
    clearLayout(body_);
    QWidget *content = body_->parentWidget();
    // Back to the code's own page; the list when there is no code.
    auto *head = new QWidget(content);
    auto *hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 0, 0, 0);
    auto *back = studioButton(QStringLiteral("بازگشت"), QStringLiteral("qr_studio_back"), head, AppButtonType::text);
    back->setMaxWidth(120);
    auto *title = new QLabel(QStringLiteral("طراحی QR"), head);
    title->setObjectName(QStringLiteral("qr_studio_title"));
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setBold(true);
    title->setFont(tf);
    hl->addWidget(title, 1);
    hl->addWidget(back);
    body_->addWidget(head);
    AppServices *app = &d_.app;
    const QString backTo = code_ ? QStringLiteral("/qr-codes/") + code_->id : QStringLiteral("/qr-codes");
    connect(back, &QAbstractButton::clicked, this, [app, backTo] {
        if (Router *router = app->router())
            QMetaObject::invokeMethod(
                router, [router, backTo] { router->go(backTo); }, Qt::QueuedConnection);
    });
    if (!d_.app.vendorContext().state().canView(kStudioModule)) {
        auto *denied = new QLabel(QStringLiteral("شما به بخش «کدهای QR» دسترسی ندارید."), content);
        denied->setObjectName(QStringLiteral("qr_studio_unauthorized"));
        body_->addWidget(denied);
        body_->addStretch(1);
        return;
    }
    if (loading_) {
        auto *wait = new QLabel(QStringLiteral("در حال بارگذاری..."), content);
        wait->setObjectName(QStringLiteral("qr_studio_loading"));
        wait->setAlignment(Qt::AlignCenter);
        body_->addWidget(wait, 1);
        return;
    }
    if (!code_) {
        auto *error = new QLabel(error_, content);
        error->setObjectName(QStringLiteral("qr_studio_error"));
        error->setWordWrap(true);
        body_->addWidget(error);
        auto *retry = studioButton(QStringLiteral("تلاش مجدد"), QStringLiteral("qr_studio_retry"), content);
        retry->setMaxWidth(200);
        connect(retry, &QAbstractButton::clicked, this,
                [this] { common::spawn(reload(), QStringLiteral("qr studio")); });
        body_->addWidget(retry, 0, Qt::AlignLeading);
        body_->addStretch(1);
        return;
    }
    const QString line = common::toPersianDigits(code_->name + QStringLiteral("، ") + code_->scopeDisplayName());
    auto *name = new ThemedLabel(line, font(), roles::onSurfaceVariant, content);
    name->setObjectName(QStringLiteral("qr_studio_code"));
    name->setWordWrap(true);
    body_->addWidget(name);
    // Starts from the code's stored design: its own, else its preset's, else the default.
    studio_ = new QrStudio(QrStudioDeps{d_.codes, d_.app}, content);
    studio_->setSample(*code_);
    studio_->setDesign(code_->effectiveConfig());
    connect(studio_, &QrStudio::reported, this, [this](const QString &text, bool failed) { showOutput(text, failed); });
    body_->addWidget(studio_);
    auto *actionRow = new QWidget(content);
    actionRow->setObjectName(QStringLiteral("qr_studio_actions"));
    auto *actions = new QHBoxLayout(actionRow);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(10);
    auto *png = studioButton(QStringLiteral("دریافت تصویر PNG"), QStringLiteral("qr_studio_export"), actionRow);
    auto *pdf = studioButton(QStringLiteral("چاپ تک کارت (PDF)"), QStringLiteral("qr_studio_print"), actionRow,
                             AppButtonType::primary);
    actions->addWidget(png);
    actions->addWidget(pdf);
    body_->addWidget(actionRow);
    connect(png, &QAbstractButton::clicked, this, [this] { exportImage(); });
    connect(pdf, &QAbstractButton::clicked, this, [this] { printCard(); });
    auto *output = new QLabel(content);
    output->setObjectName(QStringLiteral("qr_studio_output"));
    output->setWordWrap(true);
    output->hide();
    body_->addWidget(output);
    body_->addStretch(1);
}

void QrStudioPage::showOutput(const QString &text, bool failed) {
    if (auto *label = findChild<QLabel *>(QStringLiteral("qr_studio_output"))) {
        label->setText(text);
        label->setStyleSheet(failed ? QStringLiteral("color:#DC2626;") : QString());
        label->show();
    }
    emit finished(text);
}

void QrStudioPage::exportImage() {
    if (!code_ || !studio_ || !d_.output.savePath) return;
    const QString safe = QrCodeDetailPage::safeFileName(code_->name);
    const QString path = d_.output.savePath(safe.isEmpty() ? QStringLiteral("qr_code.png") : safe + ".png");
    if (path.isEmpty()) return;
    const QrConfig &design = studio_->design();
    const bool bare = design.cardFrame.templateName == QLatin1String("none");
    const std::optional<QByteArray> png = renderQrPng(*code_, design, bare, 4, studio_->logo());
    QFile file(path);
    if (!png || !file.open(QIODevice::WriteOnly) || file.write(*png) != png->size()) {
        showOutput(png ? QStringLiteral("ذخیره تصویر ممکن نشد.")
                       : QStringLiteral("کد «%1» قابل ساخت نبود.").arg(code_->name),
                   true);
        return;
    }
    showOutput(QStringLiteral("تصویر کد «%1» ذخیره شد.").arg(code_->name), false);
}

void QrStudioPage::printCard() {
    if (!code_ || !studio_ || !d_.output.preparePrinter) return;
    const QString safe = QrCodeDetailPage::safeFileName(code_->name);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setFullPage(true);
    printer.setDocName(QStringLiteral("QR_") + (safe.isEmpty() ? QStringLiteral("code") : safe) +
                       QStringLiteral(".pdf"));
    if (!d_.output.preparePrinter(printer)) return;
    const std::vector<QrCode> one{*code_};
    const QrBatchResult result =
        paintQrSheets(printer, one, studio_->design(), QStringLiteral("single"), false, studio_->logo());
    if (result.written == 0) {
        showOutput(QStringLiteral("کد «%1» قابل ساخت نبود.").arg(code_->name), true);
        return;
    }
    showOutput(QStringLiteral("کارت به چاپگر فرستاده شد."), false);
}

} // namespace qiro::app::qr
