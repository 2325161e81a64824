#include "core/platform/tray/desktop_tray_service.h"
#include "common/text/persian_digits.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace qiro::app {

namespace {

const QString kDefaultName = QStringLiteral("قیرو • پنل مدیریت رستوران");

void logLine(const QString &line) { qDebug().noquote() << QStringLiteral("[DesktopTrayService] ") + line; }

template <class F>
void ignoreErrors(F &&f) {
    try {
        f();
    } catch (...) {
    }
}

} // namespace

DesktopTrayService::DesktopTrayService(DesktopWindow &window, std::unique_ptr<TrayIcon> tray, InterWindowHub &hub,
                                       SecondaryWindowFactory popupFactory, Options options, QObject *parent)
    : QObject(parent),
      window_(window),
      tray_(std::move(tray)),
      hub_(hub),
      popupFactory_(std::move(popupFactory)),
      options_(std::move(options)) {
    if (options_.iconPath.isEmpty())
        options_.iconPath =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets/icons/app_icon.ico"));
    // Without the installed icon file the tray shows the logo built into the app,
    // never an empty icon the desktop leaves out.
    if (!QFile::exists(options_.iconPath))
        options_.iconPath = QStringLiteral(":/qiro/app/assets/branding/icon-logo.svg");
    if (!options_.exitProcess) options_.exitProcess = [](int code) { QCoreApplication::exit(code); };
}

DesktopTrayService::~DesktopTrayService() {
    if (initialized_) hub_.removeHandler(InterWindowHub::kMainWindowId);
}

QString DesktopTrayService::toolTipFor(const std::optional<QString> &name, int pending,
                                       const std::optional<QString> &readyUpdateVersion) {
    const QString shown = name && !name->isEmpty() ? *name : kDefaultName;
    const QString prefix =
        pending >= 1 ? QStringLiteral("(") + common::toPersianDigits(pending) + QStringLiteral(" سفارش جدید) ")
                     : QString();
    const QString suffix =
        readyUpdateVersion && !readyUpdateVersion->isEmpty() ? QStringLiteral(" • نسخه جدید آماده نصب") : QString();
    return prefix + shown + suffix;
}

QRect DesktopTrayService::anchoredPopupFrame(const QPoint &pointer, const QRect &area, int pending) {
    const int h = pending < 1 ? kPopupHeight : kPopupHeightWithPending;
    int y = pointer.y() > area.top() + area.height() / 2 ? pointer.y() - h - kPointerGap : pointer.y() + kPointerGap;
    const int minX = area.left() + kEdgeMargin;
    const int maxX = area.left() + area.width() - kPopupWidth - kEdgeMargin;
    const int minY = area.top() + kEdgeMargin;
    const int maxY = area.top() + area.height() - h - kEdgeMargin;
    if (maxX < minX || maxY < minY) throw std::runtime_error("the work area is too small for the pop-up");
    const int x = std::clamp(pointer.x(), minX, maxX);
    y = std::clamp(y, minY, maxY);
    return {x, y, kPopupWidth, h};
}

QString DesktopTrayService::popupCreationArguments() const {
    QJsonObject args{{QStringLiteral("restaurantName"), restaurantName_.value_or(QStringLiteral("قیرو"))},
                     {QStringLiteral("branchName"), branchName_.value_or(QString())},
                     {QStringLiteral("isOnline"), online_},
                     {QStringLiteral("isDark"), dark_},
                     {QStringLiteral("pendingOrdersCount"), pending_}};
    return QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
}

QVariantMap DesktopTrayService::statusArguments(bool withUpdate) const {
    QVariantMap args{
        {QStringLiteral("restaurantName"), restaurantName_ ? QVariant(*restaurantName_) : QVariant::fromValue(nullptr)},
        {QStringLiteral("branchName"), branchName_ ? QVariant(*branchName_) : QVariant::fromValue(nullptr)},
        {QStringLiteral("isOnline"), online_},
        {QStringLiteral("isDark"), dark_},
        {QStringLiteral("pendingOrdersCount"), pending_}};
    if (withUpdate) args.insert(QStringLiteral("readyUpdateVersion"), readyUpdate_.value_or(QString()));
    return args;
}

void DesktopTrayService::initialize() {
    if (initialized_) return;
    try {
        window_.disconnect(this);
        connect(&window_, &DesktopWindow::closeRequested, this, &DesktopTrayService::onWindowClose);
        window_.setPreventClose(true);
        hub_.setHandler(InterWindowHub::kMainWindowId, [this](const QString &method, const QVariant &arguments,
                                                              qint64) { return handleCall(method, arguments); });
        tray_->disconnect(this);
        connect(tray_.get(), &TrayIcon::pressed, this, &DesktopTrayService::showAnchoredTrayPopup);
        tray_->setIcon(options_.iconPath);
        tray_->setToolTip(kDefaultName);
        updateStatus();
        ensureTrayPopupWindow();
        initialized_ = true;
        logLine(QStringLiteral("Desktop tray and window management initialized."));
    } catch (const std::exception &e) {
        // Left as it was: closing the window closes it, a later call retries.
        window_.setPreventClose(false);
        logLine(QStringLiteral("Tray initialization note: ") + QString::fromUtf8(e.what()));
    }
}

QVariant DesktopTrayService::handleCall(const QString &method, const QVariant &arguments) {
    if (method == QLatin1String("focus_main")) {
        showAndFocusWindow();
    } else if (method == QLatin1String("navigate")) {
        if (arguments.typeId() != QMetaType::QVariantMap) return {};
        const QVariant route = arguments.toMap().value(QStringLiteral("route"));
        if (route.typeId() != QMetaType::QString) return {};
        showAndFocusWindow();
        if (navigate_) navigate_(route.toString());
    } else if (method == QLatin1String("exit_app")) {
        exitApplication();
    }
    // "popup_visibility_changed" and anything else: nothing to do.
    return {};
}

void DesktopTrayService::ensureTrayPopupWindow() {
    if (popup_ || !popupFactory_) return;
    try {
        auto popup = popupFactory_(hub_.nextWindowId(), popupCreationArguments());
        if (!popup) throw std::runtime_error("the pop-up window was not created");
        popup->setFrame(kPopupCreationFrame);
        popup_ = std::move(popup);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Sub-window creation note: ") + QString::fromUtf8(e.what()));
    }
}

void DesktopTrayService::showAnchoredTrayPopup() {
    ensureTrayPopupWindow();
    if (!popup_) {
        tray_->popUpContextMenu();
        return;
    }
    try {
        QRect area = tray_->primaryWorkArea().value_or(QRect(QPoint(0, 0), tray_->primaryScreenSize()));
        const QRect frame = anchoredPopupFrame(tray_->cursorPosition(), area, pending_);
        hub_.invoke(popup_->windowId(), QStringLiteral("update_status"), statusArguments(false),
                    InterWindowHub::kMainWindowId);
        popup_->setFrame(frame);
        popup_->show();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Error showing anchored popup: ") + QString::fromUtf8(e.what()));
        tray_->popUpContextMenu();
    }
}

void DesktopTrayService::updateStatus(const Status &status) {
    if (status.isOnline) online_ = *status.isOnline;
    if (status.pendingOrdersCount) pending_ = *status.pendingOrdersCount;
    if (status.readyUpdateVersion) readyUpdate_ = *status.readyUpdateVersion;
    if (status.restaurantName) restaurantName_ = *status.restaurantName;
    if (status.branchName) branchName_ = *status.branchName;
    if (status.isDark) dark_ = *status.isDark;
    if (popup_) {
        ignoreErrors([this] {
            hub_.invoke(popup_->windowId(), QStringLiteral("update_status"), statusArguments(true),
                        InterWindowHub::kMainWindowId);
        });
    }
    try {
        tray_->setToolTip(toolTipFor(restaurantName_, pending_, readyUpdate_));
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Error updating tray tooltip: ") + QString::fromUtf8(e.what()));
    }
}

void DesktopTrayService::showAndFocusWindow() {
    try {
        if (window_.states().testFlag(Qt::WindowMinimized)) window_.setStates(window_.states() & ~Qt::WindowMinimized);
        if (!window_.isVisible()) window_.show();
        window_.focus();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Failed to show and focus window: ") + QString::fromUtf8(e.what()));
    }
}

void DesktopTrayService::onWindowClose() {
    // The app keeps running in the tray; a new start shows the window again.
    if (window_.preventClose()) window_.hide();
}

void DesktopTrayService::exitApplication() {
    ignoreErrors([this] {
        window_.setPreventClose(false);
        window_.hide();
    });
    if (popup_) ignoreErrors([this] { popup_->hide(); });
    try {
        window_.disconnect(this);
        tray_->disconnect(this);
        hub_.removeHandler(InterWindowHub::kMainWindowId);
        ignoreErrors([this] { tray_->destroy(); });
        ignoreErrors([this] { window_.destroy(); });
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Exit error: ") + QString::fromUtf8(e.what()));
    }
    initialized_ = false;
    options_.exitProcess(0);
}

} // namespace qiro::app
