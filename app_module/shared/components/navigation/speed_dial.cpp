#include "shared/components/navigation/speed_dial.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/navigation/tutorial_target.h"
#include "shared/widgets/keyboard_focus.h"
#include "shared/widgets/page_layer.h"

namespace qiro::app {

size_t qHash(const SpeedDialOption &o, size_t seed) { return qHashMulti(seed, int(o.icon), o.label, o.assistantTone); }

size_t qHash(const SpeedDialConfig &c, size_t seed) {
    size_t h = seed;
    for (const auto &o : c.options)
        h = qHash(o, h);
    return qHashMulti(h, int(c.mainIcon), c.tutorialKey.value_or(QString()));
}

// ---- Notifier ---------------------------------------------------------------------

SpeedDialOptionsNotifier::Token SpeedDialOptionsNotifier::newToken() {
    static std::atomic<Token> next{1};
    return next++;
}

void SpeedDialOptionsNotifier::registerConfig(Token token, SpeedDialConfig config) {
    if (!live_) return;
    owner_ = token;
    state_ = std::move(config);
    emit changed();
}

void SpeedDialOptionsNotifier::unregister(Token token) {
    if (!live_ || owner_ != token) return;
    owner_.reset();
    state_.reset();
    emit changed();
}

void SpeedDialOptionsNotifier::forceReset() {
    if (!live_) return;
    owner_.reset();
    state_.reset();
    emit changed();
}

// ---- Registrar --------------------------------------------------------------------

SpeedDialRegistrar::SpeedDialRegistrar(SpeedDialOptionsNotifier &notifier, SpeedDialConfig config, QWidget *parent)
    : QWidget(parent), notifier_(&notifier), config_(std::move(config)), token_(SpeedDialOptionsNotifier::newToken()) {
    setObjectName(QStringLiteral("speed_dial_registrar"));
    setFixedSize(0, 0);
    registerLater();
}

SpeedDialRegistrar *SpeedDialRegistrar::options(SpeedDialOptionsNotifier &notifier, QList<SpeedDialOption> options,
                                                std::optional<QString> tutorialKey, QWidget *parent) {
    return new SpeedDialRegistrar(notifier, SpeedDialConfig{std::move(options), NavGlyph::add, std::move(tutorialKey)},
                                  parent);
}

SpeedDialRegistrar::~SpeedDialRegistrar() {
    // After the current frame: a successor page registers first, and the
    // owner check keeps this late unregister from clearing its dial.
    if (!notifier_) return;
    QPointer<SpeedDialOptionsNotifier> n = notifier_;
    const auto token = token_;
    QTimer::singleShot(0, n.data(), [n, token] {
        if (n) n->unregister(token);
    });
}

void SpeedDialRegistrar::registerLater() {
    QTimer::singleShot(0, this, [this] {
        if (notifier_) notifier_->registerConfig(token_, config_);
    });
}

void SpeedDialRegistrar::setConfig(SpeedDialConfig config) {
    if (config == config_) return;
    config_ = std::move(config);
    registerLater();
}

// ---- Dial -------------------------------------------------------------------------

namespace {

qreal interval(qreal a, qreal b, qreal t, QEasingCurve::Type curve) {
    if (b <= a) return t >= b ? 1 : 0;
    return QEasingCurve(curve).valueForProgress(std::clamp((t - a) / (b - a), 0.0, 1.0));
}

constexpr int kCircle = 48;
constexpr int kOptionGap = 16;

QColor dialColor(const QWidget *w) { return AppTheme::of(w).colors.primary; }

void paintMainButton(QPainter &p, const QRectF &r, const QColor &fill, const QColor &shadow, NavGlyph icon,
                     qreal rotationDeg) {
    p.setPen(Qt::NoPen);
    for (int i = 4; i > 0; --i) { // elevation 4
        p.setBrush(withOpacity(shadow, 0.05));
        p.drawEllipse(r.adjusted(-i / 2.0, -i / 2.0 + 2, i / 2.0, i / 2.0 + 2));
    }
    p.setBrush(fill);
    p.drawEllipse(r);
    p.save();
    p.translate(r.center());
    p.rotate(rotationDeg);
    paintNavGlyph(p, icon, QRectF(-14, -14, 28, 28), Qt::white);
    p.restore();
}

} // namespace

SpeedDialFab::OptionPose SpeedDialFab::optionPose(int count, int index, qreal t, bool opening) {
    const qreal s = count > 1 ? qreal(count - 1 - index) / (count - 1) : 0.0;
    OptionPose pose;
    if (opening) {
        const qreal c = std::clamp(0.32 * s, 0.0, 0.45);
        const qreal d = std::clamp(c + 0.55, 0.0, 1.0);
        pose.scale = 0.5 + 0.5 * interval(c, d, t, QEasingCurve::OutBack);
        pose.opacity = interval(c, std::min(c + 0.35, 1.0), t, QEasingCurve::OutQuad);
        pose.slide = 0.3 * (1 - interval(c, d, t, QEasingCurve::OutCubic));
    } else {
        const qreal e = std::clamp(0.15 * s, 0.0, 0.15);
        const qreal f = std::clamp(e + 0.85, 0.0, 1.0);
        pose.scale = 0.5 + 0.5 * interval(e, f, t, QEasingCurve::InOutCubic);
        pose.opacity = interval(e, f, t, QEasingCurve::InQuad);
        pose.slide = 0.3 * (1 - interval(e, f, t, QEasingCurve::InOutCubic));
    }
    return pose;
}

// Everything the open dial draws over the window: the backdrop, the options
// and a copy of the main button whose add sign turns into a close mark.
class SpeedDialOverlay : public QWidget {
public:
    explicit SpeedDialOverlay(SpeedDialFab *fab) : QWidget(fab->window()), fab_(fab) {
        setObjectName(QStringLiteral("speed_dial_overlay"));
        markPageLayer(this);
        setLayoutDirection(fab->layoutDirection());
        setGeometry(fab->window()->rect());
        setFocusPolicy(Qt::StrongFocus);
        fab->window()->installEventFilter(this);
    }

    struct Item {
        QRectF circle, pill, hit;
    };
    QRectF buttonRect() const {
        if (!fab_) return {};
        return QRectF(fab_->mapTo(window(), QPoint(0, 0)), QSizeF(fab_->size()));
    }
    QList<Item> items() const {
        QList<Item> out;
        if (!fab_) return out;
        const QRectF b = buttonRect();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int n = int(fab_->options_.size());
        const qreal inset = (b.width() - kCircle) / 2;
        const QFontMetricsF fm(labelFont());
        for (int i = 0; i < n; ++i) {
            const qreal bottom = b.top() - (n - i - 1) * (kCircle + kOptionGap) - kOptionGap;
            const qreal top = bottom - kCircle;
            const qreal pillLen = 24 + 32 + fm.horizontalAdvance(fab_->options_[i].label) + 16;
            QRectF circle, pill;
            if (rtl) {
                const qreal start = b.right() - inset;
                circle = QRectF(start - kCircle, top, kCircle, kCircle);
                pill = QRectF(start - pillLen, top, pillLen - 24, kCircle);
            } else {
                const qreal start = b.left() + inset;
                circle = QRectF(start, top, kCircle, kCircle);
                pill = QRectF(start + 24, top, pillLen - 24, kCircle);
            }
            out.append({circle, pill, circle.united(pill)});
        }
        return out;
    }
    static QFont labelFont() { return AppTypography::font(14, 700); }
    int focused = -1;

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(o, e);
    }
    void paintEvent(QPaintEvent *) override {
        if (!fab_) return;
        const qreal t = fab_->progress();
        const bool opening = fab_->opening_;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal fade = QEasingCurve(opening ? QEasingCurve::OutQuad : QEasingCurve::OutCubic).valueForProgress(t);
        p.fillRect(rect(), withOpacity(AppTheme::of(this).colors.scrim, 0.5 * fade));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QList<Item> list = items();
        const int n = int(list.size());
        for (int i = 0; i < n; ++i) {
            const SpeedDialOption &o = fab_->options_[i];
            const SpeedDialFab::OptionPose pose = SpeedDialFab::optionPose(n, i, t, opening);
            if (pose.opacity <= 0) continue;
            const ThemeData &theme = AppTheme::of(this);
            const QColor bg = o.assistantTone ? theme.accent.surface : dialColor(fab_);
            const QColor fg = o.assistantTone ? theme.accent.solid : theme.colors.onPrimary;
            p.save();
            p.setOpacity(pose.opacity);
            const QPointF pivot(rtl ? list[i].circle.right() : list[i].circle.left(), list[i].circle.center().y());
            p.translate(pivot.x(), pivot.y() + pose.slide * kCircle);
            p.scale(pose.scale, pose.scale);
            p.translate(-pivot.x(), -pivot.y());
            // The pill, bitten by a circle 4 wider than the icon circle.
            QPainterPath pill;
            pill.addRoundedRect(list[i].pill, kCircle / 2.0, kCircle / 2.0);
            QPainterPath bite;
            const QPointF nearMid(rtl ? list[i].pill.right() : list[i].pill.left(), list[i].pill.center().y());
            bite.addEllipse(nearMid, 26, 26);
            p.fillPath(pill.subtracted(bite), bg);
            p.setPen(fg);
            p.setFont(labelFont());
            const QRectF text = rtl ? list[i].pill.adjusted(16, 0, -32, 0) : list[i].pill.adjusted(32, 0, -16, 0);
            p.drawText(text, Qt::AlignCenter, o.label);
            p.setPen(Qt::NoPen);
            p.setBrush(bg);
            p.drawEllipse(list[i].circle);
            paintNavGlyph(p, o.icon, list[i].circle.adjusted(12, 12, -12, -12), fg);
            if (i == focused && hasFocus()) {
                p.setPen(QPen(Qt::white, 2));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(list[i].hit.adjusted(-3, -3, 3, 3), 27, 27);
            }
            p.restore();
        }
        const qreal turn =
            QEasingCurve(opening ? QEasingCurve::OutCubic : QEasingCurve::InOutCubic).valueForProgress(t);
        paintMainButton(p, buttonRect().adjusted(2, 0, -2, -4), dialColor(fab_), AppTheme::of(fab_).colors.shadow,
                        fab_->mainIcon_, 45 * turn);
    }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (!fab_) return;
        const QList<Item> list = items();
        for (int i = 0; i < list.size(); ++i) {
            if (list[i].hit.contains(e->position())) return choose(i);
        }
        fab_->close(); // the backdrop or the main button
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (!fab_) return;
        const int n = int(fab_->options_.size());
        switch (e->key()) {
        case Qt::Key_Escape: fab_->close(); return;
        case Qt::Key_Up: focused = focused <= 0 ? n - 1 : focused - 1; break;
        case Qt::Key_Down:
        case Qt::Key_Tab: focused = n == 0 ? -1 : (focused + 1) % n; break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (focused >= 0 && focused < n) return choose(focused);
            fab_->close();
            return;
        default: QWidget::keyPressEvent(e); return;
        }
        update();
    }
    bool focusNextPrevChild(bool) override { return false; } // Tab moves between options

private:
    void choose(int i) {
        auto action = fab_->options_[i].onTap;
        fab_->close(std::move(action));
    }
    QPointer<SpeedDialFab> fab_;
};

SpeedDialFab::SpeedDialFab(NavGlyph mainIcon, QList<SpeedDialOption> options, QWidget *parent)
    : QWidget(parent), mainIcon_(mainIcon), options_(std::move(options)), anim_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("speed_dial_fab"));
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    KeyboardFocus::watch();
    setAccessibleName(QStringLiteral("افزودن"));
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this] {
        if (overlay_) overlay_->update();
    });
    connect(anim_, &QVariantAnimation::finished, this, [this] {
        if (opening_ || !overlay_) return;
        overlay_->hide();
        overlay_->deleteLater();
        overlay_ = nullptr;
        update();
        if (auto then = std::exchange(pendingAfterClose_, {})) then();
    });
}

SpeedDialFab::~SpeedDialFab() {
    if (overlay_) overlay_->deleteLater();
}

void SpeedDialFab::setOptions(QList<SpeedDialOption> options) {
    options_ = std::move(options); // the poses are computed per frame, so they are always fresh
    if (overlay_) overlay_->update();
}

qreal SpeedDialFab::progress() const { return anim_->currentValue().toReal(); }

void SpeedDialFab::open() {
    if (overlay_) return;
    opening_ = true;
    overlay_ = new SpeedDialOverlay(this);
    overlay_->show();
    overlay_->raise();
    overlay_->setFocus();
    update();
    anim_->stop();
    anim_->setDirection(QAbstractAnimation::Forward);
    anim_->setDuration(kOpenMs);
    anim_->setCurrentTime(0);
    anim_->start();
}

void SpeedDialFab::close(std::function<void()> then) {
    if (!overlay_) return;
    if (!opening_) { // already closing: keep the newer action
        if (then) pendingAfterClose_ = std::move(then);
        return;
    }
    opening_ = false;
    pendingAfterClose_ = std::move(then);
    // Reverse from where the dial stands over the closing duration.
    const qreal from = progress();
    anim_->stop();
    anim_->setDirection(QAbstractAnimation::Backward);
    anim_->setDuration(kCloseMs);
    anim_->setCurrentTime(int(from * kCloseMs));
    anim_->start();
}

void SpeedDialFab::paintEvent(QPaintEvent *) {
    if (overlay_) return; // the overlay draws the button while the dial is open
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintMainButton(p, QRectF(rect()).adjusted(2, 0, -2, -4), dialColor(this), AppTheme::of(this).colors.shadow,
                    mainIcon_, 0);
    if (hasFocus() && keyboardFocus_) {
        p.setPen(QPen(AppTheme::of(this).colors.onSurface, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -3));
    }
}

// The ring marks keyboard focus only: Qt also hands the focus here when the
// focused widget goes (a closed sheet, the side bar giving way to the bottom bar).
void SpeedDialFab::focusInEvent(QFocusEvent *e) {
    keyboardFocus_ = KeyboardFocus::isFromKeyboard(e);
    QWidget::focusInEvent(e);
}

void SpeedDialFab::mouseReleaseEvent(QMouseEvent *e) {
    if (rect().contains(e->position().toPoint())) open();
}

void SpeedDialFab::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        open();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- Shell slot -------------------------------------------------------------------

SpeedDialSlot::SpeedDialSlot(SpeedDialOptionsNotifier &notifier, const StateBase &isActiveState,
                             std::function<bool()> isActive, TutorialKeyRegistry *tutorials,
                             std::function<bool()> tutorialsEnabled, QWidget *parent)
    : QWidget(parent),
      notifier_(notifier),
      isActive_(std::move(isActive)),
      tutorials_(tutorials),
      tutorialsEnabled_(std::move(tutorialsEnabled)) {
    setObjectName(QStringLiteral("speed_dial_slot"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    connect(&notifier_, &StateBase::changed, this, [this] { sync(); });
    connect(&isActiveState, &StateBase::changed, this, [this] { sync(); });
    sync();
}

QSize SpeedDialSlot::sizeHint() const {
    return holder_ ? QSize(SpeedDialFab::kSize, SpeedDialFab::kSize) : QSize(0, 0);
}

void SpeedDialSlot::sync() {
    const bool active = notifier_.hasConfig() && (!isActive_ || isActive_());
    const std::optional<SpeedDialConfig> want = active ? notifier_.value() : std::nullopt;
    if (want == shown_ && (fab_ || !want)) {
        // An equal dial registered by a successor page (the same icons and
        // labels) still brings its own actions: the first page's may be gone,
        // and a tap would run them on a deleted page.
        if (fab_) fab_->setOptions(want->options);
        return;
    }
    const bool sameShape =
        fab_ && want && shown_ && want->mainIcon == shown_->mainIcon && want->tutorialKey == shown_->tutorialKey;
    shown_ = want;
    if (sameShape) {
        fab_->setOptions(want->options);
        return;
    }
    if (holder_) {
        if (fab_) fab_->close();
        holder_->hide();
        holder_->deleteLater();
        holder_ = nullptr;
        fab_ = nullptr;
    }
    if (want) {
        fab_ = new SpeedDialFab(want->mainIcon, want->options);
        holder_ =
            want->tutorialKey
                ? static_cast<QWidget *>(new TutorialTarget(*want->tutorialKey, fab_, tutorials_, tutorialsEnabled_))
                : static_cast<QWidget *>(fab_);
        layout()->addWidget(holder_);
    }
    updateGeometry();
}

} // namespace qiro::app
