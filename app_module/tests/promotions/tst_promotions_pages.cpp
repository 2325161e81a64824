// The promotions page in the real composition root against the stand-in
// cloud: an owner creates a 20 % promotion capped at 50,000 toman with a
// minimum order and a time window, adds a code, sees it priced into an order
// on the stand-in and its figures move, clears the end date (sent as null) and
// switches it off; the list reads every page and is searched on the app; the filter sheet
// and the discount types send what they should. Exact request bodies.
// Screenshots of the page and every sheet.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "qiro_test_paths.h"

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/async/wait_for.h"
#include "common/json/json.h"
#include "core/networking/api_client.h"
#include "core/networking/foundation_providers.h"
#include "core/platform/device/app_paths.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "core/undo/pending_delete_action.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/promotions/data/promotions_repository.h"
#include "features/promotions/module/promotions_module.h"
#include "features/promotions/presentation/promotion_card.h"
#include "features/promotions/presentation/promotion_sheets.h"
#include "features/promotions/presentation/promotions_page.h"
#include "features/promotions/state/promotions_lists.h"
#include "harness/app_window_harness.h"
#include "main/root_view.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_status_chip.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"
#include "tests/components/widgets_built.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using Json = qiro::common::json::Json;
using qiro::common::waitFor;
namespace standin = qiro::testkit::standin;
namespace prm = qiro::app::promotions;

namespace {

struct Harness : apptest::PageHarness {
    Harness() : apptest::PageHarness(Options{.height = 860, .shots = {.prefix = QStringLiteral("promotions")}}) {}
    void signIn(const QString &phone = standin::kOwnerPhone) { signInAtCentre(phone); }
    prm::PromotionsLists &lists() { return root().promotionsModule().lists(); }
    // Goes to the route, waits for the page and then up to ten seconds for the expected number of
    // promotions. The outcome of that second wait is dropped, so a short list still returns the
    // page and the test's own checks judge it; null means the page was not found. The default 4 is
    // the number of samples the cloud starts with, and 0 asks for no promotion at all.
    prm::PromotionsListPage *openPage(int expected = 4) {
        view->router().go(QStringLiteral("/promotions"));
        auto *page = waitFind<prm::PromotionsListPage>(QStringLiteral("promotions_page"));
        if (!page) return nullptr;
        (void)QTest::qWaitFor([&] { return page->shownPromotions().size() >= expected; }, 10000);
        return page;
    }
};

// Bodies are compared as text with sorted keys, so the expected strings must have their keys in
// alphabetical order, also inside the rules.
QString sorted(const Json &j) { return QString::fromStdString(qiro::common::json::dumpSorted(j)); }

using apptest::press;
using apptest::runDialOption;
using apptest::shootAll;
using apptest::typeInto;

// The title and message of every error toast on the window.
QStringList errorToasts(QWidget *window) {
    // Each toast becomes one entry, title and message joined by "|", so a single comparison covers
    // both. A toast lacking one of the labels gives an empty part instead of a null access.
    QStringList out;
    for (QWidget *t : window->findChildren<QWidget *>(QStringLiteral("qiroErrorToast"))) {
        auto *title = t->findChild<QLabel *>(QStringLiteral("qiroErrorToastTitle"));
        auto *message = t->findChild<QLabel *>(QStringLiteral("qiroErrorToastMessage"));
        out << (title ? title->text() : QString()) + u'|' + (message ? message->text() : QString());
    }
    return out;
}

// The names keep the order of the list, so comparing two results checks places as well as members.
// The delete test relies on that to show that a promotion came back where it stood.
QStringList namesOf(const QList<prm::Promotion> &promotions) {
    QStringList out;
    for (const prm::Promotion &p : promotions)
        out << p.name;
    return out;
}

// Returns a copy of the first promotion with that name. It stays usable when the page replaces its
// list but does not follow later changes, so tests call this again after each step that changes
// the promotion.
std::optional<prm::Promotion> shownNamed(prm::PromotionsListPage *page, const QString &name) {
    for (const prm::Promotion &p : page->shownPromotions())
        if (p.name == name) return p;
    return std::nullopt;
}

} // namespace

// Every test, and every row of a table, builds its own Harness, so requests, faults and promotions
// made in one are not meant for another. The slots ending in _data feed the slot of the same name.
class PromotionsPagesTest : public QObject {
    Q_OBJECT
private slots:
    void ownerRunsAPromotionToAnOrder();
    void discountTypeDecidesTheCap_data();
    void discountTypeDecidesTheCap();
    void listReadsEveryPageAndSearchesIt();
    void reloadsKeepTheCards();
    void gridFollowsTheWindow_data();
    void gridFollowsTheWindow();
    void aFailedLoadShowsOneBanner();
    void filterSheetAndChipsAskTheCloud();
    void withoutTheMenusRightOnlyTheNotice();
    void deleteWaitsForItsUndo_data();
    void deleteWaitsForItsUndo();
    void refusedSwitchGoesBack();
    void formWhoseLoadFailedCannotSave();
    void conditionPickersOfferTheMenu();
    void codesListHoldsItsRows_data();
    void codesListHoldsItsRows();
    void saveStaysUnderTheScrollingForm_data();
    void saveStaysUnderTheScrollingForm();
    void cardChipsTakeTheShownTheme_data();
    void cardChipsTakeTheShownTheme();
};

// One long path in which each step needs the one before: the promotion made first gets the code,
// the code prices the order, the order moves the figures, and the edit and the switch then work on
// the same record. The steps cannot be reordered or taken out singly.
void PromotionsPagesTest::ownerRunsAPromotionToAnOrder() {
    Harness h;
    h.signIn();
    auto *page = h.openPage();
    QVERIFY(page);
    shootAll(&h.window, QStringLiteral("list"));

    // The entry is found by its label, so this text has to match the one the page gives to the
    // dial.
    QVERIFY(runDialOption(h.waitFind<SpeedDialRegistrar>(QStringLiteral("promotions_speed_dial")),
                          QStringLiteral("افزودن پروموشن")));
    auto *form = h.waitFind<prm::PromotionFormSheet>(QStringLiteral("promotion_form"));
    QVERIFY(form);
    typeInto(h.find<QLineEdit>(QStringLiteral("promotion_form_name")), QStringLiteral("جشنواره زمستانی"));
    // Typed in Persian digits, the cap with a thousands mark as well. The request checked below
    // has to hold them as "20" and 50000.0.
    typeInto(h.find<QLineEdit>(QStringLiteral("promotion_form_value")), QStringLiteral("۲۰"));
    typeInto(h.find<QLineEdit>(QStringLiteral("promotion_form_max")), QStringLiteral("۵۰٬۰۰۰"));
    // Makes the promotion one that works by code. The POST has to say "code" here, and the order
    // placed later has to name the code.
    press(h.find<QWidget>(QStringLiteral("promotion_form_activation_code")));
    // The minimum order, then a lunch window, through the condition dialog.
    press(h.waitFind<QWidget>(QStringLiteral("promotion_form_add_rule")));
    QVERIFY(h.waitFind<prm::PromotionRuleDialog>(QStringLiteral("promotion_rule_dialog")));
    // Confirmed with nothing typed: the dialog must stay open and show its error, and the same
    // dialog then takes the amount.
    press(h.find<QWidget>(QStringLiteral("promotion_rule_ok")));
    QCOMPARE(h.waitFind<QLabel>(QStringLiteral("promotion_rule_error"))->text(),
             QStringLiteral("لطفاً مبلغ معتبری وارد کنید"));
    typeInto(h.find<QLineEdit>(QStringLiteral("promotion_rule_number")), QStringLiteral("۱۰۰٬۰۰۰"));
    shootAll(&h.window, QStringLiteral("rule_dialog"));
    press(h.find<QWidget>(QStringLiteral("promotion_rule_ok")));
    // The rows are named by their place, so row 0 appearing shows that the dialog handed the
    // minimum order over to the form. The second dialog is opened only after that.
    QVERIFY(QTest::qWaitFor([&] { return h.find<QLabel>(QStringLiteral("promotion_form_rule_0")) != nullptr; }, 5000));
    press(h.waitFind<QWidget>(QStringLiteral("promotion_form_add_rule")));
    auto *dialog = h.waitFind<prm::PromotionRuleDialog>(QStringLiteral("promotion_rule_dialog"));
    QVERIFY(dialog);
    // Type and times are set in code, past the pickers. values() has to give the dialog's own
    // object and not a copy, or the times would be lost and the window would go out as its
    // default, 12:00 to 16:00.
    dialog->setType(QStringLiteral("time_window"));
    dialog->values().from = QTime(11, 0);
    dialog->values().to = QTime(14, 0);
    press(h.find<QWidget>(QStringLiteral("promotion_rule_ok")));
    QVERIFY(QTest::qWaitFor([&] { return h.find<QLabel>(QStringLiteral("promotion_form_rule_1")) != nullptr; }, 5000));
    // The dates as the picker gives them: local wall-clock times.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
    const QDateTime end = QDateTime::currentDateTime().addDays(3);
    form->setStart(start);
    form->setEnd(end);
    // The save sends the draft, so the end has to have arrived there before the button is pressed.
    QVERIFY(QTest::qWaitFor([&] { return form->draft().endsAt.has_value(); }, 5000));
    shootAll(&h.window, QStringLiteral("form"));
    press(h.waitFind<QWidget>(QStringLiteral("promotion_form_save")));
    const QString list = QStringLiteral("/v1/vendor/promotions");
    QTRY_COMPARE_WITH_TIMEOUT(h.bodiesTo(list, QStringLiteral("POST")).size(), 1, 10000);
    // The start and the end differ on each run, so their expected texts are made with
    // promotionDateText. The check for the Z then shows that local times were really turned into
    // UTC.
    const QString startText = prm::promotionDateText(start), endText = prm::promotionDateText(end);
    QVERIFY(startText.endsWith(u'Z'));
    // The discount comes first with its cap, then the conditions in the order they were added. The
    // window's value is a JSON text inside the JSON, hence the escaped quotes in it.
    QCOMPARE(sorted(h.bodiesTo(list, QStringLiteral("POST")).first()),
             QStringLiteral(R"({"activation_type":"code","ends_at":")") + endText +
                 QStringLiteral(
                     R"(","is_active":true,"is_public":true,"is_stackable":false,"name":"جشنواره زمستانی",)"
                     R"("rules":[{"max_discount_amount":50000.0,"rule_type":"discount_order_pct","rule_value":"20"},)"
                     R"({"rule_type":"min_order_amount","rule_value":"100000"},)"
                     R"({"rule_type":"time_window","rule_value":"{\"from\":\"11:00\",\"to\":\"14:00\"}"}],)"
                     R"("show_timer":false,"starts_at":")") +
                 startText + QStringLiteral(R"("})"));
    QVERIFY(QTest::qWaitFor([&] { return shownNamed(page, QStringLiteral("جشنواره زمستانی")).has_value(); }, 10000));
    // A copy of the record as it is now. Its id serves all later steps, but its codes and dates do
    // not follow what the test changes from here on.
    prm::Promotion made = *shownNamed(page, QStringLiteral("جشنواره زمستانی"));
    // Loaded back as the same instants.
    QCOMPARE(*made.startsAt, start);

    // A code, from the card's options.
    page->showOptions(made);
    shootAll(&h.window, QStringLiteral("menu"));
    press(h.waitFind<QWidget>(QStringLiteral("promotion_menu_codes")));
    auto *codes = h.waitFind<prm::PromotionCodesSheet>(QStringLiteral("promotion_codes"));
    QVERIFY(codes);
    // Typed with blanks and in lower case; the request below must hold OFF20.
    typeInto(h.find<QLineEdit>(QStringLiteral("promotion_codes_code")), QStringLiteral(" off20 "));
    typeInto(h.find<QLineEdit>(QStringLiteral("promotion_codes_total")), QStringLiteral("۱۰۰"));
    typeInto(h.find<QLineEdit>(QStringLiteral("promotion_codes_per_customer")), QStringLiteral("2"));
    press(h.find<QWidget>(QStringLiteral("promotion_codes_add")));
    const QString codesPath = list + u'/' + made.id + QStringLiteral("/codes");
    QTRY_COMPARE_WITH_TIMEOUT(h.bodiesTo(codesPath, QStringLiteral("POST")).size(), 1, 10000);
    QCOMPARE(sorted(h.bodiesTo(codesPath, QStringLiteral("POST")).first()),
             QStringLiteral(R"({"code":"OFF20","max_uses_per_customer":2,"max_uses_total":100})"));
    // The sheet's list grows after the request has been answered, so it is polled before the
    // code's id is read. That id is part of the names of the row's labels and buttons.
    QTRY_COMPARE_WITH_TIMEOUT(codes->codes().size(), 1, 10000);
    // Its use count and limits in ASCII digits.
    const QString madeCode = codes->codes().first().id;
    QCOMPARE(h.waitFind<QLabel>(QStringLiteral("promotion_code_used_") + madeCode)->text(),
             QStringLiteral("استفاده شده: 0 از 100"));
    QCOMPARE(h.find<QLabel>(QStringLiteral("promotion_code_per_customer_") + madeCode)->text(),
             QStringLiteral("سقف هر مشتری: 2"));
    // A successful add empties the input, so the next code is typed into a blank field.
    QCOMPARE(h.find<QLineEdit>(QStringLiteral("promotion_codes_code"))->text(), QString());
    shootAll(&h.window, QStringLiteral("codes"));
    QCOMPARE(h.find<QLabel>(QStringLiteral("promotion_codes_count"))->text(), QStringLiteral("کدهای فعال (۱)"));
    // A code deleted, another added inside its undo window, then the undo: both stand.
    const QString firstCode = codes->codes().first().id;
    // The delete needs a confirmation first. After it the code leaves the sheet's list at once,
    // while the request to the cloud is held back for the undo.
    press(h.waitFind<QWidget>(QStringLiteral("promotion_code_delete_") + firstCode));
    // The shared confirm sheet asks first.
    press(h.waitFind<QWidget>(QStringLiteral("qiro_confirm_ok")));
    QTRY_COMPARE_WITH_TIMEOUT(codes->codes().size(), 0, 5000);
    typeInto(h.find<QLineEdit>(QStringLiteral("promotion_codes_code")), QStringLiteral("LUNCH"));
    press(h.find<QWidget>(QStringLiteral("promotion_codes_add")));
    QTRY_COMPARE_WITH_TIMEOUT(codes->codes().size(), 1, 10000);
    // The first code's delete is still the one waiting, although another code was added in the
    // meantime.
    const PendingDeleteAction *pendingCode = h.root().undoDeleteManager().pendingAction();
    QVERIFY(pendingCode);
    h.root().undoDeleteManager().undo(pendingCode->id);
    // Checked without polling: undo puts the code back before it returns. It stands in front
    // again, ahead of the LUNCH that was added after it was removed.
    QCOMPARE(codes->codes().size(), 2);
    QCOMPARE(codes->codes().first().id, firstCode);
    QCOMPARE(h.find<QLabel>(QStringLiteral("promotion_codes_count"))->text(), QStringLiteral("کدهای فعال (۲)"));
    // Undoing stops a request that was still waiting. The cloud never lost the code, so nothing
    // has to be created again and its id stays the same.
    QVERIFY(h.cloud->fake().requestsTo(codesPath + u'/' + firstCode, QStringLiteral("DELETE")).isEmpty());
    // Escape closes the sheet, as a tap outside does.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : codes, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(page->sheet() == nullptr, 5000);

    // An order carrying the code at lunch time gets 20 %, capped at 50,000.
    const QDateTime lunch(QDate::currentDate(), QTime(12, 30));
    // Both conditions hold: 12:30 lies between 11:00 and 14:00, and 400,000 is over the minimum of
    // 100,000. Twenty percent would be 80,000, which the cap cuts to 50,000. The code is sent as
    // "off20" and still has to match the stored OFF20.
    const Json order = Json::object(
        {{"branch_id", standin::kBranchCenterId.toStdString()},
         {"client_order_id", "promo-order-1"},
         {"fulfillment_type", "dine_in"},
         {"promo_code", "off20"},
         {"placed_at", lunch.toOffsetFromUtc(lunch.offsetFromUtc()).toString(Qt::ISODateWithMs).toStdString()},
         {"subtotal", 400000},
         {"total", 400000},
         {"items", Json::array({Json::object({{"food_id", "fd-0001"},
                                              {"food_name", "پیتزا"},
                                              {"quantity", 2},
                                              {"unit_price", 200000},
                                              {"total_price", 400000}})})}});
    const QString ordersPath = QStringLiteral("/v1/vendor/orders");
    // Posted through the app's own client, so the order goes out in the session signed in above.
    // waitFor returns when the answer is there.
    const ApiResponse<> placed = waitFor(h.root().cloud().apiClient().post(ordersPath, order));
    // The default 0.0 makes a missing amount fail the comparison and also has it read as a double.
    // The total follows from it: 400,000 - 50,000 = 350,000.
    QCOMPARE(placed.data.value("discount_amount", 0.0), 50000.0);
    QCOMPARE(placed.data.value("total", 0.0), 350000.0);
    QCOMPARE(QString::fromStdString(placed.data["applied_promotions"][0].value("promotion_id", std::string())),
             made.id);

    // The figures follow the order.
    page->showOptions(made);
    press(h.waitFind<QWidget>(QStringLiteral("promotion_menu_analytics")));
    auto *orders = h.waitFind<QLabel>(QStringLiteral("promotion_analytics_orders"));
    QVERIFY(orders);
    // The text proves only which characters are set. A font may draw ASCII digits in Persian
    // shapes, so the family is checked as well.
    QCOMPARE(orders->text(), QStringLiteral("1"));
    QVERIFY(!orders->font().family().endsWith(QLatin1String(" FD"))); // the figures face would draw ۱
    QVERIFY(h.find<QLabel>(QStringLiteral("promotion_analytics_discount"))->text().contains(QStringLiteral("۵۰٬۰۰۰")));
    shootAll(&h.window, QStringLiteral("analytics"));
    page->closeSheet();

    // Clearing the end date sends null, and the cloud drops it; the message it never had stays out.
    page->openEdit(made);
    // The add form went away after its save, so form is looked up again; the old pointer must not
    // be used for the edit.
    form = h.waitFind<prm::PromotionFormSheet>(QStringLiteral("promotion_form"));
    QVERIFY(form);
    // An edit form first loads its promotion. The end has to be in the draft before it is cleared,
    // because null is sent only for a date that was there.
    QVERIFY(QTest::qWaitFor([&] { return !form->isLoading() && form->draft().endsAt.has_value(); }, 10000));
    form->setEnd(std::nullopt);
    QVERIFY(QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("promotion_form_save")) != nullptr; }, 5000));
    press(h.find<QWidget>(QStringLiteral("promotion_form_save")));
    const QString one = list + u'/' + made.id;
    QTRY_COMPARE_WITH_TIMEOUT(h.bodiesTo(one, QStringLiteral("PUT")).size(), 1, 10000);
    // The body is taken out as const, so contains has to come before reading ends_at. The key must
    // be present with null: left out, it would say nothing about the end.
    const Json update = h.bodiesTo(one, QStringLiteral("PUT")).first();
    QVERIFY(update.contains("ends_at") && update["ends_at"].is_null());
    QVERIFY(!update.contains("display_message"));
    QVERIFY(!update.contains("internal_note"));
    // An untouched date survives loading and saving without drift. Its text is the very one from
    // the first POST, milliseconds included.
    QCOMPARE(QString::fromStdString(update["starts_at"].get<std::string>()), startText);
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto p = shownNamed(page, QStringLiteral("جشنواره زمستانی"));
            return p && !p->endsAt;
        },
        10000));

    // And off with the card's switch.
    auto *toggle = h.waitFind<AppSwitch>(QStringLiteral("promotion_card_switch_") + made.id);
    QVERIFY(toggle);
    toggle->toggle();
    // The second PUT on this path, the first being the edit's, hence last() below. The switch
    // sends the one key it changes and so cannot overwrite any other field.
    QTRY_COMPARE_WITH_TIMEOUT(h.bodiesTo(one, QStringLiteral("PUT")).size(), 2, 10000);
    QCOMPARE(sorted(h.bodiesTo(one, QStringLiteral("PUT")).last()), QStringLiteral(R"({"is_active":false})"));
    // Read without a wait, so the list has to show the new state by the time the request has
    // arrived.
    QVERIFY(!shownNamed(page, QStringLiteral("جشنواره زمستانی"))->isActive);
}

// Both rows type 30 and a cap of 5000 while the cap's input is showing, and only then choose the
// type. The column holds the discount rule as sent: value as text, cap as a number.
void PromotionsPagesTest::discountTypeDecidesTheCap_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("rule");
    QTest::newRow("percent keeps its cap")
        << "discount_item_pct"
        << R"({"max_discount_amount":5000.0,"rule_type":"discount_item_pct","rule_value":"30"})";
    // The cap was typed for a percent and is hidden now: it still goes, as typed.
    QTest::newRow("fixed keeps the hidden cap")
        << "discount_order_fixed"
        << R"({"max_discount_amount":5000.0,"rule_type":"discount_order_fixed","rule_value":"30"})";
}

void PromotionsPagesTest::discountTypeDecidesTheCap() {
    QFETCH(QString, type);
    QFETCH(QString, rule);
    Harness h;
    h.signIn();
    auto *page = h.openPage();
    QVERIFY(page);
    page->openAdd();
    auto *form = h.waitFind<prm::PromotionFormSheet>(QStringLiteral("promotion_form"));
    QVERIFY(form);
    typeInto(h.find<QLineEdit>(QStringLiteral("promotion_form_name")), QStringLiteral("سقف"));
    typeInto(h.find<QLineEdit>(QStringLiteral("promotion_form_value")), QStringLiteral("30"));
    typeInto(h.find<QLineEdit>(QStringLiteral("promotion_form_max")), QStringLiteral("5000"));
    // Both amounts show Persian digits as they are typed.
    QCOMPARE(h.find<QLineEdit>(QStringLiteral("promotion_form_value"))->text(), QStringLiteral("۳۰"));
    QCOMPARE(h.find<QLineEdit>(QStringLiteral("promotion_form_max"))->text(), QStringLiteral("۵٬۰۰۰"));
    // The type through its searchable picker, as a tap chooses it.
    auto *select = h.find<AppSelectInputField>(QStringLiteral("promotion_form_discount_type"));
    QVERIFY(select);
    // The task ends when the picker closes, so it is kept here and awaited after the choice.
    // Awaiting it at once would wait for a choice that no one makes.
    auto picking = select->openModal();
    SearchSelectDialogView *picker = nullptr;
    // The condition assigns picker while it tests it, so the pointer is set as soon as the wait
    // succeeds. The same form is used for the pickers of the condition dialog.
    QVERIFY(QTest::qWaitFor([&] { return (picker = SearchSelectDialog::topView(&h.window)) != nullptr; }, 5000));
    QVERIFY(picker->hasSearchBox());
    // Six types with nothing searched. The search for the word for delivery then leaves its
    // percent and fixed types, in the order of the list.
    QCOMPARE(picker->shownValues().size(), 6);
    picker->setSearchText(QStringLiteral("ارسال"));
    QCOMPARE(picker->shownValues(),
             QStringList({QStringLiteral("discount_delivery_pct"), QStringLiteral("discount_delivery_fixed")}));
    // The row's type is no delivery type, so the search has to be emptied before it is on offer
    // again.
    picker->setSearchText(QString());
    picker->toggleSelection(type);
    // Choosing the value closes the picker and so ends the task. The form takes the type over
    // afterwards, which is why its draft is polled next.
    waitFor(std::move(picking));
    QVERIFY(QTest::qWaitFor([&] { return form->draft().discountType == type; }, 5000));
    // After the change of type the value's input has to be there and still hold what was typed
    // before. It is looked up again and not kept from above.
    QVERIFY(
        QTest::qWaitFor([&] { return h.find<QLineEdit>(QStringLiteral("promotion_form_value")) != nullptr; }, 5000));
    QCOMPARE(h.find<QLineEdit>(QStringLiteral("promotion_form_value"))->text(), QStringLiteral("۳۰"));
    press(h.find<QWidget>(QStringLiteral("promotion_form_save")));
    const QString list = QStringLiteral("/v1/vendor/promotions");
    QTRY_COMPARE_WITH_TIMEOUT(h.bodiesTo(list, QStringLiteral("POST")).size(), 1, 10000);
    // No condition was added, so the discount is the only rule and stands at index 0.
    QCOMPARE(sorted(h.bodiesTo(list, QStringLiteral("POST")).first()["rules"][0]), rule);
    // A save that succeeds closes the sheet by itself.
    QTRY_VERIFY_WITH_TIMEOUT(page->sheet() == nullptr, 10000);
}

// Two reloads that bring the same promotions build no widget: the page keeps
// its cards, its count and its states as they stood.
// A window 900 wide or more lays the cards two by two in cells 180 high, 12
// apart both ways, though the page beside the menu is narrower; below it one
// column, 8 apart, each card its own height.
void PromotionsPagesTest::gridFollowsTheWindow_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("grid");
    // 899 and 900 stand on either side of the width at which the layout turns, so a limit off by
    // one pixel fails a row. 1100 shows that the grid holds above it.
    QTest::newRow("899: one column") << 899 << false;
    QTest::newRow("900: the grid") << 900 << true;
    QTest::newRow("1100: the grid") << 1100 << true;
}

void PromotionsPagesTest::gridFollowsTheWindow() {
    QFETCH(int, width);
    QFETCH(bool, grid);
    Harness h;
    h.signIn();
    auto *page = h.openPage();
    QVERIFY(page);
    // Resized with the page already open, so cards that are on show have to be laid out anew.
    h.window.resize(width, 860);
    QList<QWidget *> cards;
    // Serves as the wait's condition and as the collector. Each call runs the pending events,
    // fills cards afresh and tells whether they stand as the row expects, so after the wait cards
    // holds the result of the last call.
    const auto laidOut = [&] {
        QApplication::processEvents();
        cards.clear();
        // Visibility is judged up to the page only: hidden cards are left out, whatever the state
        // of the window round it.
        for (QWidget *w : page->findChildren<QWidget *>())
            if (auto *card = dynamic_cast<prm::PromotionCard *>(w); card && card->isVisibleTo(page)) cards << card;
        // The cloud's four samples. With fewer cards the layout is not finished, and the code
        // below reads up to cards[2].
        if (cards.size() < 4) return false;
        // findChildren does not go by position, so the cards are put in reading order: top row
        // first and, the page running from right to left, the larger x first within a row. In the
        // grid cards[0] is then the right card of the first row, cards[1] its left neighbour and
        // cards[2] the one under cards[0].
        std::sort(cards.begin(), cards.end(), [page](QWidget *a, QWidget *b) {
            const QPoint pa = a->mapTo(page, QPoint()), pb = b->mapTo(page, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() > pb.x();
        });
        const int top0 = cards[0]->mapTo(page, QPoint()).y(), top1 = cards[1]->mapTo(page, QPoint()).y();
        // In the grid the first two cards share a top, in one column the second lies lower. The
        // height belongs to the condition so that a layout still on its way does not end the wait.
        return grid ? top0 == top1 && cards[0]->height() == 180 : top0 < top1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(laidOut(), 5000);
    // The page stays under 900 even in the window of 1100, so the grid can only come from the
    // window's width.
    QVERIFY(page->width() < 900);
    // right() and bottom() of a QRect give the last pixel inside it, hence the - 1 in the gaps.
    // With a bottom of 279 and a next top of 292 the gap is 292 - 279 - 1 = 12.
    const QRect first(cards[0]->mapTo(page, QPoint()), cards[0]->size());
    if (grid) {
        const QRect beside(cards[1]->mapTo(page, QPoint()), cards[1]->size());
        const QRect below(cards[2]->mapTo(page, QPoint()), cards[2]->size());
        QCOMPARE(first.left() - beside.right() - 1, 12);
        QCOMPARE(below.top() - first.bottom() - 1, 12);
        for (QWidget *card : std::as_const(cards))
            QCOMPARE(card->height(), 180);
    } else {
        const QRect below(cards[1]->mapTo(page, QPoint()), cards[1]->size());
        QCOMPARE(below.top() - first.bottom() - 1, 8);
        // The card's own height is less than a grid cell, so a cell height kept from a wider
        // layout would fail here.
        QVERIFY(first.height() < 180);
    }
    if (width == 900) shootAll(&h.window, QStringLiteral("grid_900"));
}

// The first load is slowed down so that its placeholders can be looked at. The reloads in the
// second half run without delay against the cards then on show.
void PromotionsPagesTest::reloadsKeepTheCards() {
    Harness h;
    h.signIn();
    // The first load shows the count line and four cards to come, then the cards.
    h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/promotions"), 1500ms, 1, QStringLiteral("GET"));
    // The route is opened directly because openPage would wait for the promotions and so miss the
    // placeholders.
    h.view->router().go(QStringLiteral("/promotions"));
    auto *skeleton = h.waitFind<QWidget>(QStringLiteral("promotions_skeleton"));
    QVERIFY(skeleton);
    QTRY_VERIFY_WITH_TIMEOUT(skeleton->isVisible(), 5000);
    QCOMPARE(skeleton->findChildren<QWidget *>(QStringLiteral("promotion_card_skeleton")).size(), 4);
    shootAll(&h.window, QStringLiteral("loading"));
    // The same route once more; this time the helper waits until the four promotions have come.
    auto *page = h.openPage();
    QVERIFY(page);
    // The cards take the placeholders' place once the page has shown them.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The placeholders may be deleted or just hidden, and either will do. They are looked
            // up on every try, since the pointer from above may be gone by then.
            auto *shownSkeleton = h.find<QWidget>(QStringLiteral("promotions_skeleton"));
            return !shownSkeleton || !shownSkeleton->isVisible();
        }(),
        5000);
    QApplication::processEvents();
    // The sample autumn festival reads as the cloud holds its dates.
    const std::optional<prm::Promotion> autumn = shownNamed(page, QStringLiteral("جشنواره پاییزی"));
    QVERIFY(autumn);
    const QString dates = h.waitFind<QLabel>(QStringLiteral("promotion_card_dates_") + autumn->id)->text();
    QCOMPARE(dates, QStringLiteral("2025/9/23 تا 2025/12/21"));
    QVERIFY(h.find<QWidget>(QStringLiteral("promotion_card_calendar_") + autumn->id));
    const QStringList shown = namesOf(page->shownPromotions());
    // Taken after the placeholders have gone and pending events have run, or late work of the
    // first load would be counted against the reloads.
    const int widgets = page->findChildren<QWidget *>().size();

    // Counts the widgets made from here on. The number of the page's children alone would not show
    // a card that was dropped and replaced by another, and this counter alone would not show a
    // widget that was removed.
    apptest::WidgetsBuilt built;
    waitFor(h.lists().refreshList());
    waitFor(h.lists().refreshList());
    QApplication::processEvents();
    // deleteLater is carried out by a DeferredDelete event, which processEvents can leave waiting
    // here. Sending it by hand makes sure that widgets given up by the reloads are gone before the
    // children are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(built.count, 0);
    QCOMPARE(page->findChildren<QWidget *>().size(), widgets);
    QCOMPARE(namesOf(page->shownPromotions()), shown);
}

void PromotionsPagesTest::listReadsEveryPageAndSearchesIt() {
    Harness h;
    h.signIn();
    // The 25 promotions are made through the app's repository. With the four samples that gives
    // 29, more than one page of 20 and less than two.
    prm::PromotionsRepository &repo = h.lists().repository();
    for (int i = 1; i <= 25; ++i) {
        const Json body = Json::object(
            {{"name", QStringLiteral("طرح %1").arg(i).toStdString()},
             {"activation_type", "automatic"},
             {"rules", Json::array({Json::object({{"rule_type", "discount_order_pct"}, {"rule_value", "5"}})})}});
        waitFor(repo.createPromotion(body));
    }
    // Cleared after the promotions are made, so the requests judged below are those of the page
    // alone.
    h.cloud->fake().clearRequests();
    auto *page = h.openPage(29);
    QVERIFY(page);
    // Every page is read: the count is of all 29, and there is no more to load.
    QTRY_COMPARE_WITH_TIMEOUT(page->shownPromotions().size(), 29, 10000);
    QCOMPARE(h.waitFind<QLabel>(QStringLiteral("promotions_count"))->text(), QStringLiteral("۲۹ طرح ثبت شده"));
    QVERIFY(!h.find<QWidget>(QStringLiteral("promotions_more")));
    // Compares the query as raw text, so the order of its parameters counts too. Page 1 brings 20
    // of the 29 promotions and page 2 the other 9.
    const auto asked = [&](const QString &query) {
        for (const auto &r : h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/promotions"), QStringLiteral("GET")))
            if (QString::fromLatin1(r.rawQuery) == query) return true;
        return false;
    };
    QVERIFY(asked(QStringLiteral("page=1&per_page=20")) && asked(QStringLiteral("page=2&per_page=20")));
    // The search is matched here over the whole list, the sample code promotion
    // (made first) by its code in another case; the cloud is never asked to search.
    typeInto(h.find<QLineEdit>(QStringLiteral("promotions_search")), QStringLiteral(" WELCOME"));
    QTRY_COMPARE_WITH_TIMEOUT(page->shownPromotions().size(), 1, 10000);
    QCOMPARE(page->shownPromotions().first().name, QStringLiteral("کد خوش‌آمد"));
    // Goes through all list requests since the clearing and not just the last one: at no point may
    // the typing have sent a search.
    for (const auto &r : h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/promotions"), QStringLiteral("GET")))
        QVERIFY2(!r.rawQuery.contains("search"), r.rawQuery.constData());
    // Nothing found: the empty view.
    typeInto(h.find<QLineEdit>(QStringLiteral("promotions_search")), QStringLiteral("zzz"));
    // The empty view here comes from the search alone, as the list behind it still holds its
    // promotions.
    QVERIFY(h.waitFind<QLabel>(QStringLiteral("promotions_empty_title")));
    shootAll(&h.window, QStringLiteral("empty"));
}

// A failed load: one banner, its title before the error's text, no retry
// button; a pull tries again.
void PromotionsPagesTest::aFailedLoadShowsOneBanner() {
    Harness h;
    h.signIn();
    // With -1 the fault stays until clearFaults below. A fault that worked once would let a second
    // load through and could hide the banner.
    h.cloud->fake().failNext(QStringLiteral("/v1/vendor/promotions"), 500, -1, {}, QStringLiteral("GET"));
    // No promotion can come, so none is waited for; the default of 4 would use up its ten seconds
    // first.
    auto *page = h.openPage(0);
    QVERIFY(page);
    auto *banner = h.waitFind<QWidget>(QStringLiteral("promotions_error_banner"));
    QVERIFY(banner);
    auto *bannerText = banner->findChild<QLabel *>();
    QVERIFY(bannerText);
    const QString title = QStringLiteral("خطا در بارگذاری پروموشن‌ها: ");
    // The title comes first, and the greater length shows that the error's own text follows it,
    // whatever its words are.
    QVERIFY2(bannerText->text().startsWith(title) && bannerText->text().size() > title.size(),
             qPrintable(bannerText->text()));
    // No second error view may stand beside the banner, so the failure is told once.
    QVERIFY(!h.find<QWidget>(QStringLiteral("promotions_error")));
    shootAll(&h.window, QStringLiteral("load_failed"));
    h.cloud->fake().clearFaults();
    auto *pull = h.find<QiroRefreshIndicator>(QStringLiteral("promotions_refresh"));
    if (!pull) pull = page->findChild<QiroRefreshIndicator *>();
    QVERIFY(pull);
    // Runs the reload that a pull would start and returns when it has ended. With the fault
    // cleared the promotions come back and the banner has to go.
    waitFor(pull->refresh());
    QTRY_VERIFY_WITH_TIMEOUT(page->shownPromotions().size() >= 4, 10000);
    QVERIFY(!h.find<QWidget>(QStringLiteral("promotions_error_banner")));
}

void PromotionsPagesTest::filterSheetAndChipsAskTheCloud() {
    Harness h;
    h.signIn();
    auto *page = h.openPage();
    QVERIFY(page);
    // Drops the requests of opening the page, so what is looked at below was caused by the chip
    // and the sheet.
    h.cloud->fake().clearRequests();
    press(h.waitFind<QWidget>(QStringLiteral("promotions_chip_code")));
    press(h.waitFind<QWidget>(QStringLiteral("promotions_filter")));
    // The shared filter sheet, starting at the type in force.
    auto *sheet = h.waitFind<QiroFilterBottomSheet>(QStringLiteral("qiro_filter_bottom_sheet"));
    QVERIFY(sheet);
    // The chip's choice is already in the sheet, so chip row and sheet have to work on one shared
    // filter.
    QCOMPARE(sheet->values().value(QStringLiteral("activationType")).toString(), QStringLiteral("code"));
    sheet->setValue(QStringLiteral("status"), QStringLiteral("inactive"));
    shootAll(&h.window, QStringLiteral("filter"));
    press(sheet->applyButton());
    // Only the last request is judged, because the chip alone has already caused one without a
    // status. Both parameters together show that applying the sheet kept the chip's type.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const auto asked =
                h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/promotions"), QStringLiteral("GET"));
            return !asked.isEmpty() && asked.last().queryValue(u"activation_type") == QLatin1String("code") &&
                   asked.last().queryValue(u"is_active") == QLatin1String("false");
        }(),
        10000);
    // The header's shared search bar marks two filters; the chip row shows the type.
    QVERIFY(page->searchBar()->isFilterActive());
    // Type and status count one each. The type counts although it was chosen by the chip and not
    // in the sheet.
    QCOMPARE(h.lists().filter().activeCount(), 2);
    QVERIFY(h.find<AppSelectableChip>(QStringLiteral("promotions_chip_code"))->isSelected());
    QVERIFY(!h.find<AppSelectableChip>(QStringLiteral("promotions_chip_all"))->isSelected());
    // None of the four samples is an inactive promotion by code, so the list is empty under this
    // filter.
    QTRY_COMPARE_WITH_TIMEOUT(page->shownPromotions().size(), 0, 10000);
    // The filter outlives the page; the clear brings everything back.
    h.view->router().go(QStringLiteral("/dashboard"));
    // The page is looked up anew after the trip to the dashboard. No promotion is expected yet,
    // since the filter kept outside the page still hides all four.
    page = h.openPage(0);
    QVERIFY(page);
    QCOMPARE(h.lists().filter().activationType, QStringLiteral("code"));
    press(h.waitFind<QWidget>(QStringLiteral("promotions_filter")));
    sheet = h.waitFind<QiroFilterBottomSheet>(QStringLiteral("qiro_filter_bottom_sheet"));
    QVERIFY(sheet);
    QCOMPARE(sheet->values().value(QStringLiteral("status")).toString(), QStringLiteral("inactive"));
    // The reset takes effect without a press on apply: the four promotions return, the bar loses
    // its mark and the chip row goes back to "all".
    press(sheet->resetButton());
    QTRY_COMPARE_WITH_TIMEOUT(page->shownPromotions().size(), 4, 10000);
    QVERIFY(!page->searchBar()->isFilterActive());
    QVERIFY(h.find<AppSelectableChip>(QStringLiteral("promotions_chip_all"))->isSelected());
}

void PromotionsPagesTest::withoutTheMenusRightOnlyTheNotice() {
    Harness h;
    h.signIn(standin::kWaiterPhone);
    // openPage is not used because it would wait for promotions that this user does not get to
    // see.
    h.view->router().go(QStringLiteral("/promotions"));
    auto *page = h.waitFind<prm::PromotionsListPage>(QStringLiteral("promotions_page"));
    QVERIFY(page);
    QVERIFY(h.waitFind<QWidget>(QStringLiteral("promotions_unauthorized")));
    // Looked for once the notice is there, so their absence does not merely mean that the page was
    // still being built.
    QVERIFY(!h.find<QWidget>(QStringLiteral("promotions_search")));
    QVERIFY(!h.find<SpeedDialRegistrar>(QStringLiteral("promotions_speed_dial")));
}

// The delete leaves the list at once and reaches the cloud only when the undo
// window ends; a reload answering meanwhile does not bring the promotion
// back; undo, or a refused delete, puts it back where it stood.
void PromotionsPagesTest::deleteWaitsForItsUndo_data() {
    // The ending chooses the branch taken once the delete is waiting, and fromForm where the
    // delete is asked: in the form or in the card's options. The checks between those two points
    // are the same for all rows.
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("fromForm");
    QTest::newRow("undone") << "undo" << false;
    QTest::newRow("committed") << "commit" << false;
    QTest::newRow("refused by the cloud") << "refused" << false;
    QTest::newRow("committed from the form's danger zone") << "commit" << true;
}

// The order of events matters. A slow reload is started first, the delete is asked while its
// answer is on the way, and that answer still holds the promotion. Only then does the row's ending
// follow, since each ending needs a delete that is still waiting.
void PromotionsPagesTest::deleteWaitsForItsUndo() {
    QFETCH(QString, ending);
    QFETCH(bool, fromForm);
    Harness h;
    h.signIn();
    auto *page = h.openPage();
    QVERIFY(page);
    const QStringList before = namesOf(page->shownPromotions());
    // The second promotion, with others on both sides. One from either end could return to its
    // place merely by being put in front or appended.
    const prm::Promotion gone = page->shownPromotions().at(1);
    const QString list = QStringLiteral("/v1/vendor/promotions");
    const QString one = list + u'/' + gone.id;
    // A reload on its way, answered after the delete was asked.
    h.cloud->fake().delayNext(list, 600ms, 1, QStringLiteral("GET"));
    bool reloaded = false;
    // A coroutine lambda keeps its captures in the lambda object and not in the coroutine's frame.
    // Held in a local of the test, the object is still there after the co_await, when reloaded is
    // set through its reference.
    const auto reload = [&h, &reloaded]() -> QCoro::Task<void> {
        co_await h.lists().refreshList();
        reloaded = true;
    };
    qiro::common::spawn(reload, QStringLiteral("reload"));
    QVERIFY(h.cloud->fake().waitForRequest(list, 5000));

    if (fromForm) {
        // The form's danger zone asks with the shared confirm dialog, naming the promotion.
        page->openEdit(gone);
        press(h.waitFind<QWidget>(QStringLiteral("promotion_form_delete")));
        AppConfirmDialog *ask = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // All widgets of the application are gone through, so the dialog is found whatever
                // its parent is. Hidden ones are passed over, so one that is not on show cannot be
                // taken.
                for (QWidget *w : QApplication::allWidgets())
                    if (auto *d = qobject_cast<AppConfirmDialog *>(w); d && d->isVisible()) ask = d;
                return ask != nullptr;
            },
            5000));
        QVERIFY(ask->findChild<QLabel *>(QStringLiteral("app_confirm_dialog_message"))->text().contains(gone.name));
        // The spy is made before the press because the sheet may close while the press is still
        // running. wait() sees only signals that come after it starts, so the count is looked at
        // first.
        QSignalSpy closed(page, &prm::PromotionsListPage::sheetClosed);
        press(ask->confirmButton());
        QVERIFY(closed.count() > 0 || closed.wait(10000));
    } else {
        page->showOptions(gone);
        press(h.waitFind<QWidget>(QStringLiteral("promotion_menu_delete")));
        // The shared confirm sheet asks, in the danger style.
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("qiro_confirm_ok")));
        press(h.find<QWidget>(QStringLiteral("qiro_confirm_ok")));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!namesOf(page->shownPromotions()).contains(gone.name), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(reloaded, 10000);
    // Checked again after the slow reload was answered: its list still holds the promotion, and
    // the waiting delete has to keep it hidden.
    QVERIFY(!namesOf(page->shownPromotions()).contains(gone.name));
    QVERIFY(h.cloud->fake().requestsTo(one, QStringLiteral("DELETE")).isEmpty());
    const PendingDeleteAction *pending = h.root().undoDeleteManager().pendingAction();
    QVERIFY(pending);
    QCOMPARE(pending->entityId, gone.id);

    if (ending == QLatin1String("undo")) {
        h.root().undoDeleteManager().undo(pending->id);
        // Back at once and in its old place, before any reload could have brought it.
        QCOMPARE(namesOf(page->shownPromotions()), before);
        // Nothing is deleted later, and a reload keeps it.
        h.clock.advance(UndoDeleteManager::kCommitBackstop + 500ms);
        // The clock has been moved past the commit time by now, so a delete that was still armed
        // would have gone out. The reload then shows that the cloud has kept the promotion in the
        // same place.
        waitFor(h.lists().refreshList());
        QCOMPARE(namesOf(page->shownPromotions()), before);
        QVERIFY(h.cloud->fake().requestsTo(one, QStringLiteral("DELETE")).isEmpty());
        return;
    }
    // Set up for a single DELETE, so other requests are answered as usual and the reload further
    // down shows the cloud's real state.
    if (ending == QLatin1String("refused"))
        h.cloud->fake().failNext(one, 409, 1, R"({"message":"این پروموشن در سفارش باز استفاده شده است"})",
                                 QStringLiteral("DELETE"));
    // The harness's clock is moved by hand past the time at which a waiting delete is sent, so the
    // test does not have to sit through it.
    h.clock.advance(UndoDeleteManager::kCommitBackstop + 500ms);
    // The form read the promotion on the same path: count the DELETE itself.
    QTRY_COMPARE_WITH_TIMEOUT(h.cloud->fake().requestsTo(one, QStringLiteral("DELETE")).size(), 1, 10000);
    if (ending == QLatin1String("refused")) {
        // The promotion returns and the toast appears only after the refusal has been answered, so
        // both are polled. The comparison with before also demands the old place.
        QTRY_COMPARE_WITH_TIMEOUT(namesOf(page->shownPromotions()), before, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!errorToasts(&h.window).isEmpty(), 10000);
        // Kept on the cloud, and no longer held back from a reload.
        waitFor(h.lists().refreshList());
        QCOMPARE(namesOf(page->shownPromotions()), before);
        return;
    }
    // The manager has to let go of the action before the reload. After that the promotion is
    // missing because the cloud no longer has it and not because it is being held back.
    QTRY_VERIFY_WITH_TIMEOUT(!h.root().undoDeleteManager().pendingAction(), 10000);
    waitFor(h.lists().refreshList());
    QStringList after = before;
    after.removeAll(gone.name);
    QCOMPARE(namesOf(page->shownPromotions()), after);
}

// The cloud refuses the switch: the card shows its old state again, and the
// refusal's own text is on the error toast.
void PromotionsPagesTest::refusedSwitchGoesBack() {
    Harness h;
    h.signIn();
    auto *page = h.openPage();
    QVERIFY(page);
    // The first card with a switch (an ended promotion has none).
    std::optional<prm::Promotion> found;
    // The lambda is called on the spot each time the macro tries. It fills found when it succeeds,
    // which is what allows found to be dereferenced after the wait.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const prm::Promotion &p : page->shownPromotions())
                if (h.find<AppSwitch>(QStringLiteral("promotion_card_switch_") + p.id)) {
                    found = p;
                    return true;
                }
            return false;
        }(),
        10000);
    const prm::Promotion shown = *found;
    const QString one = QStringLiteral("/v1/vendor/promotions/") + shown.id;
    const QByteArray refusal =
        R"({"message":"پروموشن منقضی‌شده را نمی‌توان فعال کرد"})";
    h.cloud->fake().failNext(one, 422, 1, refusal, QStringLiteral("PUT"));
    auto *toggle = h.waitFind<AppSwitch>(QStringLiteral("promotion_card_switch_") + shown.id);
    QVERIFY(toggle);
    // Switch and record agree before the test begins, which gives the same comparison at the end
    // its meaning.
    QCOMPARE(toggle->value(), shown.isActive);
    toggle->toggle();
    QVERIFY(h.cloud->fake().waitForRequest(one, 10000));
    // The request asks for the opposite of the state shown. The switch really did turn, so its
    // going back later comes from the refusal.
    QCOMPARE(sorted(h.bodiesTo(one, QStringLiteral("PUT")).last()),
             shown.isActive ? QStringLiteral(R"({"is_active":false})") : QStringLiteral(R"({"is_active":true})"));
    QTRY_VERIFY_WITH_TIMEOUT(!errorToasts(&h.window).isEmpty(), 10000);
    // The part before the "|" is the app's own title, the part behind it the message from the
    // refusal's body, word for word.
    QCOMPARE(
        errorToasts(&h.window).last(),
        QStringLiteral(
            "خطا در تغییر وضعیت پروموشن|پروموشن منقضی‌شده را نمی‌توان فعال کرد"));
    // For a promotion that has left the list this gives the opposite state, so a vanished card
    // fails the comparison below.
    const auto now = [&] {
        for (const prm::Promotion &p : page->shownPromotions())
            if (p.id == shown.id) return p.isActive;
        return !shown.isActive;
    };
    QCOMPARE(now(), shown.isActive);
    // Looked up again, because the card may have been rebuilt when its state went back.
    toggle = h.waitFind<AppSwitch>(QStringLiteral("promotion_card_switch_") + shown.id);
    QVERIFY(toggle);
    QCOMPARE(toggle->value(), shown.isActive);
    shootAll(&h.window, QStringLiteral("switch_refused"));
}

// The edit form whose promotion did not load offers no save, and a save
// asked anyway sends nothing; a retry that loads it makes it a form again.
void PromotionsPagesTest::formWhoseLoadFailedCannotSave() {
    Harness h;
    h.signIn();
    auto *page = h.openPage();
    QVERIFY(page);
    const prm::Promotion shown = page->shownPromotions().first();
    const QString one = QStringLiteral("/v1/vendor/promotions/") + shown.id;
    // Fails the reading of this one promotion until clearFaults. The list has another path and is
    // not touched, so the page behind the sheet stays as it was.
    h.cloud->fake().failNext(one, 500, -1, {}, QStringLiteral("GET"));
    page->openEdit(shown);
    auto *form = h.waitFind<prm::PromotionFormSheet>(QStringLiteral("promotion_form"));
    QVERIFY(form);
    QVERIFY(h.waitFind<QLabel>(QStringLiteral("promotion_form_error")));
    // The loading has ended, in an error. A form still loading could lack the button as well, and
    // the checks below would then prove nothing.
    QVERIFY(!form->isLoading());
    // The shell's floating button keeps off the sheet.
    QVERIFY(!h.root().fabVisibility().value());
    QVERIFY(!h.find<QWidget>(QStringLiteral("promotion_form_save")));
    QVERIFY(!h.find<QWidget>(QStringLiteral("promotion_form_name")));
    shootAll(&h.window, QStringLiteral("form_load_failed"));
    // save() is called directly because there is no button to press. A change is made first, so
    // "nothing changed" cannot be the reason why no PUT leaves.
    form->setEnd(std::nullopt);
    waitFor(form->save());
    QVERIFY(h.cloud->fake().requestsTo(one, QStringLiteral("PUT")).isEmpty());

    h.cloud->fake().clearFaults();
    press(h.waitFind<QWidget>(QStringLiteral("promotion_form_retry")));
    auto *name = h.waitFind<QLineEdit>(QStringLiteral("promotion_form_name"));
    QVERIFY(name);
    QCOMPARE(name->text(), shown.name);
    QVERIFY(!h.find<QWidget>(QStringLiteral("promotion_form_error")));
    // typeInto adds to the text already in the field, so the name becomes the old one with this
    // word behind it, as the body below shows.
    typeInto(name, QStringLiteral(" ویژه"));
    press(h.find<QWidget>(QStringLiteral("promotion_form_save")));
    QTRY_COMPARE_WITH_TIMEOUT(h.bodiesTo(one, QStringLiteral("PUT")).size(), 1, 10000);
    QCOMPARE(QString::fromStdString(h.bodiesTo(one, QStringLiteral("PUT")).first()["name"].get<std::string>()),
             shown.name + QStringLiteral(" ویژه"));
    QTRY_VERIFY_WITH_TIMEOUT(page->sheet() == nullptr, 10000);
    // The floating button was hidden while the sheet was open and has to come back with its
    // closing.
    QVERIFY(h.root().fabVisibility().value());
    // The sheet closes on the reloaded list, which shows the new name; no toast.
    QVERIFY(shownNamed(page, shown.name + QStringLiteral(" ویژه")));
    for (QiroToastItem *t : QiroToast::visibleToasts(&h.window))
        QVERIFY2(t->kind() != ToastKind::success, qPrintable(t->accessibleDescription()));
}

// The condition's type is a picker without search; a food is chosen from the
// menu's foods, searched, each with its base price under its name.
void PromotionsPagesTest::conditionPickersOfferTheMenu() {
    Harness h;
    h.signIn();
    auto *page = h.openPage();
    QVERIFY(page);
    page->openAdd();
    QVERIFY(h.waitFind<prm::PromotionFormSheet>(QStringLiteral("promotion_form")));
    press(h.waitFind<QWidget>(QStringLiteral("promotion_form_add_rule")));
    auto *dialog = h.waitFind<prm::PromotionRuleDialog>(QStringLiteral("promotion_rule_dialog"));
    QVERIFY(dialog);
    auto *type = h.find<AppSelectInputField>(QStringLiteral("promotion_rule_type"));
    QVERIFY(type);
    // The number of condition types on offer. A type added to or dropped from the dialog has to be
    // followed here.
    QCOMPARE(type->items().size(), 9);
    auto picking = type->openModal();
    SearchSelectDialogView *picker = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (picker = SearchSelectDialog::topView(&h.window)) != nullptr; }, 5000));
    QVERIFY(!picker->hasSearchBox());
    picker->toggleSelection(QStringLiteral("food_id"));
    waitFor(std::move(picking));
    // The field for the food belongs to the type just chosen, and its foods may still be loading.
    // So the wait asks for the field and for a list that is not empty.
    AppSelectInputField *food = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            food = h.find<AppSelectInputField>(QStringLiteral("promotion_rule_choice"));
            return food && !food->items().isEmpty();
        },
        10000));
    const SearchSelectItem first = food->items().first();
    // The subtitle is the price, ending in the word for toman. Zero is ruled out because it would
    // also be the look of a price that was not read.
    QVERIFY2(first.subtitle.endsWith(QStringLiteral(" تومان")) && first.subtitle != QStringLiteral("۰ تومان"),
             qPrintable(first.subtitle));
    auto choosing = food->openModal();
    // picker still points at the dialog for the type, so it is set again for the one just opened.
    QVERIFY(QTest::qWaitFor([&] { return (picker = SearchSelectDialog::topView(&h.window)) != nullptr; }, 5000));
    QVERIFY(picker->hasSearchBox());
    picker->setSearchText(first.label);
    // Asks only that the food is among the results, since other foods may contain the same words.
    QVERIFY(picker->shownValues().contains(first.value));
    picker->toggleSelection(first.value);
    waitFor(std::move(choosing));
    shootAll(&h.window, QStringLiteral("rule_food"));
    press(h.find<QWidget>(QStringLiteral("promotion_rule_ok")));
    auto *row = h.waitFind<QLabel>(QStringLiteral("promotion_form_rule_0"));
    QVERIFY(row);
    // The row shows the food by the name it had in the picker and not by the value that was
    // toggled.
    QCOMPARE(row->text(), QStringLiteral("غذای: ") + first.label);
}

// The codes list is as high as its rows up to 250, and scrolls past that.
void PromotionsPagesTest::codesListHoldsItsRows_data() {
    QTest::addColumn<int>("codes");
    QTest::addColumn<bool>("scrolls");
    // One row stays below the list's greatest height and twelve go past it, so the table covers
    // both sides of the limit.
    QTest::newRow("one code") << 1 << false;
    QTest::newRow("twelve codes") << 12 << true;
}

void PromotionsPagesTest::codesListHoldsItsRows() {
    QFETCH(int, codes);
    QFETCH(bool, scrolls);
    Harness h;
    h.signIn();
    auto *page = h.openPage();
    QVERIFY(page);
    // A copy of a shown promotion is given made-up codes and handed to the sheet, which lists what
    // it is given. The codes need not exist on the cloud, and the page's own list is not changed.
    prm::Promotion promotion = page->shownPromotions().first();
    promotion.codes.clear();
    for (int i = 0; i < codes; ++i)
        promotion.codes << prm::PromotionCode{QStringLiteral("pc-%1").arg(i), QStringLiteral("CODE%1").arg(i)};
    page->openCodes(promotion);
    auto *scroll = h.waitFind<QScrollArea>(QStringLiteral("promotion_codes_scroll"));
    QVERIFY(scroll);
    QWidget *row = h.waitFind<QWidget>(QStringLiteral("promotion_code_pc-0"));
    QVERIFY(row);
    // The row gets its height from the layout, so it has to be laid out before the list is
    // measured against it.
    QTRY_VERIFY_WITH_TIMEOUT(row->isVisible() && row->height() > 0, 5000);
    QVERIFY(scroll->height() <= prm::PromotionCodesSheet::kListMaxHeight);
    // The list has to hold at least one whole row; squeezed to nothing it would still pass the
    // upper bound above.
    QVERIFY2(scroll->height() >= row->height(), qPrintable(QString::number(scroll->height())));
    // Works both ways: the list is at its greatest height exactly when the row says it scrolls.
    // The next line makes the same demand of the content, which must be taller than the viewport
    // then and only then.
    QCOMPARE(scroll->height() == prm::PromotionCodesSheet::kListMaxHeight, scrolls);
    QCOMPARE(scroll->widget()->height() > scroll->viewport()->height(), scrolls);
    shootAll(&h.window, QStringLiteral("codes_%1").arg(codes));
}

void PromotionsPagesTest::saveStaysUnderTheScrollingForm_data() {
    // The widths lie on either side of the 900 at which the cards change their layout, so the
    // button's place is checked in a wide and in a narrow window.
    QTest::addColumn<int>("width");
    QTest::addRow("wide") << 1400;
    QTest::addRow("narrow") << 850;
}

// The form scrolls under its save button, which stays in the window; a question
// standing in place of the form takes the button away with the form.
void PromotionsPagesTest::saveStaysUnderTheScrollingForm() {
    QFETCH(int, width);
    Harness h;
    // Set before the sign-in, so that everything opened afterwards is built at this size.
    h.window.resize(width, 871);
    h.signIn();
    auto *page = h.openPage();
    QVERIFY(page);
    page->openEdit(page->shownPromotions().first());
    auto *form = h.waitFind<prm::PromotionFormSheet>(QStringLiteral("promotion_form"));
    QVERIFY(form);
    QVERIFY(QTest::qWaitFor(
        [&] { return !form->isLoading() && h.find<QLineEdit>(QStringLiteral("promotion_form_name")); }, 10000));
    QApplication::processEvents();
    auto *scroll = h.find<QScrollArea>(QStringLiteral("promotions_sheet_scroll"));
    QVERIFY(scroll);
    // The page has slid in to its place.
    QTRY_COMPARE(page->mapTo(&h.window, QPoint(0, 0)).x(), 0);
    QApplication::processEvents();
    QScrollBar *bar = scroll->verticalScrollBar();
    // A form that fits would leave the maximum at 0. The three positions below would then be one
    // and the same, and the test would pass without showing anything.
    QVERIFY2(bar->maximum() > 0, "the form fits without scrolling; nothing to show");
    // Button, viewport and fields have different parents, so their places are compared in the
    // window's coordinates.
    const auto inWindow = [&](QWidget *w) { return QRect(w->mapTo(&h.window, QPoint(0, 0)), w->size()); };
    const QRect windowRect = h.window.rect();
    QRect saveAt;
    // Top, middle and end of the scroll range. The button is looked up at each stop, and has to be
    // visible, inside the window and below the viewport each time.
    for (const int to : {0, bar->maximum() / 2, bar->maximum()}) {
        bar->setValue(to);
        QApplication::processEvents();
        auto *save = h.find<QWidget>(QStringLiteral("promotion_form_save"));
        QVERIFY(save && save->isVisible());
        const QRect at = inWindow(save);
        const QRect viewport = inWindow(scroll->viewport());
        // The first stop sets the reference. At the other two the button has to cover exactly the
        // same pixels.
        if (saveAt.isNull()) saveAt = at;
        QCOMPARE(at, saveAt);
        QVERIFY2(windowRect.contains(at), qPrintable(QStringLiteral("%1 %2").arg(at.y()).arg(at.bottom())));
        // Under the scrolling body, not on it.
        QVERIFY2(at.top() > viewport.bottom(), qPrintable(QStringLiteral("save %1..%2, body %3..%4")
                                                              .arg(at.top())
                                                              .arg(at.bottom())
                                                              .arg(viewport.top())
                                                              .arg(viewport.bottom())));
    }
    // The body did scroll: the name moved out of sight above.
    QVERIFY(
        !inWindow(scroll->viewport()).intersects(inWindow(h.find<QLineEdit>(QStringLiteral("promotion_form_name")))));
    shootAll(&h.window, QStringLiteral("form_footer"));

    // The condition dialog is a modal dialog over the form: a tap outside it closes it with no rule,
    // and the form and its button stay where they were.
    bar->setValue(0);
    // Noted before the dialog opens, so that closing it can be shown to add no rule and to leave
    // the form's dirty flag as it was.
    const qsizetype rules = form->draft().rules.size();
    const bool dirty = form->isDirty();
    press(h.waitFind<QWidget>(QStringLiteral("promotion_form_add_rule")));
    auto *dialog = h.waitFind<prm::PromotionRuleDialog>(QStringLiteral("promotion_rule_dialog"));
    QVERIFY(dialog);
    QiroModalRoute *route = QiroModalRoute::of(dialog);
    QVERIFY(route && route->options().presentation == QiroModalPresentation::dialog);
    QVERIFY(h.find<QWidget>(QStringLiteral("promotion_form_save")));
    // The amount is one that OK would accept, as in the first test. A dialog that confirmed on
    // closing would therefore add a rule and be noticed.
    typeInto(h.find<QLineEdit>(QStringLiteral("promotion_rule_number")), QStringLiteral("۱۰۰٬۰۰۰"));
    // The click waits for the opening animation to end, so the dialog has reached its final place.
    QTRY_VERIFY(route->animationValue() >= 1.0);
    // The route takes the clicks round the dialog as well, and its corner lies outside the dialog
    // itself, so this is the tap beside it.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(2, 2));
    QTRY_VERIFY(!h.find<QWidget>(QStringLiteral("promotion_rule_dialog")));
    QCOMPARE(form->draft().rules.size(), rules);
    QCOMPARE(form->isDirty(), dirty);
    QTRY_VERIFY(h.find<QWidget>(QStringLiteral("promotion_form_save")));

    // "انصراف" closes it the same way: a typed value is no condition.
    press(h.waitFind<QWidget>(QStringLiteral("promotion_form_add_rule")));
    QVERIFY(h.waitFind<prm::PromotionRuleDialog>(QStringLiteral("promotion_rule_dialog")));
    typeInto(h.find<QLineEdit>(QStringLiteral("promotion_rule_number")), QStringLiteral("۱۰۰٬۰۰۰"));
    auto *cancel = h.find<QAbstractButton>(QStringLiteral("promotion_rule_cancel"));
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("انصراف"));
    press(cancel);
    QTRY_VERIFY(!h.find<QWidget>(QStringLiteral("promotion_rule_dialog")));
    QCOMPARE(form->draft().rules.size(), rules);
    QCOMPARE(form->isDirty(), dirty);
    QTRY_VERIFY(h.find<QWidget>(QStringLiteral("promotion_form_save")));
}

void PromotionsPagesTest::cardChipsTakeTheShownTheme_data() {
    // In the first row the dark theme is in force when the cards are built. In the second the
    // cards are already on show under the earlier theme, and their chips have to take the new
    // colours.
    QTest::addColumn<bool>("switchAfterOpen");
    QTest::newRow("dark before the page opens") << false;
    QTest::newRow("dark switched on an open page") << true;
}

// A card is built before it joins the page, so its coloured chips must not keep
// the colours of whatever theme a widget without a window reads.
void PromotionsPagesTest::cardChipsTakeTheShownTheme() {
    QFETCH(bool, switchAfterOpen);
    Harness h;
    h.signIn();
    // The theme is applied once per row, either here or after the page has opened. Both ways lead
    // to the same checks.
    if (!switchAfterOpen) AppTheme::apply(&h.window, AppTheme::dark());
    auto *page = h.openPage();
    QVERIFY(page);
    QApplication::processEvents();
    if (switchAfterOpen) AppTheme::apply(&h.window, AppTheme::dark());
    const ThemeHueColors &d = AppTheme::dark().hues;
    // The hues of the dark theme. Each chip picks its own, so the check asks whether its colour is
    // one of these and not for a certain one.
    const QList<QColor> darkHues{d.amber, d.orange, d.violet,  d.purple, d.indigo, d.sky,
                                 d.teal,  d.green,  d.emerald, d.rose,   d.slate};
    // Collects the chips that have an accent and are visible on the page. A chip without one has
    // no hue to compare, and the loop below dereferences accent(), so it has to be set.
    const auto accented = [&] {
        QList<AppStatusChip *> out;
        for (AppStatusChip *chip : page->findChildren<AppStatusChip *>())
            if (chip->accent() && chip->isVisibleTo(page)) out << chip;
        return out;
    };
    // Demands several chips first, because the loop after it would pass on an empty list. The
    // chips are collected again for that loop, since a change of theme may have rebuilt them.
    QTRY_VERIFY_WITH_TIMEOUT(accented().size() >= 6, 5000);
    for (AppStatusChip *chip : accented())
        QVERIFY2(darkHues.contains(*chip->accent()),
                 qPrintable(chip->objectName() + QStringLiteral(" keeps ") + chip->accent()->name()));
}

// Supplies main() with the application object that the widgets need. The moc file has to follow
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(PromotionsPagesTest)
#include "tst_promotions_pages.moc"
