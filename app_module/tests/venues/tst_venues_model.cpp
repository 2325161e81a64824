/*
 * Turns small JSON texts into venue, branch, menu, hour, zone, domain and gateway records and
 * checks the fields, with no window and no server. Most tests go through j() or venueWith() into a
 * fromJson, and some write the record back and compare the ordered dump. Together they pin down
 * which wrong types throw JsonError and which fall to a default, a choice that differs from record
 * to record. The rest covers plain functions: the zone query, the fallback picture, the request
 * scope and the branch filter. The one shared state is the API base address, which is set before
 * the first test and which the picture checks depend on.
 */
#include <QtTest>

#include "features/venues/data/delivery_zone_api.h"
#include "features/venues/data/venue_domain_gateway_api.h"
#include "features/venues/data/venues_api.h"
#include "features/venues/domain/branch_menu.h"
#include "features/venues/domain/json_readers.h"
#include "features/venues/domain/venue.h"
#include "features/venues/domain/venue_filters.h"
#include "features/venues/state/venues_feature.h"
#include "shared/utils/url_utils.h"

#include "common/json/lenient.h"

using namespace qiro::app;
using qiro::common::json::Json;
using qiro::common::json::JsonError;
namespace lenient = qiro::common::json::lenient;

namespace {
Json j(const char *text) { return qiro::common::json::parseStrict(text); }
// Starts from the four texts id, vendor_id, name and slug, so a row need state nothing but the
// members it is about. The comma is added for a non-empty extra alone, since strict JSON allows
// none before the closing brace. extra must not be null, as its first character is read.
Json venueWith(const char *extra) {
    std::string text = R"({"id":"v1","vendor_id":"ven","name":"N","slug":"n")";
    if (*extra) text += std::string(",") + extra;
    return qiro::common::json::parseStrict(text + "}");
}
} // namespace

class VenuesModelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { UrlUtils::setApiBaseUrl(QStringLiteral("https://api.example.test")); }

    void venueTypes_data() {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("label");
        QTest::newRow("neither key") << "" << QStringList{"restaurant"} << "رستوران";
        // "pizza" is unknown and reads as restaurant, and repeats are dropped: cafe, pizza, cafe,
        // restaurant becomes cafe, restaurant. The label follows the same order.
        QTest::newRow("unknown merges with restaurant") << R"("types":["cafe","pizza","cafe","restaurant"])"
                                                        << QStringList{"cafe", "restaurant"} << "کافه، رستوران";
        QTest::newRow("text") << R"("types":"catering")" << QStringList{"catering"} << "تهیه غذا و کترینگ";
        // An empty list gets the same default as a missing key, so the venue still has a type to
        // show.
        QTest::newRow("empty list") << R"("types":[])" << QStringList{"restaurant"} << "رستوران";
        // Null counts as missing and lets the single "type" speak.
        QTest::newRow("type when types null") << R"("types":null,"type":"cafe")" << QStringList{"cafe"} << "کافه";
        // A number is tolerated here, though a wrong type in several other venue fields fails the
        // whole record.
        QTest::newRow("number") << R"("types":5)" << QStringList{"restaurant"} << "رستوران";
        // Codes are compared exactly: "CAFE" is unknown, so it reads as restaurant and not as
        // cafe.
        QTest::newRow("case matters") << R"("types":["CAFE","bakery_pastry"])"
                                      << QStringList{"restaurant", "bakery_pastry"} << "رستوران، شیرینی و نانوایی";
    }
    void venueTypes() {
        QFETCH(QString, extra);
        QFETCH(QStringList, codes);
        QFETCH(QString, label);
        const Venue v = Venue::fromJson(venueWith(extra.toUtf8().constData()));
        QCOMPARE(venue_type::toCodes(v.types), codes);
        QCOMPARE(v.typesLabel(), label);
        // The picture's file name is not the type's code: bakery_pastry maps to sweets_bakery. The
        // flag picks the dark folder.
        QCOMPARE(venue_type::placeholderAssetPath(VenueType::bakeryPastry, true),
                 QStringLiteral("assets/images/venue_placeholders/dark/sweets_bakery.webp"));
    }

    // Fields whose wrong type fails the whole venue, and those that are lenient.
    void venueStrictness_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("fails");
        QTest::newRow("no slug") << R"({"id":"v","vendor_id":"x","name":"n"})" << true;
        QTest::newRow("numeric id") << R"({"id":1,"vendor_id":"x","name":"n","slug":"s"})" << true;
        // A count written as text fails a venue, while a branch reads the same "12" as 12 (see
        // branchLenient).
        QTest::newRow("foods_count text")
            << R"({"id":"v","vendor_id":"x","name":"n","slug":"s","foods_count":"12"})" << true;
        // Kind and content are treated differently: a number here fails the venue, but a text that
        // is no date, as in the last row, just leaves the date unset.
        QTest::newRow("deletion number")
            << R"({"id":"v","vendor_id":"x","name":"n","slug":"s","deletion_scheduled_at":5})" << true;
        QTest::newRow("is_active text") << R"({"id":"v","vendor_id":"x","name":"n","slug":"s","is_active":"1"})"
                                        << true;
        QTest::newRow("type_label number")
            << R"({"id":"v","vendor_id":"x","name":"n","slug":"s","type_label":3})" << true;
        // A config that is no object reads as no config.
        QTest::newRow("config text ignored")
            << R"({"id":"v","vendor_id":"x","name":"n","slug":"s","config":"x"})" << false;
        QTest::newRow("deletion not a date")
            << R"({"id":"v","vendor_id":"x","name":"n","slug":"s","deletion_scheduled_at":"soon"})" << false;
    }
    void venueStrictness() {
        QFETCH(QString, json);
        QFETCH(bool, fails);
        // A flag is used because the rows go both ways. For the rows that read, the two checks
        // inside the try also hold: the date that is no date and the config that is no object must
        // both come out unset.
        bool threw = false;
        try {
            const Venue v = Venue::fromJson(qiro::common::json::parseStrict(json.toStdString()));
            QVERIFY(!v.deletionScheduledAt);
            QVERIFY(!v.config);
        } catch (const JsonError &) {
            threw = true;
        }
        QCOMPARE(threw, fails);
    }

    void venuePictures() {
        // Null members fall through to their second names: cover_image_url to cover_url, and
        // foods_count to total_foods, hence the 7.
        const Venue v = Venue::fromJson(venueWith(R"("cover_image_url":null,"cover_url":"media/c.avif",)"
                                                  R"("logo":"https://cdn.example.com/l.png","foods_count":null,)"
                                                  R"("total_foods":7,"deletion_scheduled_at":"2026-12-14T10:00:00Z")"));
        // Two changes at once: the base address is put in front of the relative path, and .avif
        // becomes .webp.
        QCOMPARE(v.coverImageUrl.value_or(QString()), QStringLiteral("https://api.example.test/media/c.webp"));
        // A full address is kept as it is, and .png is not rewritten.
        QCOMPARE(v.logoUrl.value_or(QString()), QStringLiteral("https://cdn.example.com/l.png"));
        QCOMPARE(v.foodsCount, std::optional<qint64>(7));
        QVERIFY(v.deletionScheduledAt && v.deletionScheduledAt->isValid());
        QCOMPARE(v.config.has_value(), false);
    }

    void branchLenient() {
        // Unlike a venue, a branch needs no member at all. Texts come out empty and the flags off,
        // except isActive, which defaults to true.
        const Branch empty = Branch::fromJson(Json::object());
        QVERIFY(empty.id.isEmpty() && empty.venueId.isEmpty() && empty.name.isEmpty() && empty.slug.isEmpty());
        QVERIFY(!empty.hasDelivery && !empty.hasTakeaway && !empty.hasDineIn && !empty.isOrderingEnabled);
        QVERIFY(empty.isActive);

        const Branch b = Branch::fromJson(j(R"({"latitude":"35.7","longitude":51.4,"foods_count":"12",)"
                                            R"("menus_count":"12.5","venue":{"name":"V"},"image":"p/x.png"})"));
        QCOMPARE(b.latitude, std::optional<double>(35.7));
        QCOMPARE(b.longitude, std::optional<double>(51.4));
        QCOMPARE(b.foodsCount, std::optional<qint64>(12));
        // "12.5" is a number but not a whole one, so as a count it gives no value rather than 12.
        QCOMPARE(b.menusCount, std::optional<qint64>());
        QCOMPARE(b.venueName, std::optional<QString>(QStringLiteral("V")));
        QCOMPARE(b.imageUrl.value_or(QString()), QStringLiteral("https://api.example.test/p/x.png"));
        // The plain "image" fills imageUrl alone and does not spill over into the cover fields.
        QVERIFY(!b.coverImageUrl && !b.coverMediumUrl);
        QVERIFY(!Branch::fromJson(j(R"({"latitude":"north","venue":"V"})")).latitude);
        // A venue given as text has no name to offer, and this is not an error.
        QVERIFY(!Branch::fromJson(j(R"({"venue":"V"})")).venueName);
        // The leniency ends at flags: a number in place of true or false throws.
        QVERIFY_THROWS_EXCEPTION(JsonError, Branch::fromJson(j(R"({"has_delivery":1})")));

        // Only the named values change; a null address keeps the old one.
        Branch::Changes c;
        // The one change set. Dine-in and the address are left unset in it, so they must survive
        // from the original branch.
        c.hasDelivery = true;
        const Branch changed = Branch::fromJson(j(R"({"id":"b","address":"A","has_dine_in":true})")).copyWith(c);
        QVERIFY(changed.hasDelivery && changed.hasDineIn);
        QCOMPARE(changed.address, std::optional<QString>(QStringLiteral("A")));
    }

    // A record that is no object fails rather than reading as an empty one.
    void recordsAreObjects_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("json");
        // Two bad documents for each kind: a list wrapping an object, and null. This matters most
        // for records such as Branch that read an empty object without complaint, where null could
        // otherwise pass for an empty record.
        for (const char *kind : {"venue", "branch", "branch menu", "serve hour", "assignment", "zone", "zone point"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 list").arg(kind))) << kind << R"([{"id":"x"}])";
            QTest::newRow(qPrintable(QStringLiteral("%1 null").arg(kind))) << kind << "null";
        }
        // A bare id is not taken for a zone.
        QTest::newRow("zone text") << "zone"
                                   << R"("z-1")";
    }
    void recordsAreObjects() {
        QFETCH(QString, kind);
        QFETCH(QString, json);
        // Parsed outside the checked block, so an exception from the parser cannot pass for the
        // one expected from the reader.
        const Json doc = j(json.toUtf8().constData());
        // The block is a lambda called on the spot, since the macro takes one expression. A kind
        // that matches no branch throws nothing and so fails its row, which catches a misspelt
        // name in the table.
        QVERIFY_THROWS_EXCEPTION(JsonError, [&] {
            if (kind == "venue") Venue::fromJson(doc);
            if (kind == "branch") Branch::fromJson(doc);
            if (kind == "branch menu") BranchMenu::fromJson(doc);
            if (kind == "serve hour") ServeHour::fromJson(doc);
            if (kind == "assignment") BranchZoneAssignment::fromJson(doc);
            if (kind == "zone") DeliveryZone::fromJson(doc);
            if (kind == "zone point") DeliveryZonePoint::fromJson(doc);
        }());
    }

    void eligibilityIsStrict() {
        // Nothing but a JSON true counts: the text "true" and the number 1 both read as false,
        // without an error. Reasons that are no text are turned into text, so 2 becomes "2".
        const auto e = OnlineOrderingEligibility::fromJson(
            j(R"({"is_eligible":"true","has_active_domain":true,"has_active_enamad":1,"reasons":["a",2]})"));
        QVERIFY(!e.isEligible && e.hasActiveDomain && !e.hasActiveEnamad);
        QCOMPARE(e.reasons, (QStringList{"a", "2"}));
        // The dump keeps the order of the members, so one string comparison checks names, values
        // and order. The payment gateway flag, missing from the input, is written as false.
        QCOMPARE(QString::fromStdString(qiro::common::json::dumpOrdered(e.toJson())),
                 QStringLiteral(R"({"is_eligible":false,"has_active_domain":true,"has_active_enamad":false,)"
                                R"("has_active_payment_gateway":false,"reasons":["a","2"]})"));
        // Odd elements in the list are tolerated, but reasons that are no list at all are an
        // error.
        QVERIFY_THROWS_EXCEPTION(JsonError, OnlineOrderingEligibility::fromJson(j(R"({"reasons":"x"})")));
    }

    void lenientNumbers_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<std::optional<qint64>>("asInt");
        QTest::addColumn<std::optional<double>>("asReal");
        QTest::newRow("null") << "null" << std::optional<qint64>() << std::optional<double>();
        // The cut is towards zero: -2.7 gives -2, where rounding down would give -3.
        QTest::newRow("negative real truncates") << "-2.7" << std::optional<qint64>(-2) << std::optional<double>(-2.7);
        QTest::newRow("text int") << R"("+12")" << std::optional<qint64>(12) << std::optional<double>(12);
        // Text gets no truncation: the number -2.7 is cut to an integer, but the text "12.5" gives
        // no integer at all. The menus_count check in branchLenient rests on the same rule.
        QTest::newRow("text real") << R"("12.5")" << std::optional<qint64>() << std::optional<double>(12.5);
        QTest::newRow("text word") << R"("abc")" << std::optional<qint64>() << std::optional<double>();
        // A flag must not pass for 1.
        QTest::newRow("bool") << "true" << std::optional<qint64>() << std::optional<double>();
    }
    void lenientNumbers() {
        QFETCH(QString, json);
        QFETCH(std::optional<qint64>, asInt);
        QFETCH(std::optional<double>, asReal);
        const Json v = qiro::common::json::parseStrict(json.toStdString());
        QCOMPARE(lenient::truncatedValue<qint64>(v, lenient::NumericText::accepted), asInt);
        QCOMPARE(lenient::numberValue(v, lenient::NumericText::accepted), asReal);
    }

    void timesAndHours_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Blanks around the time are trimmed, then both parts are filled up to two digits.
        QTest::newRow("pads") << " 8:0 "
                              << "08:00";
        QTest::newRow("drops seconds") << "18:30:00"
                                       << "18:30";
        // Without a colon there is nothing to split, so the text comes back unchanged and no error
        // is raised.
        QTest::newRow("no colon") << "1830"
                                  << "1830";
        // Padding lengthens short parts but does not cut long ones: "123" stays and "5" becomes
        // "05".
        QTest::newRow("long part stays") << "123:5"
                                         << "123:05";
    }
    void timesAndHours() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(venue_json::formatTimeString(in), out);
    }

    void hourWriters() {
        // Times are put into two-digit form while reading, so startsAt already holds "08:00"
        // before anything is written. The missing is_active is written as true.
        const ServeHour h = ServeHour::fromJson(j(R"({"day_of_week":2,"starts_at":" 8:0 ","ends_at":"23:59:00"})"));
        QCOMPARE(h.startsAt, QStringLiteral("08:00"));
        QCOMPARE(QString::fromStdString(qiro::common::json::dumpOrdered(h.toJson())),
                 QStringLiteral(R"({"day_of_week":2,"starts_at":"08:00","ends_at":"23:59","is_active":true})"));
        // The day has to be a number; "2" as text is not converted.
        QVERIFY_THROWS_EXCEPTION(JsonError,
                                 ServeHour::fromJson(j(R"({"day_of_week":"2","starts_at":"1","ends_at":"2"})")));

        // This slot is filled by hand with unpadded times, so here it is the writer that has to
        // format them: "18:0" becomes "18:00".
        OperatingHourSlot slot;
        slot.dayOfWeek = 4;
        slot.startsAt = QStringLiteral("18:0");
        slot.endsAt = QStringLiteral("2:00");
        slot.isOvernight = true;
        // The overnight flag has no member of its own in the output. What goes out is just an end,
        // 02:00, that is earlier than the start.
        QCOMPARE(QString::fromStdString(qiro::common::json::dumpOrdered(operatingHourSlotToWire(slot))),
                 QStringLiteral(R"({"day_of_week":4,"starts_at":"18:00","ends_at":"02:00","is_active":true})"));

        // A fee that is no number reads as zero rather than failing, and is written as the real
        // 0.0, not as 0.
        const auto zone = BranchZoneAssignment::fromJson(j(R"({"branch_id":"b","delivery_fee":"free"})"));
        QCOMPARE(QString::fromStdString(qiro::common::json::dumpOrdered(zone.toJson())),
                 QStringLiteral(R"({"branch_id":"b","delivery_fee":0.0,"is_active":true})"));

        // The hours arrive under "timings" and go through the same formatting as a single
        // ServeHour, so "9:5" ends up as "09:05".
        const BranchMenu m = BranchMenu::fromJson(j(
            R"({"id":"bm","branch_id":"b","menu_id":"m","slug":"s","timings":[{"day_of_week":1,"starts_at":"9:5","ends_at":"10:00"}]})"));
        QCOMPARE(m.outOfHoursBehavior, QStringLiteral("hide"));
        QCOMPARE(m.serveHours.size(), 1);
        QCOMPARE(m.serveHours[0].startsAt, QStringLiteral("09:05"));
        // sort_order as text fails a menu, while SupportedPaymentGateway further down accepts it.
        QVERIFY_THROWS_EXCEPTION(
            JsonError,
            BranchMenu::fromJson(j(R"({"id":"bm","branch_id":"b","menu_id":"m","slug":"s","sort_order":"1"})")));
    }

    void deliveryZoneQuery() {
        // The arguments run north-east latitude, north-east longitude, south-west latitude,
        // south-west longitude, but the query writes the south-west pair first. Four plain numbers
        // are easy to swap, so keep that order in mind when calling. Missing values are left out
        // of the query.
        QCOMPARE(VenuesApi::vendorDeliveryZonesPath(std::nullopt, std::nullopt, 35.7, 51.0),
                 QStringLiteral("/v1/vendor/delivery-zones?sw_lat=35.7&sw_lng=51.0"));
        QCOMPARE(VenuesApi::vendorDeliveryZonesPath(36.0, 52.25, 35.5, 51.0),
                 QStringLiteral("/v1/vendor/delivery-zones?sw_lat=35.5&sw_lng=51.0&ne_lat=36.0&ne_lng=52.25"));
        // With no corner given, no "?" is left dangling at the end.
        QCOMPARE(VenuesApi::vendorDeliveryZonesPath({}, {}, {}, {}), QStringLiteral("/v1/vendor/delivery-zones"));
    }

    void fallbackImage_data() {
        QTest::addColumn<QString>("venueId");
        QTest::addColumn<QString>("picture"); // empty: none
        QTest::newRow("thumbnail first") << "v1"
                                         << "v1-thumb.png";
        QTest::newRow("image without a thumbnail") << "v2"
                                                   << "v2.png";
        // An id that is not in the list gives no picture; it does not fall back to the first venue
        // as an empty id does.
        QTest::newRow("no such venue") << "v9" << QString();
        QTest::newRow("no id: the first venue") << QString() << "v1-thumb.png";
    }
    void fallbackImage() {
        QFETCH(QString, venueId);
        QFETCH(QString, picture);
        Venue v1, v2;
        v1.id = QStringLiteral("v1");
        v1.foodFallbackImageUrl = QStringLiteral("v1.png");
        v1.foodFallbackThumbnailUrl = QStringLiteral("v1-thumb.png");
        v2.id = QStringLiteral("v2");
        v2.foodFallbackImageUrl = QStringLiteral("v2.png");
        QCOMPARE(venueFallbackImage({v1, v2}, venueId).value_or(QString()), picture);
        // An empty list gives nothing for any of the ids, the empty one included, where there is
        // no first venue to take.
        QCOMPARE(venueFallbackImage({}, venueId), std::optional<QString>());
    }

    void requestScope_data() {
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("employee");
        QTest::addColumn<QStringList>("branches");
        QTest::addColumn<QStringList>("venues");
        QTest::addColumn<QString>("scope"); // empty: none
        // The user, venue and branch are still passed in this row, so it is the missing session
        // alone that gives no scope.
        QTest::newRow("nobody signed in") << false << false << QStringList() << QStringList() << QString();
        // The assigned branch "b2" is passed but does not show, because assignments count for
        // employees only. The two nulls hold the places of the employee values.
        QTest::newRow("owner: five elements")
            << true << false << QStringList{"b2"} << QStringList() << R"(["u","v","b1",null,null])";
        // b2, b1, b2 becomes ["b1","b2"] and z, a becomes ["a","z"], so the same assignments give
        // the same scope text in whatever order they arrive.
        QTest::newRow("employee: two sets, repeats dropped, sorted")
            << true << true << QStringList{"b2", "b1", "b2"} << QStringList{"z", "a"}
            << R"(["u","v","b1","e","b1",["b1","b2"],["a","z"]])";
        // Empty sets are written out as [], which keeps an employee with nothing assigned apart
        // from an owner, whose scope ends after five elements.
        QTest::newRow("employee without assignments")
            << true << true << QStringList() << QStringList() << R"(["u","v","b1","e","b1",[],[]])";
    }
    void requestScope() {
        QFETCH(bool, session);
        QFETCH(bool, employee);
        QFETCH(QStringList, branches);
        QFETCH(QStringList, venues);
        QFETCH(QString, scope);
        const auto opt = [](const char *t) { return std::optional<QString>(QString::fromLatin1(t)); };
        const std::optional<QString> none;
        // The first branch argument is the chosen one and the second belongs to the employee; both
        // are "b1" here, and for an owner the second is none.
        QCOMPARE(venueRequestScope(session, opt("u"), opt("v"), opt("b1"), employee ? opt("e") : none,
                                   employee ? opt("b1") : none, employee, branches, venues),
                 scope.isEmpty() ? none : std::optional<QString>(scope));
    }

    void branchFilter_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("deliveryOnly");
        QTest::addColumn<bool>("matches");
        // Part of a word is enough, and case is ignored: "tehr" finds "Tehran".
        QTest::newRow("city") << "tehr" << false << true;
        QTest::newRow("phone") << "0218" << false << true;
        QTest::newRow("no match") << "shiraz" << false << false;
        // The search is blank, so the delivery filter decides: the branch says nothing of
        // has_delivery, reads as not delivering, and is turned away.
        QTest::newRow("blank search, delivery off") << "  " << true << false;
    }
    void branchFilter() {
        QFETCH(QString, search);
        QFETCH(bool, deliveryOnly);
        QFETCH(bool, matches);
        const Branch b = Branch::fromJson(j(R"({"name":"Center","city":"Tehran","phone_number":"02188001234"})"));
        BranchesFilterState f;
        // The filter is set for one row alone. Left unset it asks nothing, which is why the first
        // two rows match a branch without delivery.
        if (deliveryOnly) f.hasDelivery = true;
        QCOMPARE(f.matches(b, search), matches);
    }

    // A domain request's and a gateway's records never fail to read: flags are
    // true only for true or "1", counts take integers or their text.
    void domainAndGatewayRecords_data() {
        // The member is raw JSON, pasted into two documents below, so its quotes decide whether it
        // is a number or a text.
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("count");
        QTest::newRow("integer") << R"(3)" << 3;
        QTest::newRow("integer as text") << R"("12")" << 12;
        // A fraction is not cut down to 2 as truncatedValue would do; it counts as no integer and
        // gives 0.
        QTest::newRow("fraction") << R"(2.9)" << 0;
        QTest::newRow("word") << R"("ten")" << 0;
        QTest::newRow("null") << R"(null)" << 0;
    }
    void domainAndGatewayRecords() {
        QFETCH(QString, member);
        QFETCH(int, count);
        const std::string m = member.toStdString();
        const auto domain =
            VenueCustomDomain::fromJson(j((R"({"catalog_readiness":{"active_foods_count":)" + m + "}}").c_str()));
        QVERIFY(domain.catalogReadiness);
        QCOMPARE(domain.catalogReadiness->activeFoodsCount, count);
        // The same rule has to hold for a gateway's sort order as for a domain's food count, so
        // both are compared with one expected value.
        QCOMPARE(SupportedPaymentGateway::fromJson(j((R"({"sort_order":)" + m + "}").c_str())).sortOrder, count);

        // The two texts differ: "true" is not taken for true, while "1" is. The list in place of
        // the readiness object reads as no readiness at all.
        const auto plain = VenueCustomDomain::fromJson(j(R"({"needs_domain_assistance":"true",)"
                                                         R"("needs_enamad_assistance":"1","catalog_readiness":[]})"));
        // No status is given, so the request reads as pending and has the matching label.
        QVERIFY(plain.isPending() && !plain.isApproved());
        QCOMPARE(plain.statusLabel, QStringLiteral("در انتظار بررسی"));
        QVERIFY(!plain.needsDomainAssistance);
        QVERIFY(plain.needsEnamadAssistance);
        QVERIFY(!plain.catalogReadiness);
        // The number 1 counts as true as well as the text "1", unlike in the eligibility record,
        // where it reads as false.
        QVERIFY(VenueCustomDomain::fromJson(j(R"({"needs_domain_assistance":1})")).needsDomainAssistance);
        QVERIFY(VenuePaymentGateway::fromJson(j(R"({"is_active":1})")).isActive);
        QVERIFY(!VenuePaymentGateway::fromJson(j(R"({"is_active":0})")).isActive);
    }
};

// Runs on a core application with no GUI, so code that needs a window or widget cannot be tested
// in this file.
QTEST_GUILESS_MAIN(VenuesModelTest)
#include "tst_venues_model.moc"
