// The staff pages in the real composition root against the stand-in cloud:
// adding an employee with the code the stand-in prints, editing and
// deactivating one (exact request bodies), roles with the view rule and
// delete with undo, the activity log from an employee's card (filters,
// paging, old and new values), stale phone checks, and the sample waiter
// seeing only what the role allows. Screenshots of every page and sheet.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QtTest>

#include "qiro_test_paths.h"

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/text/persian_digits.h"
#include "core/networking/api_client.h"
#include "core/platform/device/app_paths.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "core/undo/pending_delete_action.h"
#include "core/undo/undo_delete_manager.h"
#include "features/activity_log/data/activity_log_models.h"
#include "features/activity_log/module/activity_log_module.h"
#include "features/activity_log/presentation/activity_logs_page.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/splash_completed.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/staff/data/staff_repository.h"
#include "features/staff/module/staff_module.h"
#include "features/staff/presentation/employees_page.h"
#include "features/staff/presentation/staff_cards.h"
#include "features/staff/presentation/staff_sheets.h"
#include "harness/app_window_harness.h"
#include "main/root_view.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/compact_ui.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <algorithm>

using namespace qiro::app;
using Json = qiro::common::json::Json;
using qiro::common::waitFor;
namespace standin = qiro::testkit::standin;
namespace stf = qiro::app::staff;
namespace act = qiro::app::activity;

namespace {

// The record id of the sample waiter. The tests use it to pick the waiter's card, as the last part
// of the PATCH path, and as the employee_id the activity log is filtered by, so all three have to
// agree on it.
const QString kWaiterEmployee = QStringLiteral("emp-usr-0101");

// The tests that need the running app each build one of these on the stack, so a test can be run
// alone and starts with its own sign-in. Screenshots taken through it carry the "staff" prefix.
struct Harness : apptest::PageHarness {
    Harness() : apptest::PageHarness(Options{.height = 860, .shots = {.prefix = QStringLiteral("staff")}}) {}
    // The owner's number is the default, since most tests need someone who may manage staff. The
    // role test passes the waiter's number instead, and the two other-account tests sign their
    // second owner in through signInWithCode.
    void signIn(const QString &phone = standin::kOwnerPhone) { signInAtCentre(phone); }
    // The staff lists of the running app, not a copy. Tests write through them to prepare a record
    // without going through a sheet, and read them to check what the app holds beside what the
    // page shows.
    stf::StaffLists &lists() { return root().staffModule().lists(); }
};

using apptest::overlayOption;
using apptest::press;
using apptest::runDialOption;
using apptest::shootAll;
using apptest::tapAt;
using apptest::typeInto;

// Requests and log values are compared as text, so the order of the keys, a missing key and an
// extra key all count, not only the values. An expected string must list its keys in the order the
// dump writes them.
QString dumped(const Json &j) { return QString::fromStdString(j.dump()); }

// Goes to the staff page and waits until it shows at least the expected number of employees. It
// returns a pointer, so it cannot use QVERIFY itself: a page that never appears gives null, which
// callers check first. The outcome of the row wait is dropped, so a list that stays short comes
// back as it is and fails in the caller's own checks. The default of 3 is the staff the owner's
// vendor starts with.
stf::EmployeesListPage *openEmployees(Harness &h, int expected = 3) {
    h.view->router().go(QStringLiteral("/employees"));
    auto *page = h.waitFind<stf::EmployeesListPage>(QStringLiteral("employees_page"));
    if (!page) return nullptr;
    (void)QTest::qWaitFor([&] { return page->shownEmployees().size() >= expected; }, 10000);
    return page;
}

// Waits for the card, so it can be called right after a list change. The result is null when no
// card with that id turns up or when the widget found is of another type.
stf::EmployeeCard *cardOf(Harness &h, const QString &id) {
    return dynamic_cast<stf::EmployeeCard *>(h.waitFind<QWidget>(QStringLiteral("employee_card_") + id));
}

// Puts an instant on the waiter's record, as another device would have saved it.
void storeWaiterExpiry(Harness &h, const QDateTime &at) {
    // The branches and roles are filled in beside the expiry, because the update carries the whole
    // assignment. editSendsExactBodies later expects this one branch and role rol-0003 back in its
    // request.
    stf::EmployeeUpdate u;
    u.expiry = stf::ExpiryChange::setTo(at);
    u.branchIds = {standin::kBranchCenterId};
    u.roleIds = {QStringLiteral("rol-0003")};
    // Blocks until the write is answered, so a page opened afterwards reads the stored instant and
    // not the one before it.
    waitFor(h.lists().updateEmployee(kWaiterEmployee, u));
}

// The labels of the open card options overlay, top to bottom.
QStringList overlayLabels(int expected) {
    // The tiles are looked for among all widgets of the application, so the search does not depend
    // on which window or parent holds the overlay.
    QList<QWidget *> tiles;
    (void)QTest::qWaitFor(
        [&] {
            // Emptied on each poll. Otherwise the tiles seen before would be added again, and
            // three tiles polled twice would pass for six.
            tiles.clear();
            for (QWidget *b : QApplication::allWidgets())
                if (b->objectName() == QStringLiteral("option_tile") && b->isVisible()) tiles << b;
            // The wait ends at the expected number or above it, and any surplus tile is returned
            // too, so an entry that should not be there fails the caller's comparison.
            return tiles.size() >= expected;
        },
        5000);
    // Sorted: the tiles slide in, so their places are not yet final.
    QStringList out;
    // The label of a tile is read from its tooltip.
    for (QWidget *t : tiles)
        out << t->toolTip();
    // Callers have to sort their expected list the same way; a list of one entry needs no sorting.
    out.sort();
    return out;
}

} // namespace

// Each private slot is one test, and a slot whose name ends in _data supplies the rows its partner
// runs with. The tests share no member state: what a test needs, it sets up itself, so their order
// does not matter.
class StaffPagesTest : public QObject {
    Q_OBJECT

private slots:
    // The form is tried at two window widths, since the layout may differ between them while the
    // rule about the save button is the same. The test body runs once for each row.
    void sheetButtonsStayUnderTheScrollingBody_data() {
        QTest::addColumn<int>("width");
        QTest::addRow("wide") << 1400;
        QTest::addRow("narrow") << 850;
    }

    // A long role form scrolls under its save button, which stays in the window;
    // the employee's figures tab has no footer at all.
    void sheetButtonsStayUnderTheScrollingBody() {
        QFETCH(int, width);
        Harness h;
        // Sized before the sign-in, so the pages are laid out at this width from the start.
        h.window.resize(width, 871);
        h.signIn();
        stf::EmployeesListPage *page = openEmployees(h);
        QVERIFY(page);
        // No role given means the form for a new one; the role tests below pass a stored role to
        // edit it.
        page->openRoleForm(std::nullopt);
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("role_form_save")));
        // The page has slid in to its place.
        QTRY_COMPARE(page->mapTo(&h.window, QPoint(0, 0)).x(), 0);
        QApplication::processEvents();
        auto *scroll = h.find<QScrollArea>(QStringLiteral("staff_sheet_scroll"));
        QVERIFY(scroll);
        QScrollBar *bar = scroll->verticalScrollBar();
        // Guards the test itself. With a maximum of 0 both rounds of the loop below would look at
        // the same position, and the button would seem to stay put without anything having
        // scrolled.
        QVERIFY2(bar->maximum() > 0, "the role form fits without scrolling; nothing to show");
        // The button and the viewport have different parents, so both are mapped to window
        // coordinates before they are compared.
        const auto inWindow = [&](QWidget *w) { return QRect(w->mapTo(&h.window, QPoint(0, 0)), w->size()); };
        QRect first;
        // First the top of the form, then its end. The button is looked up again each time and
        // must be in exactly the same place.
        for (const int to : {0, bar->maximum()}) {
            bar->setValue(to);
            QApplication::processEvents();
            auto *save = h.find<QWidget>(QStringLiteral("role_form_save"));
            QVERIFY(save);
            const QRect at = inWindow(save);
            // A null rectangle means no place has been recorded yet, so only the first round
            // stores one; the second is compared with it.
            if (first.isNull()) first = at;
            QCOMPARE(at, first);
            QVERIFY(h.window.rect().contains(at));
            // QRect::bottom() is the last row inside the rectangle, so "greater than" means no
            // shared row. A viewport starting at 100 with a height of 600 has its bottom at 699,
            // and the button may start at 700.
            QVERIFY(at.top() > inWindow(scroll->viewport()).bottom());
        }
        shootAll(&h.window, QStringLiteral("role_form_footer"));
        QVERIFY(page->closeSheet());

        // A copy of the waiter's record, so that it does not depend on the page's list while
        // sheets close and open.
        const std::optional<stf::EmployeeModel> waiter = [&]() -> std::optional<stf::EmployeeModel> {
            for (const stf::EmployeeModel &e : page->shownEmployees())
                if (e.id == kWaiterEmployee) return e;
            return std::nullopt;
        }();
        QVERIFY(waiter);
        // The second argument is the tab to open on: 3 is the figures tab, 1 the scope tab used in
        // editScopeTabCards, and 0 the one with the save button checked below.
        page->openEditEmployee(*waiter, 3);
        auto *sheet = qobject_cast<stf::EditEmployeeSheet *>(page->sheet());
        QVERIFY(sheet);
        QApplication::processEvents();
        QVERIFY(!h.find<QWidget>(QStringLiteral("staff_sheet_footer")));
        sheet->setActiveTab(0);
        // The footer has to come back when the tab changes on the same open sheet, not only when a
        // sheet is opened on that tab.
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("staff_sheet_footer")));
        QVERIFY(h.find<QWidget>(QStringLiteral("edit_employee_save")));
    }

    // The whole life of an employee through the owner's eyes: the phone number is checked while it
    // is typed, the form is filled, a code is requested and typed, and the exact creation request
    // is compared. The new record is then found in the list by its number and deactivated from its
    // card.
    void ownerAddsAnEmployeeWithTheConsoleCodeAndDeactivatesThem() {
        Harness h;
        h.signIn();
        stf::EmployeesListPage *page = openEmployees(h);
        QVERIFY(page);
        QCOMPARE(h.find<QPushButton>(QStringLiteral("employees_tab_employees"))->text(),
                 QStringLiteral("کارمندان (3)"));
        // Waited for on its own, because the roles come from a request of their own and
        // openEmployees waits only for employees.
        QTRY_COMPARE_WITH_TIMEOUT(h.find<QPushButton>(QStringLiteral("employees_tab_roles"))->text(),
                                  QStringLiteral("نقش‌ها و دسترسی‌ها (4)"), 10000);
        // The two adds are the shell's speed dial, under the tutorial's key.
        auto *dial = h.waitFind<SpeedDialRegistrar>(QStringLiteral("employees_speed_dial"));
        QVERIFY(dial);
        QStringList labels;
        // Order matters here: the labels are compared as the dial lists them, unlike the menu
        // entries, which are sorted first.
        for (const SpeedDialOption &o : dial->config().options)
            labels << o.label;
        QCOMPARE(labels, QStringList({QStringLiteral("افزودن کارمند"), QStringLiteral("افزودن نقش جدید")}));
        QCOMPARE(dial->config().tutorialKey, std::optional<QString>(QStringLiteral("fab_add_employee")));
        QTRY_VERIFY_WITH_TIMEOUT(h.find<SpeedDialFab>(), 5000);
        h.find<SpeedDialFab>()->open();
        // The open state begins before the options are in place, so the picture is taken only once
        // the animation has reached its end.
        QTRY_VERIFY_WITH_TIMEOUT(h.find<SpeedDialFab>()->progress() >= 1.0, 5000);
        shootAll(&h.window, QStringLiteral("employees_speed_dial"));
        h.find<SpeedDialFab>()->close();
        // The dial is closed before the tabs are pressed, so nothing of it lies over the page in
        // the next picture.
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<SpeedDialFab>()->isOpen(), 5000);
        QCOMPARE(stf::employeeStatusChip(cardOf(h, QStringLiteral("emp-usr-0001"))->employee()).label,
                 QStringLiteral("مالک"));
        shootAll(&h.window, QStringLiteral("employees_page"));
        press(h.find<QPushButton>(QStringLiteral("employees_tab_roles")));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("role_card_rol-0003")));
        shootAll(&h.window, QStringLiteral("roles_page"));
        press(h.find<QPushButton>(QStringLiteral("employees_tab_employees")));

        // The registrar is found again here instead of reusing the pointer from above, because the
        // tab has been changed twice since then.
        QVERIFY(runDialOption(h.waitFind<SpeedDialRegistrar>(QStringLiteral("employees_speed_dial")),
                              QStringLiteral("افزودن کارمند")));
        auto *sheet = qobject_cast<stf::AddEmployeeSheet *>(page->sheet());
        QVERIFY(sheet);
        // The shell's floating button keeps off the sheet.
        QVERIFY(!h.root().fabVisibility().value());
        {
            // The subtitle sits right under the title: no spare height between the sheet's rows.
            QApplication::processEvents();
            auto *title = h.find<QLabel>(QStringLiteral("add_employee_title"));
            auto *subtitle = h.find<QLabel>(QStringLiteral("add_employee_subtitle"));
            QVERIFY(title && subtitle);
            // The distance from the lower edge of the title to the upper edge of the subtitle,
            // both in sheet coordinates. With the title at 20 and 30 high its lower edge is 50; a
            // subtitle at 58 leaves 8, which passes when the layout's spacing is 8, with one pixel
            // to spare for rounding.
            const int gap = subtitle->mapTo(sheet, QPoint()).y() - title->mapTo(sheet, QPoint(0, title->height())).y();
            QVERIFY2(gap <= sheet->layout()->spacing() + 1, qPrintable(QString::number(gap)));
            // The subtitle takes just the height its wrapped text needs at this width. A taller
            // label would pass the gap check and still show empty space under the words.
            QCOMPARE(subtitle->height(), subtitle->heightForWidth(subtitle->width()));
        }
        // Persian digits are typed; ASCII digits are kept and sent.
        QLineEdit *phone = h.find<QLineEdit>(QStringLiteral("add_employee_phone"));
        typeInto(phone, QStringLiteral("۰۹۳۵۱۲۳۴۵۶۷"));
        QCOMPARE(phone->text(), QStringLiteral("09351234567"));
        // The number is checked only after a pause in typing, which is measured on the harness
        // clock. Moving that clock on by half a second stands for the pause without really
        // waiting.
        h.clock.advance(std::chrono::milliseconds(500));
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/employees/check-phone"), 10000));
        // The number goes out in ASCII digits although it was typed in Persian ones, which is what
        // the server compares with.
        QCOMPARE(h.bodiesTo(QStringLiteral("/v1/vendor/employees/check-phone"), QStringLiteral("POST")).last(),
                 Json({{"phone_number", "09351234567"}}));
        h.find<QLineEdit>(QStringLiteral("add_employee_first_name"))->setText(QStringLiteral("نگار"));
        h.find<QLineEdit>(QStringLiteral("add_employee_last_name"))->setText(QStringLiteral("رضایی"));
        // The second expiry chip, one month. The expected date further down is worked out with the
        // same 1, and the edit sheet's chips follow the same numbering, with 0 for permanent and 3
        // for three months.
        press(h.waitFind<QPushButton>(QStringLiteral("add_employee_expiry_1")));
        // Every expiry chip shows whole inside the sheet, the custom date's at the end too.
        QWidget *expiryChips = h.find<QWidget>(QStringLiteral("add_employee_expiry_chips"));
        QVERIFY(expiryChips);
        const QList<QPushButton *> expiry = expiryChips->findChildren<QPushButton *>();
        QCOMPARE(expiry.size(), 6);
        for (QPushButton *chip : expiry) {
            const QRect at(chip->mapTo(expiryChips, QPoint()), chip->size());
            // Two conditions, because either can fail alone: a chip may lie inside the strip but
            // be squeezed until its text is cut, or have its full width and stick out at the end.
            QVERIFY2(expiryChips->rect().contains(at) && chip->width() >= chip->sizeHint().width(),
                     qPrintable(chip->text()));
        }
        // Each role chip and scope choice carries its mark.
        QVERIFY(!h.waitFind<QPushButton>(QStringLiteral("add_employee_role_rol-0003"))->icon().isNull());
        QVERIFY(!h.waitFind<QRadioButton>(QStringLiteral("add_employee_scope_0"))->icon().isNull());
        // The role, then the scope by branch, then the branch itself. The branch boxes are waited
        // for after the scope is chosen. The ids picked here are the ones expected in role_ids and
        // branch_ids of the request.
        press(h.waitFind<QPushButton>(QStringLiteral("add_employee_role_rol-0003")));
        press(h.waitFind<QRadioButton>(QStringLiteral("add_employee_scope_2")));
        auto *branch = h.waitFind<QCheckBox>(QStringLiteral("add_employee_branch_brn-0001"));
        QVERIFY(branch);
        press(branch);
        shootAll(&h.window, QStringLiteral("add_employee"));
        // The button pressed holds the focus, as after a click.
        h.find<QAbstractButton>(QStringLiteral("add_employee_request"))->setFocus();
        press(h.find<QAbstractButton>(QStringLiteral("add_employee_request")));
        // Step 1 is the code entry. The sheet reaches it only after the request for a code has
        // gone out and been answered, hence the wait.
        QVERIFY(QTest::qWaitFor([&] { return sheet->step() == 1; }, 10000));
        // The resend countdown starts in full when the code step opens.
        QCOMPARE(sheet->secondsUntilResend(), 60);
        const std::optional<QString> code = h.cloud->lastCodeFor(QStringLiteral("09351234567"));
        QVERIFY(code);
        shootAll(&h.window, QStringLiteral("add_employee_code"));
        // Counted before the code is typed, because typing it is enough to send the form: no
        // button is pressed afterwards, and the refresh could already be over by the time the
        // sheet has closed.
        const int meBefore = static_cast<int>(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/me")).size());
        // Set up before the typing for the same reason; a spy made later could miss the signal.
        QSignalSpy closed(page, &stf::EmployeesListPage::sheetClosed);
        // The code box has the focus once shown: the code is typed where the focus is.
        QLineEdit *codeBox = h.find<OtpInputWidget>(QStringLiteral("add_employee_code"))->edit();
        QTRY_COMPARE(codeBox->window()->focusWidget(), static_cast<QWidget *>(codeBox));
        // The keys go to whichever widget holds the focus and not to the code box by name, so the
        // test fails if a user would have to click into the box first.
        QTest::keyClicks(codeBox->window()->focusWidget(), *code);
        // The count is looked at first because the signal may already have arrived during the
        // typing. QSignalSpy::wait() only answers to a further signal and would then run into its
        // timeout.
        QVERIFY(closed.count() > 0 || closed.wait(10000));
        // The signal's argument tells a saved sheet from one that was merely closed.
        QCOMPARE(closed.first().first().toBool(), true);
        // The exact body: the one-month expiry is local midnight, sent in UTC with "Z".
        const JalaliDate day = stf::jalaliMonthsAhead(JalaliDate::fromDate(h.clock.now().toLocalTime().date()), 1);
        // The expiry is the start of a day in local time, turned into UTC. At an offset of +03:30,
        // midnight on 2 September becomes 20:30 on 1 September, so the date in the request can be
        // a day earlier than the one picked. The month is counted in the Jalali calendar from the
        // harness clock's day.
        const QString expires = stf::utcIsoText(JalaliDateTime{day, QTime(0, 0)}.toLocalDateTime());
        QVERIFY(expires.endsWith(u'Z'));
        // The last request is compared whole, code included. The creation body has no venue_ids
        // key for a scope by branch, unlike the edit body in editSendsExactBodies, which sends an
        // empty list.
        QCOMPARE(dumped(h.bodiesTo(QStringLiteral("/v1/vendor/employees"), QStringLiteral("POST")).last()),
                 QStringLiteral(R"({"phone_number":"09351234567","otp_code":")") + *code +
                     QStringLiteral(R"(","first_name":"نگار","last_name":"رضایی","expires_at":")") + expires +
                     QStringLiteral(R"(","branch_ids":["brn-0001"],"role_ids":["rol-0003"]})"));
        // The three employees there at the start plus the new one, without the page being opened
        // again.
        QVERIFY(QTest::qWaitFor([&] { return page->shownEmployees().size() == 4; }, 10000));
        // The write refreshed the signed-in user's own access.
        QVERIFY(QTest::qWaitFor(
            [&] { return h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/me")).size() > meBefore; }, 10000));
        // The id is given by the cloud when it creates the record, so the test learns it from the
        // list by the phone number.
        QString added;
        for (const stf::EmployeeModel &e : page->shownEmployees())
            if (e.phoneNumber == QLatin1String("09351234567")) added = e.id;
        QVERIFY(!added.isEmpty());

        // Deactivated through the card's menu, after a confirmation.
        stf::EmployeeCard *card = cardOf(h, added);
        QVERIFY(card);
        // The options button is reached by its rectangle on the card, and the tap goes to that
        // rectangle's centre. A tap elsewhere on the card opens the edit sheet instead.
        tapAt(card, card->optionsRect().center());
        // The shared overlay over the card, every entry with its mark, deactivation last.
        QStringList entries({QStringLiteral("ویرایش دسترسی"), QStringLiteral("محدوده شعب"),
                             QStringLiteral("مدیریت نقش‌ها"), QStringLiteral("سوابق فعالیت"),
                             QStringLiteral("آمار و عملکرد"), QStringLiteral("غیرفعال‌سازی")});
        // overlayLabels returns its list sorted, so the expected entries are sorted too before
        // they are compared.
        entries.sort();
        QCOMPARE(overlayLabels(6), entries);
        QVERIFY(!h.root().fabVisibility().value());
        shootAll(&h.window, QStringLiteral("employee_menu"));
        press(overlayOption(QStringLiteral("غیرفعال‌سازی")));
        QWidget *ok = h.waitFind<QWidget>(QStringLiteral("qiro_confirm_ok"));
        QVERIFY(ok);
        // The picture is taken of the window that holds the button, whichever window that is.
        shootAll(ok->window(), QStringLiteral("employee_deactivate_confirm"));
        press(ok);
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/employees/") + added, 10000));
        // Deactivating from the menu is a DELETE on the employee. The switch in the edit sheet
        // reaches the same end by a PATCH with is_active set to false, so the two ways are told
        // apart by their method.
        QCOMPARE(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/employees/") + added).last().method,
                 QStringLiteral("DELETE"));
    }

    // The scope tab: a globe, a building and a store mark the three modes;
    // venue cards count their branches; branch cards follow their venue's
    // name and building mark; a ticked card is tinted and outlined.
    void editScopeTabCards() {
        Harness h;
        h.signIn();
        stf::EmployeesListPage *page = openEmployees(h);
        QVERIFY(page);
        QVERIFY(cardOf(h, kWaiterEmployee));
        page->openEditEmployee(cardOf(h, kWaiterEmployee)->employee(), 1);
        QVERIFY(qobject_cast<stf::EditEmployeeSheet *>(page->sheet()));
        const AppIcon marks[] = {AppIcon::language, AppIcon::business, AppIcon::store};
        // An icon has no name to ask for, so each radio button's picture is compared pixel by
        // pixel with the expected mark drawn at the same size. The colour comes from the button's
        // own theme, which keeps the check valid when the theme changes.
        for (int i = 0; i < 3; ++i) {
            auto *radio = h.waitFind<QRadioButton>(QStringLiteral("edit_employee_scope_%1").arg(i));
            QVERIFY(radio);
            const QColor primary = AppTheme::of(radio).colors.primary;
            QCOMPARE(radio->icon().pixmap(18, 18).toImage(),
                     AppIcons::icon(marks[i], 18, primary).pixmap(18, 18).toImage());
        }
        // A card is named after its check box with "_card" added. It is looked up on each call, so
        // a panel that was built anew after a press is still found.
        const auto panelOf = [&](const QString &name) {
            return dynamic_cast<qiro::app::compact::Panel *>(h.find<QWidget>(name + QStringLiteral("_card")));
        };
        press(h.waitFind<QRadioButton>(QStringLiteral("edit_employee_scope_1")));
        const QString venue = QStringLiteral("edit_employee_venue_") + standin::kVenueId;
        // The boxes for this scope appear only after its radio button is pressed, so the first
        // look has to be repeated.
        QTRY_VERIFY(h.find<QCheckBox>(venue));
        // The expected number is counted from the branches the app has loaded and not written
        // down, so the sample data may gain a branch without breaking the test.
        int branches = 0;
        for (const BranchLookupItem &b : *h.root().branchesLookup().valueOrNull())
            if (b.venueId == standin::kVenueId) ++branches;
        auto *count = h.find<AppStatusChip>(QStringLiteral("edit_employee_venue_branches_") + standin::kVenueId);
        QVERIFY(count);
        // The count is shown in Persian digits: two branches read "۲ شعبه".
        QCOMPARE(count->label(), qiro::common::toPersianDigits(QString::number(branches)) + QStringLiteral(" شعبه"));
        // The starting state is read, not assumed. The press must turn it round, and the highlight
        // has to agree with the tick both before and after.
        const bool venueTicked = h.find<QCheckBox>(venue)->isChecked();
        QCOMPARE(panelOf(venue)->isHighlighted(), venueTicked);
        press(h.find<QCheckBox>(venue));
        QCOMPARE(h.find<QCheckBox>(venue)->isChecked(), !venueTicked);
        QCOMPARE(panelOf(venue)->isHighlighted(), !venueTicked);

        press(h.waitFind<QRadioButton>(QStringLiteral("edit_employee_scope_2")));
        const QString north = QStringLiteral("edit_employee_branch_") + standin::kBranchNorthId;
        QTRY_VERIFY(h.find<QCheckBox>(north));
        QVERIFY(h.find<QLabel>(QStringLiteral("edit_employee_venue_mark_") + standin::kVenueId));
        const bool northTicked = h.find<QCheckBox>(north)->isChecked();
        press(h.find<QCheckBox>(north));
        QCOMPARE(panelOf(north)->isHighlighted(), !northTicked);
        // Brings the card to the ticked state whatever it started with. Ticked at first, the press
        // above cleared it and this one sets it again; unticked at first, the press above already
        // set it. The picture below therefore shows a highlighted card either way.
        if (northTicked) press(h.find<QCheckBox>(north));
        QVERIFY(panelOf(north)->isHighlighted());
        shootAll(&h.window, QStringLiteral("edit_employee_scope_branches"));
    }

    void editSendsExactBodies_data() {
        QTest::addColumn<QString>("action");
        // Raw JSON text that is put into the expected body as it stands, which is why the first
        // row carries its own quotation marks and the second is a bare null.
        QTest::addColumn<QString>("expires");
        QTest::addColumn<bool>("active");
        // The stored instant is 20:30 UTC: re-reading its fields as local time would move it.
        QTest::newRow("untouched expiry goes back unchanged") << "switch"
                                                              << R"("2026-09-01T20:30:00.000Z")" << false;
        QTest::newRow("permanent sends null") << "expiry_0"
                                              << "null" << true;
        // The word "three" is a placeholder: the date depends on the clock, so the test works it
        // out when it runs.
        QTest::newRow("three months in UTC") << "expiry_3"
                                             << "three" << true;
    }
    // Each row changes one thing in the edit sheet and compares the whole request. The fields that
    // were not touched go along with their stored values, so the first row shows that an expiry
    // read from the server is sent back as the same instant.
    void editSendsExactBodies() {
        QFETCH(QString, action);
        QFETCH(QString, expires);
        QFETCH(bool, active);
        Harness h;
        h.signIn();
        // Stored before the staff page is opened, so the page reads the new expiry with its first
        // load. The check on the card's expiresAt below confirms it arrived.
        storeWaiterExpiry(h, QDateTime(QDate(2026, 9, 1), QTime(20, 30), Qt::UTC));
        stf::EmployeesListPage *page = openEmployees(h);
        QVERIFY(page);
        stf::EmployeeCard *card = cardOf(h, kWaiterEmployee);
        QVERIFY(card && card->employee().expiresAt);
        // A tap on the middle of the card opens the edit sheet directly, without the options menu.
        tapAt(card, card->rect().center());
        auto *sheet = qobject_cast<stf::EditEmployeeSheet *>(page->sheet());
        QVERIFY(sheet);
        if (action == QLatin1String("switch")) {
            // All four tabs are shown once before anything is changed, for the pictures. The
            // request below must not be affected by merely having looked at them.
            for (int tab = 0; tab < 4; ++tab) {
                sheet->setActiveTab(tab);
                QApplication::processEvents();
                shootAll(&h.window, QStringLiteral("edit_employee_tab%1").arg(tab));
            }
            sheet->setActiveTab(0);
            // The waiter starts out active, so one press switches to inactive, which is the false
            // in this row's data.
            press(h.waitFind<AppSwitch>(QStringLiteral("edit_employee_active")));
        } else {
            // The data names the chip by its ending: "expiry_0" leads to edit_employee_expiry_0.
            press(h.waitFind<QPushButton>(QStringLiteral("edit_employee_") + action));
        }
        QApplication::processEvents();
        QSignalSpy closed(page, &stf::EmployeesListPage::sheetClosed);
        press(h.waitFind<QAbstractButton>(QStringLiteral("edit_employee_save")));
        QVERIFY(closed.count() > 0 || closed.wait(10000));
        if (expires == QLatin1String("three")) {
            const JalaliDate day = stf::jalaliMonthsAhead(JalaliDate::fromDate(h.clock.now().toLocalTime().date()), 3);
            // The quotation marks are added here, because the other rows already hold complete
            // JSON text.
            expires = u'"' + stf::utcIsoText(JalaliDateTime{day, QTime(0, 0)}.toLocalDateTime()) + u'"';
        }
        // In the first row this gives expires_at "2026-09-01T20:30:00.000Z" and is_active false.
        // venue_ids is sent as an empty list even though no venue was picked, while the branch and
        // the role are those stored by storeWaiterExpiry.
        QCOMPARE(
            dumped(
                h.bodiesTo(QStringLiteral("/v1/vendor/employees/") + kWaiterEmployee, QStringLiteral("PATCH")).last()),
            QStringLiteral(R"({"expires_at":)") + expires + QStringLiteral(R"(,"is_active":)") +
                (active ? QStringLiteral("true") : QStringLiteral("false")) +
                QStringLiteral(R"(,"branch_ids":["brn-0001"],"venue_ids":[],"role_ids":["rol-0003"]})"));
    }

    // Covers creating, editing, deleting and undoing on one list. The number of roles shown tells
    // where the test stands: 4 at first, 5 after the new role, 4 after the delete, 5 again after
    // the undo, and 4 once the second delete is left to run out.
    void rolesKeepTheViewRuleAndDeleteWithUndo() {
        Harness h;
        h.signIn();
        // A stored role holding a manage permission without its group's view (orders).
        waitFor(h.lists().updateRole(QStringLiteral("rol-0004"), QStringLiteral("صندوقدار"), QStringLiteral("صندوق"),
                                     QStringList{QStringLiteral("prm-012"), QStringLiteral("prm-005")}));
        stf::EmployeesListPage *page = openEmployees(h);
        QVERIFY(page);
        page->setTab(stf::EmployeesListPage::Tab::roles);
        // The roles arrive by their own request, so their count is waited for after the tab has
        // been set.
        QVERIFY(QTest::qWaitFor([&] { return page->shownRoles().size() == 4; }, 10000));

        // A new role: a manage permission waits for its group's view.
        QVERIFY(runDialOption(h.waitFind<SpeedDialRegistrar>(QStringLiteral("employees_speed_dial")),
                              QStringLiteral("افزودن نقش جدید")));
        h.waitFind<QLineEdit>(QStringLiteral("role_form_name"))->setText(QStringLiteral("سرآشپز"));
        QCheckBox *manage = h.waitFind<QCheckBox>(QStringLiteral("role_permission_prm-016"));
        // prm-016 is a manage permission and prm-015 is the view of the same group. Until the view
        // is ticked, the manage box cannot be used at all.
        QVERIFY(manage && !manage->isEnabled());
        press(h.find<QCheckBox>(QStringLiteral("role_permission_prm-015")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Looked up again on each poll, so the check still holds if ticking the view makes
                // the form build its boxes anew.
                QCheckBox *c = h.find<QCheckBox>(QStringLiteral("role_permission_prm-016"));
                return c && c->isEnabled();
            },
            5000));
        press(h.find<QCheckBox>(QStringLiteral("role_permission_prm-016")));
        shootAll(&h.window, QStringLiteral("role_form"));
        QSignalSpy closed(page, &stf::EmployeesListPage::sheetClosed);
        press(h.find<QAbstractButton>(QStringLiteral("role_form_save")));
        QVERIFY(closed.count() > 0 || closed.wait(10000));
        // The description was never filled in, so a new role's request has no description key.
        // That differs from clearing the text of a stored role, which sends an explicit null
        // further down.
        QCOMPARE(dumped(h.bodiesTo(QStringLiteral("/v1/vendor/roles"), QStringLiteral("POST")).last()),
                 QStringLiteral(R"({"name":"سرآشپز","permission_ids":["prm-015","prm-016"]})"));

        // The stored role: its manage grant without its view shows unticked and locked, and is kept on save;
        // a cleared description is null.
        QVERIFY(
            QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("role_card_rol-0004")) != nullptr; }, 10000));
        // The form is opened with the role as the list holds it, so it shows the permissions that
        // were stored at the start of the test.
        for (const stf::VendorRoleModel &r : page->shownRoles())
            if (r.id == QLatin1String("rol-0004")) page->openRoleForm(r);
        QVERIFY(h.waitFind<QCheckBox>(QStringLiteral("role_permission_prm-012")));
        QVERIFY(!h.find<QCheckBox>(QStringLiteral("role_permission_prm-012"))->isChecked());
        QVERIFY(!h.find<QCheckBox>(QStringLiteral("role_permission_prm-012"))->isEnabled());
        shootAll(&h.window, QStringLiteral("role_form_hidden_grant"));
        h.find<QPlainTextEdit>(QStringLiteral("role_form_description"))->clear();
        // The spy is used for both saves. Without clearing it, its count would still be 1 from the
        // first save, and the check below would pass before the second one had finished.
        closed.clear();
        press(h.find<QAbstractButton>(QStringLiteral("role_form_save")));
        QVERIFY(closed.count() > 0 || closed.wait(10000));
        // prm-012 is sent although its box was unticked and locked: saving must not silently take
        // away a grant the form does not offer. The ids go out as prm-005, prm-012, though the
        // role was stored with them the other way round.
        QCOMPARE(dumped(h.bodiesTo(QStringLiteral("/v1/vendor/roles/rol-0004"), QStringLiteral("PUT")).last()),
                 QStringLiteral(R"({"name":"صندوقدار","description":null,"permission_ids":["prm-005","prm-012"]})"));

        // Delete with undo through the card's menu; the owner role offers no delete.
        const auto deleteThroughMenu = [&] {
            // The card is looked up on each call, because this runs twice: the second time on the
            // card that came back through the undo.
            auto *card = dynamic_cast<stf::RoleCard *>(h.waitFind<QWidget>(QStringLiteral("role_card_rol-0004")));
            QVERIFY(card);
            tapAt(card, card->optionsRect().center());
            press(overlayOption(QStringLiteral("حذف نقش")));
            press(h.waitFind<QWidget>(QStringLiteral("qiro_confirm_ok")));
            // The delete is scheduled once the confirm sheet has closed.
            QTRY_VERIFY_WITH_TIMEOUT(h.root().undoDeleteManager().pendingAction() != nullptr, 5000);
        };
        // A reload already on its way when the role is deleted does not bring it back.
        QVERIFY(QTest::qWaitFor([&] { return !h.lists().roles().isLoading(); }, 10000));
        // The count before the reload is kept, so the wait below can tell the new request from the
        // ones that filled the list.
        const int rolesAsked =
            h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/roles"), QStringLiteral("GET")).size();
        // Holds back only the next GET of the roles, for a second and a half of real time. That is
        // long enough for the menu and the confirmation to be gone through while the answer, which
        // still contains the role, is on its way.
        h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/roles"), std::chrono::milliseconds(1500), 1,
                                  QStringLiteral("GET"));
        // Marks the employees as out of date; the roles are read again along with them, and that
        // reload is the one being delayed.
        h.lists().invalidateEmployees();
        deleteThroughMenu();
        QVERIFY(QTest::qWaitFor([&] { return page->shownRoles().size() == 4; }, 5000)); // 5 less the deleted
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Makes sure the reload was really sent. Without it, the checks after it could
                // pass simply because no answer had come that might bring the role back.
                return h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/roles"), QStringLiteral("GET")).size() >
                       rolesAsked;
            },
            10000));
        QVERIFY(QTest::qWaitFor([&] { return !h.lists().roles().isLoading(); }, 10000));
        // Looked at again after the late answer has arrived with the role still in it: the pending
        // delete keeps it hidden.
        QCOMPARE(page->shownRoles().size(), 4);
        QVERIFY(h.root().undoDeleteManager().pendingAction());
        // Undo works by the id of the pending action, so it is read from the manager at this
        // moment.
        h.root().undoDeleteManager().undo(h.root().undoDeleteManager().pendingAction()->id);
        QVERIFY(QTest::qWaitFor([&] { return page->shownRoles().size() == 5; }, 5000));
        // The first delete was taken back in time, so no DELETE has reached the cloud up to here.
        QVERIFY(h.bodiesTo(QStringLiteral("/v1/vendor/roles/rol-0004"), QStringLiteral("DELETE")).isEmpty());
        deleteThroughMenu();
        // Moves the harness clock past the time allowed for undoing, which is when the delete is
        // carried out.
        h.clock.advance(std::chrono::milliseconds(5500));
        // The third request to this role's path is the one awaited: the update at the start of the
        // test was the first, the save of the form the second, and the DELETE is the third.
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/roles/rol-0004"), 10000, 3));
        QVERIFY(QTest::qWaitFor([&] { return page->shownRoles().size() == 4; }, 10000));
        auto *owner = dynamic_cast<stf::RoleCard *>(h.waitFind<QWidget>(QStringLiteral("role_card_rol-0001")));
        tapAt(owner, owner->optionsRect().center());
        // The owner role's menu has editing as its single entry. A delete entry would come back as
        // a second label and fail the comparison.
        QCOMPARE(overlayLabels(1), QStringList({QStringLiteral("ویرایش دسترسی‌ها")}));
        // Beside the menu stands a copy of the card; its options button closes the menu with no choice.
        auto *copy = dynamic_cast<stf::RoleCard *>(h.waitFind<QWidget>(QStringLiteral("role_card_preview")));
        QVERIFY(copy && copy->role().id == QLatin1String("rol-0001") && !copy->onTap);
        // findChildren also counts hidden widgets, so a form opened by mistake would raise the
        // number even before it is shown.
        const int formsBefore = int(h.window.findChildren<QWidget *>(QStringLiteral("role_form_name")).size());
        // The options rectangle depends on the card's size, so the tap has to wait until the copy
        // has been laid out.
        QTRY_VERIFY(copy->isVisible() && copy->width() > 0);
        tapAt(copy, copy->optionsRect().center());
        QTRY_VERIFY(!h.find<QWidget>(QStringLiteral("qiro_card_options_overlay")));
        QCOMPARE(int(h.window.findChildren<QWidget *>(QStringLiteral("role_form_name")).size()), formsBefore);
    }

    // The second way to delete a role, from inside its form. It asks through a different dialog
    // from the card's menu but ends in the same pending delete with time to undo, so the list goes
    // from 4 roles to 3 well before the cloud hears of it.
    void theRoleFormDeletesThroughItsOwnSection() {
        Harness h;
        h.signIn();
        stf::EmployeesListPage *page = openEmployees(h);
        QVERIFY(page);
        page->setTab(stf::EmployeesListPage::Tab::roles);
        QVERIFY(QTest::qWaitFor([&] { return page->shownRoles().size() == 4; }, 10000));
        // Opens the form for a stored role and waits for its name field. An id that is not in the
        // list opens nothing and fails there.
        const auto openForm = [&](const QString &id) {
            for (const stf::VendorRoleModel &r : page->shownRoles())
                if (r.id == id) page->openRoleForm(r);
            QVERIFY(h.waitFind<QLineEdit>(QStringLiteral("role_form_name")));
        };
        // The owner role has no delete section.
        openForm(QStringLiteral("rol-0001"));
        // The form has been built by now, as its name field was found, so a missing danger section
        // means it was left out and not that it is still to come.
        QVERIFY(!h.find<QWidget>(QStringLiteral("role_form_danger")));
        QVERIFY(page->closeSheet());

        openForm(QStringLiteral("rol-0004"));
        // The shared confirm dialog asks, with the role's name in straight quotes.
        const auto question = [&]() -> AppConfirmDialog * {
            // Found anew for each question: the dialog from the cancelled one is gone, and the
            // pointer to it must not be used again.
            return dynamic_cast<AppConfirmDialog *>(h.waitFind<QWidget>(QStringLiteral("app_confirm_dialog")));
        };
        press(h.waitFind<QAbstractButton>(QStringLiteral("role_form_delete")));
        AppConfirmDialog *ask = question();
        QVERIFY(ask);
        QCOMPARE(ask->titleLabel()->text(), QStringLiteral("حذف نقش"));
        // The message is rich text, so it is turned into plain text first. The comparison then
        // covers the words and the quotation marks but not the styling.
        QCOMPARE(QTextDocumentFragment::fromHtml(ask->messageLabel()->text()).toPlainText(),
                 QStringLiteral("آیا از حذف نقش \"صندوقدار\" اطمینان دارید؟ این عملیات غیرقابل بازگشت است."));
        QCOMPARE(ask->confirmButton()->text(), QStringLiteral("حذف نقش"));
        shootAll(&h.window, QStringLiteral("role_form_delete"));
        // Cancelling keeps the role and the sheet.
        press(ask->cancelButton());
        QTRY_VERIFY(!h.find<QWidget>(QStringLiteral("app_confirm_dialog")));
        // Still open, with nothing sent: cancelling the question leads back to the form and not to
        // the list.
        QVERIFY(h.find<QLineEdit>(QStringLiteral("role_form_name")));
        QVERIFY(h.bodiesTo(QStringLiteral("/v1/vendor/roles/rol-0004"), QStringLiteral("DELETE")).isEmpty());

        QSignalSpy closed(page, &stf::EmployeesListPage::sheetClosed);
        press(h.find<QAbstractButton>(QStringLiteral("role_form_delete")));
        ask = question();
        QVERIFY(ask);
        press(ask->confirmButton());
        QVERIFY(closed.count() > 0 || closed.wait(10000));
        // A delete closes the sheet with the same result as a save.
        QCOMPARE(closed.first().first().toBool(), true);
        // Gone from the list at once; sent only once the undo time is over.
        QVERIFY(QTest::qWaitFor([&] { return page->shownRoles().size() == 3; }, 5000));
        QVERIFY(h.root().undoDeleteManager().pendingAction());
        QVERIFY(h.bodiesTo(QStringLiteral("/v1/vendor/roles/rol-0004"), QStringLiteral("DELETE")).isEmpty());
        h.clock.advance(std::chrono::milliseconds(5500));
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Filtered by method, because only the DELETE proves that the pending action ran
                // once the clock had moved.
                return !h.cloud->fake()
                            .requestsTo(QStringLiteral("/v1/vendor/roles/rol-0004"), QStringLiteral("DELETE"))
                            .isEmpty();
            },
            10000));
    }

    // A description too long for one line takes a second, cut there; the card grows to hold it.
    void longDescriptionsTakeTwoLines() {
        const QString text = QStringLiteral(
            "آماده‌سازی غذاها و نظارت بر آشپزخانه و سفارش‌های در حال پخت همه "
            "شعبه‌ها، از صبح تا پایان شب و در روزهای تعطیل");
        // The cards are built here by hand on a bare widget, with no app and no cloud, since only
        // their own layout is being looked at.
        stf::VendorRoleModel role;
        role.id = QStringLiteral("rol-long");
        role.name = QStringLiteral("سرآشپز");
        role.description = text;
        act::ActivityLogModel entry;
        entry.id = QStringLiteral("log-long");
        entry.title = QStringLiteral("ویرایش نقش");
        entry.description = text;
        QWidget host;
        host.setLayoutDirection(Qt::RightToLeft);
        // Both cards belong to the host, which is on the stack and deletes them when the test
        // ends.
        auto *roleCard = new stf::RoleCard(role, &host);
        auto *logCard = new act::ActivityLogCard(entry, QDateTime::currentDateTime(), &host);
        host.resize(2400, 400);
        host.show(); // a hidden card hears of its width only once shown
        // Only the width is given anew; the height passed in is the current one, and the card
        // adjusts it to its text. The role card's lines come first in the pair and the log card's
        // second.
        const auto linesAt = [&](int width) {
            roleCard->resize(width, roleCard->height());
            logCard->resize(width, logCard->height());
            return qMakePair(roleCard->descriptionLines(), logCard->descriptionLines());
        };
        const auto narrow = linesAt(360);
        QCOMPARE(narrow.first.size(), 2);
        QCOMPARE(narrow.second.size(), 2);
        QVERIFY(narrow.first.last().endsWith(QChar(0x2026))); // the rest cut on the second line
        // Noted while the card is narrow, because the next call to linesAt makes it wide and
        // changes its height.
        const int tall = roleCard->height();
        const auto wide = linesAt(2400);
        QCOMPARE(wide.first.size(), 1);
        QCOMPARE(wide.second.size(), 1);
        // One line instead of two has to make the card lower, so it shrinks again as well as
        // growing.
        QVERIFY(roleCard->height() < tall);
    }

    void theFiguresTabCountsTheEmployeesEntries_data() {
        QTest::addColumn<QString>("employee");
        // The state is passed as an int, a type QtTest can hold in a column and print when a
        // comparison fails. The test converts the view's state in the same way.
        QTest::addColumn<int>("state");
        QTest::newRow("with entries") << kWaiterEmployee << int(EntityMetricView::State::record);
        // An employee the rankings have nothing for must end in the empty state, not stay loading
        // or show a record of zeros.
        QTest::newRow("without entries") << QStringLiteral("emp-usr-0102") << int(EntityMetricView::State::empty);
    }

    void theFiguresTabCountsTheEmployeesEntries() {
        QFETCH(QString, employee);
        QFETCH(int, state);
        Harness h;
        h.signIn();
        stf::EmployeesListPage *page = openEmployees(h);
        QVERIFY(page);
        for (const stf::EmployeeModel &e : page->shownEmployees())
            if (e.id == employee) page->openEditEmployee(e, 3);
        // The sheet builds its tab again as its lists arrive: the view is looked up each time.
        const auto figures = [&] { return h.find<EntityMetricView>(QStringLiteral("edit_employee_metrics")); };
        // The view can be missing for a moment while the tab is built again, so it is checked for
        // null on each poll before its state is read.
        QVERIFY(QTest::qWaitFor([&] { return figures() && figures()->state() != EntityMetricView::State::loading; },
                                10000));
        QCOMPARE(int(figures()->state()), state);
        // The request asks for the rankings of employees as a whole and names no single one. Which
        // state the tab shows is decided from that answer for the employee whose sheet is open.
        const auto asked = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/analytics/rankings"));
        QVERIFY(!asked.isEmpty());
        QCOMPARE(QString::fromUtf8(asked.last().rawQuery), QStringLiteral("resource=employees"));
        if (employee == kWaiterEmployee) shootAll(&h.window, QStringLiteral("edit_employee_figures"));
    }

    // The search keeps the matching cards as they were, says when nothing
    // matches while the chips keep counting every employee, and a change of
    // tab starts the other list unsearched.
    void theSearchFiltersTheCardsInPlace() {
        Harness h;
        h.signIn();
        stf::EmployeesListPage *page = openEmployees(h);
        QVERIFY(page);
        // The size of the full list, kept for the end of the test, when clearing the search has to
        // bring every card back.
        const int all = static_cast<int>(page->shownEmployees().size());
        stf::EmployeeCard *waiter = cardOf(h, kWaiterEmployee);
        QVERIFY(waiter && waiter->employee().phoneNumber);
        const QString phone = *waiter->employee().phoneNumber;
        // The tab's text before any search. It is compared again while nothing matches, when the
        // list is empty but the tab still counts everyone.
        const QString chip = h.find<QPushButton>(QStringLiteral("employees_tab_employees"))->text();
        QCOMPARE(chip, QStringLiteral("کارمندان (%1)").arg(all)); // Latin digits
        QCOMPARE(h.find<QPushButton>(QStringLiteral("employees_tab_roles"))->text(),
                 QStringLiteral("نقش‌ها و دسترسی‌ها (%1)").arg(page->shownRoles().size()));

        // The last four digits with a space in front: the search has to ignore the space and match
        // inside the number, not only at its start.
        typeInto(h.find<QLineEdit>(QStringLiteral("employees_search")), QStringLiteral(" ") + phone.right(4));
        QTRY_COMPARE(page->shownEmployees().size(), 1);
        QCOMPARE(page->shownEmployees().first().id, kWaiterEmployee);
        QCOMPARE(cardOf(h, kWaiterEmployee), waiter); // the same card, not a new one
        // The line above the list counts the matches and uses Persian digits, while the tab counts
        // all employees and uses Latin ones.
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("employees_count"))->text(), QStringLiteral("۱ کارمند"));

        typeInto(h.find<QLineEdit>(QStringLiteral("employees_search")), QStringLiteral("zzz"));
        QTRY_VERIFY(h.find<QLabel>(QStringLiteral("employees_empty_title")));
        QCOMPARE(h.find<QLabel>(QStringLiteral("employees_empty_title"))->text(),
                 QStringLiteral("کارمندی با این مشخصات یافت نشد"));
        // The button for adding a first employee belongs to a vendor without staff. It must not
        // appear when there are employees and the search merely hides them.
        QVERIFY(!h.find<QWidget>(QStringLiteral("employees_add_first")));
        QCOMPARE(int(h.find<PagedListPage>(QStringLiteral("employees_paged_list"))->emptyView()->icon()),
                 int(AppIcon::searchOff));
        QCOMPARE(h.find<QPushButton>(QStringLiteral("employees_tab_employees"))->text(), chip);

        // Changing the tab empties the search field, so the roles are shown in full and not
        // filtered by the text typed for employees. Going back then shows all employees again,
        // since the old text is not restored.
        press(h.find<QPushButton>(QStringLiteral("employees_tab_roles")));
        QCOMPARE(h.find<QLineEdit>(QStringLiteral("employees_search"))->text(), QString());
        QVERIFY(!page->shownRoles().isEmpty());
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("roles_rows")));
        press(h.find<QPushButton>(QStringLiteral("employees_tab_employees")));
        QTRY_COMPARE(page->shownEmployees().size(), all);
        shootAll(&h.window, QStringLiteral("employees_search"));
    }

    // On a narrow window the bottom bar and the add button float over the list: the last
    // card scrolls clear of both, and a wide window again keeps only the button's room.
    void theLastCardScrollsClearOfTheFloatingButtons() {
        Harness h;
        h.signIn();
        stf::EmployeesListPage *page = openEmployees(h);
        QVERIFY(page);
        auto *list = h.find<PagedListPage>(QStringLiteral("employees_paged_list"));
        QVERIFY(list);
        QScrollArea *scroll = list->scaffold()->scrollArea();
        using Metrics = QiroBottomNavigationMetrics;
        // Scrolls to the very end and measures the free space between the lowest visible employee
        // card and the lower edge of the viewport. In a viewport 500 high, a last card ending at
        // 380 leaves 120.
        const auto roomBelowLastCard = [&] {
            // Done on each call, because the end of the list moves while the layout settles after
            // a resize.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            int lowest = 0;
            for (QWidget *card : scroll->widget()->findChildren<QWidget *>())
                if (card->objectName().startsWith(QStringLiteral("employee_card_")) && card->isVisible())
                    lowest = std::max(lowest, card->mapTo(scroll->viewport(), QPoint(0, card->height())).y());
            // Without a visible card the answer is -1, which fails the checks below. The full
            // viewport height would pass them with nothing on the page.
            return lowest > 0 ? scroll->viewport()->height() - lowest : -1;
        };
        const QSize was = h.window.size();
        h.window.resize(600, 560); // short enough that the cards overflow
        // Here both the bottom bar and the floating button lie over the list, so the free space
        // has to hold the two heights added together.
        QTRY_VERIFY2(roomBelowLastCard() >= Metrics::kBarSpace + Metrics::kFab,
                     qPrintable(QString::number(roomBelowLastCard())));
        h.window.resize(was);
        // Back at the first size only the button's height is required, which shows that the
        // padding is worked out again with each change of the window.
        QTRY_VERIFY2(roomBelowLastCard() >= Metrics::kFab, qPrintable(QString::number(roomBelowLastCard())));
    }

    // After a sign-out, the owner of another vendor opens the log: it is read
    // again for that account, and none of the first account's entries stays.
    void anotherAccountSeesOnlyItsOwnLog() {
        Harness h;
        h.signIn();
        const QString path = QStringLiteral("/v1/vendor/activity-logs");
        // The same log object serves both accounts, so the first account's entries would stay in
        // it unless the change of account clears or reloads it.
        act::ActivityLogs &logs = h.root().activityLogModule().logs();
        h.view->router().go(QStringLiteral("/activity-logs"));
        auto *page = h.waitFind<act::ActivityLogsPage>(QStringLiteral("activity_logs_page"));
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->shownEntries() > 0; }, 10000));
        // The ids are copied out, because the list they come from is replaced after the second
        // sign-in.
        QSet<QString> first;
        for (const act::ActivityLogModel &e : logs.list().valueOrNull()->items)
            first << e.id;

        waitFor(h.auth().signout());
        h.signInWithCode(standin::kOtherOwnerPhone);
        // Counted after the sign-in and before the page is opened, so the next request is the one
        // caused by opening it.
        const int asked = int(h.cloud->fake().requestsTo(path, QStringLiteral("GET")).size());
        h.view->router().go(QStringLiteral("/activity-logs"));
        // The pointer is set again: the page opened for the first account must not be used for the
        // second.
        page = h.waitFind<act::ActivityLogsPage>(QStringLiteral("activity_logs_page"));
        QVERIFY(page);
        QVERIFY(h.cloud->fake().waitForRequest(path, 10000, asked + 1));
        // Both conditions are needed, since a list can hold a value from before while a reload is
        // still running.
        QVERIFY(QTest::qWaitFor([&] { return logs.list().hasValue() && !logs.list().isLoading(); }, 10000));
        const QList<act::ActivityLogModel> &shown = logs.list().valueOrNull()->items;
        QVERIFY(!shown.isEmpty()); // the other owner's own sign-in
        // The page and the list behind it have to agree, so old rows left on the screen would be
        // noticed even if the list itself were right.
        QCOMPARE(page->shownEntries(), int(shown.size()));
        for (const act::ActivityLogModel &e : shown)
            QVERIFY2(!first.contains(e.id), qPrintable(e.title));
    }

    // The same for the staff page: the other vendor has no staff of its own.
    void anotherAccountSeesOnlyItsOwnStaff() {
        Harness h;
        h.signIn();
        QVERIFY(openEmployees(h));
        QCOMPARE(h.lists().employees().valueOrNull()->items.size(), 3);

        const QString path = QStringLiteral("/v1/vendor/employees");
        // Taken before the sign-out, so any read of the employees that follows the change of
        // account counts as the new one.
        const int asked = int(h.cloud->fake().requestsTo(path, QStringLiteral("GET")).size());
        waitFor(h.auth().signout());
        h.signInWithCode(standin::kOtherOwnerPhone);
        // Not through openEmployees, which would wait for three employees and use up its whole
        // time on a list that is meant to be empty.
        h.view->router().go(QStringLiteral("/employees"));
        auto *page = h.waitFind<stf::EmployeesListPage>(QStringLiteral("employees_page"));
        QVERIFY(page);
        QVERIFY(h.cloud->fake().waitForRequest(path, 10000, asked + 1));
        QVERIFY(QTest::qWaitFor([&] { return h.lists().employees().hasValue() && !h.lists().employees().isLoading(); },
                                10000));
        // Checked in the list and on the page, since rows of the first account could be left
        // behind in either.
        QVERIFY(h.lists().employees().valueOrNull()->items.isEmpty());
        QVERIFY(page->shownEmployees().isEmpty());
    }

    void aPullReloadsTheList_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("indicator");
        QTest::addColumn<QString>("path");
        // This row and the next pull the same indicator and look at different paths: one pull on
        // the staff page has to reload the employees and the roles.
        QTest::newRow("employees") << QStringLiteral("/employees") << QStringLiteral("employees_refresh")
                                   << QStringLiteral("/v1/vendor/employees");
        QTest::newRow("roles") << QStringLiteral("/employees") << QStringLiteral("employees_refresh")
                               << QStringLiteral("/v1/vendor/roles");
        QTest::newRow("activity log") << QStringLiteral("/activity-logs") << QStringLiteral("activity_refresh")
                                      << QStringLiteral("/v1/vendor/activity-logs");
    }

    void aPullReloadsTheList() {
        QFETCH(QString, route);
        QFETCH(QString, indicator);
        QFETCH(QString, path);
        Harness h;
        h.signIn();
        h.view->router().go(route);
        auto *pull = h.waitFind<QiroRefreshIndicator>(indicator);
        QVERIFY(pull);
        QVERIFY(h.cloud->fake().waitForRequest(path, 10000, 1));
        // The first load must be over before the requests are counted, or it could be taken for
        // part of the pull.
        QVERIFY(QTest::qWaitFor([&] { return !pull->isRefreshing(); }, 5000));
        const auto before = h.cloud->fake().requestsTo(path, QStringLiteral("GET")).size();
        waitFor(pull->refresh());
        // Exactly one more: the pull does reload the list, and does not ask for it twice. The
        // count can be read at once, because the wait above ends only when the refresh is done.
        QCOMPARE(h.cloud->fake().requestsTo(path, QStringLiteral("GET")).size(), before + 1);
    }

    // A morning's changes made through other routes all reach the log, each with
    // its actor and the values before and after; the sign-in too.
    void theLogHoldsAMorningOfChanges() {
        Harness h;
        h.signIn();
        // The changes are made through the app's own API client with the owner's sign-in, so the
        // log can name the owner as their actor.
        ApiClient &api = h.root().cloud().apiClient();
        const ApiResponse<> made =
            waitFor(api.post(QStringLiteral("/v1/vendor/ingredients"),
                             Json::object({{"name", "شیر کم‌چرب"}, {"unit_price", 40000}})));
        // An answer without an id gives an empty text, which the next check catches before the id
        // is used to build a path.
        const QString ingredient = QString::fromStdString(made.data.value("id", std::string()));
        QVERIFY(!ingredient.isEmpty());
        (void)waitFor(
            api.put(QStringLiteral("/v1/vendor/ingredients/") + ingredient, Json::object({{"name", "شیر پرچرب"}})));
        const ApiResponse<> table = waitFor(
            api.post(QStringLiteral("/v1/vendor/tables"),
                     Json::object({{"table_number", "۹"}, {"branch_id", standin::kBranchCenterId.toStdString()}})));
        const QString tableId = QString::fromStdString(table.data.value("id", std::string()));
        (void)waitFor(api.put(
            QStringLiteral("/v1/vendor/tables/") + tableId,
            Json::object(
                {{"table_number", "۹"}, {"branch_id", standin::kBranchCenterId.toStdString()}, {"capacity", 6}})));
        (void)waitFor(api.del(QStringLiteral("/v1/vendor/tables/") + tableId));

        // The rest of the morning, one change of each kind the other pages make.
        const std::string branch = standin::kBranchCenterId.toStdString();
        const QString stock =
            QStringLiteral("/v1/vendor/branches/") + standin::kBranchCenterId + QStringLiteral("/inventory");
        (void)waitFor(api.get(stock)); // the stock page read first, as a user would
        // Each entry is a path and the body posted to it, sent in this order. The two orders stand
        // last on purpose: the final check of the test expects an order.create entry at the top of
        // the log.
        const std::pair<QString, Json> changes[] = {
            {stock + QStringLiteral("/transfers"),
             Json::object({{"type", "inbound"},
                           {"items", Json::array({Json::object({{"ingredient_id", "ing-rice"}, {"quantity", 5}})})}})},
            {stock + QStringLiteral("/adjustments"),
             Json::object({{"ingredient_id", "ing-onion"}, {"quantity_on_hand", 12}, {"notes", "شمارش صبح"}})},
            {QStringLiteral("/v1/vendor/modifier-groups"), Json::object({{"name", "سس‌ها"}})},
            {QStringLiteral("/v1/vendor/promotions"),
             Json::object({{"name", "تخفیف صبحانه"}, {"activation_type", "automatic"}})},
            {QStringLiteral("/v1/vendor/qr-codes"), Json::object({{"name", "میز ۹"}, {"branch_id", branch}})},
            {QStringLiteral("/v1/vendor/displays/pair"),
             Json::object({{"pairing_identifier", "AB12CD34"}, {"name", "تلویزیون ورودی"}, {"branch_id", branch}})},
            {QStringLiteral("/v1/vendor/orders"),
             Json::object({{"branch_id", branch},
                           {"items", Json::array({Json::object({{"food_id", "fd-1"}, {"quantity", 1}})})}})},
            {QStringLiteral("/v1/vendor/orders"),
             Json::object({{"branch_id", branch},
                           {"items", Json::array({Json::object({{"food_id", "fd-2"}, {"quantity", 2}})})}})},
        };
        QList<Json> placed; // the two orders' numbers
        for (const auto &[path, body] : changes) {
            const ApiResponse<> answer = waitFor(api.post(path, body));
            // Only the answers to the orders are kept, so their numbers can be matched with the
            // log later.
            if (path.endsWith(QStringLiteral("/orders"))) placed << answer.data.value("order_number", Json(nullptr));
        }

        // One page of 30 is enough for everything done here: the sign-in, two changes to the
        // ingredient, three to the table and the eight posts above make 14.
        const ApiResponse<> page =
            waitFor(api.get(QStringLiteral("/v1/vendor/activity-logs"), Json::object({{"per_page", 30}})));
        QVERIFY(page.data.is_array());
        // Returns the first entry with this action, which is the newest one, or a JSON null when
        // there is none. Callers test for null before reading any field.
        const auto entry = [&](const char *action) -> Json {
            for (const Json &e : page.data)
                if (e.value("action", std::string()) == action) return e;
            return nullptr;
        };
        const Json signIn = entry("auth.signin");
        QVERIFY2(!signIn.is_null(), qPrintable(dumped(page.data)));
        QCOMPARE(signIn["actor"].value("name", std::string()), std::string("سارا احمدی"));
        QCOMPARE(signIn.value("category", std::string()), std::string("auth"));

        const Json renamed = entry("ingredient.update");
        QVERIFY2(!renamed.is_null(), qPrintable(dumped(page.data)));
        // Only the name that changed is listed, with its old and new value. The price given at
        // creation was not part of the change and does not appear.
        QCOMPARE(dumped(renamed["properties"]),
                 QStringLiteral(R"({"new":{"name":"شیر پرچرب"},"old":{"name":"شیر کم‌چرب"}})"));
        QCOMPARE(renamed.value("category", std::string()), std::string("inventory"));
        QCOMPARE(renamed["actor"].value("role_name", std::string()), std::string("مالک"));

        const Json seats = entry("table.update");
        QVERIFY(!seats.is_null());
        // The table's number and branch were sent again with the same values and are left out. The
        // old capacity is null because the table was created without one.
        QCOMPARE(dumped(seats["properties"]), QStringLiteral(R"({"new":{"capacity":6},"old":{"capacity":null}})"));
        QCOMPARE(seats["branch"].value("name", std::string()), std::string("شعبه مرکزی"));
        const Json gone = entry("table.delete");
        QVERIFY(!gone.is_null());
        // The entry for a deletion keeps the record as it last was, so it shows the capacity of 6
        // set just before and not the missing one from the creation.
        QCOMPARE(gone["properties"]["old"].value("capacity", 0), 6);
        QVERIFY(!entry("table.create").is_null());
        QVERIFY(!entry("ingredient.create").is_null());

        // Each kind of change has its entry, its actor, a name of its own and what it changed.
        for (const char *action : {"inventory.document_create", "inventory.adjust", "modifier_group.create",
                                   "promotion.create", "qr_code.create", "display.pair", "order.create"}) {
            const Json e = entry(action);
            QVERIFY2(!e.is_null(), action);
            QCOMPARE(e["actor"].value("name", std::string()), std::string("سارا احمدی"));
            QVERIFY2(e["properties"].is_object() && !e["properties"].empty(), action);
            // The description must say something of its own about the record, such as its name,
            // and not just repeat the title of the action.
            QVERIFY2(e.value("description", std::string()) != e.value("title", std::string()), qPrintable(dumped(e)));
        }
        // entry() would find only the newer of the two orders, so they are counted here by order
        // number. Both must have an entry of their own, though action and actor are the same.
        int orders = 0;
        for (const Json &e : page.data)
            if (e.value("action", std::string()) == "order.create" && e["properties"].is_object())
                orders += placed.contains(e["properties"].value("order_number", Json(nullptr))) ? 1 : 0;
        QCOMPARE(orders, 2);
        // A count shows what it was and what it became.
        const Json counted = entry("inventory.adjust")["properties"];
        // The earlier quantity is only required to be present, not to have a certain value; the
        // new one must be the 12 that was counted.
        QVERIFY2(counted["old"].contains("quantity_on_hand"), qPrintable(dumped(counted)));
        QCOMPARE(counted["new"].value("quantity_on_hand", 0.0), 12.0);
        QCOMPARE(entry("display.pair").value("description", std::string()), std::string("تلویزیون ورودی"));
        // Newest first.
        QCOMPARE(page.data[0].value("action", std::string()), std::string("order.create"));
    }

    void activityLogFromAnEmployeesCard() {
        Harness h;
        h.signIn();
        // A change made here joins the log with its old and new values.
        storeWaiterExpiry(h, QDateTime(QDate(2026, 9, 1), QTime(20, 30), Qt::UTC));
        openEmployees(h);
        // Noted before the menu is used, so the log page can be shown to lie one level above the
        // staff page.
        const int depth = h.view->router().depth();
        stf::EmployeeCard *card = cardOf(h, kWaiterEmployee);
        QVERIFY(card);
        tapAt(card, card->optionsRect().center());
        press(overlayOption(QStringLiteral("سوابق فعالیت")));
        auto *page = h.waitFind<act::ActivityLogsPage>(QStringLiteral("activity_logs_page"));
        QVERIFY(page);
        // Pushed over the staff page, which stays below it.
        QCOMPARE(h.view->router().depth(), depth + 1);
        // The first page brings 20 entries, and the test below expects at least 40 once the second
        // has been added.
        QVERIFY(QTest::qWaitFor([&] { return page->shownEntries() >= 20; }, 10000));
        // The query of the latest log request, read anew on each call. The steps below use it to
        // see which filters the page really sent.
        const auto lastQuery = [&] {
            return QString::fromUtf8(
                h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/activity-logs")).last().rawQuery);
        };
        QVERIFY2(lastQuery().contains(QStringLiteral("employee_id=emp-usr-0101")), qPrintable(lastQuery()));
        QVERIFY(h.find<AppSelectableChip>(QStringLiteral("activity_employee_chip")));
        {
            // Each day's title stands over its first entry only.
            auto *list = h.find<PagedListPage>(QStringLiteral("activity_paged_list"));
            QVERIFY(list);
            const QStringList ids = list->rowIds();
            QVERIFY(ids.size() >= 2);
            auto *first = dynamic_cast<act::ActivityLogRow *>(list->row(ids.first()));
            QVERIFY(first && first->groupTitle().startsWith(QStringLiteral("امروز (")));
            const QDate day = first->card()->entry().createdAt.date();
            auto *second = dynamic_cast<act::ActivityLogRow *>(list->row(ids.at(1)));
            QVERIFY(second);
            // Holds for either case: an entry of the same day has no title, and one of another day
            // has one of its own. The test therefore does not depend on how many entries the
            // sample data has for today.
            QCOMPARE(second->groupTitle().isEmpty(), second->card()->entry().createdAt.date() == day);
        }
        shootAll(&h.window, QStringLiteral("activity_page"));

        // Paging: the next page joins the list.
        act::ActivityLogs &logs = h.root().activityLogModule().logs();
        waitFor(logs.list().loadMore());
        QVERIFY(QTest::qWaitFor([&] { return page->shownEntries() >= 40; }, 10000));
        QVERIFY(lastQuery().contains(QStringLiteral("page=2")));

        // A tap on the employee chip's words keeps the filter; its cross removes it and
        // shows every actor's entries.
        {
            auto *chip = h.find<AppSelectableChip>(QStringLiteral("activity_employee_chip"));
            QVERIFY(chip && chip->isSelected());
            auto *cross = chip->findChild<QAbstractButton *>(QStringLiteral("activity_employee_chip_remove"));
            // The cross is a child of the chip, so its geometry is already in the chip's
            // coordinates and can be compared with the chip's rectangle directly.
            QVERIFY(cross && cross->isVisible() && chip->rect().contains(cross->geometry()));
            // The tap that follows is aimed at the mirror image of the cross. In a chip 200 wide
            // with the cross centred at 20 it lands at 180, and it stays on the words whichever
            // side the layout direction puts the cross.
            const auto asked = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/activity-logs")).size();
            // The words stand at the other end of the chip from the cross.
            tapAt(chip, QPoint(chip->width() - cross->geometry().center().x(), chip->height() / 2));
            // Nothing was asked again, and the filter still names the employee, so a tap on the
            // words is not taken for a removal.
            QCOMPARE(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/activity-logs")).size(), asked);
            QVERIFY(h.root().activityLogModule().logs().filter().employeeId.has_value());
            press(cross);
        }
        // The chip and the request are checked separately: the filter has to be gone from the
        // query as well as from the screen.
        QVERIFY(QTest::qWaitFor([&] { return !lastQuery().contains(QStringLiteral("employee_id")); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return !h.find<AppSelectableChip>(QStringLiteral("activity_employee_chip")); },
                                5000));

        // The entry of the change made above shows the values before and after.
        std::optional<act::ActivityLogModel> change;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The list is loading again without the employee filter, so it is read afresh on
                // each poll and may have no value for a moment.
                if (const auto *state = logs.list().valueOrNull())
                    for (const act::ActivityLogModel &e : state->items)
                        if (e.action == QLatin1String("employee.update")) change = e;
                return change.has_value();
            },
            10000));
        page->openDetail(*change);
        QLabel *after = h.waitFind<QLabel>(QStringLiteral("activity_change_after"));
        QVERIFY(after);
        // The waiter had no expiry before the change, and a missing value is shown in words
        // instead of as an empty field.
        QCOMPARE(h.find<QLabel>(QStringLiteral("activity_change_before"))->text(), QStringLiteral("ثبت نشده"));
        // The stored instant appears in UTC exactly as it was saved, not converted to local time.
        QCOMPARE(after->text(), QStringLiteral("2026-09-01T20:30:00.000Z"));
        shootAll(&h.window, QStringLiteral("activity_detail"));
        // Escape closes the detail, as it closes every sheet.
        QVERIFY(page->layerBox());
        QTest::keyClick(page->layerBox(), Qt::Key_Escape);
        QTRY_VERIFY(!page->layerBox());

        // The filter sheet: a time range and a category.
        press(h.find<QAbstractButton>(QStringLiteral("activity_filter_button")));
        auto *sheet = h.waitFind<QiroFilterBottomSheet>(QStringLiteral("qiro_filter_bottom_sheet"));
        QVERIFY(sheet);
        QCOMPARE(sheet->values().value(QStringLiteral("date")).toString(), QStringLiteral("all"));
        // The sheet's values are set by their keys, as its chips would do; they reach the log when
        // the apply button is pressed.
        sheet->setValue(QStringLiteral("date"), QStringLiteral("7days"));
        sheet->setValue(QStringLiteral("category"), QStringLiteral("employees"));
        shootAll(&h.window, QStringLiteral("activity_filter"));
        press(sheet->applyButton());
        QVERIFY(QTest::qWaitFor([&] { return lastQuery().contains(QStringLiteral("category=employees")); }, 10000));
        QVERIFY(lastQuery().contains(QStringLiteral("from_date=")));
        // The header's filter button is marked: a category and a time range.
        QVERIFY(h.find<AppPageHeaderSearchBar>(QStringLiteral("activity_search_bar"))->isFilterActive());
        // The category and the time range make two. The employee filter was removed earlier, so it
        // no longer counts.
        QCOMPARE(act::activeFiltersCount(page->logs().filter()), 2);
        {
            auto *chip = h.find<AppSelectableChip>(QStringLiteral("activity_time_chip"));
            QVERIFY(chip);
            QCOMPARE(chip->label(), QStringLiteral("زمان: ۷ روز اخیر"));
        }
        // The search is sent once, 400 ms after the last key.
        const int before =
            static_cast<int>(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/activity-logs")).size());
        // The count above is taken before the typing, so a request sent for a single letter would
        // show up as one too many.
        typeInto(h.find<QLineEdit>(QStringLiteral("activity_search")), QStringLiteral("کارمند"));
        h.clock.advance(std::chrono::milliseconds(400));
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/activity-logs"), 10000, before + 1));
        // Gives a surplus request the chance to go out before the exact count is checked. The wait
        // above is satisfied by the first one and would not notice a second.
        QApplication::processEvents();
        QCOMPARE(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/activity-logs")).size(), before + 1);

        // The time chip's cross drops the time range only: the category stays.
        press(h.find<AppSelectableChip>(QStringLiteral("activity_time_chip"))
                  ->findChild<QAbstractButton *>(QStringLiteral("activity_time_chip_remove")));
        QVERIFY(QTest::qWaitFor([&] { return !lastQuery().contains(QStringLiteral("from_date=")); }, 10000));
        QVERIFY(lastQuery().contains(QStringLiteral("category=employees")));
        // Removing the range sets its key back to "all", the same value the filter sheet showed at
        // first.
        QCOMPARE(page->logs().filter().dateFilterKey, QStringLiteral("all"));
        QTRY_VERIFY(!h.find<AppSelectableChip>(QStringLiteral("activity_time_chip")));

        // Back returns to the staff page.
        QVERIFY(h.view->router().pop());
        QTRY_COMPARE(h.view->router().location(), QStringLiteral("/employees"));
    }

    // Two checks are under way at once and answered in the wrong order. Only the answer for the
    // number now in the field may fill in the name, which the second half of the test confirms by
    // typing the waiter's number again with no delay.
    void anOlderPhoneCheckFillsNothingIn() {
        Harness h;
        h.signIn();
        stf::EmployeesListPage *page = openEmployees(h);
        QVERIFY(page);
        page->openAddEmployee();
        QLineEdit *phone = h.waitFind<QLineEdit>(QStringLiteral("add_employee_phone"));
        // The waiter's number answers late; the number typed after it answers at once.
        h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/employees/check-phone"), std::chrono::milliseconds(700));
        QTest::keyClicks(phone, standin::kWaiterPhone);
        h.clock.advance(std::chrono::milliseconds(500));
        // The first check must have reached the cloud before the number is replaced. Otherwise the
        // new typing would simply restart the pause and the first number would never be asked for.
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/employees/check-phone"), 10000));
        // With the old number selected, the next keys replace it as a whole.
        phone->selectAll();
        QTest::keyClicks(phone, QStringLiteral("09357654321"));
        h.clock.advance(std::chrono::milliseconds(500));
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/employees/check-phone"), 10000, 2));
        // Long enough for the late answer to arrive and be dropped.
        QTest::qWait(1200);
        QVERIFY(h.find<QLineEdit>(QStringLiteral("add_employee_first_name"))->text().isEmpty());
        QVERIFY(!h.find<QLabel>(QStringLiteral("add_employee_found")));
        // The same number's own answer does fill in an empty name.
        QLineEdit *firstName = h.find<QLineEdit>(QStringLiteral("add_employee_first_name"));
        // Measured before the notice appears, so a form that moves down to make room for it is
        // caught below.
        const int namesAt = firstName->mapTo(&h.window, QPoint()).y();
        phone->selectAll();
        QTest::keyClicks(phone, standin::kWaiterPhone);
        h.clock.advance(std::chrono::milliseconds(500));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return h.find<QLineEdit>(QStringLiteral("add_employee_first_name"))->text() == QStringLiteral("رضا");
            },
            10000));
        QVERIFY(h.find<QLabel>(QStringLiteral("add_employee_found"))->text().contains(QStringLiteral("رضا کریمی")));
        QWidget *mark = h.find<QWidget>(QStringLiteral("add_employee_found_mark"));
        QVERIFY(mark);
        // The notice appears in its kept place: the fields below stay where the typing left them.
        QCOMPARE(firstName->mapTo(&h.window, QPoint()).y(), namesAt);
        // Its mark stands in the margin beside the text, not over the first word.
        auto *found = h.find<QLabel>(QStringLiteral("add_employee_found"));
        const int m = found->margin();
        QRect text = found->contentsRect().marginsRemoved(QMargins(m, m, m, m));
        // QLabel reports an indent of -1 when none is set, which counts as 0 here. For contents
        // from 0 to 299 with a margin of 4, the text may use 4 to 295. An indent of 24 in a
        // right-to-left label then moves its right edge to 271, and the mark has to stay beyond
        // that.
        const int indent = std::max(0, found->indent()); // on the text's leading side
        if (found->layoutDirection() == Qt::RightToLeft)
            text.setRight(text.right() - indent);
        else
            text.setLeft(text.left() + indent);
        QVERIFY2(!mark->geometry().intersects(text), qPrintable(QStringLiteral("mark %1,%2 text %3..%4")
                                                                    .arg(mark->geometry().left())
                                                                    .arg(mark->geometry().right())
                                                                    .arg(text.left())
                                                                    .arg(text.right())));
    }

    // A number shortened while its check is out: the late answer is dropped and its mark goes with it.
    void aCheckLeftBehindTakesItsMarkAlong() {
        Harness h;
        h.signIn();
        stf::EmployeesListPage *page = openEmployees(h);
        QVERIFY(page);
        page->openAddEmployee();
        QLineEdit *phone = h.waitFind<QLineEdit>(QStringLiteral("add_employee_phone"));
        QVERIFY(phone && page->sheet());
        // Hidden until a check is out: looked up inside the sheet.
        auto *mark = page->sheet()->findChild<QWidget *>(QStringLiteral("add_employee_checking"));
        QVERIFY(mark);
        h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/employees/check-phone"), std::chrono::milliseconds(700));
        QTest::keyClicks(phone, standin::kWaiterPhone);
        h.clock.advance(std::chrono::milliseconds(500));
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/employees/check-phone"), 10000));
        QApplication::processEvents();
        // Asked relative to the window, so the answer depends on the mark and its parents inside
        // it and not on whether the window itself is on the screen.
        QVERIFY(mark->isVisibleTo(phone->window()));
        // Two digits fewer leave an incomplete number. No new check replaces the one under way, so
        // nothing but the dropped answer is left to take the mark away.
        QTest::keyClick(phone, Qt::Key_Backspace);
        QTest::keyClick(phone, Qt::Key_Backspace);
        // Long enough for the late answer to arrive and be dropped.
        QTest::qWait(1200);
        QVERIFY(!mark->isVisibleTo(phone->window()));
        QVERIFY(h.find<QLineEdit>(QStringLiteral("add_employee_first_name"))->text().isEmpty());
    }

    // One account seen with two sets of rights. First the role does not include the staff, and the
    // page refuses even when its route is opened directly; then the owner widens the role, and the
    // waiter may look at the lists but not change them.
    void theWaiterSeesOnlyWhatTheRoleAllows() {
        Harness h;
        h.signIn(standin::kWaiterPhone);
        const VendorContextState &waiter = h.root().vendorContext().state();
        QVERIFY(waiter.hasPermission(QStringLiteral("orders.view")));
        QVERIFY(!waiter.canView(QStringLiteral("employees")));
        h.view->router().go(QStringLiteral("/employees"));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("employees_unauthorized")));
        shootAll(&h.window, QStringLiteral("waiter_unauthorized"));
        waitFor(h.root().authController().signout());

        // The owner lets waiters see the staff lists.
        h.signIn();
        // The list given here is the role's full set of permissions and not an addition to it, so
        // the ones the waiter should keep have to be named again.
        waitFor(h.lists().updateRole(QStringLiteral("rol-0003"), QStringLiteral("گارسون"), QStringLiteral("سالن"),
                                     QStringList{QStringLiteral("prm-025"), QStringLiteral("prm-011"),
                                                 QStringLiteral("prm-005"), QStringLiteral("prm-019")}));
        waitFor(h.root().authController().signout());
        // The waiter signs in anew, so the rights checked next are those of the widened role.
        h.signIn(standin::kWaiterPhone);
        QVERIFY(h.root().vendorContext().state().canView(QStringLiteral("employees")));
        QVERIFY(!h.root().vendorContext().state().canManage(QStringLiteral("employees")));
        stf::EmployeesListPage *page = openEmployees(h);
        QVERIFY(page);
        // Seeing without managing: no speed dial at all.
        QVERIFY(h.find<QWidget>(QStringLiteral("employees_scroll")));
        // The list itself has been found just above, so the page is built and the missing dial is
        // not one that is still to come.
        QVERIFY(!h.find<SpeedDialRegistrar>(QStringLiteral("employees_speed_dial")));
        // The shell is asked as well, since it draws the button: no options may be left there from
        // the owner's visit.
        QVERIFY(!h.root().speedDialOptions().hasConfig());
        // Opened by a direct call, past the missing button. The sheet has to keep to the right on
        // its own, with a notice and a locked phone field, because hiding the button is not the
        // only guard.
        page->openAddEmployee();
        QVERIFY(h.waitFind<QLabel>(QStringLiteral("add_employee_no_right")));
        QVERIFY(!h.find<QLineEdit>(QStringLiteral("add_employee_phone"))->isEnabled());
    }
};

// Creates the application object the widgets need and runs each slot. The .moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(StaffPagesTest)
#include "tst_staff_pages.moc"
