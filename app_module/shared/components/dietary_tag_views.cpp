/*
 * Turns a tag's stored colour text into painted widgets, and draws the tappable tiles for
 * shortcuts and hubs. The text is parsed into an optional colour, a fallback fills in when it does
 * not parse, and luminance then decides which text colour stays readable on it or beside it. The
 * pill keeps a selected flag and the look it last left, and blends from that look to the one
 * computed for the current state while its animation runs. The card is assembled once from child
 * widgets in its constructor and passes their clicks on as its own signals. The tiles report a tap
 * on mouse release and read the theme again at each paint.
 */
#include "shared/components/dietary_tag_views.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/entity_cards.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {
// A tag that names no colour of its own is stored in the brand teal, in both themes.
const QColor kTeal(0x5EBB9D);

// Shared by both public parsers. An empty string passes the digit loop but matches neither length,
// so it ends as no colour, like 3-digit shorthand.
std::optional<QColor> parseHex(QString s) {
    s.remove(QLatin1Char('#'));
    // Checked by hand because toUInt in base 16 also takes a "0x" prefix: "0x12AB" has six
    // characters and would otherwise be read as a colour.
    for (QChar ch : s)
        if (!((ch >= u'0' && ch <= u'9') || QStringLiteral("abcdefABCDEF").contains(ch))) return std::nullopt;
    bool ok = false;
    if (s.size() == 6) {
        const uint v = s.toUInt(&ok, 16);
        // Six digits carry no alpha, so full opacity is put in the top byte: "5EBB9D" becomes
        // 0xFF5EBB9D. Without it fromRgba would give a fully transparent colour.
        if (ok) return QColor::fromRgba(0xFF000000u | v);
    } else if (s.size() == 8) {
        const uint v = s.toUInt(&ok, 16);
        // The first two digits are the alpha here, so "80FF0000" is a half-transparent red.
        if (ok) return QColor::fromRgba(v);
    }
    return std::nullopt;
}
} // namespace

// Spaces around the text are tolerated here but not in parseCardColor: " #5EBB9D" is a colour for
// the pill, while the card sees a character that is no hex digit and uses its fallback.
std::optional<QColor> DietaryTagColors::parsePillColor(const QString &text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    return parseHex(text.trimmed());
}

std::optional<QColor> DietaryTagColors::parseCardColor(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    return parseHex(text);
}

// Each sRGB channel is made linear, then weighted by how bright the eye sees it. The result runs
// from 0 for black to 1 for white; pure yellow gives 0.2126 + 0.7152 = 0.93. Alpha plays no part.
double DietaryTagColors::relativeLuminance(const QColor &c) {
    auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
}

// rgb() drops the alpha, so a translucent teal still matches the exception. With tealOnly set, a
// colour equal to the theme's primary goes through the luminance test like the rest. Yellow at
// 0.93 is above 0.6 and gets the near-black text.
QColor DietaryTagColors::textOn(const QColor &c, const ThemeData &t, bool tealOnly) {
    // Words on the tag's own stored colour: white or near-black by its lightness, in either theme.
    if (c.rgb() == kTeal.rgb() || (!tealOnly && c.rgb() == t.colors.primary.rgb())) return Qt::white;
    return relativeLuminance(c) > 0.6 ? withOpacity(Qt::black, 0.87) : QColor(Qt::white);
}

// For words in the tag's colour on its faint tint. A colour too close to the background keeps its
// hue and saturation but gets a new lightness: yellow in the light theme drops from 0.5 to 0.35. A
// grey has hue -1, which fromHslF accepts. The replaced colour is opaque; a colour within the
// limits is returned unchanged.
QColor DietaryTagColors::unselectedText(const QColor &c, bool dark) {
    const double lum = relativeLuminance(c);
    if (!dark && lum > 0.7) {
        QColor h = c.toHsl();
        return QColor::fromHslF(h.hslHueF(), h.hslSaturationF(), 0.35);
    }
    if (dark && lum < 0.25) {
        QColor h = c.toHsl();
        return QColor::fromHslF(h.hslHueF(), h.hslSaturationF(), 0.65);
    }
    return c;
}

// The animation holds no colours, just a progress from 0 to 1 that shownLook uses for blending. It
// does not start here, so a new pill is drawn in its final look at once.
DietaryTagPill::DietaryTagPill(DietaryTagData tag, bool isSelected, bool isSelectable, bool tappable, QWidget *parent)
    : QWidget(parent), tag_(std::move(tag)), selected_(isSelected), selectable_(isSelectable), tappable_(tappable) {
    setFixedHeight(28);
    if (tappable_) setCursor(Qt::PointingHandCursor);
    change_ = new QVariantAnimation(this);
    change_->setObjectName(QStringLiteral("dietaryTagPillChange"));
    change_->setDuration(kChangeMs);
    change_->setStartValue(0.0);
    change_->setEndValue(1.0);
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    // The usual ease-in-out curve. A spline segment has to end at (1, 1) so that progress finishes
    // at the end value.
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    change_->setEasingCurve(easeInOut);
    // Each step merely asks for a repaint; paintEvent reads the progress itself through shownLook.
    connect(change_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// Setting the present state again returns early, so a repeated call does not restart a running
// change.
void DietaryTagPill::setSelected(bool s) {
    if (s == selected_) return;
    // From what is drawn now, so a change inside a running one does not jump.
    from_ = shownLook();
    // Must come after from_ is taken: shownLook works from targetLook, which reads this flag, and
    // would otherwise already aim at the new state.
    selected_ = s;
    // start() does nothing on a running animation, so it is stopped first to begin again from 0.
    change_->stop();
    change_->start();
    update();
}

// The look at rest. Selected wins over selectable, and a colour that does not parse falls back to
// the theme's primary. Selected fills with the full colour; the other two use faint tints, a
// little stronger in the dark theme.
DietaryTagPill::Look DietaryTagPill::targetLook() const {
    const ThemeData &t = AppTheme::of(this);
    const QColor c = DietaryTagColors::parsePillColor(tag_.colorText).value_or(t.colors.primary);
    const QMarginsF padding(AppSpacing::s + AppSpacing::xs, AppSpacing::xs, AppSpacing::s + AppSpacing::xs,
                            AppSpacing::xs);
    if (selected_) return {c, c, 1.5, padding};
    if (selectable_) return {withOpacity(c, t.isDark ? 0.12 : 0.08), withOpacity(c, 0.45), 1.2, padding};
    return {withOpacity(c, t.isDark ? 0.18 : 0.12), withOpacity(c, 0.35), 1, padding};
}

// At rest this is simply the target, so from_ matters just while the animation runs and a theme
// switch shows at the next paint. During a change each number is blended by the eased progress:
// halfway from a selectable to a selected outline, 1.2 and 1.5 give 1.35.
DietaryTagPill::Look DietaryTagPill::shownLook() const {
    const Look to = targetLook();
    if (change_->state() != QAbstractAnimation::Running) return to;
    const qreal k = change_->currentValue().toReal();
    const auto mix = [k](const QColor &a, const QColor &b) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * k, a.greenF() + (b.greenF() - a.greenF()) * k,
                                a.blueF() + (b.blueF() - a.blueF()) * k, a.alphaF() + (b.alphaF() - a.alphaF()) * k);
    };
    const auto num = [k](qreal a, qreal b) { return a + (b - a) * k; };
    return {mix(from_.fill, to.fill), mix(from_.outline, to.outline), num(from_.outlineWidth, to.outlineWidth),
            QMarginsF(num(from_.padding.left(), to.padding.left()), num(from_.padding.top(), to.padding.top()),
                      num(from_.padding.right(), to.padding.right()),
                      num(from_.padding.bottom(), to.padding.bottom()))};
}

// Measured at weight 700 even when unselected text is drawn at 600, so the pill does not change
// width when it is selected. The 18 equals the room paintEvent takes for the check mark.
QSize DietaryTagPill::sizeHint() const {
    return {int(std::ceil(textWidth(tag_.name, AppTypography::font(12, 700)))) + 20 + 18 + 2, 28};
}

// The test uses the rounded shape, not the rectangle, so letting go in a cut-off corner or outside
// the pill emits nothing.
void DietaryTagPill::mouseReleaseEvent(QMouseEvent *e) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 14, 14);
    if (tappable_ && shape.contains(e->position())) emit tapped();
}

void DietaryTagPill::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    const QColor c = DietaryTagColors::parsePillColor(tag_.colorText).value_or(t.colors.primary);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Look look = shownLook();
    // The text colour follows selected_ directly and so switches at once, while fill and outline
    // glide.
    const QColor fg = selected_ ? DietaryTagColors::textOn(c, t) : DietaryTagColors::unselectedText(c, t.isDark);
    const qreal ow = look.outlineWidth;
    QPainterPath path;
    // Pulled in by half the pen width, since a stroke is centred on its path and its outer half
    // would be cut at the widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(ow / 2, ow / 2, -ow / 2, -ow / 2), 14, 14);
    p.fillPath(path, look.fill);
    p.setPen(QPen(look.outline, ow));
    p.drawPath(path);
    const QRectF r = QRectF(rect()) - look.padding;
    // The content is laid out from the right: the mark first, then the name in what is left. x is
    // the right edge of the room still free.
    qreal x = r.right();
    if (selected_) {
        AppIcons::paint(p, AppIcon::checkCircleOutline, QRectF(x - 14, r.center().y() - 7, 14, 14), fg);
        // The 14 px icon plus a gap of 4. The dot below takes 7 plus a gap of 5, hence 12.
        x -= 18;
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(x - 3.5, r.center().y()), 3.5, 3.5);
        x -= 12;
    }
    drawElidedText(p, QRectF(r.left(), r.top(), x - r.left(), r.height()), tag_.name,
                   AppTypography::font(12, selected_ ? 700 : 600), fg, Qt::AlignRight | Qt::AlignVCenter, true);
}

namespace {
// The circle is 14.5 wide and starts at 0.75, so its 1.5 px outline just fits the 16 px widget.
// The tag icon asks for the teal-only exception of textOn.
class Indicator : public QWidget {
public:
    Indicator(QColor c, QWidget *parent) : QWidget(parent), c_(c) { setFixedSize(16, 16); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(c_);
        p.setPen(QPen(withOpacity(c_, 0.3), 1.5));
        p.drawEllipse(QRectF(0.75, 0.75, 14.5, 14.5));
        AppIcons::paint(p, AppIcon::tag, QRectF(3.2, 3.2, 9.6, 9.6),
                        DietaryTagColors::textOn(c_, AppTheme::of(this), true));
    }

private:
    QColor c_;
};

// The large mark of the card: a faint tinted box with a solid disc of radius 21 around (45, 45).
// The 22 px icon starts at 34 so that it shares that centre.
class Swatch : public QWidget {
public:
    Swatch(QColor c, QWidget *parent) : QWidget(parent), c_(c) { setFixedSize(90, 90); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(0.75, 0.75, 88.5, 88.5), 16, 16);
        p.fillPath(box, withOpacity(c_, 0.12));
        p.setPen(QPen(withOpacity(c_, 0.3), 1.5));
        p.drawPath(box);
        p.setPen(Qt::NoPen);
        p.setBrush(c_);
        p.drawEllipse(QPointF(45, 45), 21, 21);
        AppIcons::paint(p, AppIcon::tag, QRectF(34, 34, 22, 22), DietaryTagColors::textOn(c_, AppTheme::of(this)));
    }

private:
    QColor c_;
};
} // namespace

namespace {
// The slug on its small tile: the highest surface container at 60 %, corner radius 6.
class SlugTile : public ThemedLabel {
public:
    SlugTile(const QString &slug, const QFont &font, QWidget *parent)
        : ThemedLabel(
              slug, font, [](const ThemeData &t) { return t.colors.outline; }, parent) {
        setContentsMargins(AppSpacing::insets(AppSpacing::s, AppSpacing::xxs));
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        {
            // This painter lives in a block of its own: it must be finished before the base class
            // opens another on the same widget. The tile also has to come first, or it would cover
            // the text.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(AppTheme::of(this).colors.surfaceContainerHighest, 0.6));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        ThemedLabel::paintEvent(event);
    }
};
} // namespace

// Falls back to the brand teal, whereas the pill falls back to the theme's primary.
QWidget *DietaryTagPill::indicator(const DietaryTagData &tag, QWidget *parent) {
    return new Indicator(DietaryTagColors::parsePillColor(tag.colorText).value_or(kTeal), parent);
}

// The tag is read here once and not kept, so showing changed data takes a new card. Taps on the
// inner card and clicks on the options button leave as two separate signals.
DietaryTagCard::DietaryTagCard(DietaryTagData tag, bool hasOptions, QWidget *parent) : QWidget(parent) {
    // Its faded handle is decoration: the card starts no drag.
    setProperty("qiroDragZone", QStringLiteral("none"));
    setObjectName(QStringLiteral("dietary_tag_card"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new AppCard(this, {8, 8, 8, 8});
    card->setTappable(true);
    connect(card, &AppCard::tapped, this, &DietaryTagCard::tapped);
    outer->addWidget(card);
    const QColor c = DietaryTagColors::parseCardColor(tag.colorText).value_or(AppTheme::of(parent).colors.primary);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    auto *handle = new AppIconView(
        AppIcon::dragHandle, 24, [](const ThemeData &t) { return withOpacity(t.colors.onSurfaceVariant, 0.3); }, card);
    row->addWidget(handle);
    row->addSpacing(8);
    // A plain widget without a layout, so the status chip can overlap the swatch. The chip is
    // created after the swatch and therefore stands above it.
    auto *swatchHost = new QWidget(card);
    swatchHost->setFixedSize(90, 90);
    new Swatch(c, swatchHost);
    auto *chip = tag.isActive ? AppStatusChip::active(swatchHost)
                              : AppStatusChip::inactive(QStringLiteral("غیرفعال"), swatchHost);
    // The font is set before the size is asked for, as the geometry below depends on it.
    chip->setFont(AppTypography::font(10.5, 600));
    const QSize cs = chip->sizeHint();
    // Puts the chip 4 px in from the bottom-right corner: a chip of 40 by 18 lands at (46, 68).
    chip->setGeometry(90 - 4 - cs.width(), 90 - 4 - cs.height(), cs.width(), cs.height());
    row->addWidget(swatchHost);
    row->addSpacing(12);
    auto *details = new QVBoxLayout;
    details->setSpacing(0);
    // With the matching stretch at the end, this centres the text column beside the swatch.
    details->addStretch(1);
    auto *title = new QHBoxLayout;
    title->setSpacing(AppSpacing::xs);
    auto *name = new ThemedLabel(tag.name, AppTypography::font(14, 800), roles::onSurface, card);
    name->setElide(true);
    title->addWidget(name, 1);
    // No chip comes back when the tag has a venue id but no venue name; the title then takes the
    // whole row.
    if (QWidget *venue = dietaryTagVenueChip(tag.venueName, tag.venueId, card)) title->addWidget(venue);
    details->addLayout(title);
    // A description of blanks alone counts as none and leaves no gap either.
    if (!tag.description.trimmed().isEmpty()) {
        details->addSpacing(6);
        auto *d =
            new ThemedLabel(tag.description.trimmed(), AppTypography::font(11, 500), roles::onSurfaceVariant, card);
        d->setElide(true);
        details->addWidget(d);
    }
    details->addSpacing(8);
    QFont mono(QStringLiteral("monospace"));
    mono.setPixelSize(11);
    auto *slug = new SlugTile(tag.slug, mono, card);
    slug->setObjectName(QStringLiteral("dietary_tag_slug"));
    // Aligned to the leading side so that the tile hugs the slug and does not fill the column.
    details->addWidget(slug, 0, Qt::AlignLeading);
    details->addStretch(1);
    row->addLayout(details, 1);
    auto *options = new AppIconButton(AppIcon::moreVert, 24, 36, roles::onSurfaceVariant, card);
    // Without options the button stays in place but disabled, which keeps the row's layout the
    // same.
    options->setEnabled(hasOptions);
    connect(options, &QAbstractButton::clicked, this, &DietaryTagCard::optionsTapped);
    row->addWidget(options, 0, Qt::AlignTop);
    card->contentLayout()->addLayout(row);
}

// ---- Shortcut cards and hub tiles -------------------------------------------------

AppShortcutCard::AppShortcutCard(QString title, AppIcon iconKind, QString badgeText, bool showBeacon, bool locked,
                                 QWidget *parent)
    : QWidget(parent),
      title_(std::move(title)),
      badge_(std::move(badgeText)),
      icon_(iconKind),
      beacon_(showBeacon),
      locked_(locked) {
    setCursor(locked ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // The dot is a child widget and exists just while it should be seen: a badge or a lock takes
    // its place at the leading corner. showsBeacon relies on the pointer being null otherwise.
    if (badge_.isEmpty() && !locked_ && beacon_) {
        beaconDot_ = new AppBeaconDot(8, AppTheme::of(this).colors.error, true, std::nullopt, this);
    }
}

// Can be called repeatedly with the same value: a dot is made if one is due and none exists, and
// removed in the opposite case. The wish is stored in beacon_ even when a badge or lock suppresses
// the dot.
void AppShortcutCard::setBeacon(bool on) {
    beacon_ = on;
    const bool show = badge_.isEmpty() && !locked_ && beacon_;
    if (show && !beaconDot_) {
        beaconDot_ = new AppBeaconDot(8, AppTheme::of(this).colors.error, true, std::nullopt, this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        beaconDot_->show();
    } else if (!show && beaconDot_) {
        // Hidden at once because deleteLater waits for the event loop. The pointer is cleared next
        // so that paintEvent does not move a dot that is going away.
        beaconDot_->hide();
        beaconDot_->deleteLater();
        beaconDot_ = nullptr;
    }
    update();
}

void AppShortcutCard::mouseReleaseEvent(QMouseEvent *e) {
    // A locked shortcut still reports the tap so the page can explain why.
    if (rect().contains(e->position().toPoint())) emit tapped();
}

// Painted from back to front: panel, watermark, top row, main icon, title. Locked tiles use the
// same layout with weaker colours.
void AppShortcutCard::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(r, 16, 16);
    p.fillPath(card, locked_ ? withOpacity(t.colors.surfaceContainerHighest, t.isDark ? 0.3 : 0.4) : t.colors.surface);
    p.setPen(QPen(locked_ ? withOpacity(t.dividerColor, 0.5) : t.dividerColor, 1));
    p.drawPath(card);
    const AppIcon icon = icon_;
    // Watermark: the 72 px icon set 14 px beyond the bottom-left corner, turned
    // about its own centre, cut at the rounded edge.
    p.save();
    // The clip, shift and turn apply to the watermark alone; restore() undoes them before the rest
    // is drawn.
    p.setClipPath(card);
    // Moves the origin to the icon's centre so that the rotation turns about it. On a tile 130
    // high that is (22, 108), and the 72 px square drawn around it reaches 14 px past the left and
    // bottom edges.
    p.translate(-14 + 36, height() + 14 - 36);
    p.rotate(-0.25 * 180 / M_PI);
    const QColor watermark = withOpacity(t.colors.onSurface, locked_ ? 0.02 : (t.isDark ? 0.035 : 0.025));
    const QRectF mark(-36, -36, 72, 72);
    if (iconPainter_) {
        iconPainter_(p, mark, watermark);
    } else {
        AppIcons::paint(p, icon, mark, watermark);
    }
    p.restore();
    const QRectF c = r.adjusted(10, 10, -10, -10);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Top row: badge/lock/beacon at the start, chevron at the end.
    if (!badge_.isEmpty()) {
        const QFont f = AppTypography::font(12, 700);
        // Text plus 8 px at each side, and 15 more when locked for the 12 px lock and its gap of
        // 3. A 20 px text gives 36, or 51 with the lock.
        const qreal w = textWidth(badge_, f) + 16 + (locked_ ? 15 : 0);
        const QRectF b(rtl ? c.right() - w : c.left(), c.top(), w, 22);
        QPainterPath bp;
        bp.addRoundedRect(b, 11, 11);
        p.fillPath(bp, t.colors.surfaceContainerHighest);
        QRectF tr = b.adjusted(8, 0, -8, 0);
        if (locked_) {
            AppIcons::paint(p, AppIcon::lock, QRectF(rtl ? tr.right() - 12 : tr.left(), b.center().y() - 6, 12, 12),
                            t.colors.onSurfaceVariant);
            if (rtl)
                tr.setRight(tr.right() - 15);
            else
                tr.setLeft(tr.left() + 15);
        }
        drawElidedText(p, tr, badge_, f, t.colors.onSurfaceVariant, Qt::AlignCenter, rtl);
    } else if (locked_) {
        AppIcons::paint(p, AppIcon::lock, QRectF(rtl ? c.right() - 16 : c.left(), c.top(), 16, 16),
                        withOpacity(t.colors.onSurfaceVariant, 0.7));
    }
    // Placed during painting because the spot depends on the current width and layout direction.
    if (beaconDot_) beaconDot_->move(int(rtl ? c.right() - beaconDot_->width() : c.left()), int(c.top()));
    AppIcons::paint(p, AppIcon::chevronEnd, QRectF(rtl ? c.left() : c.right() - 16, c.top(), 16, 16),
                    withOpacity(t.colors.onSurfaceVariant, locked_ ? 0.3 : 0.45), rtl);
    const qreal iconOpacity = locked_ ? 0.4 : (t.isDark ? 0.95 : 0.85);
    // A 32 px box centred across the tile, its middle 2 px above the centre.
    const QRectF iconBox(c.center().x() - 16, c.center().y() - 18, 32, 32);
    if (iconPainter_) {
        iconPainter_(p, iconBox, withOpacity(t.colors.onSurfaceVariant, iconOpacity));
    } else {
        AppIcons::paint(p, icon, iconBox, withOpacity(t.colors.onSurfaceVariant, iconOpacity));
    }
    drawElidedText(p, QRectF(c.left(), c.bottom() - 20, c.width(), 20), title_, AppTypography::font(14, 700),
                   withOpacity(t.colors.onSurface, locked_ ? 0.6 : 1.0), Qt::AlignCenter, rtl);
}

// Lays out icon, two text lines, optional chip and chevron in one row. The text column alone
// stretches, so long texts shorten before the fixed parts move.
QiroGlanceableHubTile::QiroGlanceableHubTile(AppIcon iconKind, QString title, QString subtitle, QWidget *statusChip,
                                             QWidget *parent)
    : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(AppSpacing::card());
    row->setSpacing(0);
    auto *ic = new AppIconView(iconKind, 24, roles::onSurfaceVariant, this);
    row->addWidget(ic);
    row->addSpacing(12);
    auto *col = new QVBoxLayout;
    col->setSpacing(AppSpacing::xxs);
    // One line each with an ellipsis: the tile stays one row high; the tooltip keeps the whole text.
    auto *t = new ThemedLabel(title, AppTypography::font(12, 700), roles::onSurface, this);
    auto *s = new ThemedLabel(subtitle, AppTypography::font(11, 500), roles::onSurfaceVariant, this);
    t->setElide(true);
    s->setElide(true);
    t->setToolTip(title);
    s->setToolTip(subtitle);
    col->addWidget(t);
    col->addWidget(s);
    row->addLayout(col, 1);
    if (statusChip) {
        row->addSpacing(4);
        // The tile becomes the chip's parent and so deletes it with itself. A null chip leaves out
        // its gap as well.
        statusChip->setParent(this);
        row->addWidget(statusChip);
    }
    row->addSpacing(8);
    auto *chevron = new AppIconView(
        AppIcon::chevronEnd, 20, [](const ThemeData &th) { return withOpacity(th.colors.onSurfaceVariant, 0.7); },
        this);
    row->addWidget(chevron);
}

// A release outside the tile, after dragging off it, does not count as a tap.
void QiroGlanceableHubTile::mouseReleaseEvent(QMouseEvent *e) {
    if (rect().contains(e->position().toPoint())) emit tapped();
}

void QiroGlanceableHubTile::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    paintRoundedPanel(p, rect(), 12, t.colors.surface, t.dividerColor);
}

} // namespace qiro::app
