#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace qiro::app {

class AppButton;
class ThemedLabel;

// The foot of a form: its save button, the reason it is off (under it), and
// a busy state while the save runs. A save that went through says so with
// `saved`, the one call every form makes for its success toast.
class FormSaveBar : public QWidget {
    Q_OBJECT
public:
    explicit FormSaveBar(const QString &label, QWidget *parent = nullptr);

    AppButton *button() const { return button_; }
    // Busy: the button spins and takes no press.
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    // Why the save is off ("نام الزامی است"); none turns it on.
    void setDisabledReason(const std::optional<QString> &reason);
    std::optional<QString> disabledReason() const { return reason_; }
    bool canSave() const { return !busy_ && !reason_; }

    // A sheet's foot: a bar and, beside it, an outlined cancel button that runs
    // `onCancel`; both 36 px high, named "<name>_save" and "<name>_cancel".
    struct WithCancel {
        QWidget *footer;
        FormSaveBar *bar;
        AppButton *cancel;
    };
    static WithCancel withCancel(const QString &name, std::function<void()> onCancel,
                                 const QString &label = QStringLiteral("ذخیره"));

    // The success toast of a save: "<what> ذخیره شد" with the message under it.
    static void saved(QWidget *context, const QString &message, const QString &title = QStringLiteral("ذخیره شد"));

signals:
    void saveRequested();

private:
    void refresh();
    AppButton *button_;
    ThemedLabel *reasonLabel_;
    bool busy_ = false;
    std::optional<QString> reason_;
};

} // namespace qiro::app
