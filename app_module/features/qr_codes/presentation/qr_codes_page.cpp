#include "features/qr_codes/presentation/qr_codes_page.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/platform/media/image_picker.h"
#include "core/state/paged_list.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "core/ui_presentation/toast_service.h"
#include "core/undo/pending_delete_action.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/qr_codes/data/qr_codes_repository.h"
#include "features/qr_codes/presentation/qr_code_form.h"
#include "features/qr_codes/render/qr_export.h"
#include "features/qr_codes/render/qr_renderer.h"
#include "features/tables/data/tables_repository.h"
#include "features/tables/module/tables_module.h"
#include "shared/components/scanner/app_qr_scanner_dialog.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_skeleton.h"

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
#include <QScrollBar>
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

bool qrCodeMatches(const QrCode &code, const QString &filter, const QString &search) {
    const bool noBranch = !code.branchId || code.branchId->isEmpty();
    if (filter == QLatin1String("venue") || filter == QLatin1String("global")) {
        if (code.type != QLatin1String("venue") && !noBranch) return false;
    } else if (filter == QLatin1String("branch") || filter == QLatin1String("table_group") ||
               filter == QLatin1String("table")) {
        if (code.type != filter) return false;
    }
    const QString q = search.trimmed().toLower();
    if (q.isEmpty()) return true;
    return code.name.toLower().contains(q) || code.code.toLower().contains(q) ||
           code.branchName.value_or(QString()).toLower().contains(q);
}

QString qrCardScopeLine(const QrCode &code) {
    const QString branch = code.branchName.value_or(QString());
    if (code.type == QLatin1String("venue")) return QStringLiteral("کل مجموعه (سراسری)");
    if (code.type == QLatin1String("table_group"))
        return (branch.isEmpty() ? QStringLiteral("شعبه") : branch) + QStringLiteral("، بخش ") +
               code.tableGroupName.value_or(QString());
    if (code.type == QLatin1String("table")) {
        QString table = code.tableNumber.value_or(QString());
        if (table.isEmpty()) table = code.tableName.value_or(QString());
        return (branch.isEmpty() ? QStringLiteral("شعبه") : branch) + QStringLiteral("، میز ") + table;
    }
    return branch.isEmpty() ? QStringLiteral("شعبه اختصاصی") : branch;
}

QrCodesPage::QrCodesPage(QrCodesPageDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("qr_codes_page"));
    QrCodesRepository *repo = &d_.codes;
    AppServices *app = &d_.app;
    const PagedList<QrCode, QString>::Fetch fetch = [repo, app](QString, int page) -> QCoro::Task<PageAnswer<QrCode>> {
        const std::optional<QString> branch = app->vendorContext().state().selectedBranchId;
        const QrCodesBatchPage answer = co_await repo->list(page, branch);
        co_return PageAnswer<QrCode>{QList<QrCode>(answer.codes.begin(), answer.codes.end()), answer.meta, false};
    };
    pages_ = std::make_unique<PagedList<QrCode, QString>>(fetch, PageWithoutMeta::NoMore);
    connect(pages_.get(), &AsyncStateBase::changed, this, [this] { listChanged(); });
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
    scroll_ = scroll;
    scroll->setObjectName(QStringLiteral("qr_scroll"));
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
    template_ = qrCombo(QStringLiteral("qr_template"),
                        {"classic_card", "table_tent", "modern_badge", "sticker_round", "minimal_border", "none"},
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
    // The card's texts.
    const QrCardFrameConfig &f = config_.cardFrame;
    header_ = new QLineEdit(f.headerText, studio);
    header_->setObjectName(QStringLiteral("qr_header_text"));
    header_->setPlaceholderText(QStringLiteral("نام کد"));
    subheader_ = new QLineEdit(f.subheaderText, studio);
    subheader_->setObjectName(QStringLiteral("qr_subheader_text"));
    tableInfo_ = new QCheckBox(QStringLiteral("نمایش میز یا بخش"), studio);
    tableInfo_->setObjectName(QStringLiteral("qr_show_table_info"));
    tableInfo_->setChecked(f.showTableInfo);
    wifi_ = new QCheckBox(QStringLiteral("نمایش وایفای"), studio);
    wifi_->setObjectName(QStringLiteral("qr_show_wifi"));
    wifi_->setChecked(f.showWifiInfo);
    wifiSsid_ = new QLineEdit(f.wifiSsid, studio);
    wifiSsid_->setObjectName(QStringLiteral("qr_wifi_ssid"));
    wifiSsid_->setPlaceholderText(QStringLiteral("نام شبکه"));
    wifiPassword_ = new QLineEdit(f.wifiPassword, studio);
    wifiPassword_->setObjectName(QStringLiteral("qr_wifi_password"));
    wifiPassword_->setPlaceholderText(QStringLiteral("رمز شبکه"));
    watermark_ = new QCheckBox(QStringLiteral("نمایش نشان Qiro"), studio);
    watermark_->setObjectName(QStringLiteral("qr_watermark"));
    watermark_->setChecked(f.showPowerWatermark);
    form->addRow(QStringLiteral("عنوان کارت"), header_);
    form->addRow(QStringLiteral("زیرعنوان"), subheader_);
    form->addRow(QString(), tableInfo_);
    form->addRow(QString(), wifi_);
    form->addRow(QStringLiteral("نام وایفای"), wifiSsid_);
    form->addRow(QStringLiteral("رمز وایفای"), wifiPassword_);
    form->addRow(QString(), watermark_);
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
    for (QLineEdit *e : {fg_, bg_, header_, subheader_, wifiSsid_, wifiPassword_})
        connect(e, &QLineEdit::textChanged, this, [this] { readStudio(); });
    for (QCheckBox *b : {gradient_, transparent_, logoOn_, tableInfo_, wifi_, watermark_})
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
    claimType_ = new QComboBox(claimBox);
    claimType_->setObjectName(QStringLiteral("qr_claim_type"));
    claimType_->addItem(QStringLiteral("میز"), QStringLiteral("table"));
    claimType_->addItem(QStringLiteral("بخش"), QStringLiteral("table_group"));
    claimType_->addItem(QStringLiteral("منوی شعبه"), QStringLiteral("branch"));
    claimType_->addItem(QStringLiteral("کل مجموعه"), QStringLiteral("venue"));
    claimTable_ = new QComboBox(claimBox);
    claimTable_->setObjectName(QStringLiteral("qr_claim_table"));
    claimSection_ = new QComboBox(claimBox);
    claimSection_->setObjectName(QStringLiteral("qr_claim_section"));
    auto *scan = qrButton(QStringLiteral("اسکن با دوربین"), QStringLiteral("qr_claim_scan"), claimBox);
    auto *claimButton = qrButton(QStringLiteral("اتصال به میز"), QStringLiteral("qr_claim_submit"), claimBox);
    claimLayout->addWidget(claimCode_, 1);
    claimLayout->addWidget(claimType_);
    claimLayout->addWidget(claimTable_);
    claimLayout->addWidget(claimSection_);
    claimLayout->addWidget(scan);
    claimLayout->addWidget(claimButton);
    bodyLayout->addWidget(new QLabel(QStringLiteral("اتصال کد QR فیزیکی به میز یا منو"), body));
    bodyLayout->addWidget(claimBox);
    connect(claimType_, &QComboBox::currentIndexChanged, this, [this] { showClaimTargets(); });
    showClaimTargets();
    connect(claimButton, &QAbstractButton::clicked, this, [this] {
        const QString type = claimType_->currentData().toString();
        const QString target = type == QLatin1String("table")         ? claimTable_->currentData().toString()
                               : type == QLatin1String("table_group") ? claimSection_->currentData().toString()
                                                                      : QString();
        common::spawn(claimAs(claimCode_->text(), type, target), QStringLiteral("qr claim"));
    });
    connect(scan, &QAbstractButton::clicked, this,
            [this] { common::spawn(scanAndClaim(), QStringLiteral("qr scan")); });

    // The list: search, scope filter and a new code.
    auto *listBar = new QHBoxLayout;
    search_ = new QLineEdit(body);
    search_->setObjectName(QStringLiteral("qr_search"));
    search_->setPlaceholderText(QStringLiteral("جستجو در نام، کد یا شعبه..."));
    search_->setMinimumHeight(36);
    filter_ = new QComboBox(body);
    filter_->setObjectName(QStringLiteral("qr_filter"));
    filter_->addItem(QStringLiteral("همه"), QStringLiteral("all"));
    filter_->addItem(QStringLiteral("کل مجموعه"), QStringLiteral("venue"));
    filter_->addItem(QStringLiteral("شعبه"), QStringLiteral("branch"));
    filter_->addItem(QStringLiteral("بخش"), QStringLiteral("table_group"));
    filter_->addItem(QStringLiteral("میز"), QStringLiteral("table"));
    filter_->setMinimumHeight(36);
    auto *add = qrButton(QStringLiteral("کد QR جدید"), QStringLiteral("qr_add"), body, AppButtonType::primary);
    add->setEnabled(d_.app.vendorContext().state().canManage(QStringLiteral("qr_codes")));
    listBar->addWidget(search_, 1);
    listBar->addWidget(filter_);
    listBar->addWidget(add);
    bodyLayout->addLayout(listBar);
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuildList(); });
    connect(filter_, &QComboBox::currentIndexChanged, this, [this] { rebuildList(); });
    connect(add, &QAbstractButton::clicked, this, [this] { openNewForm(); });

    list_ = new QWidget(body);
    list_->setObjectName(QStringLiteral("qr_list"));
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(list_);
    bodyLayout->addStretch(1);

    // The next page comes as the list nears its end, or while it is too short to scroll.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadMoreNearEnd(); });
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { loadMoreNearEnd(); });

    refreshPreview();
    rebuildList();
    common::spawn(reload(), QStringLiteral("qr codes"));
}

QrCodesPage::~QrCodesPage() = default;

bool QrCodesPage::hasMoreCodes() const { return pages_->hasMore(); }

void QrCodesPage::listChanged() {
    if (const PaginatedState<QrCode> *state = pages_->valueOrNull())
        codes_.assign(state->items.begin(), state->items.end());
    rebuildList();
}

void QrCodesPage::loadMoreNearEnd() {
    if (!scroll_ || !pages_->hasMore() || pages_->isLoadingMore() || pages_->isLoading()) return;
    const QScrollBar *bar = scroll_->verticalScrollBar();
    if (bar->maximum() - bar->value() > 200) return;
    common::spawn(loadMore(), QStringLiteral("qr codes more"));
}

QCoro::Task<void> QrCodesPage::loadMore() {
    QPointer<QrCodesPage> self(this);
    std::exception_ptr failure;
    try {
        co_await pages_->loadMore();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure) report(QStringLiteral("خطا در دریافت کدهای QR: ") + qrErrorText(failure), true);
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
        b9(logoSize_), b10(template_), b11(transparent_), b12(header_), b13(subheader_), b14(tableInfo_), b15(wifi_),
        b16(wifiSsid_), b17(wifiPassword_), b18(watermark_);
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
    header_->setText(config.cardFrame.headerText);
    subheader_->setText(config.cardFrame.subheaderText);
    tableInfo_->setChecked(config.cardFrame.showTableInfo);
    wifi_->setChecked(config.cardFrame.showWifiInfo);
    wifiSsid_->setText(config.cardFrame.wifiSsid);
    wifiPassword_->setText(config.cardFrame.wifiPassword);
    watermark_->setChecked(config.cardFrame.showPowerWatermark);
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
    QrCardFrameConfig &f = config_.cardFrame;
    f.templateName = template_->currentText();
    f.headerText = header_->text();
    f.subheaderText = subheader_->text();
    f.showTableInfo = tableInfo_->isChecked();
    f.showWifiInfo = wifi_->isChecked();
    f.wifiSsid = wifiSsid_->text();
    f.wifiPassword = wifiPassword_->text();
    f.showPowerWatermark = watermark_->isChecked();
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
    co_await pages_->refresh();
    if (!self) co_return;
    if (const std::exception_ptr failure = pages_->error()) {
        report(QStringLiteral("خطا در دریافت کدهای QR: ") + qrErrorText(failure), true);
        co_return;
    }
    // A code whose delete waits for its undo time stays out of sight.
    if (const PendingDeleteAction *pending = d_.app.undoDeleteManager().pendingAction();
        pending && pending->entityType == QLatin1String("qr_code") && !pending->isCommitted && !pending->isUndone)
        hidden_.insert(pending->entityId);
    rebuildList();
    refreshPreview();
    // The sections and tables a label may be claimed for.
    std::vector<tables::TableGroupModel> sections;
    try {
        const QString noSearch;
        sections = co_await d_.groups.list(branch, noSearch);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
    }
    if (!self) co_return;
    claimSection_->clear();
    for (const tables::TableGroupModel &g : sections)
        claimSection_->addItem(QStringLiteral("بخش ") + g.name, g.id);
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
    if (codes_.empty() && !pages_->valueOrNull() && !pages_->state().hasError()) {
        // The first page is on its way: the count line and four cards in outline.
        auto *skeleton = new AppSkeletonGroup(list_, 1500);
        skeleton->setObjectName(QStringLiteral("qr_list_skeleton"));
        auto *sv = new QVBoxLayout(skeleton);
        sv->setContentsMargins(0, 0, 0, 0);
        sv->setSpacing(8);
        sv->addWidget(new AppSkeleton(120, 16, SkeletonShape::roundedRectangle, CornerRadii::all(6), 0, skeleton), 0,
                      Qt::AlignLeading);
        for (int i = 0; i < 4; ++i)
            sv->addWidget(
                new AppSkeleton(-1, 56, SkeletonShape::roundedRectangle, CornerRadii::all(12), i * 0.1, skeleton));
        listLayout_->addWidget(skeleton);
        return;
    }
    const std::vector<QrCode> shown = shownCodes();
    // Unfiltered, the count is the cloud's total, pages not loaded yet included.
    const bool unfiltered = (!filter_ || filter_->currentData().toString() == QLatin1String("all")) &&
                            (!search_ || search_->text().isEmpty()) && hidden_.isEmpty();
    const ListCount total = pages_->count();
    const qsizetype counted = unfiltered && total.of == ListCountOf::Cloud ? total.value : qsizetype(shown.size());
    QString countText = QStringLiteral("%1 کد").arg(counted);
    for (QChar &ch : countText)
        if (ch >= u'0' && ch <= u'9') ch = QChar(0x06F0 + (ch.unicode() - u'0'));
    auto *count = new QLabel(countText, list_);
    count->setObjectName(QStringLiteral("qr_count"));
    listLayout_->addWidget(count);
    if (shown.empty() && !codes_.empty()) {
        auto *none = new QLabel(QStringLiteral("کدی با این جستجو یا فیلتر یافت نشد."), list_);
        none->setObjectName(QStringLiteral("qr_none"));
        listLayout_->addWidget(none);
    }
    const bool manage = d_.app.vendorContext().state().canManage(QStringLiteral("qr_codes"));
    for (const QrCode &code : shown) {
        auto *row = new QWidget(list_);
        row->setObjectName(QStringLiteral("qr_row_") + code.id);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        auto *icon = new QLabel(row);
        const QImage image = renderQrImage(code.landingLink(), config_.design, 48, true);
        if (!image.isNull()) icon->setPixmap(QPixmap::fromImage(image));
        icon->setFixedSize(48, 48);
        h->addWidget(icon);
        auto *text = new QLabel(code.name + QStringLiteral("\n") + qrCardScopeLine(code), row);
        text->setObjectName(QStringLiteral("qr_row_text_") + code.id);
        h->addWidget(text, 1);
        auto *state = new QLabel(
            code.status == QLatin1String("active") ? QStringLiteral("فعال") : QStringLiteral("غیرفعال"), row);
        h->addWidget(state);
        auto *open =
            qrButton(QStringLiteral("جزئیات"), QStringLiteral("qr_row_open_") + code.id, row, AppButtonType::text);
        h->addWidget(open);
        const QString id = code.id;
        connect(open, &QAbstractButton::clicked, this, [this, id] {
            if (Router *router = d_.app.router())
                QMetaObject::invokeMethod(
                    router, [router, id] { router->go(QStringLiteral("/qr-codes/") + id); }, Qt::QueuedConnection);
        });
        if (manage) {
            auto *edit =
                qrButton(QStringLiteral("ویرایش"), QStringLiteral("qr_row_edit_") + code.id, row, AppButtonType::text);
            auto *del = qrButton(QStringLiteral("حذف"), QStringLiteral("qr_row_delete_") + code.id, row,
                                 AppButtonType::dangerText);
            h->addWidget(edit);
            h->addWidget(del);
            const QrCode copy = code;
            connect(edit, &QAbstractButton::clicked, this, [this, copy] { openEditForm(copy); });
            connect(del, &QAbstractButton::clicked, this, [this, copy] { deleteCode(copy); });
        }
        listLayout_->addWidget(row);
    }
    if (pages_->isLoadingMore()) {
        auto *more = new QLabel(QStringLiteral("در حال بارگذاری..."), list_);
        more->setObjectName(QStringLiteral("qr_loading_more"));
        more->setAlignment(Qt::AlignCenter);
        listLayout_->addWidget(more);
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
    const QString type = QStringLiteral("table");
    co_await claimAs(code, type, tableId);
}

void QrCodesPage::showClaimTargets() {
    const QString type = claimType_->currentData().toString();
    claimTable_->setVisible(type == QLatin1String("table"));
    claimSection_->setVisible(type == QLatin1String("table_group"));
}

QCoro::Task<void> QrCodesPage::claimAs(QString code, QString type, QString targetId) {
    QPointer<QrCodesPage> self(this);
    QrCodeClaimPayload payload;
    payload.code = code;
    payload.type = type;
    if (type == QLatin1String("table")) payload.tableId = targetId;
    if (type == QLatin1String("table_group")) payload.tableGroupId = targetId;
    // A venue-wide label belongs to no branch.
    if (type != QLatin1String("venue"))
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
    const QString type = claimType_->currentData().toString();
    const QString target = type == QLatin1String("table")         ? claimTable_->currentData().toString()
                           : type == QLatin1String("table_group") ? claimSection_->currentData().toString()
                                                                  : QString();
    co_await claimAs(code, type, target);
}

std::vector<QrCode> QrCodesPage::shownCodes() const {
    std::vector<QrCode> out;
    const QString filter = filter_ ? filter_->currentData().toString() : QStringLiteral("all");
    const QString search = search_ ? search_->text() : QString();
    for (const QrCode &c : codes_)
        if (!hidden_.contains(c.id) && qrCodeMatches(c, filter, search)) out.push_back(c);
    return out;
}

void QrCodesPage::openNewForm() {
    QPointer<QrCodesPage> self(this);
    showQrCodeFormSheet(QrFormDeps{d_.codes, d_.tables, d_.groups, d_.app}, std::nullopt, this, [self](bool saved) {
        if (self && saved) common::spawn(self->reload(), QStringLiteral("qr codes"));
    });
}

void QrCodesPage::openEditForm(const QrCode &code) {
    QPointer<QrCodesPage> self(this);
    showQrCodeFormSheet(QrFormDeps{d_.codes, d_.tables, d_.groups, d_.app}, code, this, [self](bool saved) {
        if (self && saved) common::spawn(self->reload(), QStringLiteral("qr codes"));
    });
}

void QrCodesPage::deleteCode(const QrCode &code) {
    if (!d_.app.vendorContext().state().canManage(QStringLiteral("qr_codes"))) return;
    QPointer<QrCodesPage> self(this);
    QrCodesRepository *codes = &d_.codes;
    const QString id = code.id;
    UndoDeleteManager::Request request;
    request.entityId = id;
    request.entityName = code.name;
    request.entityType = QStringLiteral("qr_code");
    request.onRemove = [self, id] {
        if (!self) return;
        self->hidden_.insert(id);
        self->rebuildList();
    };
    request.onRestore = [self, id] {
        if (!self) return;
        self->hidden_.remove(id);
        self->rebuildList();
    };
    request.onCommit = [self, codes, id]() -> QCoro::Task<void> {
        co_await codes->remove(id);
        if (self) co_await self->reload();
    };
    d_.app.undoDeleteManager().scheduleDelete(this, std::move(request));
}

} // namespace qiro::app::qr
