#include "shared/components/qiro_theme_reveal_host.h"

#include <QApplication>
#include <QEasingCurve>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>
#include <memory>

#include "common/async/clock.h"
#include "common/async/notifier.h"
#include "common/async/spawn.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/paint_utils.h"

Q_LOGGING_CATEGORY(qiroRevealLog, "qiro.theme.reveal", QtWarningMsg)

namespace qiro::app {

qreal CircularRevealClipper::calculateMaxRadius(QSizeF s, QPointF o) {
  const qreal dx = std::max(o.x(), s.width() - o.x());
  const qreal dy = std::max(o.y(), s.height() - o.y());
  return std::sqrt(dx * dx + dy * dy);
}

QPainterPath CircularRevealClipper::clip(QSizeF s, QPointF o, qreal r) {
  QPainterPath p;
  if (r <= 0) return p;
  if (r >= calculateMaxRadius(s, o)) {
    p.addRect(QRectF(QPointF(), s));
    return p;
  }
  p.addEllipse(o, r, r);
  return p;
}

QPainterPath CircularRevealClipper::invertedClip(QSizeF s, QPointF o, qreal r) {
  QPainterPath box;
  box.addRect(QRectF(QPointF(), s));
  if (r <= 0) return box;
  if (r >= calculateMaxRadius(s, o)) return QPainterPath();
  QPainterPath c;
  c.addEllipse(o, r, r);
  return box.subtracted(c);
}

class RevealCover : public QWidget {
 public:
  explicit RevealCover(QiroThemeRevealHost* host) : QWidget(host), host_(host) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::NoFocus);
    hide();
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }  // input stays blocked
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const auto phase = host_->phase_;
    if (host_->old_.isNull()) return;
    if (phase != QiroThemeTransitionPhase::reveal && phase != QiroThemeTransitionPhase::release) {
      p.drawImage(r, host_->old_);
      return;
    }
    const qreal t = host_->anim_->currentValue().toDouble();
    const qreal radius = host_->maxRadius_ * t;
    if (!host_->target_.isNull()) {
      p.drawImage(r, host_->old_);
      p.setClipPath(CircularRevealClipper::clip(r.size(), host_->origin_, radius));
      p.drawImage(r, host_->target_);
      p.setClipping(false);
    } else {
      p.setClipPath(CircularRevealClipper::invertedClip(r.size(), host_->origin_, radius));
      p.drawImage(r, host_->old_);
      p.setClipping(false);
    }
    // A soft ring on the reveal's edge.
    if (radius > 0 && t < 1) {
      const QColor ring = host_->targetDark_ ? QColor(255, 255, 255) : QColor(0x5EBB9D);
      p.setPen(QPen(withOpacity(ring, 0.35 * (1 - t)), 3));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(host_->origin_, radius, radius);
    }
  }

 private:
  QiroThemeRevealHost* host_;
};

QiroThemeRevealHost::QiroThemeRevealHost(QWidget* content, QWidget* parent)
    : QWidget(parent), scope_(new QiroThemeTransitionScope(this)), content_(content), anim_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("qiro_theme_reveal_host"));
  content_->setParent(this);
  cover_ = new RevealCover(this);
  anim_->setStartValue(0.0);
  anim_->setEndValue(1.0);
  connect(anim_, &QVariantAnimation::valueChanged, cover_, [this] { cover_->update(); });
  connect(anim_, &QVariantAnimation::finished, this, [this] { end(true); });
}

QiroThemeRevealHost::~QiroThemeRevealHost() {
  // A sequence still waiting for its participants stops at its next check.
  ++id_;
  anim_->disconnect(this);
  anim_->stop();
}

QiroThemeRevealHost* QiroThemeRevealHost::of(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (auto* h = qobject_cast<const QiroThemeRevealHost*>(p)) return const_cast<QiroThemeRevealHost*>(h);
  return nullptr;
}

void QiroThemeRevealHost::resizeEvent(QResizeEvent*) {
  content_->setGeometry(rect());
  cover_->setGeometry(rect());
  // A resize during a reveal would misplace the pictures.
  if (isTransitioning()) cancel();
}

bool QiroThemeRevealHost::eventFilter(QObject*, QEvent*) { return false; }

void QiroThemeRevealHost::setPhase(QiroThemeTransitionPhase p) {
  phase_ = p;
  qCDebug(qiroRevealLog) << "QiroThemeRevealHost: id=" << id_ << " phase=" << toString(p);
  syncPolicy();
  emit phaseChanged(p);
}

void QiroThemeRevealHost::syncPolicy() {
  scope_->setPolicy(QiroThemeTransitionPolicy(phase_, id_, targetBrightness_));
}

std::optional<QImage> QiroThemeRevealHost::captureNow() {
  if (width() <= 0 || height() <= 0) return std::nullopt;
  const QSize noted = size();
  const qreal dpr = window() && window()->windowHandle() ? window()->windowHandle()->devicePixelRatio() : devicePixelRatioF();
  return ThemeSnapshotCapture::capture(
      budget_, QSizeF(noted), dpr,
      [this, noted](double ratio) {
        if (size() != noted) throw std::runtime_error("Capture geometry changed");
        const int w = themeSnapshotDimension(noted.width(), ratio), h = themeSnapshotDimension(noted.height(), ratio);
        QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.scale(double(w) / noted.width(), double(h) / noted.height());
        content_->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        p.end();
        return img;
      },
      [this](const QString& line) { qCDebug(qiroRevealLog) << "QiroThemeRevealHost: id=" << id_ << line; },
      [this, dpr](double used) {
        qCDebug(qiroRevealLog) << "QiroThemeRevealHost: id=" << id_ << "requestedDPR=" << dpr << "effectiveDPR=" << used
                               << "fidelity=" << (used != dpr ? "reduced" : "native") << "rgbaBytes=" << budget_.reserved();
      });
}

bool QiroThemeRevealHost::startReveal(QPoint globalOrigin, std::function<void()> onThemeChange,
                                      std::optional<bool> isTargetDark, int durationMs) {
  if (isTransitioning()) cancel();
  ++id_;
  const bool toDark = isTargetDark.value_or(!AppTheme::of(this).isDark);
  targetBrightness_ = toDark ? ThemeBrightness::dark : ThemeBrightness::light;
  setPhase(QiroThemeTransitionPhase::captureCurrent);
  auto old = captureNow();
  if (!old) {
    // No picture: switch at once.
    if (onThemeChange) onThemeChange();
    targetBrightness_.reset();
    setPhase(QiroThemeTransitionPhase::idle);
    emit finished(false);
    return false;
  }
  old_ = *old;
  origin_ = mapFromGlobal(globalOrigin);
  maxRadius_ = CircularRevealClipper::calculateMaxRadius(size(), origin_);
  targetDark_ = isTargetDark.value_or(false);
  setPhase(QiroThemeTransitionPhase::coverCurrent);
  cover_->setGeometry(rect());
  cover_->show();
  cover_->raise();
  setPhase(QiroThemeTransitionPhase::applyTarget);
  if (onThemeChange) onThemeChange();
  setPhase(QiroThemeTransitionPhase::prepareTarget);
  QCoreApplication::sendPostedEvents();
  // Runs on at once when nobody needs time to settle.
  common::spawn(finishReveal(id_, durationMs), QStringLiteral("QiroThemeRevealHost: reveal"));
  return true;
}

namespace {

struct Preparation {
  explicit Preparation(common::Clock* clock) : done(clock) {}
  QStringList pending;
  common::Notifier done;
};

QCoro::Task<void> prepareOne(ThemePreparationParticipant* participant, std::shared_ptr<Preparation> prep) {
  const QString id = participant->id();
  try {
    co_await participant->onThemePrepare();
  } catch (const std::exception& e) {
    qCWarning(qiroRevealLog).noquote() << "QiroThemeRevealHost: Participant preparation timed out or failed:" << id
                                       << e.what();
  } catch (...) {
    qCWarning(qiroRevealLog).noquote() << "QiroThemeRevealHost: Participant preparation timed out or failed:" << id;
  }
  prep->pending.removeOne(id);
  if (prep->pending.isEmpty()) prep->done.notify();
}

// Asks every participant at once and waits for all, but never longer than the cap.
QCoro::Task<void> prepareAll(QList<ThemePreparationParticipant*> participants, common::Clock* clock) {
  auto prep = std::make_shared<Preparation>(clock);
  for (auto* p : participants) prep->pending.append(p->id());
  for (auto* p : participants) common::spawn(prepareOne(p, prep), QStringLiteral("QiroThemeRevealHost: prepare"));
  if (prep->pending.isEmpty()) co_return;
  if (!co_await prep->done.wait(QiroThemeRevealHost::kPreparationCap))
    qCWarning(qiroRevealLog).noquote() << "QiroThemeRevealHost: Participant preparation timed out or failed: still"
                                       << "waiting after" << QiroThemeRevealHost::kPreparationCap.count() << "ms for"
                                       << prep->pending.join(QStringLiteral(", "));
}

}  // namespace

QCoro::Task<void> QiroThemeRevealHost::finishReveal(int id, int durationMs) {
  QPointer<QiroThemeRevealHost> self(this);
  const auto participants = scope_->participants();
  if (!participants.isEmpty()) {
    co_await prepareAll(participants, clock_ ? clock_ : &common::systemClock());
    if (!self || self->id_ != id) co_return;
    co_await qiroEndOfNextFrame();
    if (!self || self->id_ != id) co_return;
  }
  setPhase(QiroThemeTransitionPhase::captureTarget);
  cover_->hide();  // the target is captured from the live content
  if (auto target = captureNow()) target_ = *target;
  cover_->show();
  cover_->raise();
  setPhase(QiroThemeTransitionPhase::reveal);
  anim_->stop();
  anim_->setDuration(durationMs);
  QEasingCurve standard(QEasingCurve::BezierSpline);
  standard.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1, 1));
  anim_->setEasingCurve(standard);
  anim_->start();
}

void QiroThemeRevealHost::cancel() {
  if (!isTransitioning()) return;
  ++id_;  // a sequence waiting for its participants stops there
  anim_->stop();
  end(false);
}

void QiroThemeRevealHost::end(bool completed) {
  if (phase_ == QiroThemeTransitionPhase::idle) return;
  if (completed) setPhase(QiroThemeTransitionPhase::release);
  cover_->hide();
  budget_.disposeImage(old_);
  budget_.disposeImage(target_);
  targetBrightness_.reset();
  setPhase(QiroThemeTransitionPhase::idle);
  emit finished(completed);
}

ThemeToggleButton::ThemeToggleButton(std::function<bool()> isDark, std::function<void(bool)> setDark, int size,
                                     QWidget* parent)
    : QWidget(parent), isDark_(std::move(isDark)), setDark_(std::move(setDark)), recoil_(new QVariantAnimation(this)) {
  setFixedSize(size, size);
  setCursor(Qt::PointingHandCursor);
  setObjectName(QStringLiteral("theme_toggle_button"));
  recoil_->setStartValue(0.0);
  recoil_->setEndValue(1.0);
  recoil_->setDuration(220);
  connect(recoil_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void ThemeToggleButton::toggle() {
  recoil_->start();
  const bool toDark = !isDark_();
  auto* host = QiroThemeRevealHost::of(this);
  auto apply = [this, toDark] { setDark_(toDark); };
  if (host) host->startReveal(mapToGlobal(rect().center()), apply, toDark);
  else apply();
}

void ThemeToggleButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) toggle();
}

void ThemeToggleButton::paintEvent(QPaintEvent*) {
  const ThemeData& t = AppTheme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Recoil: 1 -> 0.86 in the first 40 %, back to 1 after.
  const qreal v = recoil_->state() == QAbstractAnimation::Running ? recoil_->currentValue().toDouble() : 1.0;
  const qreal scale = v < 0.4 ? 1 - 0.14 * easeOutCubic(v / 0.4) : 0.86 + 0.14 * QEasingCurve(QEasingCurve::OutElastic).valueForProgress((v - 0.4) / 0.6);
  p.translate(width() / 2.0, height() / 2.0);
  p.scale(scale, scale);
  p.translate(-width() / 2.0, -height() / 2.0);
  p.setPen(QPen(t.colors.outlineVariant, 1));
  p.setBrush(t.colors.surface);
  p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  const qreal s = width() * 0.5;
  AppIcons::paint(p, t.isDark ? AppIcon::lightMode : AppIcon::darkMode,
                  QRectF((width() - s) / 2, (height() - s) / 2, s, s), t.isDark ? QColor(0xFBBF24) : t.colors.onSurfaceVariant);
}

}  // namespace qiro::app
