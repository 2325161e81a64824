#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

#include "shared/components/qiro_modal_route.h"

namespace qiro::app {

class AppButton;

// A small centred yes-or-no dialog that can run the confirmed action itself
// while it shows a busy state.
class AppConfirmDialog : public QWidget, public QiroPopGuard {
  Q_OBJECT
 public:
  using Action = std::function<QCoro::Task<void>()>;

  AppConfirmDialog(QString title, QString message, QString confirmLabel,
                   QString cancelLabel = QStringLiteral("انصراف"), bool isDanger = false,
                   Action onConfirm = {}, bool popOnSuccess = true, QWidget* parent = nullptr);

  using QWidget::show;
  static QCoro::Task<bool> show(QWidget* context, QString confirmLabel, QString message, QString title,
                                QString cancelLabel = QStringLiteral("انصراف"), bool isDanger = false,
                                Action onConfirm = {}, bool popOnSuccess = true);
  // Opens the dialog and returns its route (tests drive it directly).
  static QiroModalRoute* open(QWidget* context, AppConfirmDialog* dialog);

  bool isBusy() const { return busy_; }
  AppButton* confirmButton() const { return confirm_; }
  AppButton* cancelButton() const { return cancel_; }

  bool canPop() const override { return !busy_; }
  void handlePop(std::optional<QVariant>) override {}

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void confirm();
  QCoro::Task<void> runConfirm();
  void setBusy(bool busy);
  Action onConfirm_;
  bool popOnSuccess_;
  bool busy_ = false;
  AppButton* confirm_;
  AppButton* cancel_;
};

// Asks before unsaved changes are thrown away; yes = discard.
QCoro::Task<bool> confirmFormDiscard(QWidget* context, QString message, QString title);

}  // namespace qiro::app
