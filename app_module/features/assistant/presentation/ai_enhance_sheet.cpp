/*
 * Runs the photo enhance sheet: the user picks a template and options, generates a picture,
 * compares it with the source, then accepts or rejects it. The sheet's fields hold the state, and
 * most inputs change one and call rebuild(), which remakes the content and the footer from them.
 * generating_ and result_ choose between the source photo, the cooking chef and the comparison.
 * generate() spawns runGeneration(), which works on copies and touches the sheet again only after
 * checking that it still exists. accept() closes the enclosing bottom sheet with an outcome, which
 * show() unpacks for its caller.
 */
#include "features/assistant/presentation/ai_enhance_sheet.h"
#include "features/assistant/presentation/ai_before_after_slider.h"
#include "features/assistant/presentation/ai_cooking_loader.h"
#include "features/assistant/presentation/ai_enhance_parts.h"
#include "features/assistant/presentation/ai_image_templates.h"
#include "features/assistant/presentation/upload_custom_template_sheet.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/network_image_loader.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/text_input_formatter.h"
#include "shared/utils/url_utils.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/chip_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <numbers>

namespace qiro::app::assistant {

using namespace enhance_parts;

namespace {

// The colours are read from the parent's theme once and written into the style sheet as text, so a
// button keeps the colours it was made with until a rebuild replaces it.
QPushButton *enhanceButton(const QString &text, const QString &name, QWidget *parent, bool filled = true) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppTypography::font(13, 700));
    const ColorScheme &c = AppTheme::of(parent).colors;
    // The disabled background needs HexArgb: a plain name() leaves out the alpha, and the 60 %
    // tint would come out solid. In the outlined look %1 stands twice, so one arg() colours both
    // the text and the border.
    b->setStyleSheet(
        filled ? QStringLiteral("QPushButton { color: %1; background: %2; border: none; "
                                "border-radius: 10px; padding: 10px; } QPushButton:disabled { "
                                "background: %3; }")
                     .arg(c.onTertiary.name(), c.tertiary.name(), withOpacity(c.tertiary, 0.6).name(QColor::HexArgb))
               : QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px "
                                "solid %1; border-radius: 10px; padding: 10px; }")
                     .arg(c.tertiary.name()));
    return b;
}

// Counted in UTF-16 units, as QString::size() does, so most emoji take two. The limiter, the trim
// on rebuild and the counter under the field share this value.
constexpr int kNotesMaxLength = 150;

// Stops the style notes at their limit: an edit past it is not taken.
class NotesLengthLimit : public TextInputFormatter {
public:
    // An edit that goes too far is refused whole, not cut to fit: with 140 characters typed,
    // pasting 20 more leaves 140. A text of exactly 150 still passes.
    TextEditValue formatEditUpdate(const TextEditValue &oldValue, const TextEditValue &newValue) const override {
        return newValue.text.size() > kNotesMaxLength ? oldValue : newValue;
    }
};

// Both looks have a 1 px border and the same padding, so choosing a chip changes its size only
// through the bolder font. The unselected look sets no text colour and leaves that to the
// surrounding style.
QPushButton *enhanceChip(const QString &text, bool selected, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppTypography::font(12, selected ? 700 : 500));
    const ThemeData &t = AppTheme::of(parent);
    b->setStyleSheet(selected ? QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid "
                                               "%3; border-radius: 14px; padding: 5px 12px; }")
                                    .arg(t.accent.ink.name(), t.accent.soft.name(), t.accent.strongBorder.name())
                              : QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; "
                                               "border-radius: 14px; padding: 5px 12px; }")
                                    .arg(t.colors.outlineVariant.name()));
    return b;
}

// The photo to enhance, filling a rounded square (a food icon without one),
// with the small "input photo" pill at its top right corner.
class AiSourcePreview : public QWidget {
public:
    // A null image is allowed and makes paintEvent() draw the food icon. QImage shares its pixels,
    // so keeping one here does not duplicate the photo.
    AiSourcePreview(const QImage &source, QWidget *parent) : QWidget(parent), source_(source) {
        setObjectName(QStringLiteral("ai_enhance_source"));
        setToolTip(QStringLiteral("تصویر ورودی غذا"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The largest centred square that fits. A widget of 300 by 280 gives a side of 280
        // starting at x = 10.
        const qreal side = std::min(width(), height());
        const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
        QPainterPath round;
        round.addRoundedRect(box, 16, 16);
        p.setClipPath(round);
        if (!source_.isNull()) {
            // Expanding scales the photo until its shorter side fills the square, and the overhang
            // is then cropped evenly. A 400 by 300 photo in a 280 square becomes 373 by 280, and
            // the part drawn starts at x = 46.5.
            const QImage filled =
                source_.scaled(box.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            const QRectF from((filled.width() - box.width()) / 2.0, (filled.height() - box.height()) / 2.0, box.width(),
                              box.height());
            p.drawImage(box, filled, from);
        } else {
            p.fillRect(box, t.colors.surfaceContainerHighest);
            const qreal icon = side * 0.3;
            AppIcons::paint(p, AppIcon::fastfood,
                            QRectF(box.center().x() - icon / 2, box.center().y() - icon / 2, icon, icon),
                            t.colors.onSurfaceVariant);
        }
        p.setClipping(false);
        QFont f = AppTypography::font(11, 700);
        p.setFont(f);
        const QString label = QStringLiteral("تصویر ورودی غذا");
        // The extra 16 leaves 8 px on each side of the text. The pill is measured from the
        // square's right edge, so a longer label grows to the left, and painter coordinates do not
        // mirror in a right-to-left layout.
        const qreal w = QFontMetricsF(f).horizontalAdvance(label) + 16, h = QFontMetricsF(f).height() + 6;
        const QRectF pill(box.right() - 10 - w, box.top() + 10, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(photoScrim(this, 0.59));
        p.drawRoundedRect(pill, h / 2, h / 2);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, label);
    }

private:
    QImage source_;
};

// A template's card: its picture (once loaded) under its title.
class AiTemplateCard : public QAbstractButton {
public:
    static constexpr int kBorderMs = 200;

    // `wasSelected`: how the card stood before this rebuild; its border and
    // glow move from that look to the new one.
    AiTemplateCard(const AiImageTemplate &t, bool selected, bool wasSelected, QWidget *parent)
        : QAbstractButton(parent),
          title_(t.title),
          ratio_(t.aspectRatio),
          selected_(selected),
          emphasis_(wasSelected ? 1.0 : 0.0) {
        setObjectName(QStringLiteral("ai_template_") + t.id);
        // emphasis_ starts at the old look, so only a card whose choice changed needs to move; the
        // others already stand at their end value. Each step stores the value and repaints. The
        // animation belongs to the card and deletes itself when it stops.
        if (wasSelected != selected) {
            auto *anim = new QVariantAnimation(this);
            anim->setDuration(kBorderMs);
            anim->setStartValue(emphasis_);
            anim->setEndValue(selected ? 1.0 : 0.0);
            connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
                emphasis_ = v.toReal();
                update();
            });
            anim->start(QAbstractAnimation::DeleteWhenStopped);
        }
        setFixedSize(140, 170);
        setCursor(Qt::PointingHandCursor);
        // A click toggles the checked state by itself, but painting goes by selected_, so the look
        // changes only when a rebuild makes a new card.
        setCheckable(true);
        setChecked(selected);
        setAccessibleName(t.title);
        const QUrl url(t.thumbnailUrl);
        if (url.isValid() && !t.thumbnailUrl.isEmpty()) {
            // The picture may arrive after a rebuild has replaced this card. The QPointer turns
            // null when the card is deleted, and the callback then does nothing.
            QPointer<AiTemplateCard> self(this);
            NetworkImageLoader::shared().load(url, this, [self](const QImage &img) {
                if (!self) return;
                self->image_ = img;
                // image_ is null both while loading and after a failed load. This flag tells the
                // two apart, so the no-photo icon appears only after a failure.
                self->failed_ = img.isNull();
                self->update();
            });
        } else {
            // Without a usable address nothing will ever load, so the card shows the failed look
            // from its first paint.
            failed_ = true;
        }
    }

protected:
    // The layers go down in a fixed order: glow, card, picture, ratio pill, check badge, border,
    // title. The border follows the picture because the picture is clipped to the same outline and
    // would cover the border's inner half.
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        const QColor accent = t.colors.primary;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A stroke is centred on its path, so half of it falls outside. The inset of 2 px holds
        // the widest border, 2.5 px, of which 1.25 px lies outside the outline.
        const QRectF card = QRectF(rect()).adjusted(2, 2, -2, -2);
        QPainterPath round;
        round.addRoundedRect(card, 12, 12);
        // The glow is a wide faint stroke. The card's fill, painted next, covers its inner half,
        // so only a ring outside the outline remains, fading in and out with emphasis_.
        if (emphasis_ > 0) {
            QColor glow = accent;
            glow.setAlphaF(0.18 * emphasis_);
            p.setPen(QPen(glow, 6));
            p.drawPath(round);
        }
        p.fillPath(round, t.colors.surface);
        // The bottom 30 px are kept for the title. In a 140 by 170 card the inset outline is 136
        // by 166, which leaves a square picture of 136 by 136.
        const QRectF pic(card.left(), card.top(), card.width(), card.height() - 30);
        // The clip rounds the picture's corners. save() and restore() limit it to the picture,
        // since the border drawn later reaches outside this outline and would lose its outer half.
        p.save();
        p.setClipPath(round);
        if (!image_.isNull()) {
            // Filled and cropped evenly like the source preview, so a picture of any shape covers
            // the square without being stretched.
            const QImage filled =
                image_.scaled(pic.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawImage(pic, filled,
                        QRectF((filled.width() - pic.width()) / 2, (filled.height() - pic.height()) / 2, pic.width(),
                               pic.height()));
        } else {
            p.fillRect(pic, t.colors.surfaceContainerHigh);
            if (failed_) {
                QColor faint = t.colors.onSurfaceVariant;
                faint.setAlphaF(0.45);
                AppIcons::paint(p, AppIcon::noPhotography, QRectF(pic.center() - QPointF(14, 14), QSizeF(28, 28)),
                                faint);
            }
        }
        p.restore();
        // The ratio on a dark pill at the top left corner.
        QFont small = AppTypography::font(10, 700);
        p.setFont(small);
        const QFontMetricsF fm(small);
        const QRectF pill(pic.left() + 6, pic.top() + 6, fm.horizontalAdvance(ratio_) + 12, fm.height() + 4);
        p.setPen(Qt::NoPen);
        p.setBrush(photoScrim(this, 0.59));
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter | Qt::AlignAbsolute, ratio_);
        if (selected_) {
            // The badge is 22 px wide and ends 6 px from the picture's right and bottom edges.
            // Taking 4 px off each side leaves a check mark of 14 px.
            const QRectF badge(pic.right() - 28, pic.bottom() - 28, 22, 22);
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(badge);
            AppIcons::paint(p, AppIcon::check, badge.adjusted(4, 4, -4, -4), Qt::white);
        }
        const QColor rest = t.colors.outlineVariant;
        // Each colour channel moves in a straight line from the resting colour to the accent, and
        // the width moves with it from 1 to 2.5 px. At an emphasis of 0.5 the border is halfway in
        // colour and 1.75 px wide.
        const QColor edge = QColor::fromRgbF(rest.redF() + (accent.redF() - rest.redF()) * emphasis_,
                                             rest.greenF() + (accent.greenF() - rest.greenF()) * emphasis_,
                                             rest.blueF() + (accent.blueF() - rest.blueF()) * emphasis_);
        p.setPen(QPen(edge, 1 + 1.5 * emphasis_));
        p.setBrush(Qt::NoBrush);
        p.drawPath(round);
        // The title's weight and colour follow selected_ and switch at once; only the border and
        // the glow are animated.
        QFont titleFont = AppTypography::font(11, selected_ ? 700 : 500);
        p.setFont(titleFont);
        p.setPen(selected_ ? accent : t.colors.onSurface);
        const QRectF titleBox(card.left() + 6, pic.bottom(), card.width() - 12, card.bottom() - pic.bottom());
        p.drawText(titleBox, Qt::AlignCenter,
                   QFontMetricsF(titleFont).elidedText(title_, Qt::ElideRight, titleBox.width()));
    }

private:
    QString title_;
    QString ratio_;
    // Fixed for the card's life: a new choice comes with a new card, which is told through
    // wasSelected how the old one looked.
    bool selected_;
    qreal emphasis_; // 0: the resting border, 1: the chosen card's
    bool failed_ = false;
    QImage image_;

public:
    qreal emphasis() const { return emphasis_; }
};

} // namespace

// The dependencies are used for as long as the sheet lives, and the tasks it spawns go on using
// the template list, the repository and the tracker, so those must outlive both.
FoodAiEnhanceSheet::FoodAiEnhanceSheet(FoodAiEnhanceDeps deps, FoodAiEnhanceRequest request, QWidget *parent)
    : QWidget(parent), deps_(deps), request_(std::move(request)) {
    setObjectName(QStringLiteral("food_ai_enhance_sheet"));
    // Bytes already in memory come first. If they are missing or cannot be decoded, source_ stays
    // null and the address is tried further down.
    if (request_.sourceImageBytes) source_ = QImage::fromData(*request_.sourceImageBytes);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(this);
    col->addWidget(content_);
    // The sheet's footer bar takes this over; until then it stays out of sight.
    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("ai_enhance_footer"));
    footer_->hide();
    // Connected before ensureLoaded(), so a change reported during that call is not missed. Such a
    // change runs rebuild() at once, which is why content_ and footer_ are created above.
    connect(&deps_.templates, &AiImageTemplates::changed, this, [this] { rebuild(); });
    deps_.templates.ensureLoaded();
    // The first build below does not wait for this download. When the photo arrives the sheet is
    // rebuilt around it, and if it fails the food icon stays.
    if (source_.isNull() && request_.sourceImageUrl && !request_.sourceImageUrl->isEmpty()) {
        QPointer<FoodAiEnhanceSheet> self(this);
        NetworkImageLoader::shared().load(QUrl(UrlUtils::getFullUrl(*request_.sourceImageUrl)), this,
                                          [self](const QImage &img) {
                                              if (!self || img.isNull()) return;
                                              self->source_ = img;
                                              self->rebuild();
                                          });
    }
    if (deps_.tracker)
        deps_.tracker->trackView(request_.foodId, QStringLiteral("ai_image_enhancement_sheet"),
                                 Json::object({{"food_name", request_.foodName.toStdString()}}));
    rebuild();
}

// Each running generation holds its own share of this flag, so it can still read it after the
// sheet is gone and learn that it must not touch the members.
FoodAiEnhanceSheet::~FoodAiEnhanceSheet() { *alive_ = false; }

// The kind and the category must both match, with "all" letting every category through. The order
// of the template list is kept, and setCategory() relies on that when it takes the first entry.
QList<AiImageTemplate> FoodAiEnhanceSheet::listed(bool system) const {
    QList<AiImageTemplate> out;
    for (const auto &t : deps_.templates.templates())
        if (t.isSystem == system && (category_ == u"all" || t.category == category_)) out << t;
    return out;
}

// The id is stored as given, without looking it up, so callers pass the id of an existing
// template.
void FoodAiEnhanceSheet::selectTemplate(const QString &id) {
    selected_ = id;
    rebuild();
}

// Unlike setCategory() this leaves the choice alone. The chosen template may then belong to the
// other tab, and generate() still uses it.
void FoodAiEnhanceSheet::setTab(int tab) {
    tab_ = tab;
    rebuild();
}

// category_ must change first because listed() reads it. If the chosen template is not in the new
// list, the first one there takes its place: moving from bowls to desserts selects the first
// dessert of the open tab. An empty list leaves the choice as it was.
void FoodAiEnhanceSheet::setCategory(const QString &key) {
    category_ = key;
    const QList<AiImageTemplate> list = listed(tab_ == 0);
    if (!list.isEmpty()) {
        bool inside = false;
        for (const auto &t : list)
            inside = inside || (selected_ && t.id == *selected_);
        if (!inside) selected_ = list.first().id;
    }
    rebuild();
}

// Often called from a signal of a widget it is about to replace, so the old widgets must last
// until that handler returns. The new ones start without focus or scroll position; whatever has to
// survive belongs in a field.
void FoodAiEnhanceSheet::rebuild() {
    const auto &all = deps_.templates.templates();
    // Until the list has loaded there is nothing to choose and selected_ stays empty. The first
    // rebuild with templates picks the first of the whole list, whatever the tab or category.
    if (!selected_ && !all.isEmpty()) selected_ = all.first().id;
    auto *col = freshColumn(content_, QMargins(16, 8, 16, 16), 10);

    // Preview: the comparison, the cooking chef or the source picture.
    QWidget *preview = nullptr;
    // A result takes precedence over generating_. One without an address is passed on as an empty
    // QUrl rather than resolved into a full one.
    if (result_)
        preview = new AiBeforeAfterSlider(
            source_, result_->imageUrl.isEmpty() ? QUrl() : QUrl(UrlUtils::getFullUrl(result_->imageUrl)), deps_.clock,
            content_);
    else if (generating_)
        preview = new AiCookingLoader(QStringLiteral("در حال پخت و پز"), deps_.clock, content_);
    else {
        preview = new AiSourcePreview(source_, content_);
    }
    // A square, as the pictures are: the source photo, the chef, or the comparison.
    preview->setFixedSize(280, 280);
    col->addWidget(preview, 0, Qt::AlignHCenter);

    auto *heading = new QLabel(QStringLiteral("انتخاب قالب پس‌زمینه و فضا"), content_);
    heading->setFont(AppTypography::font(14, 800));
    col->addWidget(heading);

    // Both lists are needed whichever tab is open, because each tab shows its count. The counts
    // follow the chosen category, not the full number of templates.
    const QList<AiImageTemplate> system = listed(true), mine = listed(false);
    auto *tabs = new QHBoxLayout;
    for (int t = 0; t < 2; ++t) {
        const QString label =
            t == 0 ? QStringLiteral("قالب‌های سیستم (%1)").arg(common::toPersianDigits(system.size()))
                   : QStringLiteral("قالب‌های من (%1)").arg(common::toPersianDigits(mine.size()));
        auto *b = enhanceChip(label, tab_ == t, content_);
        b->setObjectName(QStringLiteral("ai_enhance_tab_%1").arg(t));
        connect(b, &QPushButton::clicked, this, [this, t] { setTab(t); });
        tabs->addWidget(b);
    }
    tabs->addStretch(1);
    col->addLayout(tabs);

    auto *chips = new ChipRow(QStringLiteral("ai_enhance_categories"), 0, content_);
    for (const auto &c : aiTemplateCategories()) {
        auto *b = new AppSelectableChip(c.label, category_ == c.key, chips->content());
        b->setIcon(categoryIcon(c.key));
        b->setObjectName(QStringLiteral("ai_enhance_category_") + c.key);
        // The reported state is ignored: tapping the chosen category again sets the same key, and
        // the rebuild draws its chip as selected, so one category always stays on.
        b->setOnSelected([this, key = c.key](bool) { setCategory(key); });
        chips->addChip(b);
        if (category_ == c.key) chips->setCurrentChip(b);
    }
    col->addWidget(chips);

    auto *cardsScroll = new QScrollArea(content_);
    cardsScroll->setFrameShape(QFrame::NoFrame);
    cardsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cardsScroll->setFixedHeight(180);
    cardsScroll->setWidgetResizable(true);
    auto *cards = new QWidget(cardsScroll);
    auto *cardRow = new QHBoxLayout(cards);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(AppSpacing::sm);
    const QList<AiImageTemplate> &shown = tab_ == 0 ? system : mine;
    // Only the user's own tab has the add button, and it comes before the cards, so it is there
    // even when the list is empty.
    if (tab_ == 1) {
        auto *add =
            enhanceButton(QStringLiteral("+ قالب اختصاصی"), QStringLiteral("ai_enhance_add_template"), cards, false);
        add->setIcon(AppIcons::icon(AppIcon::addPhoto, 28, aiPurple(cards)));
        add->setIconSize(QSize(28, 28));
        add->setFixedSize(140, 150);
        connect(add, &QPushButton::clicked, this,
                [this] { common::spawn(addCustom(), QStringLiteral("ai_enhance.add_template")); });
        cardRow->addWidget(add);
    }
    for (const auto &t : shown) {
        // When the choice moves from A to B, shownSelected_ still holds A. A's new card starts at
        // full emphasis and fades, while B's starts at rest and grows.
        const bool chosen = selected_ && *selected_ == t.id;
        // The first cards start as they stand; later ones move from their last look.
        const bool wasChosen = shownSelected_ ? *shownSelected_ == t.id : chosen;
        auto *card = new AiTemplateCard(t, chosen, wasChosen, cards);
        connect(card, &QAbstractButton::clicked, this, [this, id = t.id] { selectTemplate(id); });
        cardRow->addWidget(card);
        if (!t.isSystem) {
            // A child of the card that takes its own clicks, so pressing it does not also select
            // the template.
            auto *del = new QPushButton(card);
            del->setObjectName(QStringLiteral("ai_template_delete_") + t.id);
            del->setToolTip(QStringLiteral("حذف قالب"));
            del->setCursor(Qt::PointingHandCursor);
            del->setIcon(AppIcons::icon(AppIcon::deleteOutline, 14, Qt::white));
            del->setIconSize(QSize(14, 14));
            del->setStyleSheet(QStringLiteral("QPushButton { background: rgba(0, 0, 0, 150); border: none; "
                                              "border-radius: 11px; }"));
            // With a radius of 11 the 22 px square becomes a circle. On a 140 px card it starts at
            // x = 110 and ends at 132, 6 px inside the picture's edge at 138, level with the ratio
            // pill.
            del->setFixedSize(22, 22);
            // At the card's top right corner, whatever the direction.
            del->move(card->width() - 6 - 22 - 2, 8);
            connect(del, &QPushButton::clicked, this, [this, id = t.id] {
                // The task gets the list and the id but not the sheet, so closing the sheet does
                // not disturb a deletion under way. No card is removed here: that happens when the
                // list reports a change and the sheet rebuilds.
                AiImageTemplates *list = &deps_.templates;
                common::spawn(
                    [list, id]() -> QCoro::Task<void> {
                        // An abandoned wait is passed on to whoever runs the task. Any other
                        // failure ends here without a message.
                        try {
                            const QString which = id;
                            co_await list->deleteTemplate(which);
                        } catch (const common::WaitAbandoned &) {
                            throw;
                        } catch (...) {
                        }
                    },
                    QStringLiteral("ai_enhance.delete_template"));
            });
        }
    }
    // Stored after the cards are built, since each of them compares itself with the previous
    // rebuild. Set any earlier, the old and new looks would be equal and no card would animate.
    shownSelected_ = selected_.value_or(QString());
    // The user's own tab needs no such text, as its add button already fills the row.
    if (shown.isEmpty() && tab_ == 0) {
        auto *none = new QLabel(category_ == u"all"
                                    ? QStringLiteral("قالب سیستمی بارگذاری نشده است.")
                                    : QStringLiteral("قالبی برای این دسته‌بندی یافت نشد."),
                                cards);
        none->setObjectName(QStringLiteral("ai_enhance_no_templates"));
        cardRow->addWidget(none);
    }
    cardRow->addStretch(1);
    // Set only once the row has its layout: QScrollArea does not show a widget properly if the
    // layout is added later. The scroll area owns the widget from here on.
    cardsScroll->setWidget(cards);
    col->addWidget(cardsScroll);

    // Prompt options.
    auto *optionsHeading = new QLabel(QStringLiteral("تنظیمات و جزئیات ترکیب"), content_);
    optionsHeading->setFont(AppTypography::font(13, 700));
    col->addWidget(optionsHeading);
    // The app's choice chips, 11 px labels: plate and steam with a check mark when on.
    auto *optionHost = new QWidget(content_);
    optionHost->setObjectName(QStringLiteral("ai_options"));
    auto *optionRow = new FlowLayout(optionHost, AppSpacing::sm);
    // This helper captures locals by reference and is valid only during this rebuild. The
    // callbacks handed to it outlive it inside the chips, so they capture only the sheet.
    const auto option = [&](const QString &name, const QString &label, AppIcon icon, bool on, bool checkmark,
                            std::function<void(bool)> changed) {
        auto *chip = new AppSelectableChip(label, on, optionHost);
        chip->setObjectName(name);
        chip->setIcon(icon);
        chip->setFontSize(11);
        chip->setShowCheckmark(checkmark);
        chip->setOnSelected(std::move(changed));
        optionRow->addWidget(chip);
    };
    option(QStringLiteral("ai_option_plate"), QStringLiteral("حفظ بشقاب اصلی"), AppIcon::dinnerDining,
           options_.preservePlate, true, [this](bool on) {
               options_.preservePlate = on;
               rebuild();
           });
    option(QStringLiteral("ai_option_steam"), QStringLiteral("افکت بخار گرم"), AppIcon::grain, options_.addSteam, true,
           [this](bool on) {
               options_.addSteam = on;
               rebuild();
           });
    // Only shows or hides the field: notes already typed stay in the options.
    option(QStringLiteral("ai_option_notes_toggle"),
           showNotes_ ? QStringLiteral("بستن یادداشت") : QStringLiteral("+ یادداشت سبک"), AppIcon::edit, showNotes_,
           false, [this](bool on) {
               showNotes_ = on;
               rebuild();
           });
    col->addWidget(optionHost);
    // The first text is the label; the second is what goes into the options and on to the
    // generator. The chosen mood is recognised by that second text, so no two entries may share
    // it.
    static const QList<std::pair<QString, QString>> moods = {
        {QStringLiteral("نور گرم غروب"), QStringLiteral("warm sunset golden light")},
        {QStringLiteral("استودیو مدرن و روشن"), QStringLiteral("crisp bright daylight studio lighting")},
        {QStringLiteral("رستوران شب و مجلل"), QStringLiteral("moody ambient luxury evening dining glow")},
        {QStringLiteral("فضای باز کافه"), QStringLiteral("natural outdoor cafe patio dappled sunlight")}};
    // The moods scroll sideways on a narrow sheet rather than squeeze; one at most is chosen.
    auto *moodRow = new ChipRow(QStringLiteral("ai_option_moods"), 0, content_);
    int moodIndex = 0;
    for (const auto &[label, mood] : moods) {
        const bool on = options_.lightingMood && *options_.lightingMood == mood;
        auto *chip = new AppSelectableChip(label, on, moodRow->content());
        chip->setObjectName(QStringLiteral("ai_option_mood_%1").arg(moodIndex++));
        chip->setFontSize(11);
        // There is a single optional mood, so choosing one replaces the last, and switching the
        // chosen chip off leaves none.
        chip->setOnSelected([this, mood](bool selected) {
            if (selected)
                options_.lightingMood = mood;
            else
                options_.lightingMood.reset();
            rebuild();
        });
        moodRow->addChip(chip);
    }
    col->addWidget(moodRow);
    if (showNotes_) {
        // Two lines at most, 150 characters at most, counted under the field.
        auto *field = new AppTextField(nullptr, content_);
        field->setObjectName(QStringLiteral("ai_option_notes"));
        field->setHint(QStringLiteral("توضیحات سبک دلخواه (مثلاً: بشقاب مشکی مات، دستمال کتان)"));
        field->setMaxLines(2);
        field->setMinLines(2);
        field->setInputFormatters({std::make_shared<NotesLengthLimit>()});
        // Filled before textChanged is connected, so opening the field does not write to the
        // options: notes never typed stay unset rather than becoming an empty text.
        field->controller()->setText(options_.customNotes.value_or(QString()).left(kNotesMaxLength));
        auto *counter = new QLabel(content_);
        counter->setObjectName(QStringLiteral("ai_option_notes_counter"));
        // AlignAbsolute keeps the counter on the left; without it Qt would swap left and right in
        // a right-to-left layout.
        counter->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        counter->setFont(AppTypography::font(11));
        const auto count = [counter](const QString &t) {
            counter->setText(common::toPersianDigits(QStringLiteral("%1/%2").arg(t.size()).arg(kNotesMaxLength)));
        };
        count(field->controller()->text());
        // Typing updates the option and the counter directly. A rebuild here would replace the
        // field under the cursor at every keystroke.
        connect(field->controller(), &AppTextController::textChanged, this, [this, count](const QString &t) {
            options_.customNotes = t;
            count(t);
        });
        col->addWidget(field);
        col->addWidget(counter);
    }

    col->addStretch(1);
    rebuildFooter();
}

// Runs at the end of each rebuild, so the buttons match the preview: one generate button until
// there is a result, then the two ways to accept it and the way to reject it.
void FoodAiEnhanceSheet::rebuildFooter() {
    if (!footer_) return;
    auto *col = freshColumn(footer_, QMargins(), 6);
    QWidget *host = footer_;
    if (!result_) {
        auto *go =
            new AppButton(generating_ ? QStringLiteral("در حال پخت و پز...") : QStringLiteral("تولید و ارتقای تصویر"),
                          AppButtonType::ai, AppIcon::sparkle, host);
        go->setObjectName(QStringLiteral("ai_enhance_generate"));
        // Matches the check in generate(), which turns away a second start even if it does not
        // come from this button.
        go->setEnabled(!generating_);
        connect(go, &QAbstractButton::clicked, this, &FoodAiEnhanceSheet::generate);
        col->addWidget(go);
    } else {
        auto *row = new QHBoxLayout;
        auto *main = new AppButton(QStringLiteral("تایید و تصویر اصلی"), AppButtonType::ai, AppIcon::check, host);
        main->setObjectName(QStringLiteral("ai_enhance_accept_main"));
        connect(main, &QAbstractButton::clicked, this, [this] { accept(AiImageEnhancementAction::replaceMain); });
        auto *gallery =
            enhanceButton(QStringLiteral("افزودن به گالری"), QStringLiteral("ai_enhance_accept_gallery"), host, false);
        gallery->setIcon(AppIcons::icon(AppIcon::addPhoto, 18, aiPurple(host)));
        connect(gallery, &QPushButton::clicked, this, [this] { accept(AiImageEnhancementAction::addToGallery); });
        // The stretch factors share the row about 3 to 2 in favour of the main action.
        row->addWidget(main, 3);
        row->addWidget(gallery, 2);
        col->addLayout(row);
        auto *undo =
            new AppButton(QStringLiteral("رد تغییرات و تنظیم مجدد"), AppButtonType::dangerText, AppIcon::close, host);
        undo->setObjectName(QStringLiteral("ai_enhance_reject"));
        connect(undo, &QAbstractButton::clicked, this, &FoodAiEnhanceSheet::reject);
        col->addWidget(undo, 0, Qt::AlignHCenter);
    }
}

void FoodAiEnhanceSheet::generate() {
    if (generating_) return;
    // runGeneration() reads *selected_ without a check of its own, so an empty choice has to stop
    // here.
    if (!selected_) {
        QiroToast::showError(
            QStringLiteral("قالب انتخاب نشده است"), this,
            QStringLiteral("لطفاً ابتدا یکی از قالب‌ها را انتخاب نمایید."));
        return;
    }
    // Set before the rebuild, which then shows the chef and disables the button, and before the
    // task starts, because the task itself clears the flag when it ends.
    generating_ = true;
    rebuild();
    common::spawn(runGeneration(), QStringLiteral("ai_enhance.generate"));
}

// All it needs is copied out of the sheet before the wait, because the sheet may be closed
// meanwhile. This also fixes the request: options or a template changed during the run do not
// affect it.
QCoro::Task<void> FoodAiEnhanceSheet::runGeneration() {
    const std::shared_ptr<bool> alive = alive_;
    AiImageRepository &repo = deps_.templates.repository();
    InteractionTracker *tracker = deps_.tracker;
    const QString foodId = request_.foodId;
    const QString templateId = *selected_;
    const AiImageCustomizationOptions options = options_;
    const std::optional<QString> staged = request_.sourceStagedUploadId;
    const std::optional<QString> url = request_.sourceImageUrl;
    std::optional<AiImageGenerationResult> result;
    std::optional<QString> failure;
    try {
        result = co_await repo.generateEnhancedImage(foodId, options, staged, url, templateId);
        // Uses only the local copies, so a finished generation is tracked even if the sheet has
        // been closed.
        if (tracker)
            tracker->trackAction(QStringLiteral("generate_image"), templateId, QStringLiteral("ai_image_template"),
                                 Json::object({{"food_id", foodId.toStdString()}}));
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is not a failed generation, so it leaves the coroutine here, with no
        // message and without touching the sheet.
        throw;
    } catch (const AppError &e) {
        failure = e.message();
    } catch (...) {
    }
    // A failure without a message of its own still says what failed.
    if (!result && (!failure || failure->trimmed().isEmpty()))
        failure = QStringLiteral("خطا در ارتقای تصویر با هوش مصنوعی. لطفاً دوباره تلاش نمایید.");
    // The members may be used again only after this check; everything above it works without them.
    if (!*alive) co_return;
    generating_ = false;
    // After a failure this is empty, so the rebuild goes back to the source photo and the generate
    // button. The chosen template and options are kept for another try.
    result_ = result;
    if (failure) QiroToast::showError(QStringLiteral("خطا در ارتقای هوش مصنوعی"), this, *failure);
    rebuild();
}

void FoodAiEnhanceSheet::accept(AiImageEnhancementAction action) {
    if (!result_) return;
    // A local copy, so it stays whole even if a listener clears result_. The signal goes out
    // before the sheet closes, and where no bottom sheet encloses this widget it is the only way
    // the outcome gets out.
    const AiImageEnhancementOutcome outcome{result_->imageUrl, result_->stagedId, action};
    emit outcomeChosen(outcome);
    if (auto *sheet = enclosingSheet(this)) sheet->closeWith(QVariant::fromValue(outcome));
}

// Drops only the result. Template, mood and notes stay as they were, so the user can adjust them
// and generate again.
void FoodAiEnhanceSheet::reject() {
    result_.reset();
    rebuild();
}

// A sheet dismissed without a value, or closed with a value of another type, counts as no choice
// and gives nullopt.
std::optional<AiImageEnhancementOutcome> FoodAiEnhanceSheet::outcomeOf(const std::optional<QVariant> &closedWith) {
    if (!closedWith || !closedWith->canConvert<AiImageEnhancementOutcome>()) return std::nullopt;
    return closedWith->value<AiImageEnhancementOutcome>();
}

QCoro::Task<void> FoodAiEnhanceSheet::addCustom() {
    // This sheet may be closed while the upload sheet is open, so it is checked again after the
    // wait. Without a new template the old choice stays.
    QPointer<FoodAiEnhanceSheet> self(this);
    const UploadCustomTemplateDeps deps{deps_.templates, deps_.tracker};
    const std::optional<AiImageTemplate> created = co_await UploadCustomTemplateSheet::show(this, deps);
    if (self && created) self->selectTemplate(created->id);
}

QCoro::Task<std::optional<AiImageEnhancementOutcome>> FoodAiEnhanceSheet::show(QWidget *context, FoodAiEnhanceDeps deps,
                                                                               FoodAiEnhanceRequest request) {
    // Read from the caller's widget now, because the header icon is created without a parent whose
    // theme it could use.
    const QColor purple = aiPurple(context);
    // Captures copies, so the builder does not depend on this function's arguments when it is
    // called.
    const std::function<QWidget *()> builder = [deps, request, purple]() -> QWidget * {
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("ارتقای تصویر با هوش مصنوعی");
        p.subtitle = request.foodName;
        auto *spark = new QLabel;
        spark->setObjectName(QStringLiteral("ai_enhance_header_icon"));
        spark->setPixmap(AppIcons::icon(AppIcon::sparkle, 24, purple).pixmap(24, 24));
        p.leading = spark;
        p.isFullScreen = true;
        auto *sheet = new FoodAiEnhanceSheet(deps, request);
        p.body = sheet;
        // The footer is handed over separately from the body, but the enhance sheet keeps its
        // pointer and goes on refilling it in rebuildFooter().
        p.footer = sheet->footer();
        return new QiroBottomSheet(p);
    };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    // Waits here until the bottom sheet closes; the value given to closeWith() in accept() comes
    // back as a QVariant for outcomeOf() to unpack.
    const auto closed = co_await QiroBottomSheet::show(context, builder, options);
    co_return outcomeOf(closed);
}

} // namespace qiro::app::assistant
