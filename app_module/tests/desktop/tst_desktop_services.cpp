// The desktop services on their fakes: the window manager's set-up and caption
// colour, the tray (tooltip, pop-up placement, close to tray, the pop-up's
// calls), the pop-up view and its actions, the log-on entry and the print
// agent's supervisor.
#include "qiro_test_paths.h"

#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/desktop/method_channel.h"
#include "common/fonts/fonts.h"
#include "core/platform/autostart/desktop_autostart_service.h"
#include "core/platform/supervisor/desktop_print_agent_supervisor.h"
#include "core/platform/tray/desktop_tray_service.h"
#include "core/platform/window/desktop_window_service.h"
#include "features/desktop/presentation/desktop_tray_popup_view.h"
#include "features/desktop/presentation/desktop_tray_popup_window.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

#include <unistd.h>

using namespace qiro::app;
using qiro::common::waitFor;

namespace {

// A function-local static, because qInstallMessageHandler takes a plain function pointer, which
// can carry no captured state. init() empties the list before each test function and each data
// row, so a test sees only the messages of its own run.
QStringList &captured() {
    static QStringList lines;
    return lines;
}
// Installed by a test just around the call whose log output it checks, with the previous handler
// kept and put back afterwards. While it is in place Qt's messages are collected here and do not
// reach the test log.
void capture(QtMsgType, const QMessageLogContext &, const QString &msg) { captured() << msg; }

// Makes a small program file: a shell script that ends at once with code 0, its parent folders
// created on the way. The path is handed back so that a call can be nested in an initialiser. By
// default only the owner may read, write or run it.
QString script(const QString &path,
               QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write("#!/bin/sh\nexit 0\n");
    f.close();
    // A file newly made by open() has no execute bit, so the mode is set afterwards. Setting it
    // explicitly also keeps the umask out of it, which matters to the test that needs write
    // permission for others.
    QFile::setPermissions(path, permissions);
    return path;
}

// The main window, its tray, the hub and a real pop-up panel.
struct TrayRig {
    FakeDesktopWindow window;
    // The service takes ownership of this object through the unique_ptr in the constructor. The
    // raw pointer stays for pressing the icon and reading its tooltip, and is valid only as long
    // as the service lives.
    FakeTrayIcon *tray = new FakeTrayIcon;
    InterWindowHub hub;
    QList<int> exits;
    QStringList routes;
    // Declared last so that it is destroyed first: the service was given references to window and
    // hub, and its callbacks write to exits and routes through this rig. Moving it above them
    // would leave it with dangling references during tear-down.
    std::unique_ptr<DesktopTrayService> service;

    // With withPopup false the service gets an empty factory and so has no panel to open, which is
    // how the menu fallback is reached. The callbacks capture this, so a rig must not be copied or
    // moved.
    explicit TrayRig(bool withPopup = true) {
        DesktopTrayService::Options o;
        o.iconPath = QStringLiteral("/nowhere/app_icon.ico");
        // Records the exit code in place of ending the process, so a test can go on after exit_app
        // and look at what was torn down.
        o.exitProcess = [this](int code) { exits << code; };
        service =
            std::make_unique<DesktopTrayService>(window, std::unique_ptr<TrayIcon>(tray), hub,
                                                 withPopup ? trayPopupWindowFactory(hub) : SecondaryWindowFactory(), o);
        service->setNavigationCallback([this](const QString &route) { routes << route; });
    }
    // An unchecked cast: it holds because trayPopupWindowFactory() is the factory that made the
    // panel. view() below dereferences the result without a null test, so both are for rigs with a
    // pop-up, after initialize().
    DesktopTrayPopupWindow *popup() const { return static_cast<DesktopTrayPopupWindow *>(service->popup()); }
    DesktopTrayPopupView *view() const { return popup()->window()->view(); }
};

} // namespace

// QtTest pairs the slots by name: x_data() fills the table and x() runs once for each of its rows,
// so the two must be renamed together. A failed check returns from the slot at once, which is why
// shared state is best restored before the checks.
class DesktopServicesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qiro::common::fonts::registerFonts(); }
    // Without this, messages of an earlier row would stay in the list and break checks such as the
    // one that expects exactly one logged line.
    void init() { captured().clear(); }

    // ---- window manager ----

    void titleBarColourPacking_data() {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<qint64>("packed");
        // Each channel is scaled to 0–255 and rounded: 0.5 gives 127.5 and so 0x80, 0.25 gives
        // 63.75 and so 0x40, 1.0 gives 0xFF. Red is the highest byte, which makes 0x8040FF.
        QTest::newRow("halves round up") << QColor::fromRgbF(0.5f, 0.25f, 1.0f) << qint64(0x8040FF);
        QTest::newRow("white") << QColor(Qt::white) << qint64(0xFFFFFF);
        QTest::newRow("black") << QColor(Qt::black) << qint64(0);
        // The half-transparent red packs to the same number as an opaque one; nothing of the alpha
        // shows up above the red byte.
        QTest::newRow("alpha dropped") << QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.5f) << qint64(0xFF0000);
        QTest::newRow("dark scaffold") << QColor(0x0F, 0x17, 0x2A) << qint64(0x0F172A);
    }
    void titleBarColourPacking() {
        QFETCH(QColor, color);
        QFETCH(qint64, packed);
        QCOMPARE(DesktopWindowManager::packTitleBarColor(color), packed);

        // The request reaches the host's handler as the channel's map.
        qiro::common::NativeMessenger messenger;
        QVariant received;
        messenger.host().setMethodCallHandler(QStringLiteral("qiro/native_window"),
                                              [&](const QString &method, const QVariant &args) {
                                                  // Stored under the method's name, so that a call of
                                                  // another name leaves the lookup below empty and
                                                  // fails the test.
                                                  received = QVariantMap{{method, args}};
                                                  return qiro::common::MethodResult::success();
                                              });
        FakeDesktopWindow window;
        IoDesktopWindowManager manager(window, &messenger.app());
        manager.setTitleBarColor(color, true);
        // Read straight after the call with no event loop in between, so the request has to reach
        // the host's handler synchronously.
        const QVariantMap call = received.toMap().value(QStringLiteral("setTitleBarColor")).toMap();
        QCOMPARE(call.value(QStringLiteral("backgroundColor")).toLongLong(), packed);
        // This check also covers the black row, where the packed value is 0 and a missing
        // backgroundColor entry would read as 0 too. A missing isDark is an invalid QVariant and
        // does not equal true.
        QCOMPARE(call.value(QStringLiteral("isDark")), QVariant(true));
    }

    // The window comes back where the user left it, and never off every screen.
    void windowPlacementIsKept() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("window-placement.json"));
        {
            // The inner scope ends the first window and its manager before the second pair is
            // made, so the placement can only come back through the file.
            FakeDesktopWindow window;
            IoDesktopWindowManager manager(window, nullptr, file);
            manager.initialize();
            QCOMPARE(window.frame.size(), QSize(1280, 800)); // nothing kept yet: the default, centred
            window.setGeometry(QRect(100, 80, 1000, 700));
            // The frame is set before the window is maximised, and both have to be kept: the
            // normal frame is what the window returns to when the user leaves the maximised state.
            window.windowStates = Qt::WindowMaximized;
            // Polled, because the file is not expected to be there the moment the window changes;
            // the wait runs the event loop until it is written.
            QTRY_VERIFY(QFile::exists(file));
        }
        FakeDesktopWindow again;
        IoDesktopWindowManager manager(again, nullptr, file);
        manager.initialize();
        QCOMPARE(again.frame, QRect(100, 80, 1000, 700));
        // A kept maximised state is applied again. This differs from a start without a placement
        // file, where initialize() clears such states and uses the default frame.
        QCOMPARE(again.windowStates, Qt::WindowStates(Qt::WindowMaximized));
        QVERIFY(again.visible);
    }

    void restoredFrameFitsAScreen_data() {
        QTest::addColumn<QRect>("kept");
        QTest::addColumn<QRect>("expected"); // invalid: the default placement stays
        const QRect none;
        QTest::newRow("inside") << QRect(100, 80, 1000, 700) << QRect(100, 80, 1000, 700);
        // The frame would end at 1500 + 1000 = 2500, past the screen's 1920. It is moved left
        // until it fits, to 1920 - 1000 = 920, and keeps its size.
        QTest::newRow("partly off the right edge") << QRect(1500, 100, 1000, 700) << QRect(920, 100, 1000, 700);
        // Too large in both directions, so the size is cut to the work area, 1920 × 1040, and the
        // frame starts at its corner.
        QTest::newRow("larger than the screen") << QRect(0, 0, 2500, 1500) << QRect(0, 0, 1920, 1040);
        // The frame starts at x = 3000 and shares nothing with the one screen left, which ends at
        // 1920. It is dropped as a whole and not moved over.
        QTest::newRow("on a screen now gone") << QRect(3000, 100, 1000, 700) << none;
        // 850 × 400 is raised to the minimum of 900 × 600. The larger frame ends at 1000 and 700,
        // still inside the screen, so its position does not change.
        QTest::newRow("below the minimum size") << QRect(100, 100, 850, 400) << QRect(100, 100, 900, 600);
    }
    void restoredFrameFitsAScreen() {
        QFETCH(QRect, kept);
        QFETCH(QRect, expected);
        const auto placed = IoDesktopWindowManager::restoredFrame(kept, {QRect(0, 0, 1920, 1040)}, QSize(900, 600));
        // No result is turned into a default QRect, the same value the table uses for none, so one
        // comparison serves both outcomes.
        QCOMPARE(placed.value_or(QRect()), expected);
    }

    // The panel names the station's branch and wears the app's theme.
    void trayPanelFollowsBranchAndTheme() {
        TrayRig rig;
        rig.service->initialize();
        DesktopTrayService::Status status;
        status.branchName = QStringLiteral("شعبه مرکزی");
        status.isDark = false;
        rig.service->updateStatus(status);
        auto *header = rig.view()->findChild<QWidget *>(QStringLiteral("tray_popup_header"));
        QCOMPARE(header->property("branchName").toString(), QStringLiteral("شعبه مرکزی"));
        QCOMPARE(rig.view()->trayPalette().background, TrayPopupPalette::forTheme(false).background);
        // Only the theme is filled in. The branch name is left unset, and the checks below show
        // that an unset field keeps the panel's earlier value and does not clear it.
        DesktopTrayService::Status dark;
        dark.isDark = true;
        rig.service->updateStatus(dark);
        QCOMPARE(rig.view()->trayPalette().background, TrayPopupPalette::forTheme(true).background);
        // Looked up again rather than reused from above, so that the check does not depend on the
        // header widget outliving the change of theme.
        header = rig.view()->findChild<QWidget *>(QStringLiteral("tray_popup_header"));
        QCOMPARE(header->property("branchName").toString(), QStringLiteral("شعبه مرکزی"));
    }

    // The messenger exists but no handler is set on its host side, so the call fails. The failure
    // has to end as one log line and must not reach the caller, as the caption colour is not worth
    // stopping the start-up for.
    void titleBarColourWithoutHostIsLoggedOnly() {
        qiro::common::NativeMessenger messenger;
        FakeDesktopWindow window;
        IoDesktopWindowManager manager(window, &messenger.app());
        auto previous = qInstallMessageHandler(capture);
        manager.setTitleBarColor(Qt::white, false);
        qInstallMessageHandler(previous);
        QCOMPARE(captured().size(), 1);
        QVERIFY(captured().first().startsWith(QStringLiteral("[_IoDesktopWindowManager] Set title bar color error: ")));
    }

    void initializeBringsTheWindowBackToNormal_data() {
        QTest::addColumn<int>("states");
        QTest::newRow("maximised") << int(Qt::WindowMaximized);
        QTest::newRow("minimised") << int(Qt::WindowMinimized);
        // A window minimised while maximised carries both flags. Clearing only the minimised one
        // would bring it back maximised, so this row checks that both are gone.
        QTest::newRow("minimised from maximised") << int(Qt::WindowMinimized | Qt::WindowMaximized);
        QTest::newRow("full screen") << int(Qt::WindowFullScreen);
    }
    void initializeBringsTheWindowBackToNormal() {
        QFETCH(int, states);
        FakeDesktopWindow window;
        window.windowStates = Qt::WindowStates(states);
        IoDesktopWindowManager manager(window, nullptr);
        manager.initialize();
        QCOMPARE(window.windowStates, Qt::WindowStates(Qt::WindowNoState));
        // The default size is centred in the work area: (1920 - 1280) / 2 = 320 and (1040 - 800) /
        // 2 = 120. No placement file is given to this manager, so nothing kept can override it.
        QCOMPARE(window.frame, QRect(320, 120, 1280, 800)); // centred in 1920 × 1040
        QCOMPARE(window.minimumSize, QSize(900, 600));
        QVERIFY(window.frameless);
        QVERIFY(window.visible && window.focused);
        // States are cleared before the size is applied, and shown last.
        QCOMPARE(window.calls, (QStringList{"setStates", "applyOptions", "show", "focus"}));
    }

    // ---- tray ----

    void toolTip_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("tip");
        const QString def = QStringLiteral("قیرو • پنل مدیریت رستوران");
        QTest::newRow("nothing") << QString() << 0 << QString() << def;
        QTest::newRow("empty name") << QStringLiteral("") << 0 << QString() << def;
        // The tooltip is built from three parts: the count in brackets with Persian digits, the
        // name, and the update note. The version number only decides whether the note is there; it
        // does not appear in the text.
        QTest::newRow("all") << QStringLiteral("کافه نارنج") << 3 << QStringLiteral("0.4.0")
                             << QStringLiteral("(۳ سفارش جدید) کافه نارنج • نسخه جدید آماده نصب");
        QTest::newRow("twelve") << QStringLiteral("کافه") << 12 << QString() << QStringLiteral("(۱۲ سفارش جدید) کافه");
    }
    void toolTip() {
        QFETCH(QString, name);
        QFETCH(int, pending);
        QFETCH(QString, update);
        QFETCH(QString, tip);
        // The table has no column type for an optional, so a null string stands for no value. An
        // empty string is not null and is passed on as a value, which lets the empty-name row
        // check that it falls back like a missing name.
        const auto optName = name.isNull() ? std::nullopt : std::optional<QString>(name);
        const auto optUpdate = update.isNull() ? std::nullopt : std::optional<QString>(update);
        QCOMPARE(DesktopTrayService::toolTipFor(optName, pending, optUpdate), tip);
    }

    void popupPlacement_data() {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<int>("pending");
        QTest::addColumn<QRect>("frame");
        const QRect area(0, 0, 1920, 1040);
        // The panel is 280 × 225 and keeps 8 from the edges and 6 from the pointer. On the x axis
        // it is held at 1920 - 8 - 280 = 1632; as the pointer is in the lower half the panel goes
        // above it, at 1020 - 6 - 225 = 789.
        QTest::newRow("bottom right, none pending") << QPoint(1800, 1020) << area << 0 << QRect(1632, 789, 280, 225);
        // Pending orders make the panel 45 higher, 270 in place of 225, to fit the banner. Its
        // lower edge stays 6 above the pointer, so the top moves up to 1020 - 6 - 270 = 744.
        QTest::newRow("bottom right, pending") << QPoint(1800, 1020) << area << 2 << QRect(1632, 744, 280, 270);
        // In the upper half the panel opens below the pointer: 10 + 6 = 16. There is room to the
        // right, so its left edge is the pointer's x.
        QTest::newRow("top bar") << QPoint(100, 10) << area << 0 << QRect(100, 16, 280, 225);
        // A left edge at the pointer's x of 2 would break the margin, so it is moved to 8.
        QTest::newRow("left edge") << QPoint(2, 10) << area << 0 << QRect(8, 16, 280, 225);
        // Lower half of a short area: moved down to keep 8 from the top.
        QTest::newRow("short area") << QPoint(500, 200) << QRect(0, 0, 800, 290) << 1 << QRect(500, 8, 280, 270);
        // The area starts at y = 40 and ends at 1080, as with a bar along the top. The top is 1070
        // - 6 - 225 = 839; the bounds have to come from the area's own edges and not from its
        // height alone.
        QTest::newRow("offset area") << QPoint(1900, 1070) << QRect(0, 40, 1920, 1040) << 0
                                     << QRect(1632, 839, 280, 225);
    }
    void popupPlacement() {
        QFETCH(QPoint, pointer);
        QFETCH(QRect, area);
        QFETCH(int, pending);
        QFETCH(QRect, frame);
        QCOMPARE(DesktopTrayService::anchoredPopupFrame(pointer, area, pending), frame);
    }

    void trayClickOpensThePopupFedWithStatus() {
        TrayRig rig;
        rig.service->initialize();
        QVERIFY(rig.service->isInitialized());
        QCOMPARE(rig.tray->tip, QStringLiteral("قیرو • پنل مدیریت رستوران"));
        QVERIFY(rig.popup());
        QVERIFY(!rig.popup()->isVisible());
        // The frame the panel is made with. It is sized and placed only when the icon is pressed,
        // because both depend on the pointer and on the pending count at that moment.
        QCOMPARE(rig.popup()->frame(), QRect(0, 0, 340, 420));

        rig.service->updateStatus(
            {.isOnline = false, .pendingOrdersCount = 4, .restaurantName = QStringLiteral("کافه نارنج")});
        // Only the count: the name and the online flag stay.
        rig.service->updateStatus({.pendingOrdersCount = 5});
        // The second update names only the count. A field that is not named must read as
        // unchanged: were it taken as a default, the name would be lost and the panel would jump
        // back to online.
        QCOMPARE(rig.view()->restaurantName(), QStringLiteral("کافه نارنج"));
        QCOMPARE(rig.view()->isOnline(), false);
        QCOMPARE(rig.view()->pendingOrdersCount(), 5);
        QCOMPARE(rig.tray->tip, QStringLiteral("(۵ سفارش جدید) کافه نارنج"));

        rig.tray->press();
        QVERIFY(rig.popup()->isVisible());
        // The same frame as the "bottom right, pending" row of popupPlacement: the five pending
        // orders known to the service select the 270 height.
        QCOMPARE(rig.popup()->frame(), QRect(1632, 744, 280, 270));
        QCOMPARE(rig.tray->menuOpens, 0);

        // Escape hides it; the main window hears it (and does nothing).
        QSignalSpy none(rig.service.get(), &QObject::destroyed);
        QTest::keyClick(rig.view(), Qt::Key_Escape);
        QVERIFY(!rig.popup()->isVisible());
    }

    void trayWithoutPopupOpensItsMenu() {
        TrayRig rig(false);
        rig.service->initialize();
        rig.tray->press();
        QCOMPARE(rig.tray->menuOpens, 1);
        // A work area too small for the margins falls back to the menu too.
        TrayRig small;
        small.service->initialize();
        // The panel needs 280 + 2 × 8 = 296 in width, which 200 cannot give. The placement fails,
        // the failure is logged and caught inside the service, and the click still ends in
        // something the user can use.
        small.tray->workArea = QRect(0, 0, 200, 200);
        auto previous = qInstallMessageHandler(capture);
        small.tray->press();
        qInstallMessageHandler(previous);
        QCOMPARE(small.tray->menuOpens, 1);
        QVERIFY(captured().join(u'\n').contains(QStringLiteral("[DesktopTrayService] Error showing anchored popup: ")));
    }

    void closingHidesToTrayAndFocusBringsItBack() {
        TrayRig rig;
        // Before the tray is up, closing closes.
        rig.window.visible = true;
        // userClose() plays the user's click on the close button and tells whether the window
        // really closed. Before initialize() nothing intercepts it.
        QVERIFY(rig.window.userClose());
        // Set again after the real close, so that the next close has a visible window to hide.
        rig.window.visible = true;
        rig.service->initialize();
        QVERIFY(!rig.window.userClose());
        QVERIFY(!rig.window.visible);
        QVERIFY(!rig.window.destroyed);
        QVERIFY(rig.exits.isEmpty());
        QVERIFY(!rig.tray->destroyed);

        rig.window.windowStates = Qt::WindowMinimized;
        // The request a pop-up sends, here with 1 as the sender's id. It is handled by the service
        // registered for the main window, and has to clear the minimised state as well as show the
        // window, or the user would still not see it.
        rig.hub.invoke(InterWindowHub::kMainWindowId, QStringLiteral("focus_main"), QVariantMap(), 1);
        QVERIFY(rig.window.visible && rig.window.focused);
        QCOMPARE(rig.window.windowStates, Qt::WindowStates(Qt::WindowNoState));
    }

    void trayInitFailureLeavesCloseAlone() {
        TrayRig rig;
        // Makes the fake behave like a desktop without a tray, so initialize() fails. The failure
        // is logged and leaves the service uninitialised.
        rig.tray->available = false;
        auto previous = qInstallMessageHandler(capture);
        rig.service->initialize();
        qInstallMessageHandler(previous);
        QVERIFY(!rig.service->isInitialized());
        QVERIFY(captured().join(u'\n').contains(
            QStringLiteral("[DesktopTrayService] Tray initialization note: no system tray on this desktop")));
        rig.window.visible = true;
        // With no icon to click, a close that only hid the window would leave the user no way back
        // to it. The close handling must therefore be taken over only once the tray is up.
        QVERIFY(rig.window.userClose());
        // A later call tries again.
        rig.tray->available = true;
        rig.service->initialize();
        QVERIFY(rig.service->isInitialized());
    }

    void mainWindowCalls_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<QStringList>("routes");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("exits");
        // The table holds what reaches the main window through the hub. Only a navigate call with
        // a usable route both shows the window and reports the route; the malformed ones have to
        // change nothing at all.
        QTest::newRow("navigate") << "navigate" << QVariant(QVariantMap{{"route", "/settings"}})
                                  << QStringList{"/settings"} << true << 0;
        QTest::newRow("navigate, no route") << "navigate" << QVariant(QVariantMap{}) << QStringList{} << false << 0;
        // Here the key is present and holds a null, as opposed to the row above where it is
        // absent. Testing for the key alone would let this through with an empty route.
        QTest::newRow("navigate, null route")
            << "navigate" << QVariant(QVariantMap{{"route", QVariant::fromValue(nullptr)}}) << QStringList{} << false
            << 0;
        QTest::newRow("navigate, not a map")
            << "navigate" << QVariant(QStringLiteral("/settings")) << QStringList{} << false << 0;
        QTest::newRow("visibility") << "popup_visibility_changed" << QVariant(false) << QStringList{} << false << 0;
        QTest::newRow("unknown") << "reboot" << QVariant() << QStringList{} << false << 0;
        QTest::newRow("exit") << "exit_app" << QVariant(QVariantMap{}) << QStringList{} << false << 1;
    }
    void mainWindowCalls() {
        QFETCH(QString, method);
        QFETCH(QVariant, arguments);
        QFETCH(QStringList, routes);
        QFETCH(bool, shown);
        QFETCH(int, exits);
        TrayRig rig;
        rig.service->initialize();
        const QVariant result = rig.hub.invoke(InterWindowHub::kMainWindowId, method, arguments, 1);
        // A null result is expected for an unknown method too, so the caller cannot tell from the
        // answer whether its call was understood.
        QVERIFY(result.isNull());
        QCOMPARE(rig.routes, routes);
        // The service's initialize() does not show the window, so a visible window here is the
        // work of the call itself.
        QCOMPARE(rig.window.visible, shown);
        QCOMPARE(rig.exits.size(), exits);
        if (exits) {
            QCOMPARE(rig.exits.first(), 0);
            QVERIFY(rig.tray->destroyed && rig.window.destroyed);
            // The interception of closing has to be lifted on the way out; as long as it is on, a
            // close is turned into hiding and the window would stay.
            QVERIFY(!rig.window.prevent);
        }
    }

    void navigateWithoutCallbackOnlyShows() {
        TrayRig rig;
        // Replaces the recorder set by the rig with an empty function. Calling an empty
        // std::function throws std::bad_function_call, so the service has to test it before use
        // and still show the window.
        rig.service->setNavigationCallback({});
        rig.service->initialize();
        rig.hub.invoke(0, QStringLiteral("navigate"), QVariantMap{{"route", "/settings"}}, 1);
        QVERIFY(rig.window.visible);
    }

    // ---- pop-up view ----

    void popupActions_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("arguments");
        QTest::newRow("open main") << "tray_popup_open_main"
                                   << "focus_main" << QVariant(QVariantMap{});
        QTest::newRow("orders") << "tray_popup_orders"
                                << "navigate" << QVariant(QVariantMap{{"route", "/orders/list"}});
        // The banner leads to the same page as the orders row. It is there only while orders are
        // pending, so the test creates its panel with a count of 2.
        QTest::newRow("banner") << "tray_popup_pending_banner"
                                << "navigate" << QVariant(QVariantMap{{"route", "/orders/list"}});
        QTest::newRow("settings") << "tray_popup_settings"
                                  << "navigate" << QVariant(QVariantMap{{"route", "/settings"}});
        QTest::newRow("exit") << "tray_popup_exit"
                              << "exit_app" << QVariant(QVariantMap{});
    }
    void popupActions() {
        QFETCH(QString, item);
        QFETCH(QString, method);
        QFETCH(QVariant, arguments);
        InterWindowHub hub;
        QStringList order; // what the main window hears, in order
        QVariant lastArguments;
        QList<qint64> senders;
        // Takes the main window's place on the hub and notes each call with its sender. Visibility
        // messages are kept out of lastArguments, so that it still holds the action's arguments
        // whatever the order of arrival.
        hub.setHandler(0, [&](const QString &m, const QVariant &a, qint64 from) {
            order << m;
            senders << from;
            if (m != QLatin1String("popup_visibility_changed"))
                lastArguments = a;
            else if (a != QVariant(false))
                order << QStringLiteral("bad visibility argument");
            return QVariant();
        });
        TrayPopupPanelWindow window(7, {{"pendingOrdersCount", 2}}, &hub);
        window.setGeometry(100, 100, 280, 270);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *row = window.findChild<QWidget *>(item);
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        // Hidden first, then the main window is asked.
        QVERIFY(!window.isVisible());
        if (method == QLatin1String("exit_app")) {
            // Not awaited: it arrives once the loop runs.
            QCOMPARE(order, QStringList{"popup_visibility_changed"});
            // The comparison before this one proves that exit_app has not been sent inside the
            // click. The delay lets the click's handler return before the program starts to come
            // down.
            QTRY_COMPARE(order, (QStringList{"popup_visibility_changed", method}));
        } else {
            QVERIFY2(order == (QStringList{"popup_visibility_changed", method}), qPrintable(order.join(u',')));
        }
        QCOMPARE(lastArguments, arguments);
        // Both calls carry the id the panel was created with, 7, and not the receiver's id or a
        // default.
        QCOMPARE(senders, (QList<qint64>{7, 7}));
    }

    void popupShowsStatus_data() {
        QTest::addColumn<QVariantMap>("created");
        QTest::addColumn<QVariantMap>("update");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("banner"); // empty: none
        QTest::addColumn<QString>("badge");
        QTest::newRow("defaults") << QVariantMap{} << QVariantMap{} << "قیرو"
                                  << "شعبه اصلی"
                                  << "آنلاین"
                                  << ""
                                  << "";
        QTest::newRow("twelve pending") << QVariantMap{{"restaurantName", "کافه نارنج"}, {"pendingOrdersCount", 12}}
                                        << QVariantMap{} << "کافه نارنج"
                                        << "شعبه اصلی"
                                        << "آنلاین"
                                        << "۱۲ سفارش جدید در انتظار بررسی"
                                        << "۱۲ جدید";
        // The update brings only the online flag. The name, the branch and the count given at
        // creation must all still be shown afterwards.
        QTest::newRow("only offline") << QVariantMap{{"restaurantName", "کافه"},
                                                     {"branchName", "ونک"},
                                                     {"pendingOrdersCount", 1}}
                                      << QVariantMap{{"isOnline", false}} << "کافه"
                                      << "ونک"
                                      << "آفلاین"
                                      << "۱ سفارش جدید در انتظار بررسی"
                                      << "۱ جدید";
        // A null in an update means no news and keeps the old value, while 0 is a real count: it
        // goes from 3 to 0, which takes away both the banner and the badge.
        QTest::newRow("nulls keep") << QVariantMap{{"restaurantName", "کافه"}, {"pendingOrdersCount", 3}}
                                    << QVariantMap{{"restaurantName", QVariant::fromValue(nullptr)},
                                                   {"branchName", QVariant::fromValue(nullptr)},
                                                   {"pendingOrdersCount", 0}}
                                    << "کافه"
                                    << "شعبه اصلی"
                                    << "آنلاین"
                                    << ""
                                    << "";
    }
    void popupShowsStatus() {
        QFETCH(QVariantMap, created);
        QFETCH(QVariantMap, update);
        QFETCH(QString, name);
        QFETCH(QString, branch);
        QFETCH(QString, status);
        QFETCH(QString, banner);
        QFETCH(QString, badge);
        InterWindowHub hub;
        DesktopTrayPopupView view(3, created, &hub, {});
        // The update travels the way it does from the service: through the hub, addressed to 3,
        // the id under which the view registered itself when it was created.
        if (!update.isEmpty()) hub.invoke(3, QStringLiteral("update_status"), update, 0);
        auto *header = view.findChild<QWidget *>(QStringLiteral("tray_popup_header"));
        QCOMPARE(header->property("restaurantName").toString(), name);
        QCOMPARE(header->property("branchName").toString(), branch);
        QCOMPARE(header->property("statusText").toString(), status);
        auto *bannerRow = view.findChild<QWidget *>(QStringLiteral("tray_popup_pending_banner"));
        // The banner is not just hidden but absent when nothing is pending, so the lookup may give
        // null. That reads as a null string, which compares equal to the empty one in the table.
        QCOMPARE(bannerRow ? bannerRow->property("label").toString() : QString(), banner);
        auto *orders = view.findChild<QWidget *>(QStringLiteral("tray_popup_orders"));
        QCOMPARE(orders->property("badge").toString(), badge);
    }

    void popupArguments() {
        QCOMPARE(popupArgumentsFromJson(QString()), QVariantMap());
        // Valid JSON that is not an object gives an empty map, just as no text does, so the panel
        // then opens with its default values.
        QCOMPARE(popupArgumentsFromJson(QStringLiteral("[1]")), QVariantMap());
        QCOMPARE(popupArgumentsFromJson(QStringLiteral(R"({"isOnline":false})")).value("isOnline"), QVariant(false));
        // The panel's region: a rounded rectangle one pixel past the size.
        const QRegion region = TrayPopupPanelWindow::roundedRegion(QSize(280, 225));
        QCOMPARE(region.boundingRect(), QRect(0, 0, 281, 226));
        // The corner pixel is cut away by the rounding, while a point near the middle of the top
        // edge belongs to the panel.
        QVERIFY(!region.contains(QPoint(0, 0)));
        QVERIFY(region.contains(QPoint(140, 1)));
    }

    void popupScreenshots() {
        const QString dir = qiro_test_paths::binaryDir() + QStringLiteral("/screenshots/");
        QDir().mkpath(dir);
        struct Shot {
            const char *file;
            QVariantMap args;
            int height;
        };
        const Shot shots[] = {
            {"tray_popup_online.png", {{"restaurantName", "کافه نارنج"}, {"branchName", "شعبه ونک"}}, 225},
            {"tray_popup_pending.png",
             {{"restaurantName", "کافه نارنج با نام بسیار طولانی برای آزمون برش"}, {"pendingOrdersCount", 12}},
             270},
            {"tray_popup_offline.png", {{"isOnline", false}, {"pendingOrdersCount", 1}}, 270},
        };
        for (const Shot &shot : shots) {
            // Created without a hub, so the panel must be able to show its contents with nobody to
            // talk to.
            TrayPopupPanelWindow window(1, shot.args, nullptr);
            window.setGeometry(0, 0, 280, shot.height);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Twice the size with a device pixel ratio of 2, so a panel of 280 × 225 is drawn into
            // 560 × 450 pixels at the same layout. The test checks that the picture can be saved;
            // its contents are left for a person to look at.
            QImage image(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(QColor(0x6B7280)); // a desktop behind the panel
            // DrawChildren alone leaves out the window's own background, so the fill colour stays
            // visible wherever the panel itself paints nothing, such as around its rounded
            // corners.
            window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            QVERIFY(image.save(dir + QLatin1String(shot.file)));
        }
    }

    // ---- launch at log-on ----

    void autostartEntry_data() {
        QTest::addColumn<QString>("appName"); // null: the display name
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("exec");
        QTest::newRow("installed") << "Qiro Vendor"
                                   << "/opt/qiro/Qiro"
                                   << "qiro-vendor.desktop"
                                   << "Qiro Vendor"
                                   << "\"/opt/qiro/Qiro\" --minimized";
        QTest::newRow("empty name") << ""
                                    << "/opt/qiro/Qiro"
                                    << "qiro-vendor.desktop"
                                    << "Qiro Vendor"
                                    << "\"/opt/qiro/Qiro\" --minimized";
        // The dollar is escaped twice. Quoting in an Exec line turns $HOME into \$HOME, and the
        // rules for string values in a desktop file double that backslash, so the file holds two
        // of them. Without this the path could be read as a variable.
        QTest::newRow("spaces and dollar") << "Qiro Vendor"
                                           << "/home/a b/$HOME/Qiro"
                                           << "qiro-vendor.desktop"
                                           << "Qiro Vendor"
                                           << "\"/home/a b/\\\\$HOME/Qiro\" --minimized";
        // The runner sets no display name (the window title would carry it twice): the product's name.
        QTest::newRow("no display name") << QString() << "/opt/qiro/Qiro"
                                         << "qiro-vendor.desktop"
                                         << "Qiro Vendor"
                                         << "\"/opt/qiro/Qiro\" --minimized";
        // A percent sign starts a field code in an Exec line, so a literal one is doubled: 100% is
        // written as 100%%. The row also shows the file name following the app's name,
        // qiro.desktop.
        QTest::newRow("percent") << "Qiro"
                                 << "/opt/100%/Qiro"
                                 << "qiro.desktop"
                                 << "Qiro"
                                 << "\"/opt/100%%/Qiro\" --minimized";
    }
    void autostartEntry() {
        QFETCH(QString, appName);
        QFETCH(QString, executable);
        QFETCH(QString, fileName);
        QFETCH(QString, name);
        QFETCH(QString, exec);
        QTemporaryDir config;
        DesktopAutostartService::Options o;
        // A null name leaves the option at its default, which is a different case from setting it
        // to an empty name; both must end at the product's name.
        if (!appName.isNull()) o.appName = appName;
        o.executablePath = executable;
        o.configHome = config.path();
        DesktopAutostartService service(o);
        // Not ready: nothing is written.
        QVERIFY(!service.setEnabled(true));
        QVERIFY(!service.isEnabled());
        service.initialize();
        QVERIFY(service.isReady());
        QVERIFY(!service.isEnabled()); // prepared only
        QVERIFY(service.setEnabled(true));
        QFile file(config.filePath(QStringLiteral("autostart/") + fileName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The whole file is compared, so a changed key, a different order or a missing line break
        // fails here. The text must be changed together with the service.
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nComment=Restaurant and café back office\n"
                                "Exec=%2\nTerminal=false\nX-GNOME-Autostart-enabled=true\n")
                     .arg(name, exec));
        QVERIFY(!service.setEnabled(false));
        // Switching off deletes the entry rather than writing a disabled one, so the presence of
        // the file is what tells whether it is on.
        QVERIFY(!file.exists());
    }

    void autostartMigration_data() {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("migrated"); // empty: left alone
        QTest::newRow("quoted") << "\"/opt/q/qiro_vendor\" --minimized"
                                << "\"/opt/q/Qiro\" --minimized";
        QTest::newRow("bare") << "/opt/q/qiro_vendor --minimized"
                              << "\"/opt/q/Qiro\" --minimized";
        // Whatever follows the program is carried over as it is: there were no arguments here, so
        // none are added, and only the path gains its quotes.
        QTest::newRow("bare, end") << "/opt/q/qiro_vendor"
                                   << "\"/opt/q/Qiro\"";
        // The folder and the old name are matched without regard to letter case, but the new text
        // takes the path of the present program as given.
        QTest::newRow("letter case") << "\"/OPT/Q/QIRO_VENDOR\" --minimized"
                                     << "\"/opt/q/Qiro\" --minimized";
        QTest::newRow("dev build name") << "/opt/q/qiro_vendor_app --minimized"
                                        << "\"/opt/q/Qiro\" --minimized";
        // After the former name the command has to end or go on with a space. Here it continues
        // with .bak, so this is a different program and the entry is not touched.
        QTest::newRow("name goes on") << "/opt/q/qiro_vendor.bak --minimized"
                                      << "";
        // The name matches, but the folder is not the one of the present program. Such an entry
        // may belong to another installation and is left alone.
        QTest::newRow("other folder") << "/usr/bin/qiro_vendor --minimized"
                                      << "";
        QTest::newRow("current") << "\"/opt/q/Qiro\" --minimized"
                                 << "";
    }
    void autostartMigration() {
        QFETCH(QString, old);
        QFETCH(QString, migrated);
        const auto result =
            migrateStartupExec(old, QStringLiteral("/opt/q/Qiro"), DesktopAutostartService::formerExecutableNames());
        QCOMPARE(result.value_or(QString()), migrated);
    }

    void autostartMigratesAtInitialize() {
        QTemporaryDir config;
        QTemporaryDir install;
        const QString exe = script(install.filePath(QStringLiteral("Qiro")));
        // Built from the canonical folder, since the temporary directory may lie behind a symbolic
        // link and the migration matches the folder as text.
        const QString old = QDir(QFileInfo(exe).canonicalPath()).filePath(QStringLiteral("qiro_vendor"));
        QDir().mkpath(config.filePath(QStringLiteral("autostart")));
        QFile entry(config.filePath(QStringLiteral("autostart/qiro-vendor.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write(
            ("[Desktop Entry]\nType=Application\nName=Qiro Vendor\nExec=\"" + old + "\" --minimized\n").toUtf8());
        entry.close();
        DesktopAutostartService service({QStringLiteral("Qiro Vendor"), exe, config.path()});
        service.initialize();
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        // The entry now names the program by its canonical path and has kept the argument. The
        // check is on the one line, so the other keys of the old entry are free to stay.
        QVERIFY2(text.contains(QStringLiteral("Exec=\"%1\" --minimized\n").arg(QFileInfo(exe).canonicalFilePath())),
                 qPrintable(text));
        QVERIFY(service.isEnabled());
    }

    // ---- print-agent supervisor ----

    void healthProbe_data() {
        QTest::addColumn<int>("status"); // 0: nobody listens
        QTest::addColumn<bool>("alive");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("503") << 503 << false;
        QTest::newRow("closed port") << 0 << false;
    }
    void healthProbe() {
        QFETCH(int, status);
        QFETCH(bool, alive);
        QTcpServer server;
        // Port 0 lets the system choose a free port, so runs side by side do not collide. In the
        // closed-port row the server is closed again at once: the number is known, but a
        // connection to it is refused.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const quint16 port = server.serverPort();
        QByteArray request;
        if (status == 0) {
            server.close();
        } else {
            connect(&server, &QTcpServer::newConnection, this, [&server, &request, status] {
                QTcpSocket *socket = server.nextPendingConnection();
                connect(socket, &QTcpSocket::readyRead, socket, [socket, &request, status] {
                    // TCP may deliver the request in pieces, so they are gathered and the answer
                    // waits for the blank line that ends the headers. The Content-Length of 2 is
                    // the length of the body, {}.
                    request += socket->readAll();
                    if (!request.contains("\r\n\r\n")) return;
                    socket->write(QByteArray("HTTP/1.1 ") + QByteArray::number(status) +
                                  " X\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
                    socket->disconnectFromHost();
                });
            });
        }
        // No scheme and a trailing slash, as a preference may hold it.
        const bool answer = waitFor(DesktopPrintAgentSupervisor::probeHealth(
            QStringLiteral(" 127.0.0.1:%1/ ").arg(port), std::chrono::milliseconds(10000)));
        QCOMPARE(answer, alive);
        // Shows that the address was tidied before use: the spaces are gone, and the trailing
        // slash has not turned the path into //v1/health.
        if (status != 0) QVERIFY(request.startsWith("GET /v1/health HTTP/1.1"));
    }

    void ensureRunning_data() {
        QTest::addColumn<bool>("alive");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("custom");        // relative to the sandbox; "!" prefix: not created
        QTest::addColumn<QStringList>("installed"); // files beside the program
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("started"); // relative path, empty: none
        // An installed agent is present in this row and the next, so the empty start column proves
        // that the check stopped the start and not the lack of a file.
        QTest::newRow("answers") << true << false << "" << QStringList{"app/qiro_print_agent"} << true << "";
        QTest::newRow("process listed") << false << true << "" << QStringList{"app/qiro_print_agent"} << true << "";
        QTest::newRow("beside the program")
            << false << false << "" << QStringList{"app/qiro_print_agent"} << true << "app/qiro_print_agent";
        // Both spellings lie in the same folder, and the one with underscores wins. The result
        // depends on the order of the search, so changing that order changes which program starts.
        QTest::newRow("both names") << false << false << ""
                                    << QStringList{"app/qiro-print-agent", "app/qiro_print_agent"} << true
                                    << "app/qiro_print_agent";
        QTest::newRow("print-agent folder") << false << false << "" << QStringList{"app/print-agent/qiro-print-agent"}
                                            << true << "app/print-agent/qiro-print-agent";
        QTest::newRow("custom path") << false << false << "custom/agent.bin" << QStringList{"app/qiro_print_agent"}
                                     << true << "custom/agent.bin";
        // A configured path that does not exist is not an error: the search goes on with the usual
        // folders and finds the program there.
        QTest::newRow("missing custom path") << false << false << "!custom/agent.bin"
                                             << QStringList{"app/qiro_print_agent"} << true << "app/qiro_print_agent";
        QTest::newRow("beside the program's folder")
            << false << false << "" << QStringList{"print-agent/qiro_print_agent"} << true
            << "print-agent/qiro_print_agent";
        QTest::newRow("per-user programs folder")
            << false << false << "" << QStringList{"local/Programs/Qiro Print Agent/qiro_print_agent"} << true
            << "local/Programs/Qiro Print Agent/qiro_print_agent";
        QTest::newRow("system programs folder")
            << false << false << "" << QStringList{"pf/Qiro Print Agent/qiro-print-agent"} << true
            << "pf/Qiro Print Agent/qiro-print-agent";
        QTest::newRow("nothing installed") << false << false << "" << QStringList{} << false << "";
        // A development build of the agent near the working folder is never started.
        QTest::newRow("dev folder only") << false << false << ""
                                         << QStringList{"qiro_print_agent/build/Release/qiro_print_agent",
                                                        "agent/build/qiro_print_agent", "build/bin/qiro_print_agent"}
                                         << false << "";
    }
    void ensureRunning() {
        QFETCH(bool, alive);
        QFETCH(bool, listed);
        QFETCH(QString, custom);
        QFETCH(QStringList, installed);
        QFETCH(bool, result);
        QFETCH(QString, started);
        QTemporaryDir sandbox;
        // Made canonical because the temporary directory may be reached through a symbolic link;
        // the started program's path is compared as text further down.
        const QDir root(QFileInfo(sandbox.path()).canonicalFilePath());
        QDir().mkpath(root.filePath(QStringLiteral("app")));
        QDir().mkpath(root.filePath(QStringLiteral("work")));
        for (const QString &file : installed)
            script(root.filePath(file));
        std::optional<QString> customPath;
        if (!custom.isEmpty()) {
            const bool create = !custom.startsWith(u'!');
            // The "!" is only a mark of the table and is cut off here, so the supervisor sees an
            // ordinary path to a file that was not created.
            customPath = root.filePath(create ? custom : custom.mid(1));
            if (create) script(*customPath);
        }
        int probes = 0;
        QStringList starts;
        DesktopPrintAgentSupervisor::Options o;
        o.isAgentAlive = [&probes, alive]() -> QCoro::Task<bool> {
            ++probes;
            co_return alive;
        };
        o.isProcessRunning = [listed](const QStringList &) { return listed; };
        o.start = [&starts](const QString &program, const QStringList &args, const QString &wd) {
            // Program, arguments and working folder are joined with | into one string, so that a
            // single comparison covers all three, and the length of the list gives the number of
            // starts.
            starts << program + u'|' + args.join(u' ') + u'|' + wd;
            return true;
        };
        o.programFolder = root.filePath(QStringLiteral("app"));
        // The installation folders the environment names.
        o.environment = [root](const QString &name) {
            // Other variables read as null, so the real environment of the machine, and an agent
            // installed on it, cannot influence the result.
            if (name == QLatin1String("LOCALAPPDATA")) return root.filePath(QStringLiteral("local"));
            if (name == QLatin1String("ProgramFiles")) return root.filePath(QStringLiteral("pf"));
            return QString();
        };
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(root.filePath(QStringLiteral("work")));
        DesktopPrintAgentSupervisor supervisor(o);
        auto previous = qInstallMessageHandler(capture);
        const bool running = waitFor(supervisor.ensureRunning(customPath));
        qInstallMessageHandler(previous);
        // The working folder belongs to the whole process and a failed check returns at once, so
        // it is put back before the first comparison. The sandbox it points into is also deleted
        // at the end of the test.
        QDir::setCurrent(cwd);
        QCOMPARE(running, result);
        if (alive)
            QVERIFY(captured().join(u'\n').contains(QStringLiteral(
                "[DesktopPrintAgentSupervisor] Print Agent is already active at http://127.0.0.1:9500.")));
        // One probe and no more, whether the agent answered, was found in the process list, or had
        // to be started: a start is not followed by another probe.
        QCOMPARE(probes, 1);
        if (started.isEmpty()) {
            QVERIFY(starts.isEmpty());
        } else {
            const QString program = root.filePath(started);
            // Exactly one start, with the argument that keeps the agent's window down, and with
            // the program's own folder as the working folder, not the app's.
            QCOMPARE(starts,
                     QStringList{program + QStringLiteral("|--minimized|") + QFileInfo(program).absolutePath()});
        }
    }

    void unsafeAgentFileIsNotStarted() {
        QTemporaryDir sandbox;
        const QString agent = script(sandbox.filePath(QStringLiteral("app/qiro_print_agent")),
                                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteOther |
                                         QFile::ExeOther | QFile::ReadOther);
        QStringList starts;
        DesktopPrintAgentSupervisor::Options o;
        o.isAgentAlive = []() -> QCoro::Task<bool> { co_return false; };
        o.isProcessRunning = [](const QStringList &) { return false; };
        o.start = [&starts](const QString &p, const QStringList &, const QString &) {
            starts << p;
            return true;
        };
        o.programFolder = sandbox.filePath(QStringLiteral("app"));
        DesktopPrintAgentSupervisor supervisor(o);
        // The file can be written by other users, which is why it is refused. It is offered both
        // as the configured path and through the program folder, so the refusal has to hold on
        // both ways and must not end in a start by the second.
        QVERIFY(!waitFor(supervisor.ensureRunning(agent)));
        QVERIFY(starts.isEmpty());
    }

    void failedLaunchIsFalse() {
        QTemporaryDir sandbox;
        script(sandbox.filePath(QStringLiteral("qiro_print_agent")));
        DesktopPrintAgentSupervisor::Options o;
        o.isAgentAlive = []() -> QCoro::Task<bool> { co_return false; };
        o.isProcessRunning = [](const QStringList &) { return false; };
        // The file is found and allowed, but the start itself reports failure. This must come back
        // as false together with a log line, which separates it from the case where nothing is
        // installed.
        o.start = [](const QString &, const QStringList &, const QString &) { return false; };
        o.programFolder = sandbox.path();
        DesktopPrintAgentSupervisor supervisor(o);
        auto previous = qInstallMessageHandler(capture);
        QVERIFY(!waitFor(supervisor.ensureRunning()));
        qInstallMessageHandler(previous);
        QVERIFY(captured().join(u'\n').contains(
            QStringLiteral("[DesktopPrintAgentSupervisor] Failed to launch Print Agent: ")));
    }

    // Real processes: only this user's run of an installed agent program in
    // this network counts, not a program of the same name elsewhere, another
    // user's, nor one running in another network namespace.
    void processTable_data() {
        QTest::addColumn<QString>("running"); // which copy runs
        QTest::addColumn<bool>("otherUser");  // asked for another user id
        QTest::addColumn<bool>("otherNetwork");
        QTest::addColumn<bool>("counts");
        QTest::newRow("installed program") << "app" << false << false << true;
        QTest::newRow("same name, other folder") << "other" << false << false << false;
        QTest::newRow("another user's") << "app" << true << false << false;
        QTest::newRow("in another network namespace") << "app" << false << true << false;
    }
    void processTable() {
        QFETCH(QString, running);
        QFETCH(bool, otherUser);
        QFETCH(bool, otherNetwork);
        QFETCH(bool, counts);
        // A new network namespace needs rights that a build machine may not grant, so a trial run
        // decides whether the row can be tested. The output is thrown away because only the exit
        // code counts.
        if (otherNetwork && std::system("unshare -n true >/dev/null 2>&1") != 0)
            QSKIP("no permission to create a network namespace");
        QTemporaryDir sandbox;
        const QDir root(QFileInfo(sandbox.path()).canonicalFilePath());
        for (const char *folder : {"app", "other"}) {
            QVERIFY(root.mkpath(QLatin1String(folder)));
            // A copy of a real binary under the agent's name, not one of the scripts used
            // elsewhere: for a running script /proc names the shell as the program, so the path
            // could never match.
            QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"),
                                root.filePath(QLatin1String(folder) + QStringLiteral("/qiro_print_agent"))));
        }
        QProcess agent;
        const QString program = root.filePath(running + QStringLiteral("/qiro_print_agent"));
        if (otherNetwork) // unshare runs the agent program itself, in a namespace of its own
            agent.start(QStringLiteral("unshare"), {QStringLiteral("-n"), program, QStringLiteral("30")});
        else
            agent.start(program, {QStringLiteral("30")});
        QVERIFY(agent.waitForStarted(10000));
        // The program is in place once /proc names it.
        QTest::qWait(200);
        DesktopPrintAgentSupervisor::Options o;
        o.programFolder = root.filePath(QStringLiteral("app"));
        const DesktopPrintAgentSupervisor supervisor(o);
        const QStringList programs = supervisor.installedPrograms(std::nullopt);
        // Only the copy in the program folder counts as installed. The one in the other folder has
        // the same file name, so the process check has to compare whole paths.
        QCOMPARE(programs, QStringList{root.filePath(QStringLiteral("app/qiro_print_agent"))});
        // Adding 1 to the user id asks for someone who does not own the process. The process
        // itself is the same as in the first row, so only the owner can make the difference.
        QCOMPARE(DesktopPrintAgentSupervisor::processTableHasAgent(programs, ::getuid() + (otherUser ? 1 : 0)), counts);
        agent.kill();
        agent.waitForFinished(10000);
    }

    // The agent's single-instance socket of this user decides; a listener
    // under another name is not this user's agent.
    void ownSocketDecides_data() {
        QTest::addColumn<bool>("ownName");
        QTest::newRow("this user's agent") << true;
        QTest::newRow("another socket") << false;
    }
    void ownSocketDecides() {
        QFETCH(bool, ownName);
        QTemporaryDir sandbox;
        script(sandbox.filePath(QStringLiteral("qiro_print_agent")));
        // The process id in the name keeps runs side by side apart and keeps the test away from a
        // real agent of this user.
        const QString own = QStringLiteral("qiro-print-agent-test-%1").arg(QCoreApplication::applicationPid());
        QLocalServer listener;
        // A run that crashed may have left its socket file behind, and listen() would then fail
        // because the address is in use.
        QLocalServer::removeServer(own + QStringLiteral("-x"));
        QVERIFY(listener.listen(ownName ? own : own + QStringLiteral("-x")));
        QStringList starts;
        DesktopPrintAgentSupervisor::Options o;
        // isAgentAlive is not replaced here, unlike in the tests above, so the supervisor's own
        // check by socket name is what decides.
        o.agentSocket = own;
        o.isProcessRunning = [](const QStringList &) { return false; };
        o.start = [&starts](const QString &p, const QStringList &args, const QString &) {
            starts << p + u' ' + args.join(u' ');
            return true;
        };
        o.programFolder = sandbox.path();
        DesktopPrintAgentSupervisor supervisor(o);
        QVERIFY(waitFor(supervisor.ensureRunning()));
        // A listener under the other name changes nothing: the agent counts as gone and is started
        // once. With the own name the connection is enough, and no program is started.
        QCOMPARE(starts.size(), ownName ? 0 : 1);
        // A show request goes to the running agent; without one the agent
        // is started with its window shown.
        QByteArray request;
        connect(&listener, &QLocalServer::newConnection, this, [&listener, &request] {
            QLocalSocket *socket = listener.nextPendingConnection();
            connect(socket, &QLocalSocket::readyRead, socket, [socket, &request] { request += socket->readAll(); });
        });
        QVERIFY(supervisor.showAgentWindow());
        if (ownName) {
            // The request arrives only when the event loop runs, hence the polling. It is a single
            // line, ended by a line break, and must reach the running agent without a second one
            // being started.
            QTRY_COMPARE(request, QByteArray("QIRO_PRINT_AGENT_SHOW\n"));
            QVERIFY(starts.isEmpty());
        } else {
            // The trailing space is what remains of the joined arguments when there are none. The
            // lack of --minimized is the point: this start is meant to bring up the agent's
            // window.
            QCOMPARE(starts.last(),
                     QFileInfo(sandbox.filePath(QStringLiteral("qiro_print_agent"))).canonicalFilePath() + u' ');
        }
    }

    // While the app runs the check comes back: an agent that is gone is
    // started again, one that answers is left alone.
    void keepsRunning() {
        QTemporaryDir sandbox;
        script(sandbox.filePath(QStringLiteral("qiro_print_agent")));
        // Declared before the supervisor, which holds a pointer to it, so that it is destroyed
        // after it.
        qiro::common::FakeClock clock;
        const QString own = QStringLiteral("qiro-print-agent-keep-%1").arg(QCoreApplication::applicationPid());
        int starts = 0;
        bool enabled = true;
        DesktopPrintAgentSupervisor::Options o;
        o.agentSocket = own;
        o.isProcessRunning = [](const QStringList &) { return false; };
        o.start = [&starts](const QString &, const QStringList &, const QString &) {
            ++starts;
            return true;
        };
        o.programFolder = sandbox.path();
        o.clock = &clock;
        DesktopPrintAgentSupervisor supervisor(o);
        // Both callbacks are handed over as functions, so that a setting changed later takes
        // effect at the next check without a new call. The second one supplies the configured
        // path, here none.
        supervisor.keepRunning([&enabled] { return enabled; }, [] { return std::nullopt; });
        clock.advance(o.recheckInterval);
        // One start in total, so keepRunning() itself started nothing and the first check came
        // after a full interval. The clock is a fake one and the count is read at once, so the
        // check has to run within advance().
        QCOMPARE(starts, 1);
        QLocalServer listener;
        QVERIFY(listener.listen(own));
        clock.advance(o.recheckInterval);
        // The listener now answers under the agent's socket name, so the check that has just run
        // leaves the count at 1.
        QCOMPARE(starts, 1);
        listener.close();
        clock.advance(o.recheckInterval);
        QCOMPARE(starts, 2);
        // The agent is still gone, so the next check would start it a third time. That the count
        // stays at 2 is owed to the setting alone.
        enabled = false;
        clock.advance(o.recheckInterval);
        QCOMPARE(starts, 2);
    }
};

// With the Qt widgets module in use this macro creates a QApplication, which the panels and the
// rendering need. The include below it brings in the code moc makes for a Q_OBJECT class defined
// in a source file.
QTEST_MAIN(DesktopServicesTest)
#include "tst_desktop_services.moc"
