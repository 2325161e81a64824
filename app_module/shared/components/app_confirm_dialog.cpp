/*
 * Builds the app's yes/no dialogs and turns the way they close into a bool. A static show()
 * creates the dialog, opens it on a QiroModalRoute and awaits the route's result, while the
 * buttons find that same route again and pop it with true or false. Confirming may first run
 * asynchronous work: the confirm dialog runs the caller's action, and the GPS prompt asks the
 * current LocationSettingsLauncher to open the settings. During that work busy_ blocks both
 * buttons, and a QPointer tells the coroutine whether the dialog still exists when it resumes.
 */
#include "shared/components/app_confirm_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "common/async/spawn.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {
class WarningIcon : public QWidget {
public:
    explicit WarningIcon(QWidget *p) : QWidget(p) { setFixedSize(22, 22); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        AppIcons::paint(p, AppIcon::warningRounded, rect(), AppTheme::of(this).colors.error);
    }
};
} // namespace

AppConfirmDialog::AppConfirmDialog(QString title, QString message, QString confirmLabel, QString cancelLabel,
                                   bool isDanger, Action onConfirm, bool popOnSuccess, QWidget *parent)
    : QWidget(parent), onConfirm_(std::move(onConfirm)), popOnSuccess_(popOnSuccess) {
    setObjectName(QStringLiteral("app_confirm_dialog"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // Fonts and line height are read from the theme once, here; the colours are passed as
    // functions of the theme instead of fixed values.
    const ThemeData &theme = AppTheme::of(this);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, AppSpacing::sm);
    titleRow->setSpacing(AppSpacing::sm);
    if (isDanger) {
        warningIcon_ = new WarningIcon(this);
        titleRow->addWidget(warningIcon_, 0, Qt::AlignVCenter);
    }
    // The two lambdas have different types, so each is wrapped in ColorRole to give the
    // conditional expression one common type.
    title_ = new ThemedLabel(
        title, theme.dialogTitleStyle.font,
        isDanger ? ThemedLabel::ColorRole([](const ThemeData &t) { return t.status.danger; })
                 : ThemedLabel::ColorRole([](const ThemeData &th) { return th.dialogTitleStyle.color; }),
        this);
    title_->setObjectName(QStringLiteral("app_confirm_dialog_title"));
    titleRow->addWidget(title_, 1);
    l->addLayout(titleRow);
    message_ = new ThemedLabel(
        message, theme.dialogContentStyle.font, [](const ThemeData &th) { return th.dialogContentStyle.color; }, this);
    message_->setObjectName(QStringLiteral("app_confirm_dialog_message"));
    // A line height of zero or less means the theme sets none, and the label keeps its own.
    if (theme.dialogContentStyle.lineHeight > 0) message_->setLineHeight(theme.dialogContentStyle.lineHeight);
    auto *content = new QHBoxLayout;
    content->setContentsMargins(AppSpacing::lg, 0, AppSpacing::lg, AppSpacing::md);
    content->addWidget(message_);
    l->addLayout(content);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(AppSpacing::lg, 0, AppSpacing::lg, AppSpacing::md);
    buttons->setSpacing(AppSpacing::xs);
    cancel_ = new AppButton(cancelLabel, AppButtonType::text, AppIcon::none, this);
    confirm_ =
        new AppButton(confirmLabel, isDanger ? AppButtonType::danger : AppButtonType::primary, AppIcon::none, this);
    cancel_->setHeight(40);
    confirm_->setHeight(40);
    // The actions sit at the end side, cancel first in reading order.
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    l->addLayout(buttons);
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        // While the action runs, the answer is no longer open: a No here would contradict work
        // already started.
        if (busy_) return;
        if (auto *r = QiroModalRoute::of(this)) r->pop(QVariant(false));
    });
    connect(confirm_, &QAbstractButton::clicked, this, [this] { confirm(); });
}

// The window less 32 px, held between 280 and 480: a 360 px window gives 328, a 300 px one is
// raised to 280, and a 1000 px one is cut to 480.
int AppConfirmDialog::contentWidthFor(int windowWidth) { return std::clamp(windowWidth - 32, 280, 480); }

// Relies on the layout installed by the constructor, as sizeHint() does; without one, layout()
// would be null.
int AppConfirmDialog::heightForWidth(int w) const { return layout()->heightForWidth(w); }
QSize AppConfirmDialog::sizeHint() const { return layout()->sizeHint(); }

void AppConfirmDialog::setBusy(bool b) {
    busy_ = b;
    cancel_->setEnabled(!b);
    // The confirm button keeps its look but shows the spinner; presses do nothing.
    confirm_->setLoading(b);
}

// Without an action the dialog closes with true at once. With one, the closing is left to
// runConfirm(), which waits for the action to finish.
void AppConfirmDialog::confirm() {
    if (busy_) return;
    if (!onConfirm_) {
        if (auto *r = QiroModalRoute::of(this)) r->pop(QVariant(true));
        return;
    }
    common::spawn(runConfirm(), QStringLiteral("[AppConfirmDialog] confirm"));
}

QCoro::Task<void> AppConfirmDialog::runConfirm() {
    // The action may take long enough for the dialog to be destroyed meanwhile, so members are
    // reached through this guard after the wait.
    QPointer<AppConfirmDialog> self(this);
    // Set before the action starts, so a second click cannot start it twice.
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
        // The action may itself have closed this dialog or opened another above it. Popping only a
        // route that is still open and on top avoids a second pop and leaves the newer dialog
        // alone.
        auto *r = QiroModalRoute::of(self);
        if (r && !r->isClosing() && QiroModalRoute::top(r->parentWidget()) == r) r->pop(QVariant(true));
    }
}

void AppConfirmDialog::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    // A theme without a valid dialog background falls back to the surface colour.
    paintRoundedPanel(p, rect(), 16, t.dialogBackground.isValid() ? t.dialogBackground : t.colors.surface,
                      t.colors.outlineVariant);
}

void AppConfirmDialog::resizeEvent(QResizeEvent *) {
    // The message box is as wide as the window minus 32 (280..480).
    if (const QWidget *win = window(); win && win != this)
        message_->setFixedWidth(std::min(contentWidthFor(win->width()), std::max(0, width() - 32)));
}

namespace {
// A centred dialog over the platform's default barrier (54 %), as wide as
// `maxWidthFor` allows in the context's window.
QiroModalRoute *openDialogRoute(QWidget *context, QWidget *dialog, int (*maxWidthFor)(int windowWidth)) {
    // Both dialog classes open through here. The function takes over the dialog on every path:
    // without a context there is no window to show it in, so the dialog is deleted and null
    // returned, and the caller's pointer must not be used again.
    QWidget *window = context ? context->window() : nullptr;
    if (!window) {
        delete dialog;
        return nullptr;
    }
    QiroModalOptions o;
    o.presentation = QiroModalPresentation::dialog;
    o.barrier = AppTheme::of(window).barrier;
    // Lets the user close the dialog without pressing a button; answerOf() reads a close that
    // carries no value as No.
    o.isDismissible = true;
    o.dialogMaxWidth = maxWidthFor(window->width());
    o.dialogMargin = 0;
    return new QiroModalRoute(window, dialog, o);
}

// Yes only when the dialog closed with a true answer.
QCoro::Task<bool> answerOf(QiroModalRoute *route) {
    // Covers the null route from openDialogRoute(): a dialog that could not be shown counts as No.
    if (!route) co_return false;
    const auto r = co_await route->result();
    // Both parts are needed: the result may be empty, and a present one may hold false.
    co_return r && r->toBool();
}
} // namespace

QiroModalRoute *AppConfirmDialog::open(QWidget *context, AppConfirmDialog *dialog) {
    // The message box plus the 16 px sides; a window narrower than that keeps it.
    return openDialogRoute(context, dialog, [](int windowWidth) { return contentWidthFor(windowWidth) + 32; });
}

QCoro::Task<bool> AppConfirmDialog::show(QWidget *context, QString confirmLabel, QString message, QString title,
                                         QString cancelLabel, bool isDanger, Action onConfirm, bool popOnSuccess) {
    // The constructor takes title, message, confirm label, while show() takes confirm label,
    // message, title. All are QString, so the compiler would not notice a swap.
    auto *d = new AppConfirmDialog(std::move(title), std::move(message), std::move(confirmLabel),
                                   std::move(cancelLabel), isDanger, std::move(onConfirm), popOnSuccess);
    // The dialog opens as the argument is evaluated, before answerOf() starts to wait for the
    // result.
    return answerOf(open(context, d));
}

// ---- Location settings ------------------------------------------------------

namespace {
// Opens the desktop's location page as a separate process. Failure is reported by an exception,
// which the task hands to whoever awaits it; AppGpsPromptDialog::runConfirm() logs it and carries
// on.
class DesktopLocationSettingsLauncher : public LocationSettingsLauncher {
public:
    QCoro::Task<void> openLocationSettings() override {
        // GNOME keeps the location switch in its control centre; elsewhere there
        // is no such page and the prompt simply goes on.
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
        if (tool.isEmpty() || !QProcess::startDetached(tool, {QStringLiteral("location")}))
            throw std::runtime_error("no location settings page on this desktop");
        // Makes the function a coroutine; without it the throw above would leave the call directly
        // and no task would be returned.
        co_return;
    }
};
// Not owned: a launcher set here must stay alive until it is replaced or reset to null.
LocationSettingsLauncher *gLocationLauncher = nullptr;
} // namespace

// The desktop launcher is created on the first call and used whenever no replacement is set, so
// setCurrent(nullptr) brings it back.
LocationSettingsLauncher &LocationSettingsLauncher::current() {
    static DesktopLocationSettingsLauncher desktop;
    return gLocationLauncher ? *gLocationLauncher : desktop;
}

void LocationSettingsLauncher::setCurrent(LocationSettingsLauncher *l) { gLocationLauncher = l; }

// ---- Permission prompts -----------------------------------------------------

namespace {
// 36 px prompt icons; the system-update one (a phone with an arrow down) is
// drawn here as the shared icon set has none.
class PromptGlyph : public QWidget {
public:
    PromptGlyph(PermissionPromptDialog::Glyph g, QWidget *p) : QWidget(p), glyph_(g) { setFixedSize(36, 36); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = AppTheme::of(this).colors.onSurfaceVariant;
        if (glyph_ == PermissionPromptDialog::Glyph::locationOff) {
            AppIcons::paint(p, AppIcon::gpsOff, rect(), c);
            return;
        }
        // The shapes are given on a 24-unit grid. At 36 px the scale is 1.5, so the 12 by 20 phone
        // body becomes 18 by 30 px and the 1.8 pen 2.7 px.
        const qreal s = width() / 24.0;
        p.scale(s, s);
        p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(6, 2, 12, 20), 2, 2);
        p.drawLine(QPointF(10.5, 19), QPointF(13.5, 19));
        p.drawLine(QPointF(12, 6.5), QPointF(12, 14));
        p.drawPolyline(QPolygonF({QPointF(9, 11.5), QPointF(12, 14.5), QPointF(15, 11.5)}));
    }

private:
    PermissionPromptDialog::Glyph glyph_;
};
} // namespace

PermissionPromptDialog::PermissionPromptDialog(Glyph glyph, QString title, QString message, QString confirmLabel,
                                               AppIcon confirmIcon, QString cancelLabel, QWidget *parent)
    : QWidget(parent) {
    // The subclasses set their own object name after this constructor has run, so theirs replaces
    // this one.
    setObjectName(QStringLiteral("permission_prompt_dialog"));
    const ThemeData &t = AppTheme::of(this);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::xxl));
    l->setSpacing(0);
    l->addWidget(new PromptGlyph(glyph, this), 0, Qt::AlignHCenter);
    l->addSpacing(12);
    auto *ti =
        new ThemedLabel(title, AppTypography::font(t.text.titleMedium.font.pixelSize(), 700), roles::onSurface, this);
    ti->setObjectName(QStringLiteral("permission_prompt_title"));
    ti->setAlignment(Qt::AlignHCenter);
    l->addWidget(ti);
    l->addSpacing(8);
    auto *msg = new ThemedLabel(message, t.text.bodyMedium.font, roles::onSurfaceVariant, this);
    msg->setObjectName(QStringLiteral("permission_prompt_message"));
    msg->setLineHeight(1.5);
    msg->setAlignment(Qt::AlignHCenter);
    l->addWidget(msg);
    l->addSpacing(16);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::sm);
    cancel_ = new AppButton(cancelLabel, AppButtonType::text, AppIcon::none, this);
    confirm_ = new AppButton(confirmLabel, AppButtonType::primary, confirmIcon, this);
    // Dropping the minimum widths lets the buttons shrink with the dialog, so the 1 to 2 split
    // below can hold in a narrow one.
    cancel_->setMinimumWidth(0);
    confirm_->setMinimumWidth(0);
    row->addWidget(cancel_, 1);
    row->addWidget(confirm_, 2);
    l->addLayout(row);
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        if (!busy_) closeWith(false);
    });
    connect(confirm_, &QAbstractButton::clicked, this, [this] {
        if (!busy_) confirm();
    });
}

int PermissionPromptDialog::heightForWidth(int w) const { return layout()->heightForWidth(w); }
// The height depends on the width, so the hint fixes the width at 480 and asks the layout for the
// matching height.
QSize PermissionPromptDialog::sizeHint() const { return {480, heightForWidth(480)}; }

void PermissionPromptDialog::confirm() { closeWith(true); }

// Only the flag and the buttons change here; the click handlers check busy_ before they act.
void PermissionPromptDialog::setBusy(bool b) {
    busy_ = b;
    cancel_->setEnabled(!b);
    confirm_->setLoading(b);
}

void PermissionPromptDialog::closeWith(bool answer) {
    // A dialog that is not on a route, such as one placed directly in a widget, has nothing to
    // close and the answer is dropped.
    if (auto *r = QiroModalRoute::of(this)) r->pop(QVariant(answer));
}

void PermissionPromptDialog::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    paintRoundedPanel(p, rect(), 16, t.dialogBackground.isValid() ? t.dialogBackground : t.colors.surface,
                      t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant);
}

QiroModalRoute *PermissionPromptDialog::open(QWidget *context, PermissionPromptDialog *dialog) {
    // Unlike AppConfirmDialog::open(), this passes the width function on as it is, with no extra
    // side space added.
    return openDialogRoute(context, dialog, &widthFor);
}

AppGpsPromptDialog::AppGpsPromptDialog(QString title, QString message, QString confirmLabel, QString cancelLabel,
                                       QWidget *parent)
    : PermissionPromptDialog(Glyph::locationOff, std::move(title), std::move(message), std::move(confirmLabel),
                             AppIcon::settings, std::move(cancelLabel), parent) {
    setObjectName(QStringLiteral("app_gps_prompt_dialog"));
}

AppGpsPromptDialog *AppGpsPromptDialog::create() {
    return new AppGpsPromptDialog(
        QStringLiteral("روشن کردن موقعیت مکانی (GPS)"),
        QStringLiteral(
            "برای تجربه بهتر، مکان‌یابی دقیق‌تر و دریافت موقعیت فعلی روی نقشه، لطفاً جی‌پی‌اس (GPS) دستگاه خود را روشن کنید."),
        QStringLiteral("تنظیمات موقعیت مکانی"), QStringLiteral("انصراف"));
}

QCoro::Task<bool> AppGpsPromptDialog::show(QWidget *context) { return answerOf(open(context, create())); }

// The busy check sits in the base class's click handler, so a direct call to this method is not
// held back while an earlier run is waiting.
void AppGpsPromptDialog::confirm() { common::spawn(runConfirm(), QStringLiteral("[AppGpsPromptDialog] confirm")); }

QCoro::Task<void> AppGpsPromptDialog::runConfirm() {
    QPointer<AppGpsPromptDialog> self(this);
    setBusy(true);
    try {
        // The launcher is looked up at each confirm, so one set after the dialog was created is
        // still used.
        co_await LocationSettingsLauncher::current().openLocationSettings();
    } catch (const std::exception &error) {
        // The user asked to go to the settings; a page that could not open
        // changes nothing about that answer.
        qWarning("[AppGpsPromptDialog] location settings did not open: %s", error.what());
    } catch (...) {
        qWarning("[AppGpsPromptDialog] location settings did not open");
    }
    // Opening the settings may outlast the dialog; with it gone there is no route left to answer.
    if (!self) co_return;
    self->setBusy(false);
    // Yes means the user agreed to go to the settings, not that they opened or that location is
    // now on.
    self->closeWith(true);
}

AppInstallPermissionPromptDialog::AppInstallPermissionPromptDialog(QString title, QString message, QString confirmLabel,
                                                                   QString cancelLabel, QWidget *parent)
    : PermissionPromptDialog(Glyph::systemUpdate, std::move(title), std::move(message), std::move(confirmLabel),
                             AppIcon::checkCircleOutline, std::move(cancelLabel), parent) {
    setObjectName(QStringLiteral("app_install_permission_prompt_dialog"));
}

AppInstallPermissionPromptDialog *AppInstallPermissionPromptDialog::create() {
    return new AppInstallPermissionPromptDialog(
        QStringLiteral("مجوز نصب بروزرسانی برنامه"),
        QStringLiteral(
            "برای نصب خودکار و مستقیم نسخه جدید قیرو، نیاز به تأیید دسترسی نصب برنامه از این منبع وجود دارد. این مجوز فقط برای بروزرسانی‌های رسمی قیرو استفاده می‌شود."),
        QStringLiteral("ادامه و اعطای مجوز"), QStringLiteral("انصراف"));
}

QCoro::Task<bool> AppInstallPermissionPromptDialog::show(QWidget *context) { return answerOf(open(context, create())); }

QCoro::Task<bool> confirmFormDiscard(QWidget *context, QString message, QString title) {
    // Follows the argument order of show(). True means the user chose to drop the changes; Cancel,
    // whose label here offers to keep editing, and a plain dismissal both give false. The last
    // argument selects the danger look.
    return AppConfirmDialog::show(context, QStringLiteral("لغو تغییرات"), std::move(message), std::move(title),
                                  QStringLiteral("ادامه ویرایش"), true);
}

} // namespace qiro::app
