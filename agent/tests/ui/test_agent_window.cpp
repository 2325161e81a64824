// The agent's window and tray driven as a user does: clicks and key presses on
// the real widgets, with the window commands answering from memory in the
// records the agent's commands answer.

#include "fake_agent_commands.h"
#include "qiro_test_paths.h"

#include "common/fonts/fonts.h"
#include "ui/agent_status_model.h"
#include "ui/agent_texts.h"
#include "ui/agent_theme.h"
#include "ui/agent_tray.h"
#include "ui/agent_window.h"
#include "ui/agent_window_shell.h"
#include "ui/jobs_page.h"
#include "ui/page_support.h"
#include "ui/pairing_page.h"
#include "ui/printers_page.h"
#include "ui/templates_page.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <zbar.h>

#include <memory>

using namespace qiro::agent;
using namespace qiro::agent::ui;
using qiro::agent::testing::FakeAgentCommands;
using qiro::common::json::Json;

// Evaluates each side once into `a_` and `e_`, so a call such as lastArgs() in an argument runs a
// single time, and prints both as JSON text when they differ. The do/while makes it one statement.
// QVERIFY2 leaves the enclosing function with a bare return, so this belongs in functions that
// return void.
#define QCOMPARE_JSON(actual, expected)                                                                                \
    do {                                                                                                               \
        const Json a_ = (actual), e_ = (expected);                                                                     \
        QVERIFY2(a_ == e_, (a_.dump() + " != " + e_.dump()).c_str());                                                  \
    } while (false)

namespace {

// Upper limit in milliseconds for the QTRY_ waits. They return as soon as their condition holds,
// so a passing run does not spend this time. A failing condition costs the full ten seconds.
constexpr int kWait = 10000;

// Reads a QR picture back with zbar, so a test can compare what the picture encodes and not just
// that one is shown. Returns the first symbol's text, or an empty string when nothing is
// recognised, which then fails the caller's comparison with the expected code.
QString decodeQr(const QImage &source) {
    // zbar's "Y800" format is one grey byte per pixel, so the picture must have that layout before
    // its bytes are handed over.
    const QImage gray = source.convertToFormat(QImage::Format_Grayscale8);
    QByteArray data;
    // QImage pads each line to a multiple of four bytes, while zbar expects the lines packed
    // without gaps. A picture 302 pixels wide takes 304 bytes a line; appending just width() bytes
    // leaves out the 2 of padding, which would otherwise slant the picture line by line.
    for (int y = 0; y < gray.height(); ++y)
        data.append(reinterpret_cast<const char *>(gray.constScanLine(y)), gray.width());
    zbar::ImageScanner scanner;
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    // The zbar image points into `data` and does not copy it, so the byte array must stay alive
    // and unchanged until the result has been read.
    zbar::Image image(unsigned(gray.width()), unsigned(gray.height()), "Y800", data.constData(), unsigned(data.size()));
    // scan() gives the number of symbols found, zero for none and a negative value on error.
    // symbol_begin() may be dereferenced only when there is at least one.
    if (scanner.scan(image) <= 0) return {};
    return QString::fromStdString(image.symbol_begin()->get_data());
}

} // namespace

// Qt Test runs the private slots as tests: initTestCase() once, then init() and cleanup() around
// each test and each row of its `_data` slot. Registry, fake and shell are built anew for each
// run, but `m_dir` lasts for the whole class, so the settings file and exported files carry over
// from one test to the next.
class AgentWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared in order of dependence: the fake keeps a reference to the registry and the shell is
    // built on it. Members are destroyed in reverse, so even without cleanup() the shell would go
    // first and the registry last.
    std::unique_ptr<CommandRegistry> m_registry;
    std::unique_ptr<FakeAgentCommands> m_fake;
    std::unique_ptr<AgentWindowShell> m_shell;

    // Valid only after start(), or the test itself, has built `m_shell`. The widget helpers below
    // all go through it, so they share that condition.
    AgentWindow *win() const { return m_shell->window(); }

    // Searches the whole window by object name, and the type must match too; asking for QWidget
    // accepts any kind of widget. The warning gives the missing name, which a later failed check
    // on the pointer would not show.
    template <class T>
    T *find(const QString &name) const {
        T *w = win()->findChild<T *>(name);
        if (!w) qWarning("no widget %s", qPrintable(name));
        return w;
    }
    ActionFeedback *feedback(const QString &name) const { return find<ActionFeedback>(name); }
    // Strips are told apart by their `stripName` property and not by object name, so find() does
    // not serve here. Returns null when no strip carries the name.
    ConfirmStrip *confirmStrip(const QString &name) const {
        for (auto *strip : win()->findChildren<ConfirmStrip *>())
            if (strip->property("stripName").toString() == name) return strip;
        return nullptr;
    }

    // `tray`: whether the desktop offers a tray (offscreen has none).
    void start(bool minimized = false, bool tray = true) {
        // Whatever the agent should report at startup must be set on `m_fake` before start() is
        // called. start() returns once the first status has arrived, so a test that holds
        // get_agent_status has to build the shell itself, as pairingRequestedFromOutside() does.
        AgentWindowShellOptions options;
        options.minimized = minimized;
        options.trayAvailable = [tray] { return tray; };
        // Short enough that several polls fit into a test's pauses: the 100 ms waits that check
        // that polling has stopped cover five intervals.
        options.pairingPollIntervalMs = 20;
        // Keeps the run away from the user's own settings, and lets a second start() in the same
        // test read what the first one stored.
        options.settingsFile = m_dir.filePath(QStringLiteral("agent.ini"));
        m_shell = std::make_unique<AgentWindowShell>(*m_registry, options);
        // A minimised start with a tray leaves the window hidden, so waiting for it to appear
        // would fail. A test that starts minimised and still expects the window waits for it on
        // its own.
        if (!minimized) QVERIFY(QTest::qWaitForWindowExposed(win()));
        // Several tests compare the tray's icon or tooltip straight after start() with no wait of
        // their own, and rely on this one.
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->status()->hasStatus(), kWait);
    }

    // Refuses what a user could not click. Events sent to a disabled button would be dropped
    // without a word and the test would fail much later, so the check fails here with the widget's
    // name. Tests also use it as proof that a button is shown and enabled at that moment.
    void click(QWidget *w) {
        QVERIFY(w);
        QVERIFY2(w->isVisible() && w->isEnabled(), qPrintable(w->objectName()));
        QTest::mouseClick(w, Qt::LeftButton);
    }

    // Goes through the navigation list as a user would. The row number is the numeric value of the
    // Page enum, so the list's entries and the enum must keep the same order. Item rectangles are
    // in viewport coordinates, hence the click on the viewport and not on the list.
    void openPage(AgentWindow::Page page) {
        auto *nav = find<QListWidget>(QStringLiteral("navigation"));
        const QRect rect = nav->visualItemRect(nav->item(int(page)));
        QTest::mouseClick(nav->viewport(), Qt::LeftButton, {}, rect.center());
        QTRY_COMPARE_WITH_TIMEOUT(win()->currentPage(), page, kWait);
    }

    // Replaces the field's whole content: Ctrl+A and Backspace clear it before the new text is
    // typed. Without that, a new name typed over "Kitchen" in the edit test would be joined to the
    // old one. It serves line edits and spin boxes alike.
    void typeInto(QWidget *w, const QString &text) {
        QVERIFY(w);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Backspace);
        typeText(w, text);
    }

    // Key presses for any text: Persian letters travel as the key event's text.
    static void typeText(QWidget *w, const QString &text) {
        // Sends one event per UTF-16 unit; the Persian letters used here take one unit each, so
        // "صندوق" becomes five key events. Printable ASCII, 0x20 to 0x7e, goes through keyClick(),
        // which derives the key code from the character.
        for (const QChar c : text) {
            if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
                QTest::keyClick(w, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    // Picks an entry by its item data, the value sent to the command, and not by its visible text,
    // so a change of wording leaves the tests alone.
    void choose(QComboBox *combo, const QString &data) {
        // As with the keyboard: focus, then arrow keys to the entry.
        combo->setFocus();
        // findData() gives -1 for an unknown value. Failing here names the value and keeps the
        // loop below from pressing Up towards an index that cannot be reached.
        const int target = combo->findData(data);
        QVERIFY2(target >= 0, qPrintable(data));
        // At most one of the two loops runs. From entry 0 to entry 2 it presses Down twice;
        // already on the target, it presses nothing.
        while (combo->currentIndex() < target)
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > target)
            QTest::keyClick(combo, Qt::Key_Up);
    }

    // Waits for the strip to show and then accepts it. Tests that check that an action asks first
    // count the command's calls before calling this, because the command may run from here on.
    void confirm(const QString &strip) {
        ConfirmStrip *s = confirmStrip(strip);
        QVERIFY(s);
        QTRY_VERIFY_WITH_TIMEOUT(s->isVisible(), kWait);
        click(s->confirmButton());
    }

private slots:
    // Fonts are registered before any window exists, since tests measure text widths and save
    // pictures of the pages. A failed check in this slot makes Qt Test skip the remaining tests,
    // so none runs without a usable directory.
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        QVERIFY(m_dir.isValid());
    }

    // A new fake means an unpaired agent without printers or jobs, and an empty call record, so
    // call counts in a test start from zero.
    void init() {
        m_registry = std::make_unique<CommandRegistry>();
        m_fake = std::make_unique<FakeAgentCommands>(*m_registry);
    }

    // Qt Test also runs this after a failed test. The order matters: the shell, whose window calls
    // the commands, goes first, and the registry goes last because the fake still refers to it.
    void cleanup() {
        m_shell.reset();
        // Let the window's finished tasks unwind before the registry goes.
        QTest::qWait(20);
        m_fake.reset();
        m_registry.reset();
    }

    // A new venue pairs: the code and its QR are shown, the window polls until
    // the app completes the pairing, and the pages and the tray follow.
    void pairingFlowEndsPairedAndUnpairAsksFirst() {
        // Nothing is set on the fake, so the agent starts unpaired, which the tooltip check
        // confirms before the pairing begins.
        start();
        QVERIFY(m_shell->tray()->toolTip().contains(QStringLiteral("جفت نشده")));
        openPage(AgentWindow::Pairing);
        click(find<QPushButton>(QStringLiteral("startPairingButton")));

        auto *code = find<QLabel>(QStringLiteral("pairingCode"));
        QTRY_COMPARE_WITH_TIMEOUT(code->text(), m_fake->pairingIdentifier, kWait);
        QVERIFY(code->isVisible());
        const QPixmap qr = find<QLabel>(QStringLiteral("pairingQr"))->pixmap();
        QVERIFY(!qr.isNull());
        // Decodes the picture, so a QR that is drawn correctly but carries some other text fails
        // too.
        QCOMPARE(decodeQr(qr.toImage()), m_fake->pairingIdentifier);

        QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>(QStringLiteral("pairedTitle"))->isVisible(), kWait);
        // With the fake's default of 2, the page must have sent exactly two polls by the time it
        // shows the paired state. A poll more would make the count 3.
        QCOMPARE(m_fake->polls, m_fake->pollsBeforePaired);
        QCOMPARE(QString::fromStdString(
                     m_fake->lastArgs(QStringLiteral("poll_pairing_session"))["pairingIdentifier"].get<std::string>()),
                 m_fake->pairingIdentifier);
        QCOMPARE(feedback(QStringLiteral("pairingFeedback"))->kind(), QStringLiteral("success"));
        // The tray shows the agent's status and not the page's own result, so it gets a separate
        // wait. Once the tooltip has changed, the icon can be compared directly.
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->tray()->toolTip().contains(QStringLiteral("جفت شده")), kWait);
        QCOMPARE(m_shell->tray()->iconState(), AgentIconState::Connected);
        // Polling stops once paired.
        const int polls = m_fake->callCount(QStringLiteral("poll_pairing_session"));
        // Five poll intervals; a timer still running would raise the count in that time.
        QTest::qWait(100);
        QCOMPARE(m_fake->callCount(QStringLiteral("poll_pairing_session")), polls);

        // Unpairing asks first; cancelling changes nothing.
        click(find<QPushButton>(QStringLiteral("unpairButton")));
        // click() insists on a visible button, so this also checks that the strip is open as soon
        // as the unpair button has been clicked.
        click(confirmStrip(QStringLiteral("unpairConfirm"))->cancelButton());
        QCOMPARE(m_fake->callCount(QStringLiteral("unpair_device")), 0);
        click(find<QPushButton>(QStringLiteral("unpairButton")));
        confirm(QStringLiteral("unpairConfirm"));
        QTRY_VERIFY_WITH_TIMEOUT(find<QPushButton>(QStringLiteral("startPairingButton"))->isVisible(), kWait);
        QCOMPARE(m_fake->callCount(QStringLiteral("unpair_device")), 1);
        QCOMPARE(m_shell->tray()->iconState(), AgentIconState::Unpaired);
    }

    // Pairing asked from outside the window (another start with --pair) right
    // as the agent starts: the hidden window shows its pairing page with a new
    // code, once the agent's state is known; asked again while the code is
    // shown, or once paired, no new session starts.
    void pairingRequestedFromOutside() {
        // Far more polls than the test can make, so the session stays pending until the number is
        // lowered further down.
        m_fake->pollsBeforePaired = 1000000;
        // With the status held back the agent's state is unknown, which is the moment under test.
        // start() cannot be used here: it would wait for this very status until it timed out.
        m_fake->held.insert(QStringLiteral("get_agent_status"));
        AgentWindowShellOptions options;
        options.minimized = true;
        options.trayAvailable = [] { return true; };
        options.pairingPollIntervalMs = 20;
        options.settingsFile = m_dir.filePath(QStringLiteral("agent.ini"));
        m_shell = std::make_unique<AgentWindowShell>(*m_registry, options);
        QVERIFY(!win()->isVisible());
        QVERIFY(!m_shell->status()->hasStatus());
        // The window and the pairing page must come up at once, while the request for a code has
        // to wait until the status is known. Otherwise an already paired agent could be given a
        // new session.
        m_shell->startPairing();
        QVERIFY(QTest::qWaitForWindowExposed(win()));
        QCOMPARE(win()->currentPage(), AgentWindow::Pairing);
        // Time for a session requested too early to show up in the call record; without the pause
        // the zero below would prove little.
        QTest::qWait(50);
        QCOMPARE(m_fake->callCount(QStringLiteral("start_pairing_session")), 0);
        // Cleared before the release, because releasing lets through the calls already waiting
        // while a later get_agent_status would be held again.
        m_fake->held.clear();
        m_fake->gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>(QStringLiteral("pairingCode"))->text(), m_fake->pairingIdentifier,
                                  kWait);
        // Second request, with a code on screen: the count must stay at 1, so the code being typed
        // into the app remains the current one.
        m_shell->startPairing();
        QTest::qWait(50);
        QCOMPARE(m_fake->callCount(QStringLiteral("start_pairing_session")), 1);

        // The polls already made now satisfy the limit, so the next one completes the pairing. The
        // third request then meets a paired agent.
        m_fake->pollsBeforePaired = 0;
        QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>(QStringLiteral("pairedTitle"))->isVisible(), kWait);
        m_shell->startPairing();
        QTest::qWait(50);
        QCOMPARE(m_fake->callCount(QStringLiteral("start_pairing_session")), 1);
        QVERIFY(find<QWidget>(QStringLiteral("pairedTitle"))->isVisible());
    }

    // A poll answered "error" (the cloud says the code expired) ends the
    // session with the reason in Persian and the command's text as detail.
    void expiredPairingStopsPolling() {
        start();
        // Set as an override and not as a failure: the poll itself succeeds as a command, and the
        // trouble is reported inside its answer through `status` and `error`. A command that fails
        // outright is covered by commandFailureShownNearAction().
        Json expired = Json::object();
        expired["paired"] = false;
        expired["status"] = "error";
        expired["device_id"] = nullptr;
        expired["location_id"] = nullptr;
        expired["error"] = "Configuration error: Pairing session has expired";
        m_fake->overrides[QStringLiteral("poll_pairing_session")] = expired;
        // A session answered without its picture still shows a QR of the code.
        Json session = Json::object();
        // Differs from the fake's own identifier, so the label and the decoded picture below can
        // only have come from this answer.
        session["pairing_identifier"] = "QRO-NOSVG";
        session["expires_at"] = "2030-01-01T00:00:00Z";
        session["expires_in"] = nullptr;
        session["status"] = "pending";
        session["server_url"] = "https://api.qiro.example";
        session["qr_svg"] = "";
        m_fake->overrides[QStringLiteral("start_pairing_session")] = session;
        openPage(AgentWindow::Pairing);
        click(find<QPushButton>(QStringLiteral("startPairingButton")));
        QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>(QStringLiteral("pairingCode"))->text(), QStringLiteral("QRO-NOSVG"),
                                  kWait);
        QCOMPARE(decodeQr(find<QLabel>(QStringLiteral("pairingQr"))->pixmap().toImage()), QStringLiteral("QRO-NOSVG"));
        auto *fb = feedback(QStringLiteral("pairingFeedback"));
        QTRY_COMPARE_WITH_TIMEOUT(fb->kind(), QStringLiteral("error"), kWait);
        QVERIFY(
            fb->text().contains(QStringLiteral("زمان کد جفت‌سازی به پایان رسیده است")));
        QCOMPARE(fb->detail(), QStringLiteral("Configuration error: Pairing session has expired"));
        // Checks the page's own flag as well as the calls sent. The count over the next five
        // intervals shows that no timer goes on behind the flag.
        QVERIFY(!qobject_cast<PairingPage *>(win()->page(AgentWindow::Pairing))->polling());
        const int polls = m_fake->callCount(QStringLiteral("poll_pairing_session"));
        QTest::qWait(100);
        QCOMPARE(m_fake->callCount(QStringLiteral("poll_pairing_session")), polls);
    }

    // Add an ESC/POS printer by typing, print a test page, see its picture and
    // find the job in Jobs.
    void addEscPosPrinterAndTestPrint() {
        m_fake->setPairing(QStringLiteral("paired"), QStringLiteral("connected"));
        start();
        openPage(AgentWindow::Printers);
        QTRY_VERIFY_WITH_TIMEOUT(find<QLabel>(QStringLiteral("noPrintersLabel"))->isVisible(), kWait);
        click(find<QPushButton>(QStringLiteral("addPrinterButton")));
        // The test picks no profile and yet expects one in the saved record, so the list of
        // profiles must have arrived before the form is saved.
        QTRY_VERIFY_WITH_TIMEOUT(find<QComboBox>(QStringLiteral("printerProfileCombo"))->count() > 0, kWait);

        // Saving without a host is refused in the form, before any command.
        typeInto(find<QLineEdit>(QStringLiteral("printerNameField")), QStringLiteral("صندوق"));
        click(find<QPushButton>(QStringLiteral("savePrinterButton")));
        // Compared without waiting: the refusal comes from the form itself, so the error must be
        // there when the click returns.
        QCOMPARE(feedback(QStringLiteral("printerFormFeedback"))->kind(), QStringLiteral("error"));
        QCOMPARE(m_fake->callCount(QStringLiteral("save_printer_config")), 0);

        typeInto(find<QLineEdit>(QStringLiteral("printerHostField")), QStringLiteral("127.0.0.1"));
        typeInto(find<QSpinBox>(QStringLiteral("printerPortField")), QStringLiteral("9101"));
        choose(find<QComboBox>(QStringLiteral("paperProfileCombo")), QStringLiteral("thermal_58mm"));
        click(find<QPushButton>(QStringLiteral("savePrinterButton")));

        auto *list = find<QListWidget>(QStringLiteral("printerList"));
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, kWait);
        // The arguments are checked field by field as the command received them, so a value shown
        // correctly but sent wrongly is caught. The port must arrive as a number and not as text.
        const Json input = m_fake->lastArgs(QStringLiteral("save_printer_config"))["input"];
        QCOMPARE_JSON(input["name"], Json("صندوق"));
        QCOMPARE_JSON(input["endpoint_type"], Json("escpos_tcp"));
        QCOMPARE_JSON(input["host"], Json("127.0.0.1"));
        QCOMPARE_JSON(input["port"], Json(9101));
        // Choosing 58 mm paper leaves the profile alone: the two are separate fields, and the
        // record keeps both as they stand in the form.
        QCOMPARE_JSON(input["profile_id"], Json("generic_80mm_203dpi"));
        QCOMPARE_JSON(input["paper_profile"], Json("thermal_58mm"));
        QCOMPARE_JSON(input["enabled"], Json(true));
        // A missing id is what marks the record as new; an edit sends the printer's id, as
        // editingKeepsLayoutValues() checks.
        QVERIFY(!input.contains("id"));
        // The list shows the address in Persian digits, and port 9101 without grouping, while the
        // record above was sent with plain ones. The digits are changed for display alone.
        QVERIFY2(list->item(0)->text().contains(QStringLiteral("۱۲۷.۰.۰.۱:۹۱۰۱")), qPrintable(list->item(0)->text()));
        QVERIFY(!find<QWidget>(QStringLiteral("printerForm"))->isVisible());

        // No row is clicked first, so the printer just saved must already be the one the buttons
        // act on.
        click(find<QPushButton>(QStringLiteral("probePrinterButton")));
        QTRY_COMPARE_WITH_TIMEOUT(feedback(QStringLiteral("printersFeedback"))->kind(), QStringLiteral("success"),
                                  kWait);

        click(find<QPushButton>(QStringLiteral("testPrintButton")));
        auto *preview = find<PreviewImage>(QStringLiteral("testPrintPreview"));
        QTRY_VERIFY_WITH_TIMEOUT(!preview->image().isNull(), kWait);
        QVERIFY(preview->isVisible());
        const QString printerId = QString::fromStdString(m_fake->printers[0]["id"].get<std::string>());
        QCOMPARE_JSON(m_fake->lastArgs(QStringLiteral("test_print"))["printerId"], Json(printerId.toStdString()));
        // The picture is the queued job's own preview.
        const QString jobId = QString::fromStdString(m_fake->jobs[0]["id"].get<std::string>());
        QCOMPARE_JSON(m_fake->lastArgs(QStringLiteral("get_job_preview"))["jobId"], Json(jobId.toStdString()));
        // QImage's comparison fails when the pixel formats differ, even for equal pictures, and
        // this one went through an encoded answer. The expected picture is therefore converted to
        // the format received. It is drawn with the first eight characters of the job's id, so
        // another job's picture would not match.
        QCOMPARE(preview->image(), FakeAgentCommands::ticketImage(QStringLiteral("test_print ") + jobId.left(8))
                                       .convertToFormat(preview->image().format()));

        openPage(AgentWindow::Jobs);
        auto *table = find<QTableWidget>(QStringLiteral("jobsTable"));
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, kWait);
        // These tests address the columns by number: 1 is the kind, 2 the printer, 3 the state and
        // 5 the error, and column 0 carries the job's id as Qt::UserRole data. Reordering the
        // columns means changing them here too.
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("چاپ آزمایشی"));
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("صندوق"));
    }

    // A danger button with nothing to act on must look disabled, not only be so.
    void deleteLooksDisabledUntilAPrinterIsChosen() {
        m_fake->addPrinter(QStringLiteral("Kitchen"), QStringLiteral("10.0.0.7"), 9100);
        start();
        openPage(AgentWindow::Printers);
        auto *list = find<QListWidget>(QStringLiteral("printerList"));
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, kWait);
        // clearSelection() removes the highlight but leaves the current item, so both calls are
        // needed to reach the state with no printer chosen.
        list->clearSelection();
        list->setCurrentItem(nullptr);
        auto *remove = find<QPushButton>(QStringLiteral("deletePrinterButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!remove->isEnabled(), kWait);
        // The theme is asked of the window and not assumed, because the settings file is shared by
        // the tests and may hold a choice made in an earlier one.
        const auto &theme = AgentTheme::forDark(win()->isDark());
        // Takes one pixel of the button as drawn, halfway across and three pixels from the top,
        // where the background shows and not the label.
        auto fill = [remove] {
            const QImage shot = remove->grab().toImage();
            return QColor(shot.pixel(shot.width() / 2, 3));
        };
        QVERIFY2(fill() != theme.dangerBackground, qPrintable(fill().name()));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QTRY_VERIFY_WITH_TIMEOUT(remove->isEnabled(), kWait);
        // The same pixel must have the danger colour once the button is enabled. This also shows
        // that the sample lands on the background, so the inequality above did not pass by hitting
        // something else.
        QCOMPARE(fill(), theme.dangerBackground);
    }

    // Every column of the jobs table, the state above all, stays in view as
    // the window narrows; the picture moves under the list.
    void jobsTableFitsTheWindow_data() {
        QTest::addColumn<int>("width");
        // 1400 is the width at which the picture stands beside the list; at 850 and 800 it must
        // move below.
        QTest::newRow("full") << 1400;
        QTest::newRow("minimum") << 800;
        QTest::newRow("850") << 850;
    }
    void jobsTableFitsTheWindow() {
        QFETCH(int, width);
        // A long printer name and a waiting job with an error fill the columns with wide text,
        // which is what would push the state out of view.
        const QString printer = m_fake->addPrinter(QStringLiteral("آشپزخانهٔ اصلی"), QStringLiteral("10.0.0.7"), 9100);
        m_fake->addJob(QStringLiteral("classic_boxed_receipt"), QStringLiteral("WAITING_FOR_PRINTER"), printer,
                       QStringLiteral("آشپزخانهٔ اصلی"), QStringLiteral("PRINTER_UNAVAILABLE"),
                       QStringLiteral("Printer is offline"));
        start();
        win()->resize(width, 871);
        openPage(AgentWindow::Jobs);
        auto *table = find<QTableWidget>(QStringLiteral("jobsTable"));
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, kWait);
        // A window whose minimum width is larger than asked would stay wider, so in the 800 row
        // this also checks that it can be made that narrow.
        QTRY_COMPARE_WITH_TIMEOUT(win()->width(), width, kWait);
        QTest::qWait(50);
        // The last column is left out of the check, so it is the one that may be cut short when
        // the space runs out.
        for (int col = 0; col < table->columnCount() - 1; ++col) {
            const QRect cell = table->visualItemRect(table->item(0, col));
            QVERIFY2(table->viewport()->rect().contains(cell), qPrintable(QString::number(col)));
            // Wide enough for its text, not elided.
            const QString text = table->item(0, col)->text();
            QVERIFY2(cell.width() >= table->fontMetrics().horizontalAdvance(text), qPrintable(text));
        }
        auto *preview = find<PreviewImage>(QStringLiteral("jobPreview"));
        // Both positions are converted to window coordinates, since the two widgets need not share
        // a parent. The picture counts as beside the table when its top lies above the table's
        // bottom edge: with the table ending at 600, a top of 200 is beside and one of 620 is
        // below.
        const bool beside = preview->mapTo(win(), QPoint()).y() < table->mapTo(win(), QPoint(0, table->height())).y();
        QCOMPARE(beside, width >= 1400);
    }

    // No page scrolls sideways, from the widest window to the narrowest; the
    // templates page stands its list, editor and picture one under the other.
    void pagesNeverScrollSideways_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("full") << 1400;
        QTest::newRow("850") << 850;
        QTest::newRow("minimum") << 800;
    }
    void pagesNeverScrollSideways() {
        QFETCH(int, width);
        m_fake->addPrinter(QStringLiteral("آشپزخانهٔ اصلی"), QStringLiteral("10.0.0.7"), 9100);
        start();
        win()->resize(width, 871);
        QTRY_COMPARE_WITH_TIMEOUT(win()->width(), width, kWait);
        // Runs up to PageCount, so a page added to the enum is covered without a change here. It
        // then has to contain a scroll area named `pageScroll`.
        for (int page = 0; page < AgentWindow::PageCount; ++page) {
            openPage(AgentWindow::Page(page));
            // The editor is filled by a command's answer. Measured before that, the page would be
            // judged without its real content.
            if (page == AgentWindow::Templates)
                QTRY_VERIFY_WITH_TIMEOUT(
                    !find<QPlainTextEdit>(QStringLiteral("templateEditor"))->toPlainText().isEmpty(), kWait);
            QTest::qWait(50);
            // Searched inside the page, because the pages share this object name and a search from
            // the window could return the scroll area of another page.
            auto *scroll = win()->page(AgentWindow::Page(page))->findChild<QScrollArea *>(QStringLiteral("pageScroll"));
            QVERIFY(scroll);
            // A horizontal range of zero means that the content fits the width. Otherwise the
            // maximum is the number of pixels that stick out, and the message reports it.
            QVERIFY2(scroll->horizontalScrollBar()->maximum() == 0,
                     qPrintable(QStringLiteral("%1 scrolls %2 px sideways")
                                    .arg(win()->page(AgentWindow::Page(page))->objectName())
                                    .arg(scroll->horizontalScrollBar()->maximum())));
        }
        auto *preview = find<PreviewImage>(QStringLiteral("templatePreview"));
        auto *editor = find<QPlainTextEdit>(QStringLiteral("templateEditor"));
        const bool below = preview->mapTo(win(), QPoint()).y() >= editor->mapTo(win(), QPoint(0, editor->height())).y();
        QCOMPARE(below, width < 1400);

        // The test print's picture joins the printers page.
        openPage(AgentWindow::Printers);
        QTRY_COMPARE_WITH_TIMEOUT(find<QListWidget>(QStringLiteral("printerList"))->count(), 1, kWait);
        // The loop above saw this page without a picture. The fake's pictures are 576 pixels wide
        // by default, enough to widen a narrow page, so the check is repeated once one is shown.
        click(find<QPushButton>(QStringLiteral("testPrintButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!find<PreviewImage>(QStringLiteral("testPrintPreview"))->image().isNull(), kWait);
        QTest::qWait(50);
        auto *scroll = win()->page(AgentWindow::Printers)->findChild<QScrollArea *>(QStringLiteral("pageScroll"));
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    }

    // A wheel turned over a form's choice or number, to scroll the page,
    // scrolls it and leaves the value as it was (a port changed so went
    // unnoticed until the printer stopped printing); once a choice has the
    // focus the wheel moves it, while a number, even the port just typed,
    // still leaves the wheel to the page.
    void wheelOverAFieldScrollsThePage_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("focusedTakesIt");
        QTest::newRow("template kind") << int(AgentWindow::Templates) << QStringLiteral("templateKindCombo") << true;
        QTest::newRow("printer port") << int(AgentWindow::Printers) << QStringLiteral("printerPortField") << false;
    }
    void wheelOverAFieldScrollsThePage() {
        QFETCH(int, page);
        QFETCH(QString, field);
        QFETCH(bool, focusedTakesIt);
        start();
        // Low enough that the page is taller than its view. Without a vertical range the wheel
        // would have nothing to scroll and the test could not tell who took it.
        win()->resize(850, 500);
        QTRY_COMPARE_WITH_TIMEOUT(win()->width(), 850, kWait);
        openPage(AgentWindow::Page(page));
        // Templates only has to finish loading, while the port field belongs to a form that opens
        // with the add button.
        if (page == AgentWindow::Templates)
            QTRY_VERIFY_WITH_TIMEOUT(!find<QPlainTextEdit>(QStringLiteral("templateEditor"))->toPlainText().isEmpty(),
                                     kWait);
        else
            click(find<QPushButton>(QStringLiteral("addPrinterButton")));
        auto *input = find<QWidget>(field);
        // Reads a choice's index or a number's value as one int, so the checks below serve both. A
        // row for another kind of field needs its own branch here.
        auto value = [input] {
            if (auto *combo = qobject_cast<QComboBox *>(input)) return combo->currentIndex();
            return qobject_cast<QSpinBox *>(input)->value();
        };
        auto *scroll = win()->page(AgentWindow::Page(page))->findChild<QScrollArea *>(QStringLiteral("pageScroll"));
        QTRY_VERIFY_WITH_TIMEOUT(scroll->verticalScrollBar()->maximum() > 0, kWait);
        scroll->ensureWidgetVisible(input);
        // Read after the field has been brought into view, so that a later difference comes from
        // the wheel and not from this scrolling.
        const int scrolledBefore = scroll->verticalScrollBar()->value();
        // As the window system delivers it: spontaneous, so Qt's own
        // focus-on-wheel and its hand-on to the parents take part.
        auto turn = [input] {
            const QPointF at = QRectF(input->rect()).center();
            // 120 is one notch of a common mouse wheel, and the minus sign turns it towards the
            // user, which scrolls a page down and moves a choice to the next entry.
            QWheelEvent wheel(at, input->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            // QEvent keeps this flag to itself, so it is set through the helper class that Qt Test
            // uses for its own events.
            QSpontaneKeyEvent::setSpontaneous(&wheel);
            // notify() delivers the event before returning, so the value, the focus and the scroll
            // position can be compared on the following lines without waiting.
            qApp->notify(input, &wheel);
        };
        const int before = value();
        turn();
        QCOMPARE(value(), before);
        QVERIFY(!input->hasFocus());
        QVERIFY(scroll->verticalScrollBar()->value() != scrolledBefore);

        // The first turn moved the page, so the field is brought back into view before the second.
        scroll->ensureWidgetVisible(input);
        // Typing also leaves the number in the state a user is most likely to scroll away from:
        // focused, with a fresh value of 9200.
        if (!focusedTakesIt) typeInto(input, QStringLiteral("9200"));
        input->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(input->hasFocus(), kWait);
        const int typed = value();
        const int scrolledFocused = scroll->verticalScrollBar()->value();
        turn();
        // Exactly one of the two moves. For the focused choice the value changes and the page
        // stays; for the number the value stays and the page scrolls.
        QCOMPARE(value() != typed, focusedTakesIt);
        QCOMPARE(scroll->verticalScrollBar()->value() != scrolledFocused, !focusedTakesIt);
    }

    // Editing sends back what the form does not show, so nothing is lost.
    void editingKeepsLayoutValues() {
        const QString id = m_fake->addPrinter(QStringLiteral("Kitchen"), QStringLiteral("10.0.0.7"), 9100);
        // Written straight into the stored record, because these are values the form has no field
        // for. The page has to carry them from the record it read to the one it saves.
        m_fake->printers[0]["margin_left_px"] = 20;
        m_fake->printers[0]["printable_width_px"] = 560;
        m_fake->printers[0]["font_scale"] = 1.25;
        m_fake->printers[0]["paper_profile"] = "Custom (72mm)";
        start();
        openPage(AgentWindow::Printers);
        QTRY_COMPARE_WITH_TIMEOUT(find<QListWidget>(QStringLiteral("printerList"))->count(), 1, kWait);
        click(find<QPushButton>(QStringLiteral("editPrinterButton")));
        QCOMPARE(find<QLineEdit>(QStringLiteral("printerHostField"))->text(), QStringLiteral("10.0.0.7"));
        typeInto(find<QLineEdit>(QStringLiteral("printerNameField")), QStringLiteral("آشپزخانه"));
        auto *enabled = find<QCheckBox>(QStringLiteral("printerEnabledCheck"));
        enabled->setFocus();
        QTest::keyClick(enabled, Qt::Key_Space);
        QVERIFY(!enabled->isChecked());
        click(find<QPushButton>(QStringLiteral("savePrinterButton")));
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->callCount(QStringLiteral("save_printer_config")), 1, kWait);
        const Json input = m_fake->lastArgs(QStringLiteral("save_printer_config"))["input"];
        // With the id the save replaces this printer; without it a second one would be added.
        QCOMPARE_JSON(input["id"], Json(id.toStdString()));
        QCOMPARE_JSON(input["name"], Json("آشپزخانه"));
        QCOMPARE_JSON(input["enabled"], Json(false));
        QCOMPARE_JSON(input["margin_left_px"], Json(20));
        QCOMPARE_JSON(input["printable_width_px"], Json(560));
        QCOMPARE_JSON(input["font_scale"], Json(1.25));
        // No right margin was set above, so none may be sent: the form passes on what the record
        // held and makes nothing up.
        QVERIFY(!input.contains("margin_right_px"));
        // The stored text "Custom (72mm)" goes back as the plain value "custom".
        QCOMPARE_JSON(input["paper_profile"], Json("custom"));

        // An IPP printer is checked before it is saved; a system queue is
        // picked from the system's list.
        click(find<QPushButton>(QStringLiteral("addPrinterButton")));
        choose(find<QComboBox>(QStringLiteral("endpointTypeCombo")), QStringLiteral("ipp"));
        typeInto(find<QLineEdit>(QStringLiteral("printerUriField")), QStringLiteral("ipp://127.0.0.1:631/printers/a"));
        click(find<QPushButton>(QStringLiteral("probeIppButton")));
        // A check made from inside the form reports in the form's own feedback line, unlike the
        // probe button on the page, which uses `printersFeedback`.
        QTRY_COMPARE_WITH_TIMEOUT(feedback(QStringLiteral("printerFormFeedback"))->kind(), QStringLiteral("success"),
                                  kWait);
        QVERIFY(feedback(QStringLiteral("printerFormFeedback"))->text().contains(QStringLiteral("HP LaserJet")));
        choose(find<QComboBox>(QStringLiteral("endpointTypeCombo")), QStringLiteral("system_queue"));
        auto *queues = find<QComboBox>(QStringLiteral("systemQueueCombo"));
        // The queues come from a command, so the list must be filled before one can be chosen.
        QTRY_COMPARE_WITH_TIMEOUT(queues->count(), 2, kWait);
        choose(queues, QStringLiteral("Bar_Thermal"));
        typeInto(find<QLineEdit>(QStringLiteral("printerNameField")), QStringLiteral("Bar"));
        click(find<QPushButton>(QStringLiteral("savePrinterButton")));
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->callCount(QStringLiteral("save_printer_config")), 2, kWait);
        const Json queued = m_fake->lastArgs(QStringLiteral("save_printer_config"))["input"];
        QCOMPARE_JSON(queued["endpoint_type"], Json("system_queue"));
        QCOMPARE_JSON(queued["queue_name"], Json("Bar_Thermal"));
        // The form shows different fields for each connection type, and a system queue must not
        // carry the host of a network printer along.
        QVERIFY(!queued.contains("host"));

        // Deleting asks first.
        QTRY_COMPARE_WITH_TIMEOUT(find<QListWidget>(QStringLiteral("printerList"))->count(), 2, kWait);
        // The list must show both printers before this point; otherwise a count of 1 from an
        // outdated list would pass for a successful deletion.
        click(find<QPushButton>(QStringLiteral("deletePrinterButton")));
        confirm(QStringLiteral("deletePrinterConfirm"));
        QTRY_COMPARE_WITH_TIMEOUT(find<QListWidget>(QStringLiteral("printerList"))->count(), 1, kWait);
    }

    // Follows one failed job through the tray, the table, the error text and the picture to a
    // retry, next to a confirmed job for which the retry stays disabled.
    void jobsShowStateErrorPreviewAndRetry() {
        const QString printer = m_fake->addPrinter(QStringLiteral("Kitchen"), QStringLiteral("10.0.0.7"), 9100);
        // The list runs newest first, so the order of the addJob() calls decides the rows: this
        // confirmed job becomes row 1 and the failed one, added after it, row 0.
        m_fake->addJob(QStringLiteral("kitchen_ticket"), QStringLiteral("CONFIRMED"), printer,
                       QStringLiteral("Kitchen"));
        const QString failed = m_fake->addJob(QStringLiteral("kitchen_ticket"), QStringLiteral("FAILED"), printer,
                                              QStringLiteral("Kitchen"), QStringLiteral("PRINTER_UNAVAILABLE"),
                                              QStringLiteral("Printer 'Kitchen' is offline"));
        m_fake->setPairing(QStringLiteral("paired"), QStringLiteral("connected"));
        // The tray is compared right after this call, so the status start() waits for must already
        // take the jobs into account.
        start();
        // The newest job of Kitchen failed: the tray says so.
        QCOMPARE(m_shell->tray()->iconState(), AgentIconState::PrinterError);
        QVERIFY(m_shell->tray()->toolTip().contains(QStringLiteral("Kitchen")));

        openPage(AgentWindow::Jobs);
        auto *table = find<QTableWidget>(QStringLiteral("jobsTable"));
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 2, kWait);
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("ناموفق"));
        // The error in Persian in the column; whole, with what was recorded, on hover and beside the preview.
        const QString persian = jobErrorText(QStringLiteral("PRINTER_UNAVAILABLE"), QStringLiteral("Kitchen"));
        // The expected text comes from the same jobErrorText() the page may use, so comparing the
        // two alone would not notice a lost printer name. It is checked here by itself.
        QVERIFY(persian.contains(QStringLiteral("«Kitchen»")));
        QCOMPARE(table->item(0, 5)->text(), persian);
        QVERIFY(table->item(0, 5)->toolTip().startsWith(persian));
        QVERIFY(
            table->item(0, 5)->toolTip().contains(QStringLiteral("PRINTER_UNAVAILABLE: Printer 'Kitchen' is offline")));
        auto *detail = find<QLabel>(QStringLiteral("jobErrorDetail"));
        // With no job chosen there is no error to explain and nothing to retry.
        QVERIFY(!detail->isVisible());
        auto *retry = find<QPushButton>(QStringLiteral("retryJobButton"));
        QVERIFY(!retry->isEnabled());
        // A confirmed job cannot be retried.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(1, 1)).center());
        QVERIFY(!retry->isEnabled());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0, 1)).center());
        QVERIFY(retry->isEnabled());
        QVERIFY(detail->isVisible() && detail->wordWrap());
        QCOMPARE(detail->text(), table->item(0, 5)->toolTip());
        auto *preview = find<PreviewImage>(QStringLiteral("jobPreview"));
        // A null image has width 0, so this waits until a picture has really arrived; 576 is the
        // width of the fake's pictures.
        QTRY_COMPARE_WITH_TIMEOUT(preview->image().width(), 576, kWait);
        QCOMPARE_JSON(m_fake->lastArgs(QStringLiteral("get_job_preview"))["jobId"], Json(failed.toStdString()));

        click(retry);
        QTRY_COMPARE_WITH_TIMEOUT(table->item(0, 3)->text(), QStringLiteral("در صف چاپ"), kWait);
        QCOMPARE_JSON(m_fake->lastArgs(QStringLiteral("retry_job"))["jobId"], Json(failed.toStdString()));
        QCOMPARE(feedback(QStringLiteral("jobsFeedback"))->kind(), QStringLiteral("success"));
        // The dash stands for a row without an error, so the retry must have cleared the old one.
        // screenshots() looks for the same dash to tell the rows apart.
        QCOMPARE(table->item(0, 5)->text(), QStringLiteral("—"));
    }

    // A queued job is cancelled and a job a restart cut off is settled, each
    // only once the operator confirms.
    void jobsCancelAndSettle() {
        const QString printer = m_fake->addPrinter(QStringLiteral("Kitchen"), QStringLiteral("10.0.0.7"), 9100);
        const QString queued =
            m_fake->addJob(QStringLiteral("kitchen_ticket"), QStringLiteral("RETRY_WAIT"), printer,
                           QStringLiteral("Kitchen"), QStringLiteral("PRINTER_UNAVAILABLE"), QStringLiteral("offline"));
        // A failed job with this error code was being sent when the agent stopped, so whether it
        // was printed is unknown and the operator has to say.
        const QString cut = m_fake->addJob(QStringLiteral("kitchen_ticket"), QStringLiteral("FAILED"), printer,
                                           QStringLiteral("Kitchen"), QStringLiteral("RESTART_RECONCILIATION_REQUIRED"),
                                           QStringLiteral("in flight at restart"));
        start();
        openPage(AgentWindow::Jobs);
        auto *table = find<QTableWidget>(QStringLiteral("jobsTable"));
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 2, kWait);
        // Finds the row by the job's id instead of a fixed number, so the test does not depend on
        // where a job stands after the list is read again. Gives -1 when the job is not listed.
        auto rowOf = [&](const QString &id) {
            for (int r = 0; r < table->rowCount(); ++r)
                if (table->item(r, 0)->data(Qt::UserRole).toString() == id) return r;
            return -1;
        };
        auto select = [&](const QString &id) {
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                              table->visualItemRect(table->item(rowOf(id), 1)).center());
        };
        auto *cancel = find<QPushButton>(QStringLiteral("cancelJobButton"));
        auto *printed = find<QPushButton>(QStringLiteral("markPrintedButton"));
        auto *notPrinted = find<QPushButton>(QStringLiteral("markNotPrintedButton"));

        select(queued);
        QVERIFY(cancel->isEnabled());
        // For a job that is still waiting, the two settling buttons are hidden and not merely
        // disabled.
        QVERIFY(!printed->isVisible() && !notPrinted->isVisible());
        click(cancel);
        QCOMPARE(m_fake->callCount(QStringLiteral("cancel_job")), 0);
        // Cancelling and settling share this one strip, so it must act on whichever button opened
        // it last. The check on reconcile_job below would fail if it still cancelled.
        confirm(QStringLiteral("jobActionConfirm"));
        // The macro evaluates rowOf() anew on each try, so the wait survives a refresh of the
        // table.
        QTRY_COMPARE_WITH_TIMEOUT(table->item(rowOf(queued), 3)->text(), jobStateText(QStringLiteral("CANCELLED")),
                                  kWait);
        QCOMPARE_JSON(m_fake->lastArgs(QStringLiteral("cancel_job"))["jobId"], Json(queued.toStdString()));
        QCOMPARE(feedback(QStringLiteral("jobsFeedback"))->kind(), QStringLiteral("success"));
        QVERIFY(!cancel->isEnabled());

        select(cut);
        QVERIFY(!cancel->isEnabled());
        QVERIFY(printed->isVisible() && notPrinted->isVisible());
        click(notPrinted);
        confirm(QStringLiteral("jobActionConfirm"));
        // Answering that nothing was printed puts the job back to VALIDATED, so that it can be
        // printed, instead of leaving it failed.
        QTRY_COMPARE_WITH_TIMEOUT(table->item(rowOf(cut), 3)->text(), jobStateText(QStringLiteral("VALIDATED")), kWait);
        // The arguments are compared as a whole, so a missing or an additional field fails as well
        // as a wrong answer.
        QCOMPARE_JSON(m_fake->lastArgs(QStringLiteral("reconcile_job")),
                      Json::object({{"jobId", cut.toStdString()}, {"wasPrinted", false}}));
        QVERIFY(!printed->isVisible());
    }

    // Takes a template from the automatic first preview through a broken and a repaired edit to
    // two saves, the second of which must replace what the first one stored.
    void templatesEditWithLivePreviewAndSaveAsDefault() {
        start();
        openPage(AgentWindow::Templates);
        auto *page = qobject_cast<TemplatesPage *>(win()->page(AgentWindow::Templates));
        auto *editor = find<QPlainTextEdit>(QStringLiteral("templateEditor"));
        QTRY_VERIFY_WITH_TIMEOUT(!editor->toPlainText().isEmpty(), kWait);
        // The page draws a first preview by itself. Waiting for it keeps that call out of the
        // count taken further down.
        QTRY_COMPARE_WITH_TIMEOUT(page->previewsRendered(), 1, kWait);

        // A broken edit is reported and not sent; the fix renders again.
        editor->setFocus();
        // Ctrl+End moves the cursor behind the final bracket, where a single comma makes the JSON
        // invalid and one Backspace repairs it.
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        typeText(editor, QStringLiteral(","));
        auto *jsonError = find<QLabel>(QStringLiteral("templateJsonError"));
        QTRY_VERIFY_WITH_TIMEOUT(jsonError->isVisible(), kWait);
        // Counted while the text is broken, so the repair must add exactly one call. A broken text
        // sent late would show as a second one.
        const int rendered = m_fake->callCount(QStringLiteral("render_template_preview"));
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTRY_VERIFY_WITH_TIMEOUT(!jsonError->isVisible(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->callCount(QStringLiteral("render_template_preview")), rendered + 1, kWait);

        typeInto(find<QLineEdit>(QStringLiteral("templateNameField")), QStringLiteral("فیش آشپزخانهٔ ما"));
        click(find<QPushButton>(QStringLiteral("setDefaultTemplateButton")));
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->customTemplates.size(), size_t(1), kWait);
        const Json input = m_fake->lastArgs(QStringLiteral("save_custom_template"))["input"];
        QCOMPARE_JSON(input["is_default"], Json(true));
        QCOMPARE_JSON(input["kind"], Json("kitchen_ticket"));
        // The template travels as parsed JSON and not as the editor's text, so invalid text cannot
        // reach the command in this form.
        QVERIFY(input["template_json"].is_array());
        QVERIFY(!input.contains("id"));
        // The page learns the new template's id from the answer. A second save before that would
        // go out without an id and create another template.
        QTRY_VERIFY_WITH_TIMEOUT(!page->editingId().isEmpty(), kWait);
        QVERIFY(find<QCheckBox>(QStringLiteral("templateDefaultCheck"))->isChecked());
        // Saving again replaces the same template.
        click(find<QPushButton>(QStringLiteral("saveTemplateButton")));
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->callCount(QStringLiteral("save_custom_template")), 2, kWait);
        QCOMPARE_JSON(m_fake->lastArgs(QStringLiteral("save_custom_template"))["input"]["id"],
                      Json(page->editingId().toStdString()));
        // Two saves and still one template: the id made the second a replacement.
        QCOMPARE(m_fake->customTemplates.size(), size_t(1));
    }

    void localKeyShowCopyRotate() {
        start();
        openPage(AgentWindow::LocalKey);
        auto *field = find<QLineEdit>(QStringLiteral("localKeyField"));
        QTRY_COMPARE_WITH_TIMEOUT(field->text(), m_fake->localKey, kWait);
        // text() returns the real key in password mode too, so the comparison above says nothing
        // about what is visible; the echo mode does.
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        click(find<QPushButton>(QStringLiteral("showKeyButton")));
        QCOMPARE(field->echoMode(), QLineEdit::Normal);
        click(find<QPushButton>(QStringLiteral("copyKeyButton")));
        QCOMPARE(QGuiApplication::clipboard()->text(), m_fake->localKey);
        // Copied before the rotation, since the fake's own `localKey` changes with it. The field
        // must first differ from the old key and then equal the new one.
        const QString old = m_fake->localKey;
        click(find<QPushButton>(QStringLiteral("rotateKeyButton")));
        QCOMPARE(m_fake->callCount(QStringLiteral("rotate_local_pairing_key")), 0);
        confirm(QStringLiteral("rotateKeyConfirm"));
        QTRY_VERIFY_WITH_TIMEOUT(field->text() != old, kWait);
        QCOMPARE(field->text(), m_fake->localKey);
    }

    void exportDiagnosticsBundle() {
        start();
        openPage(AgentWindow::Diagnostics);
        // Waiting for a value on the page shows that its data has arrived. The size uses the
        // Persian decimal separator, while addresses and versions keep their dots.
        QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>(QStringLiteral("diagDbSizeValue"))->text(),
                                  QStringLiteral("۲٫۳ مگابایت"), kWait);
        // The chooser opens inside the window.
        click(find<QPushButton>(QStringLiteral("choosePathButton")));
        QWidget *chooser = find<QWidget>(QStringLiteral("exportFileChooser"));
        QVERIFY(chooser->isVisible());
        // A separate dialog would be its own window, so this tells a chooser embedded in the page
        // from one that pops up.
        QCOMPARE(chooser->window(), win());
        click(find<QPushButton>(QStringLiteral("choosePathButton")));
        QVERIFY(!chooser->isVisible());

        // Given without an extension on purpose: the page appends ".zip", so "bundle" must reach
        // the command as "bundle.zip".
        const QString path = m_dir.filePath(QStringLiteral("bundle"));
        typeInto(find<QLineEdit>(QStringLiteral("exportPathField")), path);
        click(find<QPushButton>(QStringLiteral("exportButton")));
        auto *fb = feedback(QStringLiteral("exportFeedback"));
        QTRY_COMPARE_WITH_TIMEOUT(fb->kind(), QStringLiteral("success"), kWait);
        QCOMPARE_JSON(m_fake->lastArgs(QStringLiteral("export_diagnostics_bundle"))["destPath"],
                      Json((path + QStringLiteral(".zip")).toStdString()));
        // The file must really be on disk, because its presence is what makes the second export
        // ask before overwriting.
        QVERIFY(QFile::exists(path + QStringLiteral(".zip")));
        // Isolated left to right inside the sentence.
        QVERIFY(fb->text().contains(QChar(0x2066) + path + QStringLiteral(".zip") + QChar(0x2069)));
        // The same file again asks before replacing it.
        click(find<QPushButton>(QStringLiteral("exportButton")));
        // Still one call: the question comes before the command, not after it.
        QCOMPARE(m_fake->callCount(QStringLiteral("export_diagnostics_bundle")), 1);
        confirm(QStringLiteral("overwriteBundleConfirm"));
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->callCount(QStringLiteral("export_diagnostics_bundle")), 2, kWait);
    }

    void longActionShowsProgress() {
        m_fake->addPrinter(QStringLiteral("Kitchen"), QStringLiteral("10.0.0.7"), 9100);
        // The held command does not answer until the gate opens, so the busy state lasts long
        // enough to be checked. Answered at once, it could be over before the test looks.
        m_fake->held.insert(QStringLiteral("test_print"));
        start();
        openPage(AgentWindow::Printers);
        QTRY_COMPARE_WITH_TIMEOUT(find<QListWidget>(QStringLiteral("printerList"))->count(), 1, kWait);
        auto *button = find<QPushButton>(QStringLiteral("testPrintButton"));
        click(button);
        auto *fb = feedback(QStringLiteral("printersFeedback"));
        QTRY_COMPARE_WITH_TIMEOUT(fb->kind(), QStringLiteral("busy"), kWait);
        // Disabled while the job is under way, so that an impatient second click does not print
        // twice.
        QVERIFY(!button->isEnabled());
        m_fake->gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(fb->kind(), QStringLiteral("success"), kWait);
        QVERIFY(button->isEnabled());
    }

    // Every failing command is shown next to its action, in Persian, with the
    // command's own text as detail.
    void commandFailureShownNearAction_data() {
        // `command` names both the command that fails and the branch of the test that triggers it.
        // A new row needs a matching branch there, or nothing is clicked and the test waits until
        // it times out.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("feedbackName");
        // A fragment, since it is looked for inside the message, while `error` has to come back
        // unchanged as the detail.
        QTest::addColumn<QString>("expected");
        // Qt Test turns plain literals into QString from UTF-8, so the Persian texts need no
        // wrapping, provided that the columns are declared as QString.
        QTest::newRow("pairing start") << "start_pairing_session"
                                       << "Internal error: Network error registering pairing session: timeout"
                                       << "pairingFeedback"
                                       << "ارتباط با سرور برقرار نشد";
        QTest::newRow("bad printer input") << "save_printer_config"
                                           << "missing key \"paper_profile\""
                                           << "printerFormFeedback"
                                           << "چاپگر ذخیره نشد.";
        QTest::newRow("unknown printer") << "test_print"
                                         << "Printer not found"
                                         << "printersFeedback"
                                         << "این چاپگر دیگر وجود ندارد";
        // Worded differently from the row above but with the same meaning, so both must lead to
        // the same Persian sentence.
        QTest::newRow("probe of a deleted printer") << "probe_printer"
                                                    << "Internal error: Printer configuration not found"
                                                    << "printersFeedback"
                                                    << "این چاپگر دیگر وجود ندارد";
        QTest::newRow("retry refused") << "retry_job"
                                       << "Configuration error: Job was in-flight during application restart. Manual "
                                          "reconciliation is required before retrying to prevent duplicate printing."
                                       << "jobsFeedback"
                                       << "پیش از تکرار";
        QTest::newRow("rotate key") << "rotate_local_pairing_key"
                                    << "Database error: disk I/O error"
                                    << "localKeyFeedback"
                                    << "کلید تازه ساخته نشد.";
        QTest::newRow("reconnect") << "reconnect_server"
                                   << "Internal error: state missing"
                                   << "statusFeedback"
                                   << "اتصال دوباره انجام نشد.";
        QTest::newRow("export") << "export_diagnostics_bundle"
                                << "Internal error: Failed to write zip"
                                << "exportFeedback"
                                << "بستهٔ عیب‌یابی ساخته نشد.";
        QTest::newRow("save template") << "save_custom_template"
                                       << "Database error: database is locked"
                                       << "templatesFeedback"
                                       << "قالب ذخیره نشد.";
        QTest::newRow("unpair") << "unpair_device"
                                << "Database error: disk full"
                                << "pairingFeedback"
                                << "لغو جفت‌سازی انجام نشد.";
    }

    void commandFailureShownNearAction() {
        QFETCH(QString, command);
        QFETCH(QString, error);
        QFETCH(QString, feedbackName);
        QFETCH(QString, expected);
        // All rows start from the same printer and failed job, so commands that act on a printer
        // or a job find something to act on.
        const QString printer = m_fake->addPrinter(QStringLiteral("Kitchen"), QStringLiteral("10.0.0.7"), 9100);
        m_fake->addJob(QStringLiteral("kitchen_ticket"), QStringLiteral("FAILED"), printer, QStringLiteral("Kitchen"),
                       QStringLiteral("RESTART_RECONCILIATION_REQUIRED"), QStringLiteral("in flight at restart"));
        if (command == QLatin1String("unpair_device"))
            m_fake->setPairing(QStringLiteral("paired"), QStringLiteral("connected"));
        // Set before start(), and for this command alone, so the window loads normally and the
        // failure appears at the action under test.
        m_fake->failures[command] = error;
        start();

        if (command == QLatin1String("start_pairing_session")) {
            openPage(AgentWindow::Pairing);
            click(find<QPushButton>(QStringLiteral("startPairingButton")));
        } else if (command == QLatin1String("unpair_device")) {
            openPage(AgentWindow::Pairing);
            click(find<QPushButton>(QStringLiteral("unpairButton")));
            confirm(QStringLiteral("unpairConfirm"));
        } else if (command == QLatin1String("save_printer_config")) {
            openPage(AgentWindow::Printers);
            click(find<QPushButton>(QStringLiteral("addPrinterButton")));
            // Name and host are filled in so that the form's own check passes and the command is
            // reached. An error from the form would look similar but prove something else.
            typeInto(find<QLineEdit>(QStringLiteral("printerNameField")), QStringLiteral("P"));
            typeInto(find<QLineEdit>(QStringLiteral("printerHostField")), QStringLiteral("10.0.0.9"));
            click(find<QPushButton>(QStringLiteral("savePrinterButton")));
        } else if (command == QLatin1String("test_print") || command == QLatin1String("probe_printer")) {
            openPage(AgentWindow::Printers);
            QTRY_COMPARE_WITH_TIMEOUT(find<QListWidget>(QStringLiteral("printerList"))->count(), 1, kWait);
            click(find<QPushButton>(command == QLatin1String("test_print") ? QStringLiteral("testPrintButton")
                                                                           : QStringLiteral("probePrinterButton")));
        } else if (command == QLatin1String("retry_job")) {
            openPage(AgentWindow::Jobs);
            auto *table = find<QTableWidget>(QStringLiteral("jobsTable"));
            QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, kWait);
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0, 1)).center());
            click(find<QPushButton>(QStringLiteral("retryJobButton")));
        } else if (command == QLatin1String("rotate_local_pairing_key")) {
            openPage(AgentWindow::LocalKey);
            click(find<QPushButton>(QStringLiteral("rotateKeyButton")));
            confirm(QStringLiteral("rotateKeyConfirm"));
        } else if (command == QLatin1String("reconnect_server")) {
            // No page is opened first: the window starts on the status page, where this button is.
            click(find<QPushButton>(QStringLiteral("reconnectButton")));
        } else if (command == QLatin1String("export_diagnostics_bundle")) {
            openPage(AgentWindow::Diagnostics);
            typeInto(find<QLineEdit>(QStringLiteral("exportPathField")), m_dir.filePath(QStringLiteral("x.zip")));
            // The directory outlives a single test, and an existing file would bring up the
            // question about replacing it instead of running the command.
            QFile::remove(m_dir.filePath(QStringLiteral("x.zip")));
            click(find<QPushButton>(QStringLiteral("exportButton")));
        } else if (command == QLatin1String("save_custom_template")) {
            openPage(AgentWindow::Templates);
            QTRY_VERIFY_WITH_TIMEOUT(!find<QPlainTextEdit>(QStringLiteral("templateEditor"))->toPlainText().isEmpty(),
                                     kWait);
            click(find<QPushButton>(QStringLiteral("saveTemplateButton")));
        }
        ActionFeedback *fb = feedback(feedbackName);
        QVERIFY(fb);
        QTRY_COMPARE_WITH_TIMEOUT(fb->kind(), QStringLiteral("error"), kWait);
        QVERIFY2(fb->text().contains(expected), qPrintable(fb->text()));
        // The detail is the command's text word for word, prefix included, so that it can be
        // passed on for support while the message stays readable.
        QCOMPARE(fb->detail(), error);
        QVERIFY(fb->isVisible());
        // Rules out an error that the window produced by itself without calling the command.
        QVERIFY(m_fake->callCount(command) >= 1);
    }

    void trayOpenQuitAndMinimizedStart() {
        // A tray is offered by default, so the minimised start leaves the window hidden. The tray
        // must show the right state all the same.
        start(true);
        QVERIFY(!win()->isVisible());
        QCOMPARE(m_shell->tray()->openAction()->text(), QStringLiteral("باز کردن عامل چاپ"));
        QCOMPARE(m_shell->tray()->quitAction()->text(), QStringLiteral("خروج"));
        QCOMPARE(m_shell->tray()->iconState(), AgentIconState::Unpaired);

        m_shell->tray()->openAction()->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(win()));
        // Closing hides to the tray; the window lives on.
        win()->close();
        QVERIFY(!win()->isVisible());
        m_shell->showWindow();
        QVERIFY(win()->isVisible());

        // The tray follows the agent's announcements.
        m_fake->setPairing(QStringLiteral("paired"), QStringLiteral("degraded"));
        // Changing the fake's record is not enough; this announcement makes the window read the
        // status again.
        m_registry->notifyAgentStateChanged();
        // An unstable connection shares the icon of a missing one, and the tooltip tells the two
        // apart.
        QTRY_COMPARE_WITH_TIMEOUT(m_shell->tray()->iconState(), AgentIconState::Disconnected, kWait);
        QVERIFY(m_shell->tray()->toolTip().contains(QStringLiteral("اتصال ناپایدار")));
        m_fake->setPairing(QStringLiteral("paired"), QStringLiteral("connected"));
        m_registry->notifyAgentStateChanged();
        QTRY_COMPARE_WITH_TIMEOUT(m_shell->tray()->iconState(), AgentIconState::Connected, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>(QStringLiteral("connectionStateChip"))->text(),
                                  QStringLiteral("متصل به سرور"), kWait);

        // The shell just asks to quit and leaves the ending to whoever listens. That is why the
        // test can trigger the action and carry on.
        QSignalSpy quit(m_shell.get(), &AgentWindowShell::quitRequested);
        m_shell->tray()->quitAction()->trigger();
        QCOMPARE(quit.count(), 1);
        win()->close();
    }

    // Without a tray nothing would lead back to a hidden window: a minimised
    // start shows it, and closing minimises it instead of hiding it.
    // A queue at work announces a change with every job: the status is read
    // again at most once a pause while they keep coming, and the last state
    // is still read.
    // The jobs page, shown, follows the same way.
    void aBurstOfChangesIsReadOncePerPause() {
        const QString printer = m_fake->addPrinter(QStringLiteral("Kitchen"), QStringLiteral("10.0.0.7"), 9100);
        start();
        openPage(AgentWindow::Jobs);
        auto *table = find<QTableWidget>(QStringLiteral("jobsTable"));
        // Two pauses give the reads made at startup time to finish, so they fall before the counts
        // taken next.
        QTest::qWait(static_cast<int>(AgentStatusModel::kBurstPause.count()) * 2);
        const int statusBefore = m_fake->callCount(QStringLiteral("get_agent_status"));
        const int listsBefore = m_fake->callCount(QStringLiteral("list_recent_jobs"));
        QElapsedTimer elapsed;
        elapsed.start();
        // 200 announcements at least 2 ms apart spread over 400 ms or more. Reading once for each
        // would give 200 reads.
        for (int i = 0; i < 200; ++i) {
            m_registry->notifyAgentStateChanged();
            QTest::qWait(2);
        }
        // Added after the burst, so the row can only appear if the last announcement still leads
        // to a read, even when it falls inside a pause.
        m_fake->addJob(QStringLiteral("kitchen_ticket"), QStringLiteral("CONFIRMED"), printer,
                       QStringLiteral("Kitchen"));
        m_fake->setPairing(QStringLiteral("paired"), QStringLiteral("connected"));
        m_registry->notifyAgentStateChanged();
        QTRY_COMPARE_WITH_TIMEOUT(m_shell->status()->connectionState(), QStringLiteral("connected"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, kWait);
        // Lets a read that is still due take place before counting; it has to be inside the limits
        // as well.
        QTest::qWait(static_cast<int>(AgentStatusModel::kBurstPause.count()) * 2);
        // Rounded down, hence the extra one in the limits, which also covers a first read made
        // without waiting. With a pause of 250 ms, for example, and 1000 ms elapsed there are 4
        // pauses: up to 5 status reads and, with two readers, up to 10 job lists.
        const qint64 pauses = elapsed.elapsed() / AgentStatusModel::kBurstPause.count();
        // The model reads the status and the jobs; the page reads the jobs.
        const int statusReads = m_fake->callCount(QStringLiteral("get_agent_status")) - statusBefore;
        const int listReads = m_fake->callCount(QStringLiteral("list_recent_jobs")) - listsBefore;
        QVERIFY2(statusReads >= 1 && statusReads <= pauses + 1, qPrintable(QStringLiteral("%1").arg(statusReads)));
        QVERIFY2(listReads <= 2 * (pauses + 1), qPrintable(QStringLiteral("%1").arg(listReads)));
        win()->close();
    }

    void withoutTrayTheWindowStaysReachable() {
        // Minimised and without a tray. start() does not wait for the window in a minimised start,
        // so the test does it on the next line.
        start(true, false);
        QVERIFY(QTest::qWaitForWindowExposed(win()));
        QVERIFY(!m_shell->tray()->available());
        win()->close();
        // Qt counts a minimised window as visible, so both checks are needed: the first rules out
        // a hidden window, the second one that ignored the close.
        QVERIFY(win()->isVisible());
        QVERIFY(win()->isMinimized());
        m_shell->showWindow();
        QVERIFY(!win()->isMinimized());
    }

    // Numbers on the status and diagnostics pages in Persian digits; a port
    // without a thousands sign.
    void numbersInPersianDigits() {
        m_fake->setPairing(QStringLiteral("paired"), QStringLiteral("connected"));
        start();
        QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>(QStringLiteral("localPortValue"))->text(), QStringLiteral("۹۵۰۰"),
                                  kWait);
        QCOMPARE(find<QLabel>(QStringLiteral("lanIpValue"))->text(), QStringLiteral("۱۹۲.۱۶۸.۱.۲۰"));
        QCOMPARE(find<QLabel>(QStringLiteral("versionValue"))->text(), QStringLiteral("۰.۱.۰"));
        // Goes through all labels of the status page, hidden ones included, and accepts no Latin
        // letter or digit. The three exceptions show identifiers and names as they were given. A
        // new label with such a value has to be added to them.
        for (auto *label : win()->findChild<QWidget *>(QStringLiteral("statusPage"))->findChildren<QLabel *>())
            if (label->objectName() != QLatin1String("deviceIdValue") &&
                label->objectName() != QLatin1String("serverUrlValue") &&
                label->objectName() != QLatin1String("deviceNameValue"))
                QVERIFY2(!label->text().contains(QRegularExpression(QStringLiteral("[A-Za-z0-9]"))),
                         qPrintable(label->objectName() + QStringLiteral(": ") + label->text()));
        openPage(AgentWindow::Diagnostics);
        QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>(QStringLiteral("diagVersionValue"))->text(), QStringLiteral("۰.۱.۰"),
                                  kWait);
    }

    void themeChoiceIsKept() {
        start();
        // Read and not assumed, since the settings file may already hold a choice from an earlier
        // test.
        const bool before = win()->isDark();
        click(find<QPushButton>(QStringLiteral("themeToggleButton")));
        QCOMPARE(win()->isDark(), !before);
        // Destroyed before start(), which would otherwise build the new shell while the old one
        // still exists. This way the choice can only come from the settings file.
        m_shell.reset();
        start();
        QCOMPARE(win()->isDark(), !before);
    }

    // Every page, light and dark, right to left.
    void screenshots() {
        // The pictures are saved for people to look at and are not compared with anything. The
        // test fails when a page cannot be reached, its content does not arrive or a file cannot
        // be written.
        const QString printer = m_fake->addPrinter(QStringLiteral("صندوق"), QStringLiteral("192.168.1.50"), 9100);
        m_fake->addPrinter(QStringLiteral("آشپزخانه"), QStringLiteral("192.168.1.51"), 9100);
        m_fake->addJob(QStringLiteral("classic_boxed_receipt"), QStringLiteral("CONFIRMED"), printer,
                       QStringLiteral("صندوق"));
        m_fake->addJob(QStringLiteral("kitchen_ticket"), QStringLiteral("RETRY_WAIT"), printer, QStringLiteral("صندوق"),
                       QStringLiteral("PRINTER_UNAVAILABLE"), QStringLiteral("Printer 'صندوق' is offline"));
        m_fake->addJob(QStringLiteral("test_print"), QStringLiteral("CONFIRMED"), printer, QStringLiteral("صندوق"));
        m_fake->setPairing(QStringLiteral("paired"), QStringLiteral("connected"));
        start();
        const QString dir = qiro_test_paths::binaryDir() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        // Waits briefly for the layout and drawing to settle, then names the file after the page
        // and the theme: "status" in the light theme gives agent_status_light.png.
        auto shoot = [&](const QString &name) {
            QTest::qWait(50);
            QVERIFY(win()->grab().save(
                dir + QStringLiteral("/agent_%1_%2.png")
                          .arg(name, win()->isDark() ? QStringLiteral("dark") : QStringLiteral("light"))));
        };
        for (bool dark : {false, true}) {
            win()->setDark(dark);
            openPage(AgentWindow::Status);
            shoot(QStringLiteral("status"));
            openPage(AgentWindow::LocalKey);
            QTRY_VERIFY_WITH_TIMEOUT(!find<QLineEdit>(QStringLiteral("localKeyField"))->text().isEmpty(), kWait);
            // Opens the question so that it is in the picture. It is cancelled right after, which
            // leaves the key as it was and the strip closed for the dark round.
            click(find<QPushButton>(QStringLiteral("rotateKeyButton")));
            shoot(QStringLiteral("local_key"));
            click(confirmStrip(QStringLiteral("rotateKeyConfirm"))->cancelButton());
            openPage(AgentWindow::Printers);
            QTRY_COMPARE_WITH_TIMEOUT(find<QListWidget>(QStringLiteral("printerList"))->count(), 2, kWait);
            click(find<QPushButton>(QStringLiteral("testPrintButton")));
            QTRY_VERIFY_WITH_TIMEOUT(!find<PreviewImage>(QStringLiteral("testPrintPreview"))->image().isNull(), kWait);
            shoot(QStringLiteral("printers"));
            click(find<QPushButton>(QStringLiteral("addPrinterButton")));
            // Saved without a host on purpose, so the picture shows the form with its error.
            // Nothing is stored, and the dark round still finds two printers.
            typeInto(find<QLineEdit>(QStringLiteral("printerNameField")), QStringLiteral("بار"));
            click(find<QPushButton>(QStringLiteral("savePrinterButton")));
            shoot(QStringLiteral("printer_form"));
            click(find<QPushButton>(QStringLiteral("cancelPrinterButton")));
            openPage(AgentWindow::Jobs);
            auto *table = find<QTableWidget>(QStringLiteral("jobsTable"));
            // Three jobs are added at the start and each round's test print adds another, so the
            // exact number depends on the round.
            QTRY_VERIFY_WITH_TIMEOUT(table->rowCount() >= 3, kWait);
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(1, 1)).center());
            QTRY_VERIFY_WITH_TIMEOUT(!find<PreviewImage>(QStringLiteral("jobPreview"))->image().isNull(), kWait);
            shoot(QStringLiteral("jobs"));
            // Looks for the first row with an error, because the test prints put new rows on top
            // and move the failed one down.
            for (int row = 0; row < table->rowCount(); ++row)
                if (table->item(row, 5)->text() != QStringLiteral("—")) {
                    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                                      table->visualItemRect(table->item(row, 1)).center());
                    QTRY_VERIFY_WITH_TIMEOUT(find<QLabel>(QStringLiteral("jobErrorDetail"))->isVisible(), kWait);
                    shoot(QStringLiteral("job_error"));
                    break;
                }
            openPage(AgentWindow::Templates);
            QTRY_VERIFY_WITH_TIMEOUT(!find<PreviewImage>(QStringLiteral("templatePreview"))->image().isNull(), kWait);
            shoot(QStringLiteral("templates"));
            openPage(AgentWindow::Diagnostics);
            QTRY_VERIFY_WITH_TIMEOUT(find<QLabel>(QStringLiteral("diagDbSizeValue"))->text() != QStringLiteral("—"),
                                     kWait);
            shoot(QStringLiteral("diagnostics"));
            click(find<QPushButton>(QStringLiteral("choosePathButton")));
            shoot(QStringLiteral("diagnostics_chooser"));
            // Closes the chooser again; left open, the next round's click would close it instead
            // of showing it.
            click(find<QPushButton>(QStringLiteral("choosePathButton")));
            openPage(AgentWindow::Pairing);
            shoot(QStringLiteral("pairing_paired"));
        }
        // The pairing session itself, on an unpaired agent.
        m_fake->setPairing(QStringLiteral("unpaired"), QStringLiteral("disconnected"));
        // Keeps the session pending, so the code stays on screen while the pictures are taken.
        m_fake->pollsBeforePaired = 1000000;
        m_registry->notifyAgentStateChanged();
        for (bool dark : {false, true}) {
            win()->setDark(dark);
            openPage(AgentWindow::Pairing);
            // The page follows the announced unpairing with a delay, and the start button returns
            // only when it has.
            QTRY_VERIFY_WITH_TIMEOUT(find<QPushButton>(QStringLiteral("startPairingButton"))->isVisible(), kWait);
            click(find<QPushButton>(QStringLiteral("startPairingButton")));
            QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>(QStringLiteral("pairingCode"))->text(), m_fake->pairingIdentifier,
                                      kWait);
            shoot(QStringLiteral("pairing"));
            openPage(AgentWindow::Status);
            shoot(QStringLiteral("status_unpaired"));
        }
        // The tray icons.
        for (auto [state, name] :
             {std::pair{AgentIconState::Unpaired, "unpaired"}, std::pair{AgentIconState::Connected, "connected"},
              std::pair{AgentIconState::Disconnected, "disconnected"},
              std::pair{AgentIconState::PrinterError, "printer_error"}})
            QVERIFY(agentIcon(state).pixmap(64, 64).save(dir + QStringLiteral("/agent_tray_%1.png").arg(name)));
    }
};

// Creates the QApplication the widgets need and runs the test class. The class is declared in a
// .cpp file, so its moc output has to be included below for the signals and slots to be defined.
QTEST_MAIN(AgentWindowTest)
#include "test_agent_window.moc"
