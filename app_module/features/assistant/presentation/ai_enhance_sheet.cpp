#include "features/assistant/presentation/ai_enhance_sheet.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/platform/media/image_picker.h"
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

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>

#include <cmath>
#include <numbers>

namespace qiro::app::assistant {

namespace {

// The assistant's purple, from the theme the widget sits in.
QColor aiPurple(const QWidget *w) { return AppTheme::of(w).colors.tertiary; }

// Photos sit on a dark backdrop and under dark pills in both themes.
QColor photoScrim(const QWidget *w, qreal opacity) { return withOpacity(AppTheme::of(w).colors.scrim, opacity); }

QPushButton *enhanceButton(const QString &text, const QString &name, QWidget *parent, bool filled = true) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppTypography::font(13, 700));
    const ColorScheme &c = AppTheme::of(parent).colors;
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

constexpr int kNotesMaxLength = 150;

// Stops the style notes at their limit: an edit past it is not taken.
class NotesLengthLimit : public TextInputFormatter {
public:
    TextEditValue formatEditUpdate(const TextEditValue &oldValue, const TextEditValue &newValue) const override {
        return newValue.text.size() > kNotesMaxLength ? oldValue : newValue;
    }
};

// The icon of a template category in both sheets' chip rows.
AppIcon categoryIcon(const QString &key) {
    static const QHash<QString, AppIcon> icons{
        {QStringLiteral("all"), AppIcon::grid},
        {QStringLiteral("plates"), AppIcon::dinnerDining},
        {QStringLiteral("boards"), AppIcon::fastfood},
        {QStringLiteral("bowls"), AppIcon::ramenDining},
        {QStringLiteral("cold_drinks"), AppIcon::localBar},
        {QStringLiteral("hot_drinks"), AppIcon::coffee},
        {QStringLiteral("desserts"), AppIcon::icecream},
    };
    return icons.value(key, AppIcon::none);
}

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
        const qreal side = std::min(width(), height());
        const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
        QPainterPath round;
        round.addRoundedRect(box, 16, 16);
        p.setClipPath(round);
        if (!source_.isNull()) {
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
        setCheckable(true);
        setChecked(selected);
        setAccessibleName(t.title);
        const QUrl url(t.thumbnailUrl);
        if (url.isValid() && !t.thumbnailUrl.isEmpty()) {
            QPointer<AiTemplateCard> self(this);
            NetworkImageLoader::shared().load(url, this, [self](const QImage &img) {
                if (!self) return;
                self->image_ = img;
                self->failed_ = img.isNull();
                self->update();
            });
        } else {
            failed_ = true;
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        const QColor accent = t.colors.primary;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(2, 2, -2, -2);
        QPainterPath round;
        round.addRoundedRect(card, 12, 12);
        if (emphasis_ > 0) {
            QColor glow = accent;
            glow.setAlphaF(0.18 * emphasis_);
            p.setPen(QPen(glow, 6));
            p.drawPath(round);
        }
        p.fillPath(round, t.colors.surface);
        const QRectF pic(card.left(), card.top(), card.width(), card.height() - 30);
        p.save();
        p.setClipPath(round);
        if (!image_.isNull()) {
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
            const QRectF badge(pic.right() - 28, pic.bottom() - 28, 22, 22);
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(badge);
            AppIcons::paint(p, AppIcon::check, badge.adjusted(4, 4, -4, -4), Qt::white);
        }
        const QColor rest = t.colors.outlineVariant;
        const QColor edge = QColor::fromRgbF(rest.redF() + (accent.redF() - rest.redF()) * emphasis_,
                                             rest.greenF() + (accent.greenF() - rest.greenF()) * emphasis_,
                                             rest.blueF() + (accent.blueF() - rest.blueF()) * emphasis_);
        p.setPen(QPen(edge, 1 + 1.5 * emphasis_));
        p.setBrush(Qt::NoBrush);
        p.drawPath(round);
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
    bool selected_;
    qreal emphasis_; // 0: the resting border, 1: the chosen card's
    bool failed_ = false;
    QImage image_;

public:
    qreal emphasis() const { return emphasis_; }
};

QiroBottomSheet *enclosingSheet(QWidget *w) {
    for (; w; w = w->parentWidget())
        if (auto *s = qobject_cast<QiroBottomSheet *>(w)) return s;
    return nullptr;
}

} // namespace

// ---- template list ----

AiImageTemplates::AiImageTemplates(AiImageRepository &repo, QObject *parent) : QObject(parent), repo_(repo) {}

AiImageTemplates::~AiImageTemplates() { *alive_ = false; }

void AiImageTemplates::ensureLoaded() {
    if (started_) return;
    started_ = true;
    common::spawn(load(), QStringLiteral("ai_image_templates.load"));
}

QCoro::Task<void> AiImageTemplates::load() {
    const std::shared_ptr<bool> alive = alive_;
    loading_ = true;
    QList<AiImageTemplate> loaded;
    bool failed = false;
    try {
        loaded = co_await repo_.getTemplates();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        // Not loaded: the sheet shows no templates.
        failed = true;
    }
    if (!*alive) co_return;
    loading_ = false;
    failed_ = failed;
    list_ = loaded;
    emit changed();
}

QCoro::Task<AiImageTemplate> AiImageTemplates::addCustomTemplate(QString aspectRatio, QString category,
                                                                 QString fileName, std::optional<QByteArray> imageBytes,
                                                                 QString promptHint, QString title) {
    const std::shared_ptr<bool> alive = alive_;
    const AiImageTemplate created =
        co_await repo_.createCustomTemplate(aspectRatio, category, fileName, imageBytes, promptHint, title);
    // A list still loading, or one that failed to load, is left as it is.
    if (*alive && !loading_ && !failed_) {
        list_.prepend(created);
        emit changed();
    }
    co_return created;
}

QCoro::Task<void> AiImageTemplates::deleteTemplate(QString id) {
    const std::shared_ptr<bool> alive = alive_;
    const QList<AiImageTemplate> before = list_;
    list_.removeIf([&](const AiImageTemplate &t) { return t.id == id; });
    emit changed();
    try {
        co_await repo_.deleteCustomTemplate(id);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        if (*alive) {
            list_ = before;
            emit changed();
        }
        throw;
    }
}

// ---- cooking loader ----

QImage AiCookingLoader::chefFrame(int index, int size, bool dark) {
    // Six poses of a round chef stirring a pot: wind up, stir, speed up,
    // splash, flourish, recover. Drawn here; no outside art.
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 175.0, size / 175.0);
    // Line art in one ink on the dark theme; in colour on the light one.
    const ThemeData &t = AppTheme::forBrightness(dark);
    const QColor ink = t.colors.inverseSurface;
    const QColor skin = dark ? ink : QColor(0xF5C9A0); // the chef's face, fixed by the drawing
    const QColor coat = dark ? ink : t.colors.surface;
    const qreal swing[] = {-30, 0, 25, 50, 70, 10};
    const qreal bob[] = {0, -2, -4, -6, -3, 0};
    p.translate(0, bob[index % 6]);
    p.setPen(QPen(ink, 3));
    // Hat.
    p.setBrush(coat);
    p.drawEllipse(QRectF(62, 14, 24, 20));
    p.drawEllipse(QRectF(76, 10, 26, 24));
    p.drawEllipse(QRectF(90, 14, 24, 20));
    p.drawRect(QRectF(68, 28, 40, 12));
    // Head.
    p.setBrush(skin);
    p.drawEllipse(QRectF(66, 38, 44, 40));
    p.setBrush(ink);
    p.drawEllipse(QRectF(78, 52, 4, 5));
    p.drawEllipse(QRectF(94, 52, 4, 5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(80, 58, 16, 10), 200 * 16, 140 * 16);
    // Body.
    p.setBrush(coat);
    p.drawRoundedRect(QRectF(60, 78, 56, 52), 18, 18);
    // Arm and spoon, swinging.
    p.save();
    p.translate(112, 92);
    p.rotate(swing[index % 6]);
    p.drawLine(QPointF(0, 0), QPointF(24, 18));
    p.drawLine(QPointF(24, 18), QPointF(30, 44));
    p.setBrush(ink);
    p.drawEllipse(QRectF(26, 42, 9, 6));
    p.restore();
    // Pot.
    p.setBrush(t.colors.onSurfaceVariant);
    p.drawRoundedRect(QRectF(96, 128, 60, 34), 8, 8);
    p.drawLine(QPointF(92, 132), QPointF(160, 132));
    // Steam and splash grow with the pose.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(dark ? ink : t.colors.outline, 2.5, Qt::SolidLine, Qt::RoundCap));
    const int puffs = 1 + index % 4;
    for (int i = 0; i < puffs; ++i)
        p.drawArc(QRectF(104 + i * 12, 104 - (i % 2) * 6, 10, 18), 90 * 16, 180 * 16);
    if (index == 3 || index == 4) {
        p.setBrush(t.colors.tertiary);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(140, 112, 6, 6));
        p.drawEllipse(QRectF(150, 104, 5, 5));
        p.drawEllipse(QRectF(100, 108, 5, 5));
    }
    return img;
}

AiCookingLoader::AiCookingLoader(const QString &message, common::Clock &clock, QWidget *parent)
    : QWidget(parent),
      message_(message),
      clock_(clock),
      frames_(clock.createTimer()),
      dots_(clock.createTimer()),
      motion_(clock.createTimer()),
      started_(clock.steadyNow()),
      frameChangedAt_(started_) {
    setObjectName(QStringLiteral("ai_cooking_loader"));
    setMinimumSize(200, 220);
    // Every frame is drawn ahead, so a change never waits for a picture.
    for (int i = 0; i < 6; ++i) {
        cache_[0] << chefFrame(i, 175, false);
        cache_[1] << chefFrame(i, 175, true);
    }
    frames_->onTimeout([this] {
        previousFrame_ = frame_;
        frame_ = (frame_ + 1) % 6;
        frameChangedAt_ = clock_.steadyNow();
        update();
    });
    motion_->onTimeout([this] { update(); });
    motion_->start(std::chrono::milliseconds(33));
    dots_->onTimeout([this] {
        dotCount_ = dotCount_ % 3 + 1;
        update();
    });
    frames_->start(std::chrono::milliseconds(850));
    dots_->start(std::chrono::milliseconds(450));
}

AiCookingLoader::~AiCookingLoader() {
    frames_->stop();
    dots_->stop();
    motion_->stop();
}

void AiCookingLoader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    const bool dark = t.isDark;
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(t.colors.outlineVariant, 1));
    p.setBrush(t.scaffoldBackground);
    p.drawRoundedRect(box, 16, 16);
    const double ms = std::chrono::duration<double, std::milli>(clock_.steadyNow() - started_).count();
    // The pulse: 0 to 1 and back, 2400 ms each way.
    const double phase = std::fmod(ms, 4800.0) / 2400.0;
    const double pulse = phase <= 1 ? phase : 2 - phase;
    const QPointF centre(box.center().x(), box.top() + 10 + 87.5);
    const qreal glowR = 110 * (0.95 + 0.1 * pulse);
    QRadialGradient glow(centre, glowR);
    const double alpha = 0.08 + 0.06 * pulse;
    glow.setColorAt(0, withOpacity(t.colors.tertiary, alpha));
    glow.setColorAt(0.55, withOpacity(t.accent.solid, alpha / 2));
    glow.setColorAt(1, withOpacity(t.accent.solid, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, glowR, glowR);
    // Eight sparkles breathing in turn, each by its own phase, over a 2 s turn.
    // Sparkles in the purples and the amber; the white one is softened on the dark theme.
    enum Tone { violet, amber, purple, lilac, white };
    struct Star {
        qreal x, y, size;
        Tone tone;
        double phase;
    };
    static const Star stars[] = {{-0.7, -0.65, 20, violet, 0},    {0.65, -0.7, 16, amber, 0.25},
                                 {-0.82, -0.05, 14, purple, 0.5}, {0.78, -0.15, 22, lilac, 0.75},
                                 {-0.65, 0.55, 17, amber, 0.35},  {0.7, 0.58, 15, violet, 0.6},
                                 {0.1, -0.85, 13, white, 0.15},   {-0.2, 0.75, 16, purple, 0.85}};
    const QColor tones[] = {t.accent.solid, t.status.warning, t.colors.tertiary,
                            dark ? t.accent.ink : t.accent.strongBorder,
                            dark ? withOpacity(t.colors.onPrimary, 0.7) : t.colors.onPrimary};
    const double turn = std::fmod(ms, 2000.0) / 2000.0;
    for (const Star &star : stars) {
        double whole = 0;
        const double a = std::numbers::pi * std::modf(turn + star.phase, &whole);
        const double sine = std::sin(a);
        const double opacity = 0.95 * sine;
        if (opacity < 0.05) continue;
        const QColor ink = tones[star.tone];
        const qreal size = star.size * (0.4 + 0.7 * sine);
        const QPointF at(box.center().x() + star.x * box.width() / 2, box.center().y() + star.y * box.height() / 2);
        p.save();
        p.setOpacity(opacity);
        p.translate(at);
        p.rotate(qRadiansToDegrees(a / 2));
        AppIcons::paint(p, AppIcon::sparkle, QRectF(-size / 2, -size / 2, size, size), ink, false);
        p.restore();
    }
    // The chef, breathing with the pulse; a new pose fades in over 250 ms, growing from 0.96.
    const qreal side = std::min<qreal>(175, std::min(box.width(), box.height() - 40)) * (0.98 + 0.04 * pulse);
    const QRectF frame(centre.x() - side / 2, centre.y() - side / 2, side, side);
    const double fade = std::clamp(
        std::chrono::duration<double, std::milli>(clock_.steadyNow() - frameChangedAt_).count() / 250.0, 0.0, 1.0);
    const double eased = fade < 0.5 ? 4 * fade * fade * fade : 1 - std::pow(-2 * fade + 2, 3) / 2;
    if (eased < 1 && previousFrame_ != frame_) {
        p.setOpacity(1 - eased);
        p.drawImage(frame, cache_[dark][previousFrame_]);
    }
    p.setOpacity(previousFrame_ != frame_ ? eased : 1.0);
    const qreal grow = 0.96 + 0.04 * eased;
    p.drawImage(QRectF(frame.center().x() - frame.width() * grow / 2, frame.center().y() - frame.height() * grow / 2,
                       frame.width() * grow, frame.height() * grow),
                cache_[dark][frame_]);
    p.setOpacity(1);
    // The caption on a pill 24 px above the foot, a small sparkle before it.
    const QFont captionFont = AppTypography::font(12, 700);
    const QString caption = message_ + QString(dotCount_, u'.');
    const QString widest = message_ + QStringLiteral("...");
    const qreal pillW = QFontMetrics(captionFont).horizontalAdvance(widest) + 44;
    const QRectF pill(box.center().x() - pillW / 2, box.bottom() - 24 - 28, pillW, 28);
    p.setPen(QPen(dark ? t.accent.border : withOpacity(t.accent.strongBorder, 0.35), 1));
    p.setBrush(dark ? withOpacity(t.colors.scrim, 0.45) : withOpacity(t.colors.surface, 0.85));
    p.drawRoundedRect(pill, 14, 14);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF sparkRect(rtl ? pill.right() - 26 : pill.left() + 12, pill.center().y() - 7, 14, 14);
    AppIcons::paint(p, AppIcon::sparkle, sparkRect, t.colors.tertiary, rtl);
    p.setPen(dark ? t.colors.onSurface : t.accent.ink);
    p.setFont(captionFont);
    p.drawText(pill.adjusted(rtl ? 10 : 30, 0, rtl ? -30 : -10, 0),
               int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::AlignAbsolute), caption);
}

// ---- before and after ----

AiBeforeAfterSlider::AiBeforeAfterSlider(QImage before, QUrl after, common::Clock &clock, QWidget *parent)
    : QWidget(parent),
      before_(std::move(before)),
      clock_(clock),
      frames_(clock.createTimer()),
      started_(clock.steadyNow()),
      lastTick_(started_) {
    setObjectName(QStringLiteral("ai_before_after"));
    setMinimumSize(200, 200);
    setCursor(Qt::SizeHorCursor);
    frames_->onTimeout([this] { tick(); });
    hasUrl_ = after.isValid() && !after.isEmpty();
    if (hasUrl_) {
        loading_ = true;
        animate();
        QPointer<AiBeforeAfterSlider> self(this);
        NetworkImageLoader::shared().load(after, this, [self](const QImage &img) {
            if (!self) return;
            self->after_ = img;
            self->afterFailed_ = img.isNull();
            self->loading_ = false;
            self->update();
        });
    }
}

AiBeforeAfterSlider::~AiBeforeAfterSlider() = default;

void AiBeforeAfterSlider::setPosition(qreal p) {
    position_ = std::clamp(p, 0.0, 1.0);
    animate();
    update();
}

// Frames run while the spinner turns or a corner label is still fading.
void AiBeforeAfterSlider::animate() {
    if (frames_->isActive()) return;
    lastTick_ = clock_.steadyNow();
    frames_->start(std::chrono::milliseconds(16));
}

void AiBeforeAfterSlider::tick() {
    const auto now = clock_.steadyNow();
    const qreal step = std::chrono::duration<double, std::milli>(now - lastTick_).count() / kLabelFadeMs;
    lastTick_ = now;
    const auto toward = [step](qreal &value, bool shown) {
        value = shown ? std::min(1.0, value + step) : std::max(0.0, value - step);
    };
    toward(aiLabel_, position_ > 0.22);
    toward(sourceLabel_, position_ < 0.78);
    const bool settled = aiLabel_ == (position_ > 0.22 ? 1.0 : 0.0) && sourceLabel_ == (position_ < 0.78 ? 1.0 : 0.0);
    if (settled && !loading_) frames_->stop();
    update();
}

void AiBeforeAfterSlider::mousePressEvent(QMouseEvent *e) {
    if (width() > 0) setPosition(e->position().x() / width());
}
void AiBeforeAfterSlider::mouseMoveEvent(QMouseEvent *e) {
    if (width() > 0) setPosition(e->position().x() / width());
}

void AiBeforeAfterSlider::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath clip;
    clip.addRoundedRect(r, 16, 16);
    p.setClipPath(clip);
    p.fillRect(r, Qt::black);
    const auto fill = [&](const QImage &img) {
        if (img.isNull()) return;
        const QImage scaled = img.scaled(r.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(QPointF(r.center().x() - scaled.width() / 2.0, r.center().y() - scaled.height() / 2.0), scaled);
    };
    // A photo's frame: a dark backdrop with faint white glyphs, the same in both themes.
    const ThemeData &media = AppTheme::of(this);
    const QColor photoBackdrop = media.mediaSurface;
    const QColor faint = withOpacity(media.onMedia, 0.43);
    const auto glyph = [&](AppIcon icon, QPointF centre, qreal size) {
        AppIcons::paint(p, icon, QRectF(centre - QPointF(size / 2, size / 2), QSizeF(size, size)), faint, false);
    };
    if (!before_.isNull())
        fill(before_);
    else
        glyph(AppIcon::fastfood, r.center(), 40);
    const qreal x = std::clamp(r.width() * position_, 0.0, r.width());
    p.save();
    p.setClipRect(QRectF(0, 0, x, r.height()), Qt::IntersectClip);
    if (!after_.isNull()) {
        fill(after_);
    } else if (loading_) {
        // A spinner in the middle of the generated side's box while the picture comes.
        p.fillRect(r, photoBackdrop);
        const double ms = std::chrono::duration<double, std::milli>(clock_.steadyNow() - started_).count();
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(r.center() - QPointF(14, 14), QSizeF(28, 28)), int(-ms * 0.36 * 16), 270 * 16);
    } else {
        p.fillRect(r, photoBackdrop);
        if (afterFailed_) {
            glyph(AppIcon::noPhotography, r.center() - QPointF(0, 14), 32);
            p.setPen(Qt::white);
            p.setFont(AppTypography::font(12, 600));
            p.drawText(QRectF(0, r.center().y() + 8, r.width(), 24), Qt::AlignCenter,
                       QStringLiteral("خطا در بارگذاری تصویر تولید شده"));
        } else {
            glyph(AppIcon::noPhotography, r.center(), 32);
        }
    }
    p.restore();
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(QPointF(x, 0), QPointF(x, r.height()));
    // The handle: a strip 48 wide kept whole inside the box, a white disc of 34 with a teal ring at its centre.
    const qreal strip = std::clamp(x - 24, 0.0, std::max(0.0, r.width() - 48));
    const QPointF knob(strip + 24, r.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(photoScrim(this, 0.16));
    p.drawEllipse(knob + QPointF(0, 2), 18, 18);
    p.setBrush(Qt::white);
    p.setPen(QPen(AppTheme::of(this).colors.primary, 2));
    p.drawEllipse(knob, 17, 17);
    AppIcons::paint(p, AppIcon::swapHoriz, QRectF(knob.x() - 9, knob.y() - 9, 18, 18),
                    AppTheme::of(this).colors.primary, false);
    const QFont labelFont = AppTypography::font(11, 700);
    p.setFont(labelFont);
    const QFontMetricsF fm(labelFont);
    // "هوش مصنوعی" with a sparkle on a purple gradient at the top left; "تصویر اولیه" on dark at the top right.
    if (aiLabel_ > 0) {
        const QString text = QStringLiteral("هوش مصنوعی");
        const QRectF box(10, 10, fm.horizontalAdvance(text) + 38, 24);
        p.setOpacity(aiLabel_);
        QLinearGradient g(box.topLeft(), box.topRight());
        g.setColorAt(0, aiPurple(this));
        g.setColorAt(1, AppTheme::of(this).accent.solid);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(box, 12, 12);
        AppIcons::paint(p, AppIcon::sparkle, QRectF(box.left() + 9, box.top() + 5, 14, 14), Qt::white, false);
        p.setPen(Qt::white);
        p.drawText(box.adjusted(26, 0, -10, 0), Qt::AlignCenter, text);
    }
    if (sourceLabel_ > 0) {
        const QString text = QStringLiteral("تصویر اولیه");
        const qreal w = fm.horizontalAdvance(text) + 20;
        const QRectF box(r.width() - w - 10, 10, w, 24);
        p.setOpacity(sourceLabel_);
        p.setPen(Qt::NoPen);
        p.setBrush(photoScrim(this, 0.63));
        p.drawRoundedRect(box, 12, 12);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, text);
    }
    p.setOpacity(1);
}

// ---- the sheet ----

FoodAiEnhanceSheet::FoodAiEnhanceSheet(FoodAiEnhanceDeps deps, FoodAiEnhanceRequest request, QWidget *parent)
    : QWidget(parent), deps_(deps), request_(std::move(request)) {
    setObjectName(QStringLiteral("food_ai_enhance_sheet"));
    if (request_.sourceImageBytes) source_ = QImage::fromData(*request_.sourceImageBytes);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(this);
    col->addWidget(content_);
    // The sheet's footer bar takes this over; until then it stays out of sight.
    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("ai_enhance_footer"));
    footer_->hide();
    connect(&deps_.templates, &AiImageTemplates::changed, this, [this] { rebuild(); });
    deps_.templates.ensureLoaded();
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

FoodAiEnhanceSheet::~FoodAiEnhanceSheet() { *alive_ = false; }

QList<AiImageTemplate> FoodAiEnhanceSheet::listed(bool system) const {
    QList<AiImageTemplate> out;
    for (const auto &t : deps_.templates.templates())
        if (t.isSystem == system && (category_ == u"all" || t.category == category_)) out << t;
    return out;
}

void FoodAiEnhanceSheet::selectTemplate(const QString &id) {
    selected_ = id;
    rebuild();
}

void FoodAiEnhanceSheet::setTab(int tab) {
    tab_ = tab;
    rebuild();
}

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

void FoodAiEnhanceSheet::rebuild() {
    const auto &all = deps_.templates.templates();
    if (!selected_ && !all.isEmpty()) selected_ = all.first().id;
    auto *col = freshColumn(content_, QMargins(16, 8, 16, 16), 10);

    // Preview: the comparison, the cooking chef or the source picture.
    QWidget *preview = nullptr;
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
        const bool chosen = selected_ && *selected_ == t.id;
        // The first cards start as they stand; later ones move from their last look.
        const bool wasChosen = shownSelected_ ? *shownSelected_ == t.id : chosen;
        auto *card = new AiTemplateCard(t, chosen, wasChosen, cards);
        connect(card, &QAbstractButton::clicked, this, [this, id = t.id] { selectTemplate(id); });
        cardRow->addWidget(card);
        if (!t.isSystem) {
            auto *del = new QPushButton(card);
            del->setObjectName(QStringLiteral("ai_template_delete_") + t.id);
            del->setToolTip(QStringLiteral("حذف قالب"));
            del->setCursor(Qt::PointingHandCursor);
            del->setIcon(AppIcons::icon(AppIcon::deleteOutline, 14, Qt::white));
            del->setIconSize(QSize(14, 14));
            del->setStyleSheet(QStringLiteral("QPushButton { background: rgba(0, 0, 0, 150); border: none; "
                                              "border-radius: 11px; }"));
            del->setFixedSize(22, 22);
            // At the card's top right corner, whatever the direction.
            del->move(card->width() - 6 - 22 - 2, 8);
            connect(del, &QPushButton::clicked, this, [this, id = t.id] {
                AiImageTemplates *list = &deps_.templates;
                common::spawn(
                    [list, id]() -> QCoro::Task<void> {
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
    shownSelected_ = selected_.value_or(QString());
    if (shown.isEmpty() && tab_ == 0) {
        auto *none = new QLabel(category_ == u"all"
                                    ? QStringLiteral("قالب سیستمی بارگذاری نشده است.")
                                    : QStringLiteral("قالبی برای این دسته‌بندی یافت نشد."),
                                cards);
        none->setObjectName(QStringLiteral("ai_enhance_no_templates"));
        cardRow->addWidget(none);
    }
    cardRow->addStretch(1);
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
        field->controller()->setText(options_.customNotes.value_or(QString()).left(kNotesMaxLength));
        auto *counter = new QLabel(content_);
        counter->setObjectName(QStringLiteral("ai_option_notes_counter"));
        counter->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        counter->setFont(AppTypography::font(11));
        const auto count = [counter](const QString &t) {
            counter->setText(common::toPersianDigits(QStringLiteral("%1/%2").arg(t.size()).arg(kNotesMaxLength)));
        };
        count(field->controller()->text());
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

void FoodAiEnhanceSheet::rebuildFooter() {
    if (!footer_) return;
    auto *col = freshColumn(footer_, QMargins(), 6);
    QWidget *host = footer_;
    if (!result_) {
        auto *go =
            new AppButton(generating_ ? QStringLiteral("در حال پخت و پز...") : QStringLiteral("تولید و ارتقای تصویر"),
                          AppButtonType::ai, AppIcon::sparkle, host);
        go->setObjectName(QStringLiteral("ai_enhance_generate"));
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
    if (!selected_) {
        QiroToast::showError(
            QStringLiteral("قالب انتخاب نشده است"), this,
            QStringLiteral("لطفاً ابتدا یکی از قالب‌ها را انتخاب نمایید."));
        return;
    }
    generating_ = true;
    rebuild();
    common::spawn(runGeneration(), QStringLiteral("ai_enhance.generate"));
}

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
        if (tracker)
            tracker->trackAction(QStringLiteral("generate_image"), templateId, QStringLiteral("ai_image_template"),
                                 Json::object({{"food_id", foodId.toStdString()}}));
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (const AppError &e) {
        failure = e.message();
    } catch (...) {
    }
    // A failure without a message of its own still says what failed.
    if (!result && (!failure || failure->trimmed().isEmpty()))
        failure = QStringLiteral("خطا در ارتقای تصویر با هوش مصنوعی. لطفاً دوباره تلاش نمایید.");
    if (!*alive) co_return;
    generating_ = false;
    result_ = result;
    if (failure) QiroToast::showError(QStringLiteral("خطا در ارتقای هوش مصنوعی"), this, *failure);
    rebuild();
}

void FoodAiEnhanceSheet::accept(AiImageEnhancementAction action) {
    if (!result_) return;
    const AiImageEnhancementOutcome outcome{result_->imageUrl, result_->stagedId, action};
    emit outcomeChosen(outcome);
    if (auto *sheet = enclosingSheet(this)) sheet->closeWith(QVariant::fromValue(outcome));
}

void FoodAiEnhanceSheet::reject() {
    result_.reset();
    rebuild();
}

std::optional<AiImageEnhancementOutcome> FoodAiEnhanceSheet::outcomeOf(const std::optional<QVariant> &closedWith) {
    if (!closedWith || !closedWith->canConvert<AiImageEnhancementOutcome>()) return std::nullopt;
    return closedWith->value<AiImageEnhancementOutcome>();
}

QCoro::Task<void> FoodAiEnhanceSheet::addCustom() {
    QPointer<FoodAiEnhanceSheet> self(this);
    const UploadCustomTemplateDeps deps{deps_.templates, deps_.tracker};
    const std::optional<AiImageTemplate> created = co_await UploadCustomTemplateSheet::show(this, deps);
    if (self && created) self->selectTemplate(created->id);
}

QCoro::Task<std::optional<AiImageEnhancementOutcome>> FoodAiEnhanceSheet::show(QWidget *context, FoodAiEnhanceDeps deps,
                                                                               FoodAiEnhanceRequest request) {
    const QColor purple = aiPurple(context);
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
        p.footer = sheet->footer();
        return new QiroBottomSheet(p);
    };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    const auto closed = co_await QiroBottomSheet::show(context, builder, options);
    co_return outcomeOf(closed);
}

// ---- custom template upload ----

namespace {

// The 16:9 picture box: the picked photo filling it, or the invitation.
class TemplateImageArea : public QAbstractButton {
public:
    explicit TemplateImageArea(QWidget *parent) : QAbstractButton(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setCursor(Qt::PointingHandCursor);
    }
    void setImage(const QImage &img) {
        image_ = img;
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return qRound(w * 9.0 / 16.0); }
    QSize sizeHint() const override { return {480, 270}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath clip;
        clip.addRoundedRect(r, 16, 16);
        p.fillPath(clip, t.colors.surfaceContainer);
        if (!image_.isNull()) {
            p.save();
            p.setClipPath(clip);
            const QSize fill = image_.size().scaled(r.size().toSize(), Qt::KeepAspectRatioByExpanding);
            const QRect target(
                QPoint(int(r.center().x() - fill.width() / 2.0), int(r.center().y() - fill.height() / 2.0)), fill);
            p.drawImage(target, image_);
            p.restore();
            // The change pill at the bottom-right corner.
            const QString label = QStringLiteral("تغییر تصویر");
            QFont f = AppTypography::font(11, 700);
            p.setFont(f);
            const int w = QFontMetrics(f).horizontalAdvance(label) + 40;
            const QRectF pill(r.right() - w - 10, r.bottom() - 38, w, 28);
            QPainterPath pp;
            pp.addRoundedRect(pill, 14, 14);
            p.fillPath(pp, photoScrim(this, 0.59));
            AppIcons::paint(p, AppIcon::refresh, QRectF(pill.right() - 26, pill.top() + 6, 16, 16), Qt::white);
            p.setPen(Qt::white);
            p.drawText(pill.adjusted(8, 0, -28, 0), Qt::AlignCenter, label);
        } else {
            const QRectF icon(r.center().x() - 20, r.center().y() - 36, 40, 40);
            AppIcons::paint(p, AppIcon::cloudUpload, icon, t.colors.primary);
            p.setPen(t.colors.onSurfaceVariant);
            p.setFont(AppTypography::font(13, 600));
            p.drawText(QRectF(r.left(), r.center().y() + 10, r.width(), 24), Qt::AlignCenter,
                       QStringLiteral("انتخاب تصویر پس‌زمینه قالب"));
        }
        p.setPen(QPen(t.colors.outlineVariant, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 16, 16);
    }

private:
    QImage image_;
};

} // namespace

UploadCustomTemplateSheet::UploadCustomTemplateSheet(UploadCustomTemplateDeps deps, QWidget *parent)
    : QWidget(parent), deps_(deps) {
    setObjectName(QStringLiteral("ai_upload_template_sheet"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::ml);

    auto *area = new TemplateImageArea(this);
    area->setObjectName(QStringLiteral("ai_upload_image"));
    connect(area, &QAbstractButton::clicked, this, [this] {
        if (!submitting_) common::spawn(pickImage(), QStringLiteral("ai_upload.pick"));
    });
    imageArea_ = area;
    col->addWidget(area);

    auto caption = [this](const QString &text) {
        auto *l = new QLabel(text, this);
        l->setFont(AppTypography::font(13, 700));
        return l;
    };
    col->addWidget(caption(QStringLiteral("عنوان قالب *")));
    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("ai_upload_title"));
    title_->setPlaceholderText(QStringLiteral("مثلاً: میز چوبی اختصاصی شعبه مرکزی"));
    col->addWidget(title_);

    col->addWidget(caption(QStringLiteral("دسته‌بندی قالب:")));
    auto *catScroll = new QScrollArea(this);
    catScroll->setFrameShape(QFrame::NoFrame);
    catScroll->setWidgetResizable(true);
    catScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    catScroll->setFixedHeight(48);
    auto *catRow = new QWidget(catScroll);
    auto *catLayout = new QHBoxLayout(catRow);
    catLayout->setContentsMargins(0, 0, 0, 0);
    catLayout->setSpacing(AppSpacing::sm);
    for (const AiTemplateCategoryDef &c : aiTemplateCategories()) {
        if (c.key == u"all") continue;
        auto *chip = new AppSelectableChip(c.label, c.key == category_, catRow);
        chip->setIcon(categoryIcon(c.key));
        chip->setObjectName(QStringLiteral("ai_upload_category_") + c.key);
        chip->setOnSelected([this, key = c.key](bool) { setCategory(key); });
        categoryChips_.append(chip);
        catLayout->addWidget(chip);
    }
    catLayout->addStretch(1);
    // Chips keep their whole labels; the row scrolls instead of squeezing.
    catRow->setMinimumWidth(catRow->sizeHint().width());
    catRow->setAutoFillBackground(false);
    catScroll->viewport()->setAutoFillBackground(false);
    catScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    catScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget "
                                            "{ background: transparent; }"));
    catScroll->setWidget(catRow);
    col->addWidget(catScroll);

    auto *ratioRow = new QHBoxLayout;
    ratioRow->setSpacing(AppSpacing::sm);
    ratioRow->addWidget(caption(QStringLiteral("نسبت تصویر:")));
    for (const QString ratio : {QStringLiteral("1:1"), QStringLiteral("16:9"), QStringLiteral("4:3")}) {
        auto *chip = new AppSelectableChip(ratio, ratio == aspectRatio_, this);
        chip->setObjectName(QStringLiteral("ai_upload_ratio_") + ratio);
        chip->setOnSelected([this, ratio](bool) { setAspectRatio(ratio); });
        ratioChips_.append(chip);
        ratioRow->addWidget(chip);
    }
    ratioRow->addStretch(1);
    col->addLayout(ratioRow);

    col->addWidget(caption(QStringLiteral("راهنمای محیطی برای هوش مصنوعی (اختیاری)")));
    hint_ = new QTextEdit(this);
    hint_->setObjectName(QStringLiteral("ai_upload_hint"));
    hint_->setAcceptRichText(false);
    hint_->setPlaceholderText(QStringLiteral("مثلاً: نور گرم زرد از سمت چپ، میز صنوبر طبیعی با بافت برجسته"));
    hint_->setFixedHeight(QFontMetrics(hint_->font()).lineSpacing() * 2 + 18);
    col->addWidget(hint_);

    connect(title_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(hint_, &QTextEdit::textChanged, this, [this] { refresh(); });

    // The sheet's footer bar takes the save button over; until then it stays out of sight.
    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("ai_upload_footer"));
    footer_->hide();
    auto *footerRow = new QHBoxLayout(footer_);
    footerRow->setContentsMargins(0, 0, 0, 0);
    save_ = new AppButton(QStringLiteral("ذخیره قالب"), AppButtonType::primary, AppIcon::check, footer_);
    save_->setObjectName(QStringLiteral("ai_upload_save"));
    connect(save_, &QAbstractButton::clicked, this, [this] { submit(); });
    footerRow->addWidget(save_);

    if (deps_.tracker) {
        QPointer<InteractionTracker> tracker(deps_.tracker);
        QTimer::singleShot(0, this, [tracker] {
            if (tracker) tracker->trackView(QStringLiteral("new"), QStringLiteral("custom_ai_image_template_sheet"));
        });
    }
}

UploadCustomTemplateSheet::~UploadCustomTemplateSheet() { *alive_ = false; }

bool UploadCustomTemplateSheet::isDirty() const {
    return !title_->text().isEmpty() || !hint_->toPlainText().isEmpty() || imageBytes_.has_value() ||
           category_ != u"plates" || aspectRatio_ != u"1:1";
}

void UploadCustomTemplateSheet::setCategory(const QString &key) {
    if (submitting_ || key == u"all") return;
    category_ = key;
    refresh();
}

void UploadCustomTemplateSheet::setAspectRatio(const QString &ratio) {
    if (submitting_) return;
    aspectRatio_ = ratio;
    refresh();
}

void UploadCustomTemplateSheet::refresh() {
    for (AppSelectableChip *chip : categoryChips_)
        chip->setSelected(chip->objectName() == QStringLiteral("ai_upload_category_") + category_);
    for (AppSelectableChip *chip : ratioChips_)
        chip->setSelected(chip->label() == aspectRatio_);
    title_->setEnabled(!submitting_);
    hint_->setEnabled(!submitting_);
    imageArea_->setCursor(submitting_ ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (save_->property("busyLabel").toBool() != submitting_) {
        save_->setProperty("busyLabel", submitting_);
        save_->setLabelAnimated(submitting_ ? QStringLiteral("در حال بارگذاری...") : QStringLiteral("ذخیره قالب"));
    }
    save_->setLoading(submitting_);
    save_->setEnabled(!submitting_);
    if (auto *sheet = enclosingSheet(this)) sheet->setHasUnsavedChanges(isDirty());
}

QCoro::Task<void> UploadCustomTemplateSheet::pickImage() {
    const std::shared_ptr<bool> alive = alive_;
    QWidget *context = this;
    const std::optional<PickedImageFile> picked = co_await AppImagePickerSheet::show(context);
    if (!*alive || !picked || picked->path.isEmpty()) co_return;
    QFile file(picked->path);
    if (!file.open(QIODevice::ReadOnly)) co_return;
    imageBytes_ = file.readAll();
    imageName_ = QFileInfo(picked->path).fileName();
    static_cast<TemplateImageArea *>(imageArea_)->setImage(QImage::fromData(*imageBytes_));
    refresh();
}

void UploadCustomTemplateSheet::submit() {
    if (submitting_) return;
    const QString title = title_->text().trimmed();
    if (title.isEmpty()) {
        QiroToast::showError(QStringLiteral("عنوان قالب الزامی است"), this,
                             QStringLiteral("لطفاً عنوانی برای قالب وارد نمایید."));
        return;
    }
    if (!imageBytes_) {
        QiroToast::showError(
            QStringLiteral("تصویر پس‌زمینه الزامی است"), this,
            QStringLiteral("لطفاً تصویر پس‌زمینه قالب را انتخاب نمایید."));
        return;
    }
    submitting_ = true;
    refresh();
    common::spawn(runSubmit(title), QStringLiteral("ai_upload.submit"));
}

QCoro::Task<void> UploadCustomTemplateSheet::runSubmit(QString title) {
    const std::shared_ptr<bool> alive = alive_;
    AiImageTemplates &templates = deps_.templates;
    InteractionTracker *tracker = deps_.tracker;
    const QString ratio = aspectRatio_, category = category_;
    const QString fileName = imageName_.value_or(QStringLiteral("custom_template.jpg"));
    const std::optional<QByteArray> bytes = imageBytes_;
    const QString hint = hint_->toPlainText().trimmed();
    std::optional<AiImageTemplate> created;
    try {
        created = co_await templates.addCustomTemplate(ratio, category, fileName, bytes, hint, title);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
    }
    if (created && tracker)
        tracker->trackAction(QStringLiteral("create_custom_template"), created->id,
                             QStringLiteral("custom_ai_image_template"),
                             Json::object({{"title", title.toStdString()},
                                           {"category", category.toStdString()},
                                           {"aspect_ratio", ratio.toStdString()}}));
    if (!*alive) co_return;
    if (created) {
        if (auto *sheet = enclosingSheet(this)) sheet->closeWith(QVariant::fromValue(*created));
        co_return;
    }
    submitting_ = false;
    refresh();
    QiroToast::showError(QStringLiteral("خطا در بارگذاری"), this, QStringLiteral("خطا در بارگذاری قالب اختصاصی."));
}

std::optional<AiImageTemplate> UploadCustomTemplateSheet::templateOf(const std::optional<QVariant> &closedWith) {
    if (!closedWith || !closedWith->canConvert<AiImageTemplate>()) return std::nullopt;
    return closedWith->value<AiImageTemplate>();
}

QCoro::Task<std::optional<AiImageTemplate>> UploadCustomTemplateSheet::show(QWidget *context,
                                                                            UploadCustomTemplateDeps deps) {
    const QColor accent = AppTheme::of(context).colors.primary;
    const std::function<QWidget *()> builder = [deps, accent]() -> QWidget * {
        QiroBottomSheet::Params p;
        auto *icon = new QLabel;
        icon->setObjectName(QStringLiteral("ai_upload_header_icon"));
        icon->setPixmap(AppIcons::icon(AppIcon::addPhoto, 24, accent).pixmap(24, 24));
        p.leading = icon;
        p.title = QStringLiteral("افزودن قالب اختصاصی");
        p.subtitle = QStringLiteral("بارگذاری پس‌زمینه و مشخصات صحنه هوش مصنوعی");
        auto *sheet = new UploadCustomTemplateSheet(deps);
        p.body = sheet;
        p.footer = sheet->footer();
        return new QiroBottomSheet(p);
    };
    const auto closed = co_await QiroBottomSheet::show(context, builder);
    co_return templateOf(closed);
}

} // namespace qiro::app::assistant
