/*
 * Builds the update bar, the optional update sheet, the beta sheet and the mandatory screen,
 * together with the host widget that lays them over the app's window. They all read the notifier's
 * single state: its stateChanged signal runs the host's refresh(), which refreshes each view,
 * decides which are visible and then places them. Buttons either call the notifier, whose new
 * state returns by the same path, or emit a signal to the host. The host itself keeps just which
 * sheet is open and whether a caller awaits an answer about the beta channel. A state that blocks
 * the app overrides both sheets and the bar.
 */
#include "features/app_update/presentation/update_views.h"

#include "core/theme/app_spacing.h"
#include "features/app_update/presentation/update_cta_button.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_theme.h"
#include "core/update/app_update_notifier.h"
#include "shared/components/app_logo.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_icons.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qiro::app {

namespace {

// Empty without a release, so callers can insert it into a sentence unchecked. The digits of
// version and build number both become Persian.
QString versionText(const AppUpdateState &state) {
    if (!state.updateInfo) return {};
    return common::toPersianDigits(QStringLiteral("نسخه %1 (ساخت %2)")
                                       .arg(state.updateInfo->latestVersion)
                                       .arg(state.updateInfo->latestBuildNumber));
}

// The key is present even without a release, with an empty string as its value.
common::json::Json targetVersion(const AppUpdateState &state) {
    return common::json::Json{
        {"target_version", state.updateInfo ? state.updateInfo->latestVersion.toStdString() : std::string()}};
}

// name() writes #rrggbb and drops any alpha, so these colours come out opaque. The disabled look
// is the same for both kinds of button.
QString buttonStyle(const ThemeData &t, bool primary) {
    const QColor bg = primary ? t.colors.primary : t.colors.surfaceContainerHigh;
    const QColor fg = primary ? t.colors.onPrimary : t.colors.onSurface;
    return QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:10px;padding:8px 18px;"
                          "font-family:Vazirmatn;font-size:14px;font-weight:600;}"
                          "QPushButton:disabled{background:%3;color:%4;}")
        .arg(bg.name(), fg.name(), t.colors.surfaceContainerHighest.name(), t.colors.onSurfaceVariant.name());
}

// The border and fill apply to the one widget with this object name, so frames nested in the card
// do not inherit them. The label and progress rules reach all descendants.
QString cardStyle(const ThemeData &t, const QString &name) {
    return QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:16px;}"
                          "QLabel{color:%4;font-family:Vazirmatn;background:transparent;}"
                          "QProgressBar{background:%5;border:none;border-radius:4px;max-height:8px;}"
                          "QProgressBar::chunk{background:%6;border-radius:4px;}")
        .arg(name, t.colors.surfaceContainerLow.name(), t.colors.outlineVariant.name(), t.colors.onSurface.name(),
             t.colors.surfaceContainerHighest.name(), t.colors.primary.name());
}

QLabel *label(const QString &name, int pixelSize, bool bold, QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    // Wrapping gives the label a height that depends on its width, which relayout() uses to size
    // the bar and the sheets. A label that must stay on one line turns it off again.
    l->setWordWrap(true);
    QFont f(QStringLiteral("Vazirmatn"));
    f.setPixelSize(pixelSize);
    f.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    l->setFont(f);
    return l;
}

QProgressBar *progressBar(const QString &name, QWidget *parent) {
    auto *p = new QProgressBar(parent);
    p->setObjectName(name);
    // The state's progress is a fraction that callers multiply by 1000 and truncate: 0.4567
    // becomes 456, a step of a tenth of a percent.
    p->setRange(0, 1000);
    p->setTextVisible(false);
    p->setFixedHeight(8);
    return p;
}

// A silent download runs without the user having to see it, so the bar gives no sign of its
// progress.
bool showsProgress(const AppUpdateState &s) { return s.status == AppUpdateStatus::downloading && !s.isSilentDownload; }

} // namespace

// ---- bar ----

UpdateBar::UpdateBar(AppUpdateNotifier &notifier, QWidget *parent) : QFrame(parent), notifier_(notifier) {
    setObjectName(QStringLiteral("qiroUpdateBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::sm));
    row->setSpacing(AppSpacing::md);
    text_ = label(QStringLiteral("qiroUpdateBarText"), 14, true, this);
    progress_ = progressBar(QStringLiteral("qiroUpdateBarProgress"), this);
    progress_->setFixedWidth(160);
    action_ = new QPushButton(this);
    action_->setObjectName(QStringLiteral("qiroUpdateBarAction"));
    beta_ = new QPushButton(QStringLiteral("نسخه آزمایشی"), this);
    beta_->setObjectName(QStringLiteral("qiroUpdateBarBeta"));
    // The text takes all the spare width; the progress bar and buttons keep their own.
    row->addWidget(text_, 1);
    row->addWidget(progress_);
    row->addWidget(beta_);
    row->addWidget(action_);
    connect(action_, &QPushButton::clicked, this, [this] {
        const AppUpdateState &s = notifier_.state();
        // A download starts only from a state in which none is running or finished. In the other
        // states the click merely opens the sheet, which shows the details or offers the
        // installation.
        if (s.status == AppUpdateStatus::available || s.status == AppUpdateStatus::postponed ||
            s.status == AppUpdateStatus::error)
            common::spawn(notifier_.downloadUpdate(false), QStringLiteral("update download"));
        emit openSheetRequested();
    });
    connect(beta_, &QPushButton::clicked, this, &UpdateBar::betaRequested);
    // Sets the texts and colours that were left out above; the action button has no label until
    // then.
    refresh();
}

// relayout() calls this on each pass, so an unchanged value returns early. A compact bar gives up
// the beta button to leave room for the text.
void UpdateBar::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    beta_->setVisible(!compact);
}

bool UpdateBar::wanted(const AppUpdateState &s) {
    // Tested first: the mandatory screen covers the window then, and a bar would only repeat it.
    if (s.shouldBlockApp()) return false;
    // Wins over the status, so the bar can appear before any release is known; refresh() has a
    // text for that case.
    if (s.upgradeNotice) return true;
    switch (s.status) {
    case AppUpdateStatus::available:
    case AppUpdateStatus::postponed:
    case AppUpdateStatus::downloaded:
    case AppUpdateStatus::installing: return s.updateInfo.has_value();
    case AppUpdateStatus::downloading:
    // Only a download the user can see is worth a bar; a silent one shows up once it is
    // downloaded.
    case AppUpdateStatus::verifying: return !s.isSilentDownload;
    // An error shows no bar of its own; one is seen here only while upgradeNotice is set.
    default: return false;
    }
}

// The colours are written into style sheets as text, so they do not follow a theme change by
// themselves and are set again on each refresh.
void UpdateBar::refresh() {
    const ThemeData &t = AppTheme::of(this);
    setStyleSheet(QStringLiteral("#qiroUpdateBar{background:%1;border-top:1px solid %2;}"
                                 "QLabel{color:%3;background:transparent;}"
                                 "QProgressBar{background:%4;border:none;border-radius:4px;}"
                                 "QProgressBar::chunk{background:%5;border-radius:4px;}")
                      .arg(t.colors.primaryContainer.name(), t.colors.outlineVariant.name(),
                           t.colors.onPrimaryContainer.name(), t.colors.surfaceContainerHighest.name(),
                           t.colors.primary.name()));
    action_->setStyleSheet(buttonStyle(t, true));
    beta_->setStyleSheet(buttonStyle(t, false));
    // The theme keeps white on its containers; the mint bar of the light theme needs dark text.
    text_->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(t.colors.onSurface.name()));
    const AppUpdateState &s = notifier_.state();
    progress_->setVisible(showsProgress(s));
    progress_->setValue(static_cast<int>(s.downloadProgress * 1000));
    // While bytes come in or the installer is starting the button is disabled; during verification
    // it still opens the sheet.
    action_->setEnabled(s.status != AppUpdateStatus::installing && s.status != AppUpdateStatus::downloading);
    if (s.status == AppUpdateStatus::downloaded || s.status == AppUpdateStatus::installing) {
        text_->setText(QStringLiteral("%1 آماده نصب است.").arg(versionText(s)));
        action_->setText(QStringLiteral("نصب برنامه"));
    } else if (s.status == AppUpdateStatus::downloading || s.status == AppUpdateStatus::verifying) {
        // The percentage is cut, not rounded: 0.999 shows as 99, so 100 does not appear before the
        // download is complete.
        text_->setText(common::toPersianDigits(QStringLiteral("در حال دریافت %1… ٪%2")
                                                   .arg(versionText(s))
                                                   .arg(static_cast<int>(s.downloadProgress * 100))));
        action_->setText(QStringLiteral("جزئیات"));
    } else if (s.updateInfo) {
        // Also the text for a failed download of a known release, where a click on the action
        // starts the download again.
        text_->setText(QStringLiteral("%1 قیرو منتشر شده است.").arg(versionText(s)));
        action_->setText(QStringLiteral("دریافت بروزرسانی"));
    } else {
        // With the bar visible, this is reached only through upgradeNotice: the server asks for a
        // newer version and no release has been found yet.
        text_->setText(QStringLiteral(
            "سرور نسخه جدیدتری از برنامه را می‌خواهد؛ در حال بررسی بروزرسانی…"));
        action_->setText(QStringLiteral("جزئیات"));
    }
}

// ---- update sheet ----

UpdateSheet::UpdateSheet(AppUpdateNotifier &notifier, QWidget *parent) : QFrame(parent), notifier_(notifier) {
    setObjectName(QStringLiteral("qiroUpdateSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(AppSpacing::xxl, AppSpacing::xxl, AppSpacing::xxl, AppSpacing::xl);
    column->setSpacing(AppSpacing::m);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("qiroUpdateSheetIcon"));
    icon_->setFixedSize(40, 40);
    title_ = label(QStringLiteral("qiroUpdateSheetTitle"), 20, true, this);
    title_->setText(QStringLiteral("پیشنهاد بروزرسانی برنامه"));
    // The version as a chip: "نسخه جدید" and the release, nothing more.
    version_ = label(QStringLiteral("qiroUpdateSheetVersion"), 13, true, this);
    // The chip keeps to one line, so that its rounded background fits closely around the text.
    version_->setWordWrap(false);
    version_->setAlignment(Qt::AlignCenter);
    auto *advice = label(QStringLiteral("qiroUpdateSheetAdvice"), 14, false, this);
    advice->setText(QStringLiteral(
        "برای تجربه بهتر و بهره‌مندی از امکانات تازه، پیشنهاد می‌کنیم "
        "برنامه را به آخرین نسخه بروزرسانی کنید."));
    changes_ = label(QStringLiteral("qiroUpdateSheetChanges"), 14, false, this);
    // The border belongs to this frame, not to the label, so hiding the frame removes the text and
    // its border together.
    errorBox_ = new QFrame(this);
    errorBox_->setObjectName(QStringLiteral("qiroUpdateSheetErrorBox"));
    auto *errorColumn = new QVBoxLayout(errorBox_);
    errorColumn->setContentsMargins(AppSpacing::card());
    error_ = label(QStringLiteral("qiroUpdateSheetError"), 13, false, errorBox_);
    errorColumn->addWidget(error_);
    progress_ = progressBar(QStringLiteral("qiroUpdateSheetProgress"), this);
    progressText_ = label(QStringLiteral("qiroUpdateSheetProgressText"), 13, false, this);
    // Created without a text: refresh() chooses between installing and updating.
    primary_ = new QPushButton(this);
    primary_->setObjectName(QStringLiteral("qiroUpdateSheetPrimary"));
    retry_ = new QPushButton(QStringLiteral("تلاش مجدد"), this);
    retry_->setObjectName(QStringLiteral("qiroUpdateSheetRetry"));
    later_ = new QPushButton(QStringLiteral("بعداً"), this);
    later_->setObjectName(QStringLiteral("qiroUpdateSheetLater"));
    later_->setFlat(true);
    // When the download or the hand-off fails, the verified release can still be fetched by hand.
    browser_ = new QPushButton(QStringLiteral("دانلود از طریق مرورگر"), this);
    browser_->setObjectName(QStringLiteral("qiroUpdateSheetBrowser"));
    browser_->setFlat(true);
    // The alignment keeps the icon at its own size; without it the layout would give it a cell of
    // the full width.
    column->addWidget(icon_, 0, Qt::AlignHCenter);
    column->addWidget(title_);
    column->addWidget(version_, 0, Qt::AlignHCenter);
    column->addWidget(advice);
    column->addWidget(changes_);
    column->addWidget(progress_);
    column->addWidget(progressText_);
    column->addWidget(errorBox_);
    // Full-width buttons, one under the other.
    column->addWidget(primary_);
    column->addWidget(retry_);
    column->addWidget(later_);
    column->addWidget(browser_);
    title_->setAlignment(Qt::AlignCenter);
    advice->setAlignment(Qt::AlignCenter);
    connect(browser_, &QPushButton::clicked, this, [this] { notifier_.openInBrowser(); });
    connect(primary_, &QPushButton::clicked, this, [this] { handleUpdate(); });
    // Retry and primary run the same code, which decides from the state what is left to do.
    connect(retry_, &QPushButton::clicked, this, [this] { handleUpdate(); });
    connect(later_, &QPushButton::clicked, this, [this] {
        // Recorded before postpone(), so the event carries the state the user was looking at.
        notifier_.trackClick(QStringLiteral("optional_postpone"), targetVersion(notifier_.state()));
        notifier_.postpone();
        // The host closes the sheet; the sheet does not hide itself, because the host keeps the
        // flag that says it is open.
        emit closeRequested();
    });
    refresh();
}

// One click covers the whole way to the installation. A release that is ready goes straight to the
// installer, any other is downloaded first.
void UpdateSheet::handleUpdate() {
    const AppUpdateState &s = notifier_.state();
    notifier_.trackClick(QStringLiteral("optional_update_button"), targetVersion(s));
    if (s.isReadyToInstall()) {
        common::spawn(notifier_.installUpdate(), QStringLiteral("update install"));
        return;
    }
    // Download, then install at once (the sheet follows both).
    AppUpdateNotifier *notifier = &notifier_;
    // The coroutine holds the notifier and not the sheet, so it does not depend on the sheet while
    // the download runs.
    common::spawn(
        [notifier]() -> QCoro::Task<void> {
            co_await notifier->downloadUpdate(false);
            // The outcome of the download is read from the state. If it did not leave a release
            // ready, nothing is installed and the sheet shows what the state says.
            if (notifier->state().isReadyToInstall()) co_await notifier->installUpdate();
        },
        QStringLiteral("update download and install"));
}

void UpdateSheet::refresh() {
    const ThemeData &t = AppTheme::of(this);
    const QColor danger = ThemeContextX::dangerText(t);
    QColor chipFill = t.colors.primary;
    // Needs the HexArgb form below: plain name() would drop the alpha and paint the chip in the
    // same colour as its text.
    chipFill.setAlphaF(0.12);
    setStyleSheet(cardStyle(t, objectName()) +
                  QStringLiteral("#qiroUpdateSheetErrorBox{border:1px solid %1;border-radius:10px;"
                                 "background:transparent;}"
                                 "#qiroUpdateSheetVersion{background:%2;color:%3;border-radius:12px;"
                                 "padding:4px 12px;}")
                      .arg(danger.name(), chipFill.name(QColor::HexArgb), t.colors.primary.name()));
    // The colour is drawn into the pixmap, so a theme change needs a new one.
    icon_->setPixmap(AppIcons::icon(AppIcon::refresh, 40, t.colors.primary).pixmap(40, 40));
    primary_->setStyleSheet(buttonStyle(t, true));
    retry_->setStyleSheet(buttonStyle(t, true));
    const QString textButton =
        QStringLiteral("QPushButton{background:transparent;color:%1;border:none;padding:6px 12px;"
                       "font-family:Vazirmatn;font-size:14px;font-weight:600;}")
            .arg(t.colors.primary.name());
    later_->setStyleSheet(textButton);
    browser_->setStyleSheet(textButton);
    error_->setStyleSheet(QStringLiteral("color:%1;").arg(danger.name()));
    progressText_->setStyleSheet(QStringLiteral("color:%1;").arg(t.colors.onSurfaceVariant.name()));
    const AppUpdateState &s = notifier_.state();
    version_->setText(s.updateInfo ? common::toPersianDigits(QStringLiteral("نسخه جدید ") + s.updateInfo->latestVersion)
                                   : QString());
    // Hidden rather than left empty, as the chip's padding would still show as a small coloured
    // box.
    version_->setVisible(s.updateInfo.has_value());
    QStringList lines;
    if (s.updateInfo)
        for (const QString &line : s.updateInfo->changelog)
            lines << QStringLiteral("• ") + line;
    changes_->setText(lines.join(QLatin1Char('\n')));
    // A release without a changelog leaves no empty row between the advice and the buttons.
    changes_->setVisible(!lines.isEmpty());
    const bool downloading = s.status == AppUpdateStatus::downloading;
    const bool failed = !downloading && s.status == AppUpdateStatus::error;
    // While the bytes come the sheet shows only their progress, so it stays.
    progress_->setVisible(downloading);
    // A range of 0 to 0 makes Qt show a busy bar, used until the first progress arrives. At 0.25
    // the range is 0 to 1000 and the value 250.
    if (s.downloadProgress <= 0)
        progress_->setRange(0, 0);
    else
        progress_->setRange(0, 1000);
    progress_->setValue(static_cast<int>(s.downloadProgress * 1000));
    progressText_->setVisible(downloading);
    // Filled in even while hidden, so the text is already right when the download makes it
    // visible.
    progressText_->setText(common::toPersianDigits(QString::number(static_cast<int>(s.downloadProgress * 100))) +
                           QStringLiteral("٪، ") + MandatoryUpdateSplash::formatBytes(s.receivedBytes, s.totalBytes));
    errorBox_->setVisible(failed);
    // An error status can come without a message; the box then shows this general text instead of
    // being empty.
    error_->setText(s.errorMessage.isEmpty() ? QStringLiteral("خطا در برقراری ارتباط با سرور بروزرسانی.")
                                             : s.errorMessage);
    // Takes the place of the primary button: the two are never visible together.
    retry_->setVisible(failed);
    primary_->setVisible(!downloading && !failed);
    // Postponing is not offered while the state blocks the app.
    later_->setVisible(!downloading && !s.shouldBlockApp());
    // Goes by the message and not by the error status, so it also appears when a message comes
    // with another status, such as a release that is ready but could not be installed.
    browser_->setVisible(!downloading && !s.errorMessage.isEmpty() && notifier_.canOpenInBrowser());
    const bool ready = s.isReadyToInstall() || s.status == AppUpdateStatus::installing;
    primary_->setText(ready ? QStringLiteral("نصب برنامه") : QStringLiteral("بروزرسانی برنامه"));
    // Without release information there is nothing to download, so the button stays visible but
    // cannot be clicked.
    primary_->setEnabled(s.status != AppUpdateStatus::installing && s.status != AppUpdateStatus::verifying &&
                         s.updateInfo.has_value());
}

// ---- mandatory splash ----

MandatoryUpdateSplash::MandatoryUpdateSplash(AppUpdateNotifier &notifier, QWidget *parent, bool preview)
    : QWidget(parent), notifier_(notifier), preview_(preview) {
    setObjectName(QStringLiteral("qiroMandatoryUpdate"));
    // paintEvent() fills the background itself.
    setAttribute(Qt::WA_StyledBackground, false);
    auto *outer = new QVBoxLayout(this);
    // This stretch and the one at the end centre the card vertically; the pair in the row below
    // does so horizontally.
    outer->addStretch(1);
    auto *card = new QFrame(this);
    card_ = card;
    card->setObjectName(QStringLiteral("qiroMandatoryUpdateCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(28, 28, 28, AppSpacing::xxl);
    column->setSpacing(AppSpacing::md);
    // The product's logo heads the screen that stands in for the whole app.
    auto *logo = new AppLogo(56, Qt::AlignCenter, card);
    logo->setObjectName(QStringLiteral("qiroMandatoryUpdateLogo"));
    logo->setAccessibleName(QStringLiteral("لوگوی قیرو"));
    auto *title = label(QStringLiteral("qiroMandatoryUpdateTitle"), 22, true, card);
    title->setText(QStringLiteral("بروزرسانی ضروری"));
    reason_ = label(QStringLiteral("qiroMandatoryUpdateReason"), 15, false, card);
    version_ = label(QStringLiteral("qiroMandatoryUpdateVersion"), 14, false, card);
    progress_ = progressBar(QStringLiteral("qiroMandatoryUpdateProgress"), card);
    progressText_ = label(QStringLiteral("qiroMandatoryUpdateProgressText"), 13, false, card);
    // As in the sheet, the frame carries the border, so that it disappears along with the message.
    errorBox_ = new QFrame(card);
    errorBox_->setObjectName(QStringLiteral("qiroMandatoryUpdateErrorBox"));
    auto *errorColumn = new QVBoxLayout(errorBox_);
    errorColumn->setContentsMargins(AppSpacing::card());
    error_ = label(QStringLiteral("qiroMandatoryUpdateError"), 13, false, errorBox_);
    errorColumn->addWidget(error_);
    primary_ = new QPushButton(card);
    primary_->setObjectName(QStringLiteral("qiroMandatoryUpdatePrimary"));
    retry_ = new QPushButton(QStringLiteral("تلاش مجدد"), card);
    retry_->setObjectName(QStringLiteral("qiroMandatoryUpdateRetry"));
    // The verified release's own link, for when this PC cannot fetch it itself.
    browser_ = new QPushButton(QStringLiteral("دانلود از طریق مرورگر"), card);
    browser_->setObjectName(QStringLiteral("qiroMandatoryUpdateBrowser"));
    browser_->setFlat(true);
    column->addWidget(logo);
    column->addWidget(title);
    column->addWidget(reason_);
    column->addWidget(version_);
    column->addWidget(progress_);
    column->addWidget(progressText_);
    column->addWidget(errorBox_);
    column->addWidget(primary_);
    column->addWidget(retry_);
    column->addWidget(browser_);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(card);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    connect(primary_, &QPushButton::clicked, this, [this] { handleUpdate(); });
    connect(retry_, &QPushButton::clicked, this, [this] { handleUpdate(); });
    // The click is recorded before the browser opens, with the release that is current at that
    // moment.
    connect(browser_, &QPushButton::clicked, this, [this] {
        const AppUpdateState &s = notifier_.state();
        notifier_.trackClick(
            QStringLiteral("mandatory_browser_fallback"),
            common::json::Json{{"target_version", s.updateInfo ? s.updateInfo->latestVersion.toStdString() : ""}});
        notifier_.openInBrowser();
    });
    refresh();
}

// One click takes one step: a staged package is installed, and without one the download is
// started. Unlike the optional sheet, this handler does not continue to the installation when the
// download ends.
void MandatoryUpdateSplash::handleUpdate() {
    const AppUpdateState &s = notifier_.state();
    notifier_.trackClick(
        QStringLiteral("mandatory_update_button"),
        common::json::Json{{"target_version", s.updateInfo ? s.updateInfo->latestVersion.toStdString() : std::string()},
                           {"status", appUpdateStatusName(s.status).toStdString()}});
    // After a failed installation the package can still be staged, and a retry then installs it
    // without fetching it again.
    if (s.hasStagedPackage())
        common::spawn(notifier_.installUpdate(), QStringLiteral("update install"));
    else
        common::spawn(notifier_.downloadUpdate(false), QStringLiteral("update download"));
}

QString MandatoryUpdateSplash::formatBytes(std::int64_t received, std::int64_t total) {
    const auto mb = [](std::int64_t bytes) { return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 1); };
    if (total < 1) return common::toPersianDigits(mb(received) + QStringLiteral(" مگابایت"));
    return common::toPersianDigits(mb(received) + QStringLiteral(" از ") + mb(total) + QStringLiteral(" مگابایت"));
}

void MandatoryUpdateSplash::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Leaves 16 px at each side up to a width of 520: a 400 px window gives a card of 368, a 1000
    // px one 520. Below 32 px the clamp yields 0 instead of a negative width.
    card_->setFixedWidth(std::clamp(width() - 32, 0, 520));
}

void MandatoryUpdateSplash::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (viewRecorded_) return;
    // Set at once and not in the timer, so showing the screen twice in one turn of the event loop
    // records one view.
    viewRecorded_ = true;
    QPointer<MandatoryUpdateSplash> self(this);
    QTimer::singleShot(0, this, [self] {
        // The screen may have been hidden again, or destroyed, before the timer fired; that does
        // not count as a view.
        if (!self || !self->isVisible()) return;
        const AppUpdateState &s = self->notifier_.state();
        self->notifier_.trackView(
            QStringLiteral("mandatory_splash"),
            common::json::Json{
                {"is_mandatory", true},
                {"target_version", s.updateInfo ? s.updateInfo->latestVersion.toStdString() : std::string()},
                {"installed_version", self->notifier_.installedVersion().toStdString()},
                {"is_preview", self->preview_}});
    });
}

void MandatoryUpdateSplash::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Spontaneous events come from the window system, for instance when the window is minimised.
    // Coming back from that is the same view, while a hide by the app lets the next showing count
    // again.
    if (!event->spontaneous()) viewRecorded_ = false;
}

// An opaque fill over the whole area, so nothing of the app behind it shows through.
void MandatoryUpdateSplash::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

void MandatoryUpdateSplash::refresh() {
    const ThemeData &t = AppTheme::of(this);
    const QColor danger = ThemeContextX::dangerText(t);
    // The shared style is tied to the card's name and not to this widget's, since only the card
    // has a border and a fill.
    setStyleSheet(cardStyle(t, QStringLiteral("qiroMandatoryUpdateCard")) +
                  QStringLiteral("#qiroMandatoryUpdateErrorBox{border:1px solid %1;border-radius:10px;"
                                 "background:transparent;}")
                      .arg(danger.name()));
    primary_->setStyleSheet(buttonStyle(t, true));
    retry_->setStyleSheet(buttonStyle(t, true));
    browser_->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:none;padding:6px 12px;"
                                           "font-family:Vazirmatn;font-size:14px;font-weight:600;}")
                                .arg(t.colors.primary.name()));
    error_->setStyleSheet(QStringLiteral("color:%1;").arg(danger.name()));
    progressText_->setStyleSheet(QStringLiteral("color:%1;").arg(t.colors.onSurfaceVariant.name()));
    const AppUpdateState &s = notifier_.state();
    // The release brings its own reason for being mandatory; without a release the line is empty.
    reason_->setText(s.updateInfo ? s.updateInfo->breakingReason : QString());
    version_->setText(s.updateInfo ? common::toPersianDigits(QStringLiteral("نسخه جدید ") + s.updateInfo->latestVersion)
                                   : QString());
    const bool downloading = s.status == AppUpdateStatus::downloading;
    // A package that is downloaded but comes with a message counts as failed too: the installation
    // did not go through. The retry button then leads back to it through handleUpdate().
    const bool failed = !downloading && (s.status == AppUpdateStatus::error ||
                                         (s.status == AppUpdateStatus::downloaded && !s.errorMessage.isEmpty()));
    progress_->setVisible(downloading);
    // No value yet: the bar runs without one.
    if (s.downloadProgress <= 0)
        progress_->setRange(0, 0);
    else
        progress_->setRange(0, 1000);
    // A busy bar has a progress of zero or less, so the value only matters once the range is 0 to
    // 1000.
    progress_->setValue(static_cast<int>(s.downloadProgress * 1000));
    progressText_->setVisible(downloading);
    progressText_->setText(common::toPersianDigits(QString::number(static_cast<int>(s.downloadProgress * 100))) +
                           QStringLiteral("٪، ") + formatBytes(s.receivedBytes, s.totalBytes));
    errorBox_->setVisible(failed);
    error_->setText(s.errorMessage.isEmpty() ? QStringLiteral("خطا در دریافت فایل بروزرسانی.") : s.errorMessage);
    retry_->setVisible(failed);
    // Stricter than in the optional sheet: the way through the browser is offered only after a
    // failure counted above.
    browser_->setVisible(failed && notifier_.canOpenInBrowser());
    // Exactly one of three is on screen: the progress, the retry button or this one.
    primary_->setVisible(!downloading && !failed);
    primary_->setText(s.status == AppUpdateStatus::downloaded || s.status == AppUpdateStatus::installing
                          ? QStringLiteral("نصب برنامه")
                          : QStringLiteral("بروزرسانی برنامه"));
    // Still visible while verifying or installing, but disabled, so a second click cannot start
    // the work again.
    primary_->setEnabled(s.status != AppUpdateStatus::installing && s.status != AppUpdateStatus::verifying);
}

// ---- beta sheet ----

namespace {

// One benefit of the beta programme: icon, title and a muted line, in a
// rounded box with a thin border.
QFrame *benefitItem(AppIcon icon, const QColor &tone, const QString &title, const QString &description,
                    const QString &name, QWidget *parent) {
    auto *box = new QFrame(parent);
    // The style sheet of the beta sheet finds the box by this name, so a new box needs a matching
    // rule in BetaOptInSheet::refresh().
    box->setObjectName(name);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(AppSpacing::card());
    row->setSpacing(AppSpacing::m);
    auto *glyph = new QLabel(box);
    // The fixed size keeps the icon from growing with the row; aligned to the top, it stays beside
    // the title when the description wraps.
    glyph->setFixedSize(20, 20);
    glyph->setPixmap(AppIcons::icon(icon, 20, tone).pixmap(20, 20));
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xxs);
    auto *heading = label(name + QStringLiteral("Title"), 14, true, box);
    heading->setText(title);
    auto *line = label(name + QStringLiteral("Description"), 12, false, box);
    line->setText(description);
    texts->addWidget(heading);
    texts->addWidget(line);
    // The texts take the remaining width, so long descriptions wrap inside the box.
    row->addLayout(texts, 1);
    return box;
}

} // namespace

BetaOptInSheet::BetaOptInSheet(AppUpdateNotifier &notifier, QWidget *parent) : QFrame(parent), notifier_(notifier) {
    setObjectName(QStringLiteral("qiroBetaSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(AppSpacing::xxl, AppSpacing::xxl, AppSpacing::xxl, AppSpacing::xl);
    column->setSpacing(AppSpacing::m);
    auto *header = new QHBoxLayout;
    header->setSpacing(AppSpacing::m);
    flask_ = new QLabel(this);
    flask_->setObjectName(QStringLiteral("qiroBetaSheetIcon"));
    flask_->setFixedSize(28, 28);
    header->addWidget(flask_, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(AppSpacing::xxs);
    title_ = label(QStringLiteral("qiroBetaSheetTitle"), 20, true, this);
    subtitle_ = label(QStringLiteral("qiroBetaSheetSubtitle"), 13, false, this);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    header->addLayout(titles, 1);
    column->addLayout(header);
    // A container of its own, so refresh() can empty and refill it without touching the heading or
    // the buttons.
    benefits_ = new QWidget(this);
    auto *list = new QVBoxLayout(benefits_);
    list->setContentsMargins(0, AppSpacing::xs, 0, 0);
    list->setSpacing(AppSpacing::sm);
    column->addWidget(benefits_);
    body_ = label(QStringLiteral("qiroBetaSheetBody"), 14, false, this);
    column->addWidget(body_);
    primary_ = new QPushButton(this);
    primary_->setObjectName(QStringLiteral("qiroBetaSheetPrimary"));
    // Not kept as a member; refresh() finds it by its object name when it sets the colours.
    auto *cancel = new QPushButton(QStringLiteral("انصراف"), this);
    cancel->setObjectName(QStringLiteral("qiroBetaSheetCancel"));
    column->addWidget(primary_);
    column->addWidget(cancel);
    // The same button confirms joining and leaving, but only joining is recorded as an opt-in. The
    // sheet does not change the channel itself: the host decides what the answer means.
    connect(primary_, &QPushButton::clicked, this, [this] {
        if (!notifier_.state().isBetaChannel())
            notifier_.trackAction(QStringLiteral("app_update_beta_opt_in_confirmed"), QStringLiteral("beta_channel"),
                                  common::json::Json::object());
        emit answered(true);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { emit answered(false); });
    refresh();
}

void BetaOptInSheet::opened() {
    // Once per opening, after the sheet is on screen.
    QPointer<BetaOptInSheet> self(this);
    // When the app is blocked the host keeps this sheet hidden even though it was asked for, and
    // the visibility test then prevents a view from being recorded.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            self->notifier_.trackView(QStringLiteral("beta_opt_in_bottom_sheet"), common::json::Json::object());
    });
}

void BetaOptInSheet::refresh() {
    const ThemeData &t = AppTheme::of(this);
    const bool dark = t.isDark;
    const QColor teal(0x0D9488);
    const QColor grey = t.colors.onSurfaceVariant;
    const QColor amber(0xD97706);
    QString style = cardStyle(t, objectName());
    // The benefit boxes: a faint tint on the dark theme, the plain surface on the light one.
    const QColor boxFill = dark ? t.colors.surfaceContainerHigh : t.colors.surface;
    // The rules go by object name, so they also apply to the boxes that are created further down,
    // after the style sheet is set.
    style +=
        QStringLiteral("#qiroBetaBenefit1,#qiroBetaBenefit2,#qiroBetaBenefit3{background:%1;border:1px solid %2;"
                       "border-radius:12px;}"
                       "#qiroBetaCaution{background:%3;border:1px solid %4;border-radius:12px;}")
            .arg(boxFill.name(), t.colors.outlineVariant.name(), t.status.warningSoft.name(), t.status.warning.name());
    setStyleSheet(style);
    primary_->setStyleSheet(buttonStyle(t, true));
    for (auto *b : findChildren<QPushButton *>(QStringLiteral("qiroBetaSheetCancel")))
        b->setStyleSheet(buttonStyle(t, false));
    flask_->setPixmap(AppIcons::icon(AppIcon::sparkle, 28, t.colors.primary).pixmap(28, 28));
    for (QLabel *muted : findChildren<QLabel *>())
        if (muted->objectName().endsWith(QLatin1String("Description")) ||
            muted->objectName() == QLatin1String("qiroBetaSheetSubtitle"))
            muted->setStyleSheet(QStringLiteral("color:%1;").arg(t.colors.onSurfaceVariant.name()));
    const bool beta = notifier_.state().isBetaChannel();
    // refresh() runs on each state change, and without this the benefits would be added again each
    // time.
    clearLayoutOf(benefits_);
    // The constructor gave this container a QVBoxLayout, which the cast relies on.
    auto *list = static_cast<QVBoxLayout *>(benefits_->layout());
    if (beta) {
        // Leaving the programme (from the update bar): no benefits to list.
        title_->setText(QStringLiteral("بازگشت به نسخه پایدار"));
        subtitle_->setText(QString());
        // Both branches set the visibility of subtitle and body explicitly, because the same sheet
        // is used again after the channel has changed.
        subtitle_->hide();
        body_->setText(QStringLiteral(
            "شما نسخه‌های آزمایشی را دریافت می‌کنید. با بازگشت به نسخه "
            "پایدار، بروزرسانی بعدی از کانال پایدار دریافت می‌شود."));
        body_->show();
        primary_->setText(QStringLiteral("بازگشت به نسخه پایدار"));
        // The list stays empty here, having been cleared above.
        return;
    }
    title_->setText(QStringLiteral("برنامه نسخه‌های آزمایشی (Beta)"));
    subtitle_->setText(QStringLiteral("دسترسی زودهنگام به جدیدترین قابلیت‌ها"));
    subtitle_->show();
    body_->hide();
    list->addWidget(benefitItem(
        AppIcon::flashOn, teal, QStringLiteral("دسترسی سریع‌تر به امکانات جدید"),
        QStringLiteral(
            "امکان بررسی قابلیت‌ها و بهبودهای تازه پیش از انتشار رسمی"),
        QStringLiteral("qiroBetaBenefit1"), benefits_));
    list->addWidget(benefitItem(
        AppIcon::star, teal, QStringLiteral("مشارکت در ارتقای کیفیت"),
        QStringLiteral(
            "بازخورد شما در رفع باگ‌ها و پایدارسازی نسخه عمومی موثر است"),
        QStringLiteral("qiroBetaBenefit2"), benefits_));
    list->addWidget(benefitItem(
        AppIcon::undo, grey, QStringLiteral("امکان انصراف در هر زمان"),
        QStringLiteral(
            "هر زمان بخواهید با خاموش کردن این گزینه به نسخه پایدار بازمی‌گردید"),
        QStringLiteral("qiroBetaBenefit3"), benefits_));
    // Belongs to the benefits container, so it is removed and built again along with the benefits.
    auto *caution = new QFrame(benefits_);
    caution->setObjectName(QStringLiteral("qiroBetaCaution"));
    auto *row = new QHBoxLayout(caution);
    row->setContentsMargins(AppSpacing::card());
    row->setSpacing(AppSpacing::sm);
    auto *info = new QLabel(caution);
    info->setFixedSize(18, 18);
    info->setPixmap(AppIcons::icon(AppIcon::infoOutline, 18, amber).pixmap(18, 18));
    row->addWidget(info, 0, Qt::AlignTop);
    auto *note = label(QStringLiteral("qiroBetaCautionText"), 12, false, caution);
    note->setText(QStringLiteral(
        "نسخه‌های آزمایشی ممکن است دارای خطاهای پیش‌بینی نشده باشند."));
    // Set on the label itself to override the text colour that the card's style gives to labels;
    // this one stands on the warning colour.
    note->setStyleSheet(QStringLiteral("color:%1;").arg(t.status.onWarningSoft.name()));
    row->addWidget(note, 1);
    list->addWidget(caution);
    primary_->setText(QStringLiteral("پیوستن به برنامه بتا"));
}

// ---- overlay host ----

UpdateOverlayHost::UpdateOverlayHost(AppUpdateNotifier &notifier, QWidget *window)
    : QWidget(window), notifier_(notifier), window_(window) {
    setObjectName(QStringLiteral("qiroUpdateOverlay"));
    setLayoutDirection(Qt::RightToLeft);
    // All four views must exist before the first refresh(), which uses each of them without a
    // check.
    bar_ = new UpdateBar(notifier, this);
    sheet_ = new UpdateSheet(notifier, this);
    beta_ = new BetaOptInSheet(notifier, this);
    splash_ = new MandatoryUpdateSplash(notifier, this);
    connect(bar_, &UpdateBar::openSheetRequested, this, &UpdateOverlayHost::showSheet);
    connect(bar_, &UpdateBar::betaRequested, this, &UpdateOverlayHost::showBetaSheet);
    connect(sheet_, &UpdateSheet::closeRequested, this, &UpdateOverlayHost::closeSheets);
    connect(beta_, &BetaOptInSheet::answered, this, [this](bool confirmed) {
        const bool asking = betaAsking_;
        // Cleared before closeSheets(), which would otherwise take the question as still open and
        // answer "no" even after a confirmation.
        betaAsking_ = false;
        closeSheets();
        // Somebody is waiting in askBetaOptIn(): the answer goes to that caller, and the channel
        // is not changed here.
        if (asking) {
            emit betaAnswered(confirmed);
            return;
        }
        if (!confirmed) return;
        // Opened from the bar, a confirmation means switching to the other channel: beta goes to
        // stable, anything else to beta.
        const QString next = notifier_.state().isBetaChannel() ? QStringLiteral("stable") : QStringLiteral("beta");
        common::spawn(notifier_.setReleaseChannel(next), QStringLiteral("update channel"));
    });
    connect(&notifier, &AppUpdateNotifier::stateChanged, this, &UpdateOverlayHost::refresh);
    // The host is not part of the window's layout, so it watches the window to follow its size and
    // to stay on top.
    if (window) window->installEventFilter(this);
    refresh();
}

// Opens the optional sheet in place of the beta sheet. Asking again while it is open refreshes it
// but records no second view.
void UpdateOverlayHost::showSheet() {
    const bool opening = !sheetOpen_;
    sheetOpen_ = true;
    betaOpen_ = false;
    refresh();
    if (!opening) return;
    QPointer<UpdateOverlayHost> self(this);
    QTimer::singleShot(0, this, [self] {
        // A sheet closed again before the timer fired is not counted as seen.
        if (!self || !self->sheetOpen_) return;
        const AppUpdateState &s = self->notifier_.state();
        self->notifier_.trackView(
            QStringLiteral("optional_bottom_sheet"),
            common::json::Json{
                {"target_version", s.updateInfo ? s.updateInfo->latestVersion.toStdString() : std::string()},
                {"installed_version", self->notifier_.installedVersion().toStdString()}});
    });
}

void UpdateOverlayHost::showBetaSheet() {
    betaOpen_ = true;
    sheetOpen_ = false;
    refresh();
    // Comes after refresh(), which makes the sheet visible; opened() records the view only for a
    // visible sheet.
    beta_->opened();
}

// Shows the beta sheet and suspends the caller until betaAnswered comes, either from the sheet's
// buttons or from closeSheets(). The "no" to an earlier question is sent before the new wait
// begins, so it cannot be taken for the answer to this one.
QCoro::Task<bool> UpdateOverlayHost::askBetaOptIn() {
    // A question still open from another caller is answered "no" first.
    if (betaAsking_) emit betaAnswered(false);
    // Must be set before the wait: it makes the sheet's answer go out as betaAnswered instead of
    // switching the channel.
    betaAsking_ = true;
    showBetaSheet();
    const bool confirmed = co_await qCoro(this, &UpdateOverlayHost::betaAnswered);
    co_return confirmed;
}

void UpdateOverlayHost::closeSheets() {
    // Closed any other way while a question is open: nothing was confirmed.
    if (betaAsking_) {
        betaAsking_ = false;
        sheetOpen_ = betaOpen_ = false;
        // The sheets are closed and the flag is cleared before the signal goes out, so a caller
        // that resumes at once and asks again does not have its new question closed here.
        refresh();
        emit betaAnswered(false);
        return;
    }
    sheetOpen_ = betaOpen_ = false;
    refresh();
}

bool UpdateOverlayHost::eventFilter(QObject *watched, QEvent *event) {
    // A resize can swap the shell's side bar for its bottom bar: whose bar a ready update is may change.
    if (watched == window_ && event->type() == QEvent::Resize) placementChanged();
    // The host takes its size from the window, so it is laid out again when the window appears.
    if (watched == window_ && event->type() == QEvent::Show) relayout();
    // A new child is placed above its siblings and would cover the overlay.
    if (watched == window_ && event->type() == QEvent::ChildAdded) raise();
    // The filter only observes: the window still gets its events.
    return QWidget::eventFilter(watched, event);
}

void UpdateOverlayHost::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // The theme's colours are baked into style sheets and pixmaps, so a change of palette needs a
    // full refresh.
    if (event->type() == QEvent::PaletteChange) refresh();
}

void UpdateOverlayHost::paintEvent(QPaintEvent *) {
    // Only the sheets dim the app. The mandatory screen paints its own opaque background, and with
    // the bar alone the host is no larger than the bar.
    if (!sheetOpen_ && !betaOpen_) return;
    QPainter p(this);
    p.fillRect(rect(), withOpacity(AppTheme::of(this).colors.scrim, 0.45));
}

// The one place where visibility is decided. The order matters: the views take in the state, then
// they are shown or hidden, and relayout() measures what is visible.
void UpdateOverlayHost::refresh() {
    const AppUpdateState &s = notifier_.state();
    const bool block = s.shouldBlockApp();
    bar_->refresh();
    sheet_->refresh();
    beta_->refresh();
    splash_->refresh();
    // A ready update is the install bar's, where the shell shows one.
    const bool barWanted = !block && UpdateBar::wanted(s) && !(s.isReadyToInstall() && installBarPlaced());
    // Blocking hides the sheets but leaves their flags alone, so an open sheet comes back if the
    // block is lifted.
    splash_->setVisible(block);
    bar_->setVisible(barWanted);
    sheet_->setVisible(!block && sheetOpen_);
    beta_->setVisible(!block && betaOpen_);
    const bool covering = block || sheetOpen_ || betaOpen_;
    // Hidden when there is nothing to show, so that it does not take mouse clicks meant for the
    // app.
    setVisible(covering || barWanted);
    relayout();
    update();
}

bool UpdateOverlayHost::installBarPlaced() const {
    if (!window_) return false;
    // Asks for the visibility of the button's parent, not of the button, which hides itself until
    // its own sync() has seen a ready update. The result therefore does not depend on which of the
    // two handles stateChanged first.
    for (const TelegramUpdateCtaButton *cta : window_->findChildren<TelegramUpdateCtaButton *>())
        if (cta->parentWidget() && cta->parentWidget()->isVisibleTo(window_)) return true;
    return false;
}

void UpdateOverlayHost::placementChanged() {
    // Later: the shell may still be putting its bars in place.
    QPointer<UpdateOverlayHost> self(this);
    // Several calls in one turn each queue a refresh; that is harmless, as refresh() works from
    // the current state alone.
    QTimer::singleShot(0, this, [self] {
        if (self) self->refresh();
    });
}

void UpdateOverlayHost::relayout() {
    if (!window_) return;
    const QRect area = window_->rect();
    // isVisibleTo() tells whether a view would show along with the host, so it is also right while
    // the host itself is hidden.
    const bool covering = splash_->isVisibleTo(this) || sheet_->isVisibleTo(this) || beta_->isVisibleTo(this);
    // Comes before the measuring below, because dropping the beta button changes the height that
    // the bar needs.
    bar_->setCompact(area.width() < 600);
    // The wrapped text can need more height in a narrow window than the size hint says, so the
    // larger of the two counts. A hidden bar takes 0.
    const int barHeight =
        bar_->isVisibleTo(this) ? std::max(bar_->sizeHint().height(), bar_->heightForWidth(area.width())) : 0;
    // Over the whole window while something covers it, else the bar's strip only.
    setGeometry(covering ? area : QRect(area.left(), area.bottom() - barHeight + 1, area.width(), barHeight));
    // rect() already has the size set just above, so the children have to be placed after the
    // host.
    splash_->setGeometry(rect());
    // One formula serves both cases. With a bar of 56 px, a host reduced to the strip places it at
    // y = 0, and one that covers a 700 px window places it at 644.
    bar_->setGeometry(0, height() - barHeight, width(), barHeight);
    for (QFrame *card : {static_cast<QFrame *>(sheet_), static_cast<QFrame *>(beta_)}) {
        if (!card->isVisibleTo(this)) continue;
        // At most 480 wide, with 16 px left at each side in a narrow window: 360 gives 328, and
        // 900 gives 480 starting at x = 210.
        const int w = std::min(480, width() - 32);
        // heightForWidth() is -1 when a widget's height does not depend on its width; the size
        // hint is used then.
        const int h = card->heightForWidth(w) > 0 ? card->heightForWidth(w) : card->sizeHint().height();
        card->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    }
    raise();
}

} // namespace qiro::app
