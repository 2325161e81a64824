// Promotion records as the cloud sends them, the list's query, the bodies the
// form and the codes sheet send (a cleared date, message or note as null on
// an edit, the maximum only for a percent, dates as UTC with "Z"), the
// condition dialog's values and the card's texts.

#include <QTimeZone>
#include <QtTest>

#include "features/promotions/data/promotion_models.h"
#include "features/promotions/presentation/promotion_card.h"

using namespace qiro::app::promotions;
using Json = qiro::app::Json;

namespace {

// Starts from a record with id, vendor_id and name, which the parser takes as it stands (cardTexts
// reads it bare), then copies each key of extra over it. A key present in both comes from extra,
// which is how searchMatches gives its records their own ids. Keys can be replaced or added here
// but not left out, so refusesBrokenRecords writes its records whole.
Json promotionJson(Json extra = Json::object()) {
    Json j = Json::object({{"id", "prm-1"}, {"vendor_id", "vnd-1"}, {"name", "تخفیف"}});
    for (auto &[k, v] : extra.items())
        j[k] = v;
    return j;
}

// Sorted keys make the text independent of the order in which a body was built. Expected strings
// therefore have to list their keys alphabetically at every level, and the form of a number counts
// too: 50000.0 and 50000 are different texts.
QString dumped(const Json &j) { return QString::fromStdString(qiro::common::json::dumpSorted(j)); }

} // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data fills the table for
// the slot it is named after, which then runs once per row. The class has no fields, so no test
// depends on what another left behind or on their order.
class PromotionsDataTest : public QObject {
    Q_OBJECT
private slots:
    void readsPromotions();
    void refusesBrokenRecords_data();
    void refusesBrokenRecords();
    void listRefusalsNameTheList_data();
    void listRefusalsNameTheList();
    void listQuery_data();
    void listQuery();
    void searchMatches_data();
    void searchMatches();
    void formBody_data();
    void formBody();
    void editClearsOnlyWhatWasEmptied();
    void valueRules_data();
    void valueRules();
    void loadedPromotionFillsTheForm();
    void conditionDialog_data();
    void conditionDialog();
    void codeBody_data();
    void codeBody();
    void cardTexts();
};

// One record mixes given, missing and oddly typed fields, so defaults and conversions are checked
// on the same parse. What must be refused instead of converted is in refusesBrokenRecords.
void PromotionsDataTest::readsPromotions() {
    const Promotion p = Promotion::fromJson(promotionJson(
        {{"display_priority", 2.7},
         {"starts_at", "2025-03-21T10:30:00.000Z"},
         {"ends_at", "2025-03-22T10:30:00"},
         {"rules", Json::array({Json::object({{"id", "r1"}, {"rule_type", "discount_order_pct"}, {"rule_value", 20}}),
                                Json::object({{"id", "r2"},
                                              {"rule_type", "min_order_amount"},
                                              {"rule_value", nullptr},
                                              {"max_discount_amount", 5000.0}})})},
         {"codes", Json::array({Json::object({{"id", "c1"}, {"code", "ABC10"}, {"uses_count", 3.9}})})}}));
    // Neither activation_type, is_public nor is_active is in the JSON above, so these three checks
    // pin down the defaults: automatic, public and active.
    QCOMPARE(p.activationType, QStringLiteral("automatic"));
    QVERIFY(p.isPublic);
    QVERIFY(p.isActive);
    // 2.7 was sent: the fraction is cut off, since rounding would give 3. The use count below
    // follows the same rule, 3.9 becoming 3.
    QCOMPARE(p.displayPriority, 2);
    // The rule's value arrives as the JSON number 20 and is kept as text.
    // loadedPromotionFillsTheForm sends it as a string, so both forms have to be readable. A null
    // value becomes an empty string.
    QCOMPARE(p.rules[0].ruleValue, QStringLiteral("20"));
    QCOMPARE(p.rules[1].ruleValue, QString());
    // The expected value is wrapped because QCOMPARE needs the same type on both sides; it also
    // makes the check fail when the cap has no value at all.
    QCOMPARE(p.rules[1].maxDiscountAmount, std::optional<double>(5000.0));
    QCOMPARE(p.codes[0].usesCount, 3);
    // A limit that was not sent stays without a value, so "no limit" can be told from a limit of
    // zero.
    QVERIFY(!(p.codes[0].maxUsesTotal).has_value());
    // A zone designator gives an instant in UTC; without one it is local time.
    QCOMPARE(p.startsAt->timeSpec(), Qt::UTC);
    QCOMPARE(p.startsAt->toString(Qt::ISODate), QStringLiteral("2025-03-21T10:30:00Z"));
    // Only the time spec is compared here. The instant that 10:30 local time stands for depends on
    // the zone of the machine running the test.
    QCOMPARE(p.endsAt->timeSpec(), Qt::LocalTime);
    // Writing a code back names the limits it lacks as null and the is_active it was never given
    // as true. promotionCodeBody, used for adding a code, differs: it leaves a missing limit out.
    QCOMPARE(dumped(p.codes[0].toJson()),
             QStringLiteral(R"({"code":"ABC10","id":"c1","is_active":true,"max_uses_per_customer":null,)"
                            R"("max_uses_total":null,"uses_count":3})"));
    // An empty object is a valid analytics answer, and both totals read as zero from it, so a
    // missing figure is no error.
    const PromotionAnalytics none = PromotionAnalytics::fromJson(Json::object());
    QCOMPARE(none.totalOrders, 0);
    QCOMPARE(none.totalDiscountGiven, 0.0);
}

// Each row aims at one fault: a missing name, an object where the list of rules is due, a number
// among the codes, and a rule that has an id but no rule_type.
void PromotionsDataTest::refusesBrokenRecords_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("no name") << R"({"id":"p","vendor_id":"v"})";
    QTest::newRow("rules not a list") << R"({"id":"p","vendor_id":"v","name":"n","rules":{}})";
    QTest::newRow("codes not objects") << R"({"id":"p","vendor_id":"v","name":"n","codes":[1]})";
    QTest::newRow("rule without type") << R"({"id":"p","vendor_id":"v","name":"n","rules":[{"id":"r"}]})";
}

void PromotionsDataTest::refusesBrokenRecords() {
    QFETCH(QString, json);
    // Parsed outside the checked expression, so a typing error in a row's JSON raises the parser's
    // own exception and cannot pass for the expected one.
    const Json j = Json::parse(json.toStdString());
    // promotionsFromJson reads a list, hence the array round the record. One broken record makes
    // the whole call throw; the list does not come back shortened.
    QVERIFY_THROWS_EXCEPTION(PromotionParseError, promotionsFromJson(Json::array({j})));
}

// The messages are matched word for word, key name included. A value that is no array gets one
// text and an array with a wrong element another. In the second row the first code is good, so the
// check has to get as far as the 7 behind it.
void PromotionsDataTest::listRefusalsNameTheList_data() {
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a list") << R"({"rules":"r"})"
                                << "not a list: rules";
    QTest::newRow("an element not an object") << R"({"codes":[{"id":"c","code":"A"},7]})"
                                              << "not a list of objects: codes";
}

void PromotionsDataTest::listRefusalsNameTheList() {
    QFETCH(QString, extra);
    QFETCH(QString, message);
    // Stays empty when nothing is thrown, and the comparison at the end then fails. That is why no
    // separate check for the throw is needed.
    QString got;
    try {
        Promotion::fromJson(promotionJson(Json::parse(extra.toStdString())));
    } catch (const PromotionParseError &e) {
        got = QString::fromUtf8(e.what());
    }
    QCOMPARE(got, message);
}

// Each row holds a filter state with a page number and the complete query it must give. A filter
// at its neutral value, "all" for the type or no status, adds no key, while page and per_page
// stand in every row.
void PromotionsDataTest::listQuery_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("status"); // -1 none, 0 inactive, 1 active
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("query");
    QTest::newRow("everything") << "all" << -1 << "" << 1 << R"({"page":1,"per_page":20})";
    QTest::newRow("inactive codes") << "code" << 0 << "" << 1
                                    << R"({"activation_type":"code","is_active":false,"page":1,"per_page":20})";
    // The route takes no search: it is matched on the app's side.
    QTest::newRow("search, page 2") << "all" << 1 << "  ABC " << 2 << R"({"is_active":true,"page":2,"per_page":20})";
    QTest::newRow("blank search") << "display" << -1 << "   " << 1
                                  << R"({"activation_type":"display","page":1,"per_page":20})";
}

void PromotionsDataTest::listQuery() {
    QFETCH(QString, type);
    QFETCH(int, status);
    QFETCH(QString, search);
    QFETCH(int, page);
    QFETCH(QString, query);
    PromotionsFilterState f;
    f.activationType = type;
    f.searchQuery = search;
    // isActive is optional. With -1 it has to stay unset, so that is_active is missing from the
    // query; 0 sets it to false, which is a filter in its own right and is sent.
    if (status >= 0) f.isActive = status == 1;
    QCOMPARE(dumped(promotionsListQuery(f, page)), query);
}

// The records in searchMatches differ in the one field that holds their text: name, code, display
// message or internal note. Blanks round the search and the case of its letters do not count, so "
// ABC " finds the code abc10.
void PromotionsDataTest::searchMatches_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("code, blanks and case") << "  ABC " << QStringList{"prm-code"};
    QTest::newRow("name") << "تابستان" << QStringList{"prm-name"};
    QTest::newRow("display message") << "MENU" << QStringList{"prm-message"};
    QTest::newRow("internal note") << "staff" << QStringList{"prm-note"};
    // A "t" is in "On the menu" and in "For staff" but not in the Persian names or in abc10. Both
    // records match, and they have to come in the order of the input list.
    QTest::newRow("several, in order") << "t" << QStringList{"prm-message", "prm-note"};
    // A search of blanks trims to nothing and filters nothing, unlike the next row, where a real
    // text matches no record and the list is empty.
    QTest::newRow("blank keeps all") << "   " << QStringList{"prm-name", "prm-code", "prm-message", "prm-note"};
    QTest::newRow("none") << "zzz" << QStringList{};
}

void PromotionsDataTest::searchMatches() {
    QFETCH(QString, search);
    QFETCH(QStringList, found);
    // Every record overrides the id, so the outcome can be compared as a plain list of ids. That
    // comparison fixes order and count as well as membership.
    const QList<Promotion> all{
        Promotion::fromJson(promotionJson({{"id", "prm-name"}, {"name", "جشن تابستان"}})),
        Promotion::fromJson(
            promotionJson({{"id", "prm-code"}, {"codes", Json::array({{{"id", "cod-1"}, {"code", "abc10"}}})}})),
        Promotion::fromJson(promotionJson({{"id", "prm-message"}, {"display_message", "On the menu"}})),
        Promotion::fromJson(promotionJson({{"id", "prm-note"}, {"internal_note", "For staff"}}))};
    QStringList ids;
    for (const Promotion &p : matchPromotions(all, search))
        ids << p.id;
    QCOMPARE(ids, found);
}

// The columns are what the form's inputs hold, as raw text, and body is the whole request
// expected. Comparing it whole also catches a key that should not be there.
void PromotionsDataTest::formBody_data() {
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("discountType");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("max");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("withDates");
    QTest::addColumn<QString>("body");
    // These keys are the same in each row and stand next to each other in sorted order. Keys that
    // sort before them (activation_type, display_message, ends_at) are written ahead of base, and
    // those that sort after (rules, show_timer, starts_at) behind it.
    const QString base = QStringLiteral(R"("is_active":true,"is_public":true,"is_stackable":false,"name":"جشن",)");
    // With no cap, message or dates the body has no key for them, not even null. The discount's
    // value goes out as text, "20", also when it is a plain number.
    QTest::newRow("new with a name and 20")
        << false << "discount_order_pct"
        << "20"
        << ""
        << "" << false
        << QStringLiteral(R"({"activation_type":"automatic",)") + base +
               R"("rules":[{"rule_type":"discount_order_pct","rule_value":"20"}],"show_timer":false})";
    // The digits are Persian and the cap has a Persian thousands mark. The value leaves as the
    // string "20" but the cap as the number 50000.0, and the message loses the blanks at its ends.
    QTest::newRow("Persian digits and a cap")
        << false << "discount_order_pct"
        << "۲۰"
        << "۵۰٬۰۰۰"
        << " سلام " << false
        << QStringLiteral(R"({"activation_type":"automatic","display_message":"سلام",)") + base +
               R"("rules":[{"max_discount_amount":50000.0,"rule_type":"discount_order_pct","rule_value":"20"}],)"
               R"("show_timer":false})";
    // A cap typed for a percent still goes once a fixed type hides its input.
    QTest::newRow("fixed type keeps the hidden cap")
        << false << "discount_order_fixed"
        << "250000"
        << "50000"
        << "" << false
        << QStringLiteral(R"({"activation_type":"automatic",)") + base +
               R"("rules":[{"max_discount_amount":50000.0,"rule_type":"discount_order_fixed","rule_value":"250000"}],)"
               R"("show_timer":false})";
    // An edit of a promotion that had no message, note or dates sends none of them.
    QTest::newRow("edit leaves untouched blanks out")
        << true << "discount_item_pct"
        << "15"
        << ""
        << "" << false
        << QStringLiteral(R"({"activation_type":"automatic",)") + base +
               R"("rules":[{"rule_type":"discount_item_pct","rule_value":"15"}],"show_timer":false})";
    // Picked local times go out as UTC instants.
    QTest::newRow("dates as UTC with Z")
        << false << "discount_delivery_pct"
        << "50"
        << "30000"
        << "" << true
        << QStringLiteral(R"({"activation_type":"automatic","ends_at":"2025-03-22T12:00:00.000Z",)") + base +
               R"("rules":[{"max_discount_amount":30000.0,"rule_type":"discount_delivery_pct","rule_value":"50"}],)"
               R"("show_timer":false,"starts_at":"2025-03-21T11:00:00.000Z"})";
}

void PromotionsDataTest::formBody() {
    QFETCH(bool, editing);
    QFETCH(QString, discountType);
    QFETCH(QString, value);
    QFETCH(QString, max);
    QFETCH(QString, message);
    QFETCH(bool, withDates);
    QFETCH(QString, body);
    PromotionDraft d;
    // A draft filled by hand has no loaded values behind it, so even the editing row has nothing
    // to clear and its body holds no null. editClearsOnlyWhatWasEmptied covers a draft that was
    // loaded.
    d.editing = editing;
    // Given with blanks on both sides, while the expected bodies hold it without them: the name is
    // trimmed on its way out.
    d.name = QStringLiteral(" جشن ");
    d.discountType = discountType;
    d.discountValue = value;
    d.maxDiscount = max;
    d.displayMessage = message;
    // The start carries a zone and has to be converted; the end is UTC already and must pass
    // unchanged, 12:00 staying 12:00. Zones fixed here keep the expected texts the same whatever
    // zone the machine is in.
    if (withDates) {
        // 14:30 in Tehran (+03:30) is 11:00 UTC.
        const QTimeZone tehran(QByteArrayLiteral("Asia/Tehran"));
        d.startsAt = QDateTime(QDate(2025, 3, 21), QTime(14, 30), tehran);
        d.endsAt = QDateTime(QDate(2025, 3, 22), QTime(12, 0), Qt::UTC);
    }
    QCOMPARE(dumped(d.toBody()), body);
    // What goes out reads back as the same instant.
    if (withDates) {
        const Promotion back = Promotion::fromJson(promotionJson({{"starts_at", d.toBody()["starts_at"]}}));
        // QDateTime compares instants, so 11:00 UTC read back equals the 14:30 Tehran time it was
        // made from, though their clock times differ.
        QCOMPARE(*back.startsAt, *d.startsAt);
    }
}

// A loaded message, note and end the user emptied go as null, so the save
// really clears them; the untouched start goes back as it came.
void PromotionsDataTest::editClearsOnlyWhatWasEmptied() {
    // The draft has to come from fromPromotion, which knows what was loaded: null is sent for a
    // field that had a value and is blank now. The same blanks in a draft filled by hand are left
    // out of the body.
    PromotionDraft d =
        PromotionDraft::fromPromotion(Promotion::fromJson(promotionJson({{"display_message", "سلام"},
                                                                         {"internal_note", "برای صندوق"},
                                                                         {"starts_at", "2025-03-21T11:00:00.000Z"},
                                                                         {"ends_at", "2025-05-01T00:00:00.000Z"}})));
    // Blanks and not an empty string, since text made of blanks alone has to count as emptied too.
    d.displayMessage = QStringLiteral("  ");
    d.endsAt.reset();
    const Json body = d.toBody();
    // The key must be there and hold null; a body without it would say nothing about the message.
    // contains also has to come first because body is const, and operator[] on a const JSON object
    // must not be given a missing key.
    QVERIFY(body.contains("display_message") && body["display_message"].is_null());
    QVERIFY(body.contains("ends_at") && body["ends_at"].is_null());
    // value() with a null default turns a missing key into a failed comparison that shows both
    // sides, where reading it directly could not.
    QCOMPARE(body.value("internal_note", Json()), Json("برای صندوق"));
    QCOMPARE(body.value("starts_at", Json()), Json("2025-03-21T11:00:00.000Z"));
}

// An empty error means the value is accepted. The limit of 100 is inclusive and holds for percent
// types: 100 passes, 101 does not, and a fixed amount of 250000 is fine.
void PromotionsDataTest::valueRules_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");
    QTest::newRow("percent 100") << "discount_order_pct"
                                 << "100"
                                 << "";
    QTest::newRow("percent 101") << "discount_order_pct"
                                 << "101"
                                 << "حداکثر ۱۰۰ درصد";
    QTest::newRow("fixed 250000") << "discount_order_fixed"
                                  << "۲۵۰٬۰۰۰"
                                  << "";
    // Zero shares its message with text that is no number, while a blank value has a message of
    // its own, so the two cases must be told apart before the text is read as a number.
    QTest::newRow("zero") << "discount_order_fixed"
                          << "0"
                          << "مقدار نامعتبر است";
    QTest::newRow("blank") << "discount_item_pct"
                           << "  "
                           << "مقدار الزامی است";
    QTest::newRow("not a number") << "discount_item_pct"
                                  << "abc"
                                  << "مقدار نامعتبر است";
}

void PromotionsDataTest::valueRules() {
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QString, error);
    PromotionDraft d;
    d.discountType = type;
    d.discountValue = value;
    // valueError has no value for a good input; value_or turns that into the empty string the
    // table uses for "accepted".
    QCOMPARE(d.valueError().value_or(QString()), error);
}

// The cloud keeps the discount and its conditions in one rules list, and the form splits them. The
// discount rule r1 fills type, value and cap, and r2 is left as the only entry of the draft's
// rules. toBody joins them again with the discount in front.
void PromotionsDataTest::loadedPromotionFillsTheForm() {
    const Promotion p = Promotion::fromJson(promotionJson(
        {{"rules",
          Json::array({Json::object({{"id", "r1"},
                                     {"rule_type", "discount_order_pct"},
                                     {"rule_value", "15"},
                                     {"max_discount_amount", 5000.0}}),
                       Json::object({{"id", "r2"}, {"rule_type", "min_order_amount"}, {"rule_value", "100000"}})})}}));
    const PromotionDraft d = PromotionDraft::fromPromotion(p);
    QCOMPARE(d.discountType, QStringLiteral("discount_order_pct"));
    QCOMPARE(d.discountValue, QStringLiteral("15"));
    // The cap is a double, 5000.0, and becomes the text "5000" without decimals, as a user would
    // type it.
    QCOMPARE(d.maxDiscount, QStringLiteral("5000"));
    QCOMPARE(d.rules.size(), 1);
    // The record holds no label. It is made from the rule's type and value on loading, with
    // Persian digits and thousands marks.
    QCOMPARE(d.rules[0].displayLabel, QStringLiteral("حداقل خرید ۱۰۰٬۰۰۰ تومان"));
    // Adding a condition of a type already there replaces it in place.
    PromotionDraft e = d;
    // day_of_week is new and is appended, which makes two rules. min_order_amount is already at
    // place 0, so the second call changes that entry to "5" and the count stays two.
    e.putRule({QStringLiteral("day_of_week"), QStringLiteral("1"), std::nullopt, QStringLiteral("a")});
    e.putRule({QStringLiteral("min_order_amount"), QStringLiteral("5"), std::nullopt, QStringLiteral("b")});
    QCOMPARE(e.rules.size(), 2);
    QCOMPARE(e.rules[0].ruleValue, QStringLiteral("5"));
}

// number is what was typed; value and label are what the finished rule must carry. Rows with an
// error leave both empty because no rule comes out of them. In the "untouched" rows nothing was
// chosen, so they show the dialog's starting values.
void PromotionsDataTest::conditionDialog_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty amount") << "min_order_amount"
                                  << ""
                                  << ""
                                  << ""
                                  << "لطفاً مبلغ معتبری وارد کنید";
    QTest::newRow("Persian amount") << "min_order_amount"
                                    << "۵۰٬۰۰۰"
                                    << "50000"
                                    << "حداقل خرید ۵۰٬۰۰۰ تومان"
                                    << "";
    // Zero is refused like an empty field. The amount types share one message, and the item count
    // in the next row has its own.
    QTest::newRow("zero amount") << "max_order_amount"
                                 << "0"
                                 << ""
                                 << ""
                                 << "لطفاً مبلغ معتبری وارد کنید";
    QTest::newRow("zero items") << "min_item_count"
                                << "0"
                                << ""
                                << ""
                                << "لطفاً تعداد معتبری وارد کنید";
    // The label keeps an ASCII 3, unlike the amounts, whose labels show Persian digits.
    QTest::newRow("three items") << "min_item_count"
                                 << "3"
                                 << "3"
                                 << "حداقل 3 آیتم در سفارش"
                                 << "";
    // No day was picked, so this is the starting choice: the value 6, whose label reads Saturday.
    QTest::newRow("day untouched") << "day_of_week"
                                   << ""
                                   << "6"
                                   << "فقط روزهای شنبه"
                                   << "";
    QTest::newRow("delivery untouched") << "fulfillment_type"
                                        << ""
                                        << "delivery"
                                        << "فقط ارسال با پیک"
                                        << "";
    // The value is a small JSON text of its own, from 12:00 to 16:00 unless changed. Inside a
    // request body it is a string, so its quotes appear escaped there.
    QTest::newRow("window defaults") << "time_window"
                                     << ""
                                     << R"({"from":"12:00","to":"16:00"})"
                                     << "ساعت ۱۲:۰۰ الی ۱۶:۰۰"
                                     << "";
    // A category has no starting choice, so confirm refuses it when nothing is picked, while the
    // day and the delivery type go through untouched.
    QTest::newRow("no category") << "category_id"
                                 << ""
                                 << ""
                                 << ""
                                 << "لطفاً دسته‌بندی را انتخاب کنید";
}

void PromotionsDataTest::conditionDialog() {
    QFETCH(QString, type);
    QFETCH(QString, number);
    QFETCH(QString, value);
    QFETCH(QString, label);
    QFETCH(QString, error);
    RuleDialogValues v;
    v.setType(type);
    v.number = number;
    const RuleDialogValues::Outcome out = v.confirm();
    QCOMPARE(out.error, error);
    // confirm gives either a rule or an error: there is a rule exactly when the error is empty. A
    // row expecting an error thus also proves that no half-filled rule comes out.
    QCOMPARE(out.rule.has_value(), error.isEmpty());
    if (out.rule) {
        QCOMPARE(out.rule->ruleValue, value);
        QCOMPARE(out.rule->displayLabel, label);
        // A condition carries no cap; the maximum belongs to the discount rule.
        QVERIFY(!(out.rule->maxDiscountAmount).has_value());
    }
}

// The arguments are the raw texts of the sheet's three inputs. A limit that is empty or cannot be
// read as a number is left out of the body, which means no null is sent for it.
void PromotionsDataTest::codeBody_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("perCustomer");
    QTest::addColumn<QString>("body");
    QTest::newRow("trimmed upper case") << "  off20 "
                                        << ""
                                        << ""
                                        << R"({"code":"OFF20"})";
    // Persian letters have no upper case, so the code goes out as typed. The limits become JSON
    // numbers whichever digits they were typed in: ۱۰۰ gives 100.
    QTest::newRow("Persian limits") << "تابستان"
                                    << "۱۰۰"
                                    << "2"
                                    << R"({"code":"تابستان","max_uses_per_customer":2,"max_uses_total":100})";
    QTest::newRow("limit not a number") << "a"
                                        << "x"
                                        << ""
                                        << R"({"code":"A"})";
}

void PromotionsDataTest::codeBody() {
    QFETCH(QString, code);
    QFETCH(QString, total);
    QFETCH(QString, perCustomer);
    QFETCH(QString, body);
    QCOMPARE(dumped(promotionCodeBody(code, total, perCustomer)), body);
}

void PromotionsDataTest::cardTexts() {
    // The moment is handed to promotionStatus, so the results do not change with the day the test
    // runs. Against noon UTC on 1 June an end on 1 May is past, and a start on 2 June is still
    // ahead.
    const QDateTime now(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
    Promotion p = Promotion::fromJson(promotionJson({{"ends_at", "2025-05-01T00:00:00Z"}}));
    QCOMPARE(promotionStatus(p, now), PromotionStatus::expired);
    // With no start the range opens with "always". Months and days have no leading zero, and the
    // digits are ASCII.
    QCOMPARE(promotionDateRange(p), QStringLiteral("همیشه تا 2025/5/1"));
    p = Promotion::fromJson(
        promotionJson({{"starts_at", "2025-09-23T00:00:00Z"}, {"ends_at", "2025-12-21T23:30:00Z"}}));
    // 23:30 UTC on 21 December is already the 22nd in Tehran. The text has to keep the 21st, the
    // date as the cloud sent it, and not one moved to local time.
    QCOMPARE(promotionDateRange(p), QStringLiteral("2025/9/23 تا 2025/12/21"));
    p = Promotion::fromJson(promotionJson({{"starts_at", "2025-09-23T00:00:00Z"}}));
    QCOMPARE(promotionDateRange(p), QStringLiteral("2025/9/23 تا بدون پایان"));
    p = Promotion::fromJson(promotionJson({{"is_active", false}, {"starts_at", "2025-06-02T00:00:00Z"}}));
    // The promotion is switched off as well, yet its status is upcoming: a start that lies ahead
    // outranks is_active being false.
    QCOMPARE(promotionStatus(p, now), PromotionStatus::upcoming);
    p = Promotion::fromJson(promotionJson());
    QCOMPARE(promotionDateRange(p), QStringLiteral("بدون محدودیت زمانی"));
    // Without codes there is no text at all, so a caller can leave the chip out instead of drawing
    // an empty one.
    QVERIFY(!(codeChipText(p)).has_value());
    p = Promotion::fromJson(promotionJson(
        {{"codes", Json::array({Json::object({{"id", "1"}, {"code", "A"}}), Json::object({{"id", "2"}, {"code", "B"}}),
                                Json::object({{"id", "3"}, {"code", "C"}})})}}));
    // Three codes: the first is shown by name and the other two are only counted, 3 - 1 = 2, in a
    // Persian digit.
    QCOMPARE(codeChipText(p), std::optional<QString>(QStringLiteral("A (+۲)")));
    // A rule type may have no chip text, as order_source here. The discount rule's text keeps its
    // value as stored, in ASCII digits.
    QVERIFY(!(ruleChipText(PromotionRule{"r", "order_source", "qr", {}})).has_value());
    QCOMPARE(ruleChipText(PromotionRule{"r", "discount_order_pct", "20", {}}), std::optional<QString>("20٪ تخفیف کل"));
    QStringList keys;
    // The list collects the labels, not the keys. Comparing it whole fixes the order as well, with
    // delete at the end.
    for (const auto &[key, label] : promotionMenuEntries(false, true, true))
        keys << label;
    QCOMPARE(keys, QStringList({"ویرایش", "آمار و گزارش", "مدیریت کدها", "فعال‌سازی", "حذف"}));
    // With these arguments a single entry is left of the five above, so the menu has to cope with
    // being that short.
    QCOMPARE(promotionMenuEntries(true, true, false).size(), 1);
}

// Supplies main(). The moc file is included after it because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(PromotionsDataTest)
#include "tst_promotions_data.moc"
