/*
 * Runs the QR design studio: one design, config_, is edited through five sections, and a live
 * preview is drawn from it. Edits go through updateConfig or setDesign, which alter config_,
 * redraw the preview and emit designChanged. The preset bar, pills and section are built anew from
 * the current state rather than patched, so handlers that cause a rebuild are queued until the
 * control's signal has ended. Sliders and text fields skip the rebuild to stay alive during input.
 * Loading, saving and logo picking are coroutines that check the studio still exists before
 * touching it after a wait.
 */
#include "features/qr_codes/presentation/qr_studio.h"
#include "core/ui_presentation/toast_service.h"
#include "features/qr_codes/presentation/qr_preset_selector_bar.h"
#include "features/qr_codes/presentation/qr_save_preset_dialog.h"
#include "features/qr_codes/presentation/qr_studio_parts.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/network_exception_mapper.h"
#include "core/platform/media/image_picker.h"
#include "core/theme/app_spacing.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/qr_codes/data/qr_codes_repository.h"
#include "features/qr_codes/presentation/qr_batch_export_dialog.h"
#include "features/qr_codes/presentation/qr_code_form.h"
#include "features/qr_codes/render/qr_renderer.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace qiro::app::qr {

using namespace studio_parts;

namespace {

// Makes the tail of a swatch's object name: "#1e293b" becomes "1E293B", as in qr_fg_1E293B. The
// first character is dropped without a look at it, so the value must carry its "#".
QString hexKey(const QString &hex) { return hex.mid(1).toUpper(); }

// A small circle of a ready gradient's colours.
QWidget *gradientDot(const QStringList &colours, QWidget *parent) {
    // Drawn at 28 pixels and shown at 14 through a device ratio of 2. The ratio is set after
    // painting, so the gradient and the ellipse share plain pixel coordinates.
    auto *dot = new QLabel(parent);
    QPixmap pm(28, 28);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 28, 28);
    // Spreads the colours evenly: three of them land at 0, 0.5 and 1. The max keeps the divisor at
    // 1 for a single colour, which then sits at 0 instead of dividing by zero.
    for (int i = 0; i < colours.size(); ++i)
        g.setColorAt(double(i) / std::max<qsizetype>(1, colours.size() - 1), parseHexColor(colours[i]));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawEllipse(0, 0, 28, 28);
    p.end();
    pm.setDevicePixelRatio(2);
    dot->setPixmap(pm);
    dot->setFixedSize(14, 14);
    return dot;
}

// Starts a card for a section. An empty title or hint adds no label, so the gradient and logo
// cards pass both empty and open with a switch row instead. Callers add their controls to
// contentLayout().
AppCard *sectionCard(QWidget *parent, const QString &title, const QString &hint) {
    auto *card = new AppCard(parent, AppSpacing::all(AppSpacing::md));
    card->contentLayout()->setSpacing(AppSpacing::sm);
    if (!title.isEmpty()) {
        auto *t = new ThemedLabel(title, sized(card->font(), 14, true), roles::onSurface, card);
        t->setWordWrap(true);
        card->contentLayout()->addWidget(t);
    }
    if (!hint.isEmpty()) {
        auto *h = new ThemedLabel(hint, sized(card->font(), 12), roles::onSurfaceVariant, card);
        h->setWordWrap(true);
        card->contentLayout()->addWidget(h);
    }
    return card;
}

// A row of chips that wraps onto more lines when it outgrows the width.
class WrapRow : public QWidget {
public:
    // The items are placed by hand in relayout and not by a QLayout, so the row itself has to tell
    // the layout around it how high it is at a given width.
    explicit WrapRow(int spacing, QWidget *parent) : QWidget(parent), spacing_(spacing) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // A child added to a parent that is already visible stays hidden until it is shown, hence the
    // show(). The placing uses the present width; resizeEvent repeats it once the row gets its
    // real one.
    void add(QWidget *w) {
        w->setParent(this);
        items_ << w;
        w->show();
        relayout(width());
    }
    bool hasHeightForWidth() const override { return true; }
    // With apply false relayout only measures and moves no widget, so the const_cast changes no
    // state.
    int heightForWidth(int w) const override { return const_cast<WrapRow *>(this)->relayout(w, false); }
    QSize sizeHint() const override {
        // Asks for a single line but caps it at 480 px, with the height measured for that width:
        // chips that need 700 px side by side ask for 480 and the height of the lines they then
        // fill.
        int w = 0;
        for (QWidget *i : items_)
            w += i->sizeHint().width() + spacing_;
        return {std::min(w, 480), heightForWidth(480)};
    }
    QSize minimumSizeHint() const override { return {60, heightForWidth(60)}; }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(width()); }

private:
    // Walks the items from the leading edge, breaks before one that would pass the width, and
    // returns the height used. With spacing 8 and three chips of 40 in a width of 100, the second
    // runs from 48 to 88; the third would run from 96 to 136, so it opens a new line.
    int relayout(int width, bool apply = true) {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int x = 0, y = 0, line = 0;
        for (QWidget *i : items_) {
            const QSize s = i->sizeHint();
            // The x > 0 test lets an item wider than the whole row stand on the line it is on;
            // without it such an item in first place would leave an empty gap above itself.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += line + spacing_;
                line = 0;
            }
            // Positions are counted from the leading edge and mirrored just here: in a
            // right-to-left row of width 100, an item of 40 at x 0 gets its left edge at 60.
            if (apply) i->setGeometry(rtl ? width - x - s.width() : x, y, s.width(), s.height());
            x += s.width() + spacing_;
            line = std::max(line, s.height());
        }
        return y + line;
    }
    int spacing_;
    QList<QWidget *> items_;
};

// A named gradient offered as a chip in colourSection. The name is UTF-8 and is read with
// fromUtf8; the colours run from the first stop to the last and replace the whole stop list when
// picked.
struct ReadyGradient {
    const char *name;
    QStringList colours;
};

const std::vector<ReadyGradient> &readyGradients() {
    // Built once, on first use. Each entry has three colours, which lies within the two to five
    // stops that the editor's add and remove buttons keep to.
    static const std::vector<ReadyGradient> all{
        {"آتشی", {"#F59E0B", "#EF4444", "#7C3AED"}},     {"اقیانوس", {"#06B6D4", "#2563EB", "#1E1B4B"}},
        {"زمرد", {"#34D399", "#059669", "#064E3B"}},     {"نئون بنفش", {"#F43F5E", "#A855F7", "#3B82F6"}},
        {"قهوه گرم", {"#D97706", "#78350F", "#1C1917"}}, {"طلای لوکس", {"#FBBF24", "#D97706", "#78350F"}},
        {"ابسیدین", {"#64748B", "#1E293B", "#09090B"}},
    };
    return all;
}

// A fixed grey at about a quarter of full opacity, so the card's ground shows through and the line
// needs no colour from the theme.
QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color:rgba(128,128,128,60);background:rgba(128,128,128,60);"));
    return line;
}

} // namespace

// Gives the card preview a name, a branch and a table to draw until setSample puts another code in
// its place. tableNumber is in Latin digits, tableName in Persian ones.
QrCode qrStudioSampleCode() {
    QrCode c;
    c.id = QStringLiteral("preview");
    c.name = QStringLiteral("منوی دیجیتال");
    c.branchName = QStringLiteral("شعبه اصلی");
    c.tableNumber = QStringLiteral("12");
    c.tableName = QStringLiteral("۱۲");
    c.type = QStringLiteral("branch");
    c.status = QStringLiteral("active");
    c.code = QStringLiteral("preview-qr");
    return c;
}

// These ten colours serve both the foreground swatches and the swatches of each gradient stop.
// Object names are made from the values through hexKey, so changing an entry also renames its
// swatches.
const QStringList &qrForegroundPalette() {
    static const QStringList all{"#1E293B", "#09090B", "#2563EB", "#059669", "#D97706",
                                 "#DC2626", "#7C3AED", "#DB2777", "#451A03", "#0F766E"};
    return all;
}

// A design may hold a ground that is not listed here; then no swatch is marked as chosen, and the
// value stays until one is clicked.
const QStringList &qrBackgroundPalette() {
    static const QStringList all{"#FFFFFF", "#F8FAFC", "#FFFBEB", "#F0FDF4", "#09090B"};
    return all;
}

// The index counts from 0, the label from 1: of three stops, 0 is the start, 1 the middle and 2
// the end, shown as step 3. The start is tested first, so a lone stop is named as the start.
QString qrGradientStopLabel(int index, int count) {
    if (index == 0) return QStringLiteral("پله ۱ (رنگ آغازین)");
    if (index == count - 1) return QStringLiteral("پله %1 (رنگ پایانی)").arg(index + 1);
    return QStringLiteral("پله %1 (رنگ میانی)").arg(index + 1);
}

// Compares just the dot style and the card template, so a design with other colours or eyes still
// matches. The first such preset in list order wins, and no match gives an empty id.
QString qrMatchingPresetId(const std::vector<QrPreset> &presets, const QrConfig &config) {
    for (const QrPreset &p : presets)
        if (p.config.design.dotStyle == config.design.dotStyle &&
            p.config.cardFrame.templateName == config.cardFrame.templateName)
            return p.id;
    return {};
}

// Cuts down to whole percent instead of rounding, so 0.175 reads as 17 and 0.225 as 22, in Persian
// digits.
QString qrLogoSizeLabel(double ratio) {
    // 0.175 * 100 is 17.4999…: a hair of slack keeps exact steps exact.
    return common::toPersianDigits(QString::number(int(std::floor(ratio * 100 + 1e-9))) + u'%');
}
// Lays out the lasting parts: the preset box, the preview card, the pills and the section box.
// Later only the contents of the boxes and the pill row are replaced. The rebuild calls come last
// because they write into these members, and loadPresets is spawned after them to fill the preset
// bar once its list arrives.
QrStudio::QrStudio(QrStudioDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("qr_studio"));
    sample_ = qrStudioSampleCode();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    presetBox_ = new QVBoxLayout;
    presetBox_->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(presetBox_);

    // The live preview with its two modes.
    auto *previewCard = new AppCard(this, AppSpacing::all(AppSpacing::md));
    previewCard->setObjectName(QStringLiteral("qr_preview_card"));
    auto *head = new QHBoxLayout;
    head->addWidget(new ThemedLabel(QStringLiteral("پیش‌نمایش زنده"), sized(font(), 14, true),
                                    roles::onSurface, previewCard),
                    1);
    // The references captured here are used during the constructor alone; the click handler
    // outlives it and so copies this and card. setCardMode rebuilds nothing, so the chip can call
    // it directly instead of queueing it.
    const auto modeChip = [&](const QString &label, const QString &name, bool card) {
        auto *chip = new AppSelectableChip(label, cardMode_ == card, previewCard);
        chip->setObjectName(name);
        chip->setFontSize(11);
        chip->setOnSelected([this, card](bool) { setCardMode(card); });
        head->addWidget(chip);
        return chip;
    };
    modeCard_ = modeChip(QStringLiteral("کارت چاپی"), QStringLiteral("qr_mode_card"), true);
    modeQr_ = modeChip(QStringLiteral("تک QR"), QStringLiteral("qr_mode_qr"), false);
    previewCard->contentLayout()->addLayout(head);
    preview_ = new QLabel(previewCard);
    preview_->setObjectName(QStringLiteral("qr_preview"));
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setMinimumHeight(300);
    preview_->setStyleSheet(QStringLiteral("QLabel#qr_preview{background:rgba(148,163,184,0.16);border-radius:12px;"
                                           "padding:12px 8px;}"));
    previewCard->contentLayout()->addWidget(preview_);
    outer->addSpacing(AppSpacing::md);
    outer->addWidget(previewCard);

    outer->addSpacing(AppSpacing::lg);
    pills_ = new ChipRow(QStringLiteral("qr_categories"), 0, this);
    pills_->setFixedHeight(40);
    outer->addWidget(pills_);
    outer->addSpacing(AppSpacing::md);
    section_ = new QVBoxLayout;
    section_->setContentsMargins(0, 0, 0, 0);
    section_->setSpacing(AppSpacing::md);
    outer->addLayout(section_);

    rebuildPresetBar();
    rebuildPills();
    rebuildSection();
    refreshPreview();
    common::spawn(loadPresets(), QStringLiteral("qr presets"));
}

// The path for single edits. The change is applied first, since the rebuilds and the preview read
// config_. A control that must survive its own signal, such as a dragged slider or a field being
// typed in, passes false for rebuild and updates its own caption. A change that rebuilds has to be
// queued by its handler, because the control that asked for it is replaced.
void QrStudio::updateConfig(const std::function<void(QrConfig &)> &change, bool rebuild) {
    change(config_);
    if (rebuild) {
        rebuildSection();
        // The bar takes its chosen preset when it is built, so an edit that moves the design
        // towards or away from a preset shows there only after a rebuild.
        rebuildPresetBar();
    }
    refreshPreview();
    emit designChanged();
}

// Swaps the whole design at once, as a preset does, and rebuilds whatever shows it. The logo
// picture is held in logo_ and not in the config, so it stays.
void QrStudio::setDesign(const QrConfig &config) {
    config_ = config;
    rebuildPresetBar();
    rebuildSection();
    refreshPreview();
    emit designChanged();
}

// Just the preview depends on the picture, so no section is rebuilt. config_ is unchanged, and
// designChanged is therefore not emitted; setSample works the same way.
void QrStudio::setLogo(const QImage &logo) {
    logo_ = logo;
    refreshPreview();
}

void QrStudio::setSample(const QrCode &code) {
    sample_ = code;
    refreshPreview();
}

// Both the pills and the section read category_ while they are built, so it has to be set before
// either of them.
void QrStudio::setCategory(int category) {
    category_ = category;
    rebuildPills();
    rebuildSection();
}

// The casts rely on both members holding the AppSelectableChip objects that modeChip made in the
// constructor. Both chips are set each time, so a click on the one already chosen leaves it
// chosen.
void QrStudio::setCardMode(bool card) {
    cardMode_ = card;
    static_cast<AppSelectableChip *>(modeCard_)->setSelected(card);
    static_cast<AppSelectableChip *>(modeQr_)->setSelected(!card);
    refreshPreview();
}

void QrStudio::setActions(Actions actions) {
    actions_ = std::move(actions);
    // A category outside 0 to 3 means the output section. Its buttons copy the callbacks when they
    // are built, so if it is on screen it must be rebuilt to take the new ones; the other sections
    // do not read them.
    if (category_ < 0 || category_ > 3) rebuildSection();
}

void QrStudio::setTemplateOnly(bool templateOnly) {
    // An unchanged value returns before the rebuild, which would replace the section's widgets,
    // and with them the focus of a field, for nothing.
    if (templateOnly_ == templateOnly) return;
    templateOnly_ = templateOnly;
    rebuildSection();
}

void QrStudio::setExporting(bool exporting) {
    exporting_ = exporting;
    // The PNG button takes its label and loading state from exporting_ when it is built, hence the
    // rebuild while the output section is open.
    if (category_ < 0 || category_ > 3) rebuildSection();
}

void QrStudio::applyPreset(const QrPreset &preset) { setDesign(preset.config); }

// Fetches the presets and rebuilds the bar from them. The studio may be destroyed during the wait,
// so self is tested before any member is touched again.
QCoro::Task<void> QrStudio::loadPresets() {
    QPointer<QrStudio> self(this);
    QrCodesRepository *codes = &d_.codes;
    std::vector<QrPreset> list;
    bool ok = true;
    try {
        list = co_await codes->cachedPresets();
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is passed on and does not count as a failed load. Its handler has to
        // stand before the catch-all, which would otherwise take it.
        throw;
    } catch (...) {
        ok = false;
    }
    if (!self) co_return;
    // A failed list hides the bar; the rest of the studio works.
    presets_ = ok ? std::move(list) : std::vector<QrPreset>{};
    presetsReady_ = ok;
    rebuildPresetBar();
}

// The arguments come by value so that they live in the coroutine's frame across the waits; a
// reference to a caller's temporary would not last that long.
QCoro::Task<void> QrStudio::savePreset(QString name, std::optional<QString> description, bool isDefault) {
    QPointer<QrStudio> self(this);
    QrCodesRepository *codes = &d_.codes;
    // A snapshot taken before the request: edits made while it runs do not reach the preset being
    // stored.
    const QrConfig config = config_;
    std::exception_ptr failure;
    QrPreset preset;
    try {
        preset = co_await codes->createPreset(name, description, isDefault, config);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        // The error is kept and handled after the self test below, because both the toast and the
        // signal need a studio that still exists.
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        d_.app.toastService().showError(this, QStringLiteral("خطا در ذخیره قالب"),
                                        userMessage(failure, UserMessageDetail::firstField));
        emit reported(QStringLiteral("خطا در ذخیره قالب"), true);
        co_return;
    }
    // The kept list reads the cloud again, with the new preset in its order.
    co_await codes->refreshPresets();
    if (!self) co_return;
    // loadPresets reads cachedPresets, so it has to come after the refresh to build the bar from
    // the renewed list.
    co_await loadPresets();
    if (self) emit reported(QStringLiteral("قالب «%1» ذخیره شد.").arg(preset.name), false);
}

void QrStudio::openSavePresetDialog() {
    QPointer<QrStudio> self(this);
    // A coroutine lambda's captures live in the lambda object and not in the coroutine's frame, so
    // spawn is given the lambda itself and not a task made from it. self is a QPointer and turns
    // null if the studio is destroyed while the sheet is open.
    const auto run = [self]() -> QCoro::Task<void> {
        if (!self) co_return;
        const std::optional<QVariantMap> answer = co_await showQrSavePresetDialog(self);
        if (!self || !answer) co_return;
        // The sheet marks a blank description with a null value; it goes on as nullopt, so "no
        // description" stays distinct from an empty text.
        const QVariant desc = answer->value(QStringLiteral("description"));
        co_await self->savePreset(answer->value(QStringLiteral("name")).toString(),
                                  desc.isNull() ? std::nullopt : std::optional<QString>(desc.toString()),
                                  answer->value(QStringLiteral("is_default")).toBool());
    };
    common::spawn(run, QStringLiteral("qr preset save"));
}

void QrStudio::rebuildPresetBar() {
    // The box is emptied before presetsReady_ is looked at, so a reload that failed also takes the
    // old bar away.
    clearLayout(presetBox_);
    if (!presetsReady_) return;
    // Without the right to manage, the bar gets an empty function and then leaves out its save
    // button.
    const bool manage = d_.app.vendorContext().state().canManage(kStudioModule);
    QPointer<QrStudio> self(this);
    auto *bar = new QrPresetSelectorBar(
        presets_, selectedPresetId(),
        [self](const QrPreset &p) {
            // Later: the bar that called is rebuilt by the change.
            if (self)
                QMetaObject::invokeMethod(
                    self, [self, p] { self->applyPreset(p); }, Qt::QueuedConnection);
        },
        manage ? std::function<void()>([self] {
            if (self) self->openSavePresetDialog();
        })
               : std::function<void()>(),
        this);
    presetBox_->addWidget(bar);
}

// The array's order is the category numbering that rebuildSection chooses by: index 2 is the logo
// pill and opens logoSection. Moving an entry here without changing that choice would open the
// wrong section. A category outside 0 to 3 marks the last pill, matching the fallback to the
// output section.
void QrStudio::rebuildPills() {
    pills_->clearChips();
    const std::pair<const char *, AppIcon> all[] = {{"الگو و اشکال", AppIcon::grid},
                                                    {"رنگ و گرادیانت", AppIcon::palette},
                                                    {"لوگو و نشان", AppIcon::image},
                                                    {"قالب و فریم", AppIcon::badge},
                                                    {"خروجی و چاپ", AppIcon::openInNew}};
    const int shown = category_ >= 0 && category_ <= 3 ? category_ : 4;
    for (int i = 0; i < 5; ++i) {
        auto *chip = new AppSelectableChip(QString::fromUtf8(all[i].first), i == shown, pills_);
        chip->setObjectName(QStringLiteral("qr_category_%1").arg(i));
        chip->setIcon(all[i].second);
        // Queued, because setCategory clears the pills, among them the one whose signal is still
        // running.
        chip->setOnSelected([this, i](bool) {
            QMetaObject::invokeMethod(
                this, [this, i] { setCategory(i); }, Qt::QueuedConnection);
        });
        pills_->addChip(chip);
    }
}

// Holds one section at a time. The builders return a new widget filled from the studio's members,
// so a state kept in the widgets alone, such as a focus or a scroll position, does not survive
// this call.
void QrStudio::rebuildSection() {
    clearLayout(section_);
    QWidget *w = category_ == 0   ? patternSection()
                 : category_ == 1 ? colourSection()
                 : category_ == 2 ? logoSection()
                 : category_ == 3 ? frameSection()
                                  : outputSection();
    w->setObjectName(QStringLiteral("qr_section_%1").arg(category_ >= 0 && category_ <= 3 ? category_ : 4));
    section_->addWidget(w);
}

// Draws from sample_, config_ and logo_ as they stand, so they must be set before refreshPreview.
// Sizes are layout units times ratio: at 2 the bare code's box is 428 pixels, made of 24 of
// padding, 380 of code and 24 of padding.
QImage QrStudio::previewImage(double ratio) const {
    if (cardMode_) return renderQrCardView(sample_, config_, 0.95, 180, ratio, logo_);
    // The bare code in its 214 px box: 12 of padding in the design's ground.
    const int side = int(std::round(214 * ratio));
    QImage box(side, side, QImage::Format_ARGB32_Premultiplied);
    box.fill(Qt::transparent);
    const QImage code =
        renderQrImage(sample_.landingLink(), config_.design, int(std::round(190 * ratio)), false, logo_);
    // The null image is the sign of failure that refreshPreview turns into its error text.
    if (code.isNull()) return {};
    QPainter p(&box);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ground = parseHexColor(config_.design.bgColor, Qt::white);
    // A fully transparent ground is shown as white; otherwise the grey of the preview area would
    // stand behind the code.
    if (ground.alpha() == 0) ground = Qt::white;
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(0, 0, side, side), 16 * ratio, 16 * ratio);
    p.drawImage(QPointF(12 * ratio, 12 * ratio), code);
    p.end();
    return box;
}

// The image is drawn at ratio 2 and the pixmap is given the same ratio, so it shows at its layout
// size and stays sharp on dense screens; the two numbers must agree. A QLabel shows either a text
// or a pixmap, so an error replaces the old picture and the next good picture replaces the error.
void QrStudio::refreshPreview() {
    const QImage image = previewImage(2.0);
    if (image.isNull()) {
        preview_->setText(QStringLiteral("خطا در تولید QR"));
        return;
    }
    QPixmap pm = QPixmap::fromImage(image);
    pm.setDevicePixelRatio(2.0);
    preview_->setPixmap(pm);
}

// Three cards of the same kind, made by the card lambda from a list of choices and a function that
// writes the picked one. Each value string has three uses: it is stored in the design, compared to
// mark the chosen chip, and put at the end of the object name.
QWidget *QrStudio::patternSection() {
    auto *box = new QWidget(this);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::md);
    struct Choice {
        const char *label;
        const char *value;
    };
    const auto card = [&](const QString &title, const QString &hint, const QString &prefix,
                          const std::vector<Choice> &choices, const QString &current,
                          std::function<void(QrConfig &, const QString &)> write) {
        AppCard *c = sectionCard(box, title, hint);
        auto *wrap = new WrapRow(AppSpacing::sm, c);
        for (const Choice &ch : choices) {
            const QString value = QString::fromLatin1(ch.value);
            auto *chip = new AppSelectableChip(QString::fromUtf8(ch.label), value == current, wrap);
            chip->setObjectName(prefix + value);
            chip->setShowCheckmark(true);
            // The chip's signal ends first; then the queued call writes the value and rebuilds the
            // section. write and value are copied, because this function has returned by then. The
            // inner capture by reference is enough, as updateConfig calls the change before it
            // returns.
            chip->setOnSelected([this, write, value](bool) {
                QMetaObject::invokeMethod(
                    this, [this, write, value] { updateConfig([&](QrConfig &c) { write(c, value); }); },
                    Qt::QueuedConnection);
            });
            wrap->add(chip);
        }
        c->contentLayout()->addWidget(wrap);
        v->addWidget(c);
    };
    const QrDesignConfig &d = config_.design;
    card(QStringLiteral("شکل ماژول‌های کد (Dot Style)"),
         QStringLiteral("الگوی ترسیم نقاط داده در ماتریس کد QR"), QStringLiteral("qr_dot_"),
         {{"گرد (Rounded)", "rounded"},
          {"دایره‌ای (Dots)", "dots"},
          {"سوپربیضوی (Extra Rounded)", "extra_rounded"},
          {"الماسی شیک (Classy)", "classy"},
          {"سیال (Fluid)", "fluid"},
          {"مربعی کلاسیک (Square)", "square"}},
         d.dotStyle, [](QrConfig &c, const QString &v) { c.design.dotStyle = v; });
    card(QStringLiteral("فریم چشمی‌های گوشه (Eye Frame)"),
         QStringLiteral("الگوی کادر خارجی ۳ نشانه مکان‌یابی گوشه‌ها"),
         QStringLiteral("qr_eye_frame_"),
         {{"گوشه‌گرد", "rounded"},
          {"بسیار گرد", "extra_rounded"},
          {"دایره‌ای کامل", "circle"},
          {"برگی (Leaf)", "leaf"},
          {"مربعی", "square"}},
         d.eyeFrameStyle, [](QrConfig &c, const QString &v) { c.design.eyeFrameStyle = v; });
    card(QStringLiteral("مرکز چشمی‌های گوشه (Eye Inner Ball)"),
         QStringLiteral("شکل نقطه مرکزی چشم‌های گوشه"), QStringLiteral("qr_eye_ball_"),
         {{"دایره", "circle"}, {"گرد", "rounded"}, {"لوزی (Diamond)", "diamond"}, {"مربع", "square"}}, d.eyeBallStyle,
         [](QrConfig &c, const QString &v) { c.design.eyeBallStyle = v; });
    return box;
}

// Builds the foreground, gradient and background cards. The stop editor is there only while the
// gradient is enabled, and the angle controls only while its type is linear. That works because
// the switches and chips change the design through later, whose rebuild decides anew what to show.
QWidget *QrStudio::colourSection() {
    auto *box = new QWidget(this);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::md);
    const QrDesignConfig &d = config_.design;
    // Puts a change behind the signal that is running, since the rebuild replaces the control that
    // sent it. Handlers hold this lambda by value, as they outlive the function.
    const auto later = [this](std::function<void(QrConfig &)> change) {
        QMetaObject::invokeMethod(
            this, [this, change] { updateConfig(change); }, Qt::QueuedConnection);
    };

    // Foreground.
    AppCard *fg = sectionCard(
        box, QStringLiteral("رنگ اصلی کد QR (Foreground)"),
        QStringLiteral(
            "پالت رنگی اصلی برای خوانایی حداکثری دوربین گوشی‌ها"));
    auto *fgWrap = new WrapRow(10, fg);
    for (const QString &hex : qrForegroundPalette()) {
        // The comparison ignores case, so a design that holds "#1e293b" still marks the swatch
        // "#1E293B".
        auto *s = new ColourSwatch(
            hex, 36, hex.compare(d.fgColor, Qt::CaseInsensitive) == 0, false, Qt::white, 1.5, 3,
            [later, hex] { later([hex](QrConfig &c) { c.design.fgColor = hex; }); }, fgWrap);
        s->setObjectName(QStringLiteral("qr_fg_") + hexKey(hex));
        fgWrap->add(s);
    }
    fg->contentLayout()->addWidget(fgWrap);
    v->addWidget(fg);

    // Gradient.
    const QrGradientConfig &g = d.gradient;
    AppCard *gc = sectionCard(box, QString(), QString());
    gc->setObjectName(QStringLiteral("qr_gradient_card"));
    gc->contentLayout()->addWidget(switchRow(
        gc, QStringLiteral("qr_gradient"),
        QStringLiteral("افکت گرادیانت (طیف رنگی چندپله‌ای)"),
        QStringLiteral("ترکیب رنگ‌های پله‌ای برای جلوه بصری مدرن و پویا"),
        g.enabled, [later](bool on) { later([on](QrConfig &c) { c.design.gradient.enabled = on; }); }));
    if (g.enabled) {
        // The stops as they stand at build time. The handlers below copy this list, edit the copy
        // and write it back whole; the copies stay current because each such write rebuilds the
        // section.
        const QStringList colours = g.effectiveColors();
        // Every stop edit writes the whole list; the ends follow its first and last.
        const auto writeColours = [later](QStringList list) {
            // Keeps startColor and endColor equal to the ends of the list: removing the first of
            // #F59E0B, #EF4444 and #7C3AED makes startColor #EF4444 and leaves endColor as it was.
            // The empty test guards first() and last(), which need at least one element.
            later([list](QrConfig &c) {
                c.design.gradient.colors = list;
                if (!list.isEmpty()) {
                    c.design.gradient.startColor = list.first();
                    c.design.gradient.endColor = list.last();
                }
            });
        };
        QWidget *content = gc;
        QVBoxLayout *cl = gc->contentLayout();
        cl->addWidget(divider(content));
        cl->addWidget(new GradientBar(colours, content));
        cl->addWidget(new ThemedLabel(QStringLiteral("پالت‌های آماده گرادیانت:"),
                                      sized(font(), 12, true), roles::onSurface, content));
        auto *ready = new ChipRow(QStringLiteral("qr_gradient_ready"), 0, content);
        ready->setFixedHeight(36);
        ready->row()->setSpacing(AppSpacing::xs);
        int index = 0;
        for (const ReadyGradient &r : readyGradients()) {
            // Passed false for selected, as the chip acts as a button: a click copies its colours
            // over the present stops, which can then be edited one by one.
            auto *chip = new AppSelectableChip(QString::fromUtf8(r.name), false, ready);
            chip->setObjectName(QStringLiteral("qr_gradient_ready_%1").arg(index++));
            chip->setFontSize(11);
            chip->setLeading(gradientDot(r.colours, chip));
            const QStringList list = r.colours;
            chip->setOnSelected([writeColours, list](bool) { writeColours(list); });
            ready->addChip(chip);
        }
        cl->addWidget(ready);
        cl->addWidget(divider(content));
        cl->addWidget(new ThemedLabel(QStringLiteral("تنظیم پله‌های رنگی طیف:"),
                                      sized(font(), 12, true), roles::onSurface, content));
        const int n = int(colours.size());
        for (int i = 0; i < n; ++i) {
            auto *stop = new QFrame(content);
            stop->setObjectName(QStringLiteral("qr_stop_%1").arg(i));
            // The selector names this one frame. A QLabel is a QFrame too, so a rule for the bare
            // type would draw the border around the labels inside as well.
            stop->setStyleSheet(QStringLiteral("QFrame#qr_stop_%1{border:1px solid rgba(128,128,128,50);"
                                               "border-radius:12px;background:rgba(148,163,184,0.10);}")
                                    .arg(i));
            auto *sv = new QVBoxLayout(stop);
            sv->setContentsMargins(AppSpacing::sm, AppSpacing::sm, AppSpacing::sm, AppSpacing::sm);
            auto *sh = new QHBoxLayout;
            // This swatch just shows the stop's colour, hence the empty callback; the colour is
            // picked in the row of swatches below it.
            sh->addWidget(new ColourSwatch(colours[i], 18, false, false, Qt::white, 1.5, 1.5, {}, stop));
            auto *label = new ThemedLabel(qrGradientStopLabel(i, n), sized(font(), 12, true), roles::onSurface, stop);
            label->setObjectName(QStringLiteral("qr_stop_label_%1").arg(i));
            sh->addWidget(label);
            auto *hex = new ThemedLabel(colours[i].toUpper(), sized(QFont(QStringLiteral("monospace")), 11),
                                        roles::onSurfaceVariant, stop);
            sh->addWidget(hex, 1);
            // Removal is offered from three stops up, so it leaves at least two: with three stops
            // each has the button, with two none has.
            if (n > 2) {
                auto *remove = studioButton(QString(), QStringLiteral("qr_stop_remove_%1").arg(i), stop,
                                            AppButtonType::dangerText, AppIcon::deleteOutline);
                remove->setToolTip(QStringLiteral("حذف این پله رنگی"));
                remove->setAccessibleName(QStringLiteral("حذف این پله رنگی"));
                remove->setMaxWidth(40);
                connect(remove, &QAbstractButton::clicked, this, [writeColours, colours, i] {
                    QStringList list = colours;
                    list.removeAt(i);
                    writeColours(list);
                });
                sh->addWidget(remove);
            }
            sv->addLayout(sh);
            auto *wrap = new WrapRow(6, stop);
            for (const QString &c : qrForegroundPalette()) {
                auto *s = new ColourSwatch(
                    c, 28, c.compare(colours[i], Qt::CaseInsensitive) == 0, false, Qt::white, 1, 2.5,
                    [writeColours, colours, i, c] {
                        QStringList list = colours;
                        list[i] = c;
                        writeColours(list);
                    },
                    wrap);
                s->setObjectName(QStringLiteral("qr_stop_%1_").arg(i) + hexKey(c));
                wrap->add(s);
            }
            sv->addWidget(wrap);
            cl->addWidget(stop);
        }
        // Adding ends at five stops. The new one goes to the end of the list, so writeColours also
        // makes it the endColor, and its own row can recolour it after the rebuild.
        if (n < 5) {
            auto *add = studioButton(QStringLiteral("افزودن پله رنگی جدید"), QStringLiteral("qr_stop_add"), content,
                                     AppButtonType::text, AppIcon::add);
            add->setMaxWidth(240);
            connect(add, &QAbstractButton::clicked, this, [writeColours, colours] {
                QStringList list = colours;
                list << QStringLiteral("#2563EB");
                writeColours(list);
            });
            cl->addWidget(add, 0, Qt::AlignLeading);
        }
        cl->addWidget(divider(content));
        cl->addWidget(new ThemedLabel(QStringLiteral("نوع طیف:"), sized(font(), 12, true), roles::onSurface, content));
        auto *types = new WrapRow(AppSpacing::sm, content);
        const std::pair<const char *, const char *> typeChoices[] = {
            {"خطی (Linear)", "linear"}, {"شعاعی (Radial)", "radial"}, {"زاویه‌ای (Sweep)", "sweep"}};
        for (const auto &[label, value] : typeChoices) {
            const QString v2 = QString::fromLatin1(value);
            auto *chip = new AppSelectableChip(QString::fromUtf8(label), g.type == v2, types);
            chip->setObjectName(QStringLiteral("qr_gradient_type_") + v2);
            chip->setFontSize(11);
            // Writes the type alone, so the angle of a linear gradient is kept while another type
            // is chosen and comes back with it.
            chip->setOnSelected([later, v2](bool) { later([v2](QrConfig &c) { c.design.gradient.type = v2; }); });
            types->add(chip);
        }
        cl->addWidget(types);
        if (g.type == QLatin1String("linear")) {
            auto *caption = new ThemedLabel(QStringLiteral("زاویه تابش گرادیانت (%1°)").arg(g.angle), sized(font(), 12),
                                            roles::onSurface, content);
            caption->setObjectName(QStringLiteral("qr_angle_caption"));
            cl->addWidget(caption);
            auto *angles = new WrapRow(AppSpacing::sm, content);
            // A chip is marked only on an exact match: at 60° none is, and the caption and slider
            // alone show the angle.
            for (int a : {0, 45, 90, 135, 180, 270}) {
                auto *chip = new AppSelectableChip(QStringLiteral("%1°").arg(a), g.angle == a, angles);
                chip->setObjectName(QStringLiteral("qr_angle_%1").arg(a));
                chip->setFontSize(11);
                chip->setOnSelected([later, a](bool) { later([a](QrConfig &c) { c.design.gradient.angle = a; }); });
                angles->add(chip);
            }
            cl->addWidget(angles);
            auto *slider = new QSlider(Qt::Horizontal, content);
            slider->setObjectName(QStringLiteral("qr_angle_slider"));
            slider->setRange(0, 24); // steps of 15°
            slider->setPageStep(1);
            // An angle off the grid shows at the nearest step: 100 / 15 is 6.67, so the handle
            // stands at 7. The value is set before valueChanged is connected, so config_ keeps its
            // 100 until the user moves the handle.
            slider->setValue(std::clamp(int(std::lround(g.angle / 15.0)), 0, 24));
            slider->setToolTip(QStringLiteral("%1°").arg(g.angle));
            // Keeps larger angles on the right in a right-to-left window too.
            slider->setLayoutDirection(Qt::LeftToRight);
            // Passes false, since a rebuild would replace the slider in the middle of a drag. The
            // caption and tooltip are therefore updated by hand from the step: 7 gives 105°.
            connect(slider, &QSlider::valueChanged, this, [this, caption, slider](int step) {
                const int angle = step * 15;
                caption->setText(QStringLiteral("زاویه تابش گرادیانت (%1°)").arg(angle));
                slider->setToolTip(QStringLiteral("%1°").arg(angle));
                updateConfig([angle](QrConfig &c) { c.design.gradient.angle = angle; }, false);
            });
            // When the drag ends the section is rebuilt once, so the angle chips above mark the
            // new value. It is queued because the rebuild replaces this slider.
            connect(slider, &QSlider::sliderReleased, this, [this] {
                QMetaObject::invokeMethod(
                    this, [this] { rebuildSection(); }, Qt::QueuedConnection);
            });
            cl->addWidget(slider);
        }
        cl->addWidget(switchRow(
            content, QStringLiteral("qr_gradient_eyes"),
            QStringLiteral("اعمال گرادیانت روی چشم‌های گوشه"),
            QStringLiteral("جریان یکپارچه طیف رنگ در کل فریم‌های مکان‌یابی"),
            g.applyToEyes, [later](bool on) { later([on](QrConfig &c) { c.design.gradient.applyToEyes = on; }); }));
    }
    v->addWidget(gc);

    // Background.
    AppCard *bg = sectionCard(box, QStringLiteral("رنگ پس‌زمینه QR"),
                              QStringLiteral("برای کدهای استیکر یا کاغذی با کنتراست شفاف"));
    auto *bgWrap = new WrapRow(10, bg);
    for (const QString &hex : qrBackgroundPalette()) {
        auto *s = new ColourSwatch(
            hex, 36, hex.compare(d.bgColor, Qt::CaseInsensitive) == 0, hex != QLatin1String("#09090B"),
            QColor(0xBD, 0xBD, 0xBD) /* a neutral ring that shows round white and black samples alike */, 1.5, 3,
            [later, hex] { later([hex](QrConfig &c) { c.design.bgColor = hex; }); }, bgWrap);
        s->setObjectName(QStringLiteral("qr_bg_") + hexKey(hex));
        bgWrap->add(s);
    }
    bg->contentLayout()->addWidget(bgWrap);
    v->addWidget(bg);
    return box;
}

// With the logo off, the early return leaves a card with its switch alone. The picture is held in
// logo_, so switching the logo off and on again does not lose it.
QWidget *QrStudio::logoSection() {
    const QrLogoConfig &logo = config_.design.logo;
    AppCard *card = sectionCard(this, QString(), QString());
    QVBoxLayout *cl = card->contentLayout();
    cl->addWidget(switchRow(card, QStringLiteral("qr_logo"), QStringLiteral("نمایش لوگوی مجموعه در مرکز"),
                            QStringLiteral("افزودن نشان برند در مرکز QR با کادر محافظ"), logo.enabled, [this](bool on) {
                                QMetaObject::invokeMethod(
                                    this,
                                    [this, on] { updateConfig([on](QrConfig &c) { c.design.logo.enabled = on; }); },
                                    Qt::QueuedConnection);
                            }));
    if (!logo.enabled) return card;
    cl->addWidget(divider(card));
    cl->addWidget(
        new ThemedLabel(QStringLiteral("شکل کادر محافظ لوگو"), sized(font(), 13, true), roles::onSurface, card));
    auto *frames = new WrapRow(AppSpacing::sm, card);
    const std::pair<const char *, const char *> choices[] = {{"دایره‌ای", "circle"},
                                                             {"مربع گرد", "rounded_square"},
                                                             {"سپر (Shield)", "shield"},
                                                             {"بدون کادر", "none"}};
    for (const auto &[label, value] : choices) {
        const QString v = QString::fromLatin1(value);
        auto *chip = new AppSelectableChip(QString::fromUtf8(label), logo.backgroundStyle == v, frames);
        chip->setObjectName(QStringLiteral("qr_logo_frame_") + v);
        chip->setShowCheckmark(true);
        chip->setOnSelected([this, v](bool) {
            QMetaObject::invokeMethod(
                this, [this, v] { updateConfig([v](QrConfig &c) { c.design.logo.backgroundStyle = v; }); },
                Qt::QueuedConnection);
        });
        frames->add(chip);
    }
    cl->addWidget(frames);
    auto *caption = new ThemedLabel(QStringLiteral("اندازه لوگو (%1)").arg(qrLogoSizeLabel(logo.sizeRatio)),
                                    sized(font(), 12), roles::onSurface, card);
    caption->setObjectName(QStringLiteral("qr_logo_size_caption"));
    cl->addWidget(caption);
    // 0.15 to 0.30 in six steps of 0.025.
    auto *slider = new QSlider(Qt::Horizontal, card);
    slider->setObjectName(QStringLiteral("qr_logo_size"));
    slider->setRange(0, 6);
    slider->setPageStep(1);
    slider->setLayoutDirection(Qt::LeftToRight);
    // Rounds instead of cutting, because the division is not exact in binary: (0.2 - 0.15) / 0.025
    // comes out close to 2 and has to land on step 2. The value is set before the signal is
    // connected, so building the slider writes nothing to the design.
    slider->setValue(std::clamp(int(std::lround((logo.sizeRatio - 0.15) / 0.025)), 0, 6));
    slider->setToolTip(qrLogoSizeLabel(logo.sizeRatio));
    // Step 4 gives 0.15 + 4 * 0.025, or 0.25. Unlike the angle slider this one needs no rebuild on
    // release: the size is shown by the caption and the tooltip, and both are set here.
    connect(slider, &QSlider::valueChanged, this, [this, caption, slider](int step) {
        const double ratio = 0.15 + step * 0.025;
        caption->setText(QStringLiteral("اندازه لوگو (%1)").arg(qrLogoSizeLabel(ratio)));
        slider->setToolTip(qrLogoSizeLabel(ratio));
        updateConfig([ratio](QrConfig &c) { c.design.logo.sizeRatio = ratio; }, false);
    });
    cl->addWidget(slider);
    // The centre picture from this computer; without one the menu glyph stands in.
    auto *pick = studioButton(QStringLiteral("انتخاب تصویر لوگو"), QStringLiteral("qr_pick_logo"), card,
                              AppButtonType::outline, AppIcon::image);
    pick->setMaxWidth(220);
    connect(pick, &QAbstractButton::clicked, this, [this] { pickLogo(); });
    cl->addWidget(pick, 0, Qt::AlignLeading);
    return card;
}

// Opens the image picker and puts the chosen picture into the preview. The coroutine lambda goes
// to spawn uncalled for the same reason as in openSavePresetDialog, and self is tested again after
// the wait.
void QrStudio::pickLogo() {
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
        // No choice, an empty path and a picker that threw a standard exception all end here
        // without a message. Just a file that does not load as an image is reported, further down.
        if (!self || !picked || picked->path.isEmpty()) co_return;
        const QImage logo(picked->path);
        if (logo.isNull()) {
            emit self->reported(QStringLiteral("تصویر لوگو خوانده نشد."), true);
            co_return;
        }
        self->setLogo(logo);
        // The design may have changed during the wait, for instance through a preset without a
        // logo; a picked picture turns the logo on again so that it is seen.
        if (!self->config_.design.logo.enabled) self->updateConfig([](QrConfig &c) { c.design.logo.enabled = true; });
    };
    common::spawn(pick, QStringLiteral("qr logo"));
}

// Builds the card template choices and the card's texts. Chips and switches queue a change that
// rebuilds the section, while the text fields write theirs without a rebuild.
QWidget *QrStudio::frameSection() {
    auto *box = new QWidget(this);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::md);
    const QrCardFrameConfig &f = config_.cardFrame;
    AppCard *templates = sectionCard(box, QStringLiteral("قالب کارت چاپی (Card Template)"),
                                     QStringLiteral("نوع فریم، استند یا برچسب برای استفاده فیزیکی در محل"));
    auto *wrap = new WrapRow(AppSpacing::sm, templates);
    const std::pair<const char *, const char *> choices[] = {{"کارت کلاسیک", "classic_card"},
                                                             {"استند تاشو میز", "table_tent"},
                                                             {"بج مدرن", "modern_badge"},
                                                             {"استیکر گرد", "sticker_round"},
                                                             {"مینیمال قاب‌دار", "minimal_border"},
                                                             {"فقط کد QR", "none"}};
    for (const auto &[label, value] : choices) {
        const QString t = QString::fromLatin1(value);
        auto *chip = new AppSelectableChip(QString::fromUtf8(label), f.templateName == t, wrap);
        chip->setObjectName(QStringLiteral("qr_template_") + t);
        chip->setShowCheckmark(true);
        chip->setOnSelected([this, t](bool) {
            QMetaObject::invokeMethod(
                this, [this, t] { updateConfig([t](QrConfig &c) { c.cardFrame.templateName = t; }); },
                Qt::QueuedConnection);
        });
        wrap->add(chip);
    }
    templates->contentLayout()->addWidget(wrap);
    v->addWidget(templates);

    AppCard *texts = sectionCard(box, QStringLiteral("متن‌ها و نشانه‌های کارت"), QString());
    QVBoxLayout *tl = texts->contentLayout();
    // Typing keeps the field: only the preview follows each change.
    const auto field = [&](const QString &name, const QString &label, const QString &hint, const QString &text,
                           std::function<void(QrConfig &, const QString &)> write) {
        auto *e = new AppTextField(nullptr, texts);
        e->setObjectName(name);
        e->setLabel(label);
        if (!hint.isEmpty()) e->setHint(hint);
        // The controller has its text before textChanged is connected, so filling the field does
        // not count as an edit. As a child of the field it is deleted with it.
        auto *controller = new AppTextController(text, e);
        e->setController(controller);
        // write is copied because the connection outlives this function, while t can be captured
        // by reference, as updateConfig runs the change before it returns.
        connect(controller, &AppTextController::textChanged, this,
                [this, write](const QString &t) { updateConfig([&](QrConfig &c) { write(c, t); }, false); });
        tl->addWidget(e);
        return e;
    };
    field(QStringLiteral("qr_header_text"), QStringLiteral("عنوان بالای کارت"),
          QStringLiteral("مثلاً: منوی دیجیتال کافه"), f.headerText,
          [](QrConfig &c, const QString &t) { c.cardFrame.headerText = t; });
    field(QStringLiteral("qr_subheader_text"), QStringLiteral("متن راهنما و فراخوان (CTA)"),
          QStringLiteral("مثلاً: برای مشاهده منو و ثبت سفارش اسکن کنید"), f.subheaderText,
          [](QrConfig &c, const QString &t) { c.cardFrame.subheaderText = t; });
    const auto later = [this](std::function<void(QrConfig &)> change) {
        QMetaObject::invokeMethod(
            this, [this, change] { updateConfig(change); }, Qt::QueuedConnection);
    };
    tl->addWidget(switchRow(texts, QStringLiteral("qr_show_table_info"), QStringLiteral("نمایش مشخصات میز و بخش"),
                            QString(), f.showTableInfo,
                            [later](bool on) { later([on](QrConfig &c) { c.cardFrame.showTableInfo = on; }); }));
    tl->addWidget(divider(texts));
    tl->addWidget(switchRow(texts, QStringLiteral("qr_show_wifi"), QStringLiteral("نمایش اطلاعات شبکه Wi-Fi"),
                            QString(), f.showWifiInfo,
                            [later](bool on) { later([on](QrConfig &c) { c.cardFrame.showWifiInfo = on; }); }));
    // The two fields come and go with the switch, but their values stay in config_: the switch
    // writes showWifiInfo alone, so a network name typed earlier is back when it is turned on
    // again.
    if (f.showWifiInfo) {
        AppTextField *ssid =
            field(QStringLiteral("qr_wifi_ssid"), QStringLiteral("نام شبکه Wi-Fi (SSID)"), QStringLiteral("Guest-WiFi"),
                  f.wifiSsid, [](QrConfig &c, const QString &t) { c.cardFrame.wifiSsid = t; });
        // The network name, like the password below, is laid out left to right even though the
        // form around it is Persian.
        ssid->setTextDirection(Qt::LeftToRight);
        AppTextField *pass =
            field(QStringLiteral("qr_wifi_password"), QStringLiteral("رمز عبور Wi-Fi (اختیاری)"), QString(),
                  f.wifiPassword, [](QrConfig &c, const QString &t) { c.cardFrame.wifiPassword = t; });
        pass->setTextDirection(Qt::LeftToRight);
    }
    v->addWidget(texts);
    return box;
}

// One card with a button for each callback given through setActions; the studio itself writes no
// file and prints nothing. Labels, hints and callbacks are fixed when the section is built, which
// is why setActions, setExporting and setTemplateOnly rebuild it.
QWidget *QrStudio::outputSection() {
    auto *box = new QWidget(this);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::md);
    const auto card = [&](const QString &title, const QString &hint, const QString &label, const QString &name,
                          AppButtonType type, AppIcon icon, std::function<void()> action) {
        AppCard *c = sectionCard(box, title, hint);
        auto *b = studioButton(label, name, c, type, icon);
        // An empty action is not connected at all: the button stands, but a click does nothing,
        // whereas calling an empty std::function would throw.
        if (action) connect(b, &QAbstractButton::clicked, this, [action] { action(); });
        c->contentLayout()->addWidget(b);
        v->addWidget(c);
        return b;
    };
    // The sample's code opens nothing, so a PNG or a printed card of it would
    // be a code that leads nowhere: both say so and stay disabled.
    const QString templateHint =
        QStringLiteral("این یک قالب نمونه است و به هیچ کد QRی وصل نیست؛ برای خروجی، کد را از فهرست کدها باز "
                       "کنید و «طراحی QR» را بزنید.");
    AppButton *png = card(
        QStringLiteral("خروجی تصویر با کیفیت (PNG)"),
        templateOnly_
            ? templateHint
            : QStringLiteral(
                  "تصویر با رزولوشن بالا برای چاپ اختصاصی، گرافیک و اشتراک‌گذاری"),
        exporting_ ? QStringLiteral("در حال خروجی...") : QStringLiteral("دریافت تصویر PNG"),
        QStringLiteral("qr_studio_export"), AppButtonType::outline, AppIcon::image,
        templateOnly_ ? std::function<void()>{} : actions_.exportImage);
    png->setLoading(exporting_);
    AppButton *print =
        card(QStringLiteral("چاپ مستقیم همین کارت (PDF)"),
             templateOnly_ ? templateHint : QStringLiteral("چاپ تکی استاندارد کارت یا ذخیره فایل PDF آماده چاپ"),
             QStringLiteral("چاپ تک کارت (PDF)"), QStringLiteral("qr_studio_print"), AppButtonType::primary,
             AppIcon::none, templateOnly_ ? std::function<void()>{} : actions_.printCard);
    if (templateOnly_) {
        png->setEnabled(false);
        print->setEnabled(false);
    }
    // Does not depend on templateOnly_, since the sheet covers the branch's tables and not the
    // code on show.
    card(QStringLiteral("چاپ گروهی شیت میزها (A4 Batch)"),
         QStringLiteral("تولید شیت چندتایی (۲x۲، ۲x۳ یا ۳x۴) برای تمام میزهای شعبه با خطوط برش"),
         QStringLiteral("چاپ شیت گروهی تمام میزها"), QStringLiteral("qr_studio_batch"), AppButtonType::secondary,
         AppIcon::grid, actions_.batch);
    return box;
}

} // namespace qiro::app::qr
