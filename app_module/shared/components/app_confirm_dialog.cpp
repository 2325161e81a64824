#include "shared/components/app_confirm_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "common/async/spawn.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {
class WarningIcon : public QWidget {
 public:
  explicit WarningIcon(QWidget* p) : QWidget(p) { setFixedSize(22, 22); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    AppIcons::paint(p, AppIcon::warningRounded, rect(), AppTheme::of(this).colors.error);
  }
};
}  // namespace

AppConfirmDialog::AppConfirmDialog(QString title, QString message, QString confirmLabel, QString cancelLabel,
                                   bool isDanger, Action onConfirm, bool popOnSuccess, QWidget* parent)
    : QWidget(parent), onConfirm_(std::move(onConfirm)), popOnSuccess_(popOnSuccess) {
  setObjectName(QStringLiteral("app_confirm_dialog"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(24, 24, 24, 16);
  l->setSpacing(16);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  if (isDanger) titleRow->addWidget(new WarningIcon(this));
  auto* t = new ThemedLabel(title, AppTypography::font(18, 700),
                            isDanger ? ThemedLabel::ColorRole([](const ThemeData&) { return QColor(0xEF4444); })
                                     : ThemedLabel::ColorRole([](const ThemeData& th) { return th.dialogTitle; }),
                            this);
  titleRow->addWidget(t, 1);
  l->addLayout(titleRow);
  auto* m = new ThemedLabel(message, AppTypography::font(14), [](const ThemeData& th) { return th.dialogContent; }, this);
  m->setLineHeight(1.5);
  l->addWidget(m);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  cancel_ = new AppButton(cancelLabel, AppButtonType::text, AppIcon::none, this);
  confirm_ = new AppButton(confirmLabel, isDanger ? AppButtonType::danger : AppButtonType::primary, AppIcon::none, this);
  cancel_->setHeight(40);
  confirm_->setHeight(40);
  // Reading order: cancel first (right), then confirm.
  buttons->addWidget(cancel_);
  buttons->addWidget(confirm_);
  buttons->setDirection(QBoxLayout::LeftToRight);
  l->addLayout(buttons);
  connect(cancel_, &QAbstractButton::clicked, this, [this] {
    if (auto* r = QiroModalRoute::of(this)) r->pop(QVariant(false));
  });
  connect(confirm_, &QAbstractButton::clicked, this, [this] { confirm(); });
}

int AppConfirmDialog::heightForWidth(int w) const { return layout()->heightForWidth(w); }
QSize AppConfirmDialog::sizeHint() const { return layout()->sizeHint(); }

void AppConfirmDialog::setBusy(bool b) {
  busy_ = b;
  cancel_->setEnabled(!b);
  confirm_->setLoading(b);
}

void AppConfirmDialog::confirm() {
  if (busy_) return;
  if (!onConfirm_) {
    if (auto* r = QiroModalRoute::of(this)) r->pop(QVariant(true));
    return;
  }
  common::spawn(runConfirm(), QStringLiteral("[AppConfirmDialog] confirm"));
}

QCoro::Task<void> AppConfirmDialog::runConfirm() {
  QPointer<AppConfirmDialog> self(this);
  setBusy(true);
  try {
    co_await onConfirm_();
  } catch (...) {
    // The action reports its own failure; the dialog just becomes usable again.
    if (self) self->setBusy(false);
    co_return;
  }
  if (!self) co_return;
  if (self->popOnSuccess_) {
    auto* r = QiroModalRoute::of(self);
    if (r && !r->isClosing() && QiroModalRoute::top(r->parentWidget()) == r) r->pop(QVariant(true));
  }
}

void AppConfirmDialog::paintEvent(QPaintEvent*) {
  const ThemeData& t = AppTheme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  p.fillPath(path, t.dialogBackground);
  p.setPen(QPen(t.colors.outlineVariant, 1));
  p.drawPath(path);
}

QiroModalRoute* AppConfirmDialog::open(QWidget* context, AppConfirmDialog* dialog) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) {
    delete dialog;
    return nullptr;
  }
  QiroModalOptions o;
  o.presentation = QiroModalPresentation::dialog;
  o.barrier = QColor(0, 0, 0, 138);  // 54 %
  o.isDismissible = true;
  const int box = std::clamp(window->width() - 32, 280, 480);
  o.dialogMaxWidth = box + 48;
  o.dialogMargin = 0;
  o.clipDialog = false;
  return new QiroModalRoute(window, dialog, o);
}

QCoro::Task<bool> AppConfirmDialog::show(QWidget* context, QString confirmLabel, QString message, QString title,
                                         QString cancelLabel, bool isDanger, Action onConfirm, bool popOnSuccess) {
  auto* d = new AppConfirmDialog(std::move(title), std::move(message), std::move(confirmLabel),
                                 std::move(cancelLabel), isDanger, std::move(onConfirm), popOnSuccess);
  QiroModalRoute* route = open(context, d);
  if (!route) co_return false;
  const auto r = co_await route->result();
  co_return r && r->toBool();
}

QCoro::Task<bool> confirmFormDiscard(QWidget* context, QString message, QString title) {
  return AppConfirmDialog::show(context, QStringLiteral("لغو تغییرات"), std::move(message), std::move(title),
                                QStringLiteral("ادامه ویرایش"), true);
}

}  // namespace qiro::app
