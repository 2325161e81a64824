/*
 * Checks the food form's state without any window: reading typed toman prices, validation, change
 * tracking, the image list, branch settings and the JSON a save sends. The form cases build a
 * FoodFormState, with an id for an edited food or without one for a new food, load or edit it,
 * then read isFormDirty(), buildPayload() or buildResult(). Loading comes before editing, because
 * a loaded food is the state later changes are measured against. A slot ending in _data fills a
 * table, and the slot it is named after runs once per row. The last case drives the AI poll on a
 * fake clock.
 */
#include <QtTest>

#include "common/async/clock.h"
#include "common/json/json.h"
#include "features/foods/state/ai_categorisation_poll.h"
#include "features/foods/state/food_form_state.h"
#include "features/foods/state/toman_amount.h"

using namespace qiro::app;
using Json = qiro::common::json::Json;

// The class has no members: every slot builds its own state, so a slot can be run alone by name
// and leaves nothing behind for the next.
class FoodFormStateTest : public QObject {
    Q_OBJECT

private slots:
    void parsesTomanPrices_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("value"); // -1: refused
        // A plain literal streamed into a row becomes a QString, so it fits the "typed" column
        // that QFETCH later reads by name and type.
        QTest::newRow("latin digits") << "12500" << qint64(12500);
        QTest::newRow("persian digits, persian separator") << QString::fromUtf8("۱۲٬۵۰۰") << qint64(12500);
        QTest::newRow("arabic-indic digits, comma") << QString::fromUtf8("١٢,٥٠٠") << qint64(12500);
        // Empty input is a value, not an error: it parses to 0, unlike the refused rows below.
        QTest::newRow("empty sends zero") << "" << qint64(0);
        QTest::newRow("currency word is dropped") << QString::fromUtf8("۴۵۰۰۰ تومان") << qint64(45000);
        // A decimal is refused rather than stripped: dropping the point would turn 12.5 into 125,
        // ten times the price.
        QTest::newRow("latin decimal point") << "12.5" << qint64(-1);
        QTest::newRow("persian decimal separator") << QString::fromUtf8("۱۲٫۵") << qint64(-1);
        QTest::newRow("slash typed as decimal") << QString::fromUtf8("۱۲/۵") << qint64(-1);
        // The comma alone would pass as a grouping mark. With the point also dropped, this text
        // would read as 1,250,000 instead of 12,500.
        QTest::newRow("grouped then decimal") << "12,500.00" << qint64(-1);
        // Fourteen digits still fit easily in a qint64, so the refusal comes from a limit of the
        // parser and not from an integer overflow.
        QTest::newRow("absurdly long") << "12345678901234" << qint64(-1);
    }
    void parsesTomanPrices() {
        QFETCH(QString, typed);
        QFETCH(qint64, value);
        const TomanAmount amount = TomanAmount::parse(typed);
        // A refusal must also carry a message, since a failed price without an error text would
        // leave the field with nothing to show.
        if (value < 0) {
            QVERIFY(!amount.ok());
            QVERIFY(!amount.error.isEmpty());
        } else {
            // Comparing with an optional makes a missing value fail the check instead of being
            // read.
            QCOMPARE(amount.value, std::optional<qint64>(value));
        }
    }

    void priceFieldRegroupsWholeAmountsAndKeepsDecimalsForTheCheck() {
        QCOMPARE(TomanAmount::formatForField("12500"), QString::fromUtf8("۱۲٬۵۰۰"));
        // The text after one more digit is typed at the end of a grouped amount: the old separator
        // is dropped, 125000 is left, and the groups are set anew.
        QCOMPARE(TomanAmount::formatForField(QString::fromUtf8("۱۲٬۵۰۰۰")), QString::fromUtf8("۱۲۵٬۰۰۰"));
        // A decimal is left exactly as typed, Latin digits included, so that parse() can still see
        // the point and refuse it.
        QCOMPARE(TomanAmount::formatForField("12.5"), QStringLiteral("12.5"));
        QCOMPARE(TomanAmount::formatForField("abc"), QString());
    }

    void validationNamesTheFailingFields_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QStringList>("failing");
        QTest::newRow("valid") << QString::fromUtf8("کباب") << QString::fromUtf8("۱۲٬۵۰۰") << QStringList();
        QTest::newRow("blank name") << "   "
                                    << "100" << QStringList{"name"};
        QTest::newRow("decimal price") << QString::fromUtf8("چای") << "12.5" << QStringList{"base_price"};
        // The expected names are in key order, base_price before name, because the list of keys is
        // compared as it stands.
        QTest::newRow("both") << "" << QString::fromUtf8("۱۲٫۵") << QStringList{"base_price", "name"};
    }
    void validationNamesTheFailingFields() {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(QStringList, failing);
        FoodFormState s(std::nullopt, std::nullopt);
        s.name = name;
        s.price = price;
        // validate() runs first because it fills the fieldErrors that are read next. It returns
        // true just when the row expects no failing field.
        QCOMPARE(s.validate(), failing.isEmpty());
        QCOMPARE(s.fieldErrors.keys(), failing);
        if (failing.contains("base_price")) QCOMPARE(s.fieldErrors["base_price"], TomanAmount::kDecimalRefused);
    }

    void newFoodPayloadHasOnlyWhatWasSet() {
        FoodFormState s(std::nullopt, QStringLiteral("cat-1"));
        QVERIFY(!s.isFormDirty()); // the pre-selected category alone is no change
        // The spaces around the name are there to be trimmed: the payload below carries the bare
        // word.
        s.name = QStringLiteral(" چای ");
        s.price = QString::fromUtf8("۱۲٬۵۰۰");
        s.prepTime = QString::fromUtf8("۲۰");
        QVERIFY(s.isFormDirty());
        const Json r = s.buildResult();
        QCOMPARE(r["action"], "create");
        const Json &p = r["payload"];
        QCOMPARE(p["name"], "چای");
        QCOMPARE(p["base_price"], 12500);
        QCOMPARE(p["prep_time_minutes"], 20);
        // The pre-selected category is sent although it did not count as a change.
        QCOMPARE(p["category_ids"], Json::parse("[\"cat-1\"]"));
        // These keys must be absent, not null or empty. The key is passed as the failure message,
        // so a failing run names it.
        for (const char *absent : {"staged_upload_ids", "main_media_id", "main_staged_upload_id", "deleted_media_ids",
                                   "auto_create_ingredient", "venue_id"})
            QVERIFY2(!p.contains(absent), absent);
        QVERIFY(!r.contains("formulaPayload") && !r.contains("deleteFormula"));

        // The id "all" is not taken as a real category, so the new food starts with none.
        FoodFormState all(std::nullopt, QStringLiteral("all"));
        QVERIFY(all.categoryIds.isEmpty());
    }

    void loadedFoodIsCleanUntilChanged() {
        // Three media, but m1t is a thumbnail whose parent is m1, so the gallery gets two
        // pictures. The main one, m2, is then at index 1. The price comes as text and the
        // preparation time is missing.
        const Json food = Json::parse(
            "{ \"id\": \"f1\", \"venue_id\": \"v1\", \"name\": \"قورمه سبزی\", \"base_price\": \"0\", \"sort_order\": 3, \"availability_status\": \"active\", \"categories\": [{\"id\": \"c1\", \"name\": \"خورش\"}, {\"id\": \"c2\", \"name\": \"ناهار\"}], \"dietary_tags\": [{\"id\": \"t1\", \"name\": \"تند\"}], \"media\": [{\"id\": \"m1\", \"file_url\": \"http://x/1.png\"}, {\"id\": \"m1t\", \"file_url\": \"http://x/1t.png\", \"variant\": \"thumbnail\", \"parent_id\": \"m1\"}, {\"id\": \"m2\", \"file_url\": \"http://x/2.png\"}], \"main_media_id\": \"m2\"}");
        FoodFormState s(QStringLiteral("f1"), std::nullopt);
        s.populate(food);
        QVERIFY(!s.isFormDirty());
        QCOMPARE(s.price, QString()); // a zero price shows an empty field
        // The food has no preparation time, so the field falls back to 15, and that default does
        // not count as a change.
        QCOMPARE(s.prepTime, QStringLiteral("15"));
        QCOMPARE(int(s.gallery.size()), 2);
        QCOMPARE(s.primaryImageIndex, 1);

        s.categoryIds = QStringList{"c2", "c1"};
        QVERIFY(!s.isFormDirty()); // same set, other order
        s.name += QLatin1Char(' ');
        QVERIFY(s.isFormDirty()); // texts compare untrimmed
        // Takes the added space off again, so the name is back to its loaded text before the image
        // steps.
        s.name.chop(1);

        // Removing index 0 moves m2 from 1 to 0, and primaryImageIndex has to follow it. Left at 1
        // it would point past the end of the one remaining picture.
        s.deleteImage(0); // removing a stored image before the main one
        QCOMPARE(s.deletedMediaIds, QStringList{"m1"});
        QCOMPARE(s.primaryImageIndex, 0);
        const Json p = s.buildPayload();
        QCOMPARE(p["main_media_id"], "m2");
        QCOMPARE(p["deleted_media_ids"], Json::parse("[\"m1\"]"));
        QCOMPARE(p["sort_order"], 3);
        QCOMPARE(s.buildResult()["action"], "update");
    }

    // Whatever way the answer writes the place, it is sent back as that number.
    void sortOrderKeepsItsNumber_data() {
        QTest::addColumn<QByteArray>("food");
        QTest::addColumn<int>("sortOrder");
        QTest::newRow("integer") << QByteArray(R"({"name":"چای","sort_order":3})") << 3;
        QTest::newRow("whole real") << QByteArray(R"({"name":"چای","sort_order":3.0})") << 3;
        QTest::newRow("text") << QByteArray(R"({"name":"چای","sort_order":"4"})") << 4;
        // A food without the key still sends a place, and that place is 0.
        QTest::newRow("missing") << QByteArray(R"({"name":"چای"})") << 0;
    }
    void sortOrderKeepsItsNumber() {
        QFETCH(QByteArray, food);
        QFETCH(int, sortOrder);
        FoodFormState s(QStringLiteral("f1"), std::nullopt);
        s.populate(Json::parse(food.toStdString()));
        QCOMPARE(s.sortOrder, sortOrder);
        QCOMPARE(s.buildPayload()["sort_order"], sortOrder);
    }

    void imageUrlWithoutMediaGivesAnItemWhoseRemovalDeletesNothing() {
        FoodFormState s(QStringLiteral("f1"), std::nullopt);
        s.populate(Json::parse("{\"name\": \"x\", \"thumbnail_url\": \"http://x/t.png\"}"));
        QCOMPARE(int(s.gallery.size()), 1);
        QCOMPARE(s.gallery[0].url, QStringLiteral("http://x/t.png"));
        // The one item comes from thumbnail_url and has no media id, so there is nothing to list
        // as deleted and the form stays clean.
        s.deleteImage(0);
        QVERIFY(s.deletedMediaIds.isEmpty());
        QVERIFY(!s.isFormDirty());
    }

    // A picture known only by its address is lost to the first media a save
    // names, so it must go up with them; only then, and only while it stays.
    void linkedPictureUploadsOnlyWhenNewImagesWouldReplaceIt_data() {
        QTest::addColumn<QString>("food");
        QTest::addColumn<QString>("edits");
        // The gallery index of the picture that must be uploaded, or -1 when there is none.
        QTest::addColumn<int>("linked");
        QTest::addColumn<QString>("payload");
        const QString link = QStringLiteral(R"({"name": "x", "image_url": "/i.png", "thumbnail_url": "/t.png"})");
        // Here the picture is also stored as media m1. It has an id the payload can name, so its
        // address needs no upload.
        const QString stored = QStringLiteral(
            R"({"name": "x", "image_url": "/i.png", "media": {"all": [{"id": "m1", "file_url": "/m1.png"}]}})");
        QTest::newRow("added image") << link << "add" << 0
                                     << R"({"staged_upload_ids": ["kept", "new"], "main_staged_upload_id": "kept"})";
        // After "add" the gallery is link, new. "main" picks the last index, 1, so the new upload
        // becomes the main image while the link is still kept.
        QTest::newRow("added image made main")
            << link << "add,main" << 0 << R"({"staged_upload_ids": ["kept", "new"], "main_staged_upload_id": "new"})";
        // The new picture goes in at index 0 and pushes the link to 1. The main index stays 0, so
        // it now means the new picture.
        QTest::newRow("enhanced image in front")
            << link << "front" << 1 << R"({"staged_upload_ids": ["new", "kept"], "main_staged_upload_id": "new"})";
        QTest::newRow("nothing added") << link << "" << -1 << "{}";
        // A picked image whose upload has not finished has no staged id, so the payload names no
        // new media and the link is not in danger.
        QTest::newRow("still uploading") << link << "pick" << -1 << "{}";
        QTest::newRow("link removed") << link << "remove,add" << -1
                                      << R"({"staged_upload_ids": ["new"], "main_staged_upload_id": "new"})";
        QTest::newRow("stored media") << stored << "add" << -1
                                      << R"({"staged_upload_ids": ["new"], "main_media_id": "m1"})";
    }
    void linkedPictureUploadsOnlyWhenNewImagesWouldReplaceIt() {
        QFETCH(QString, food);
        QFETCH(QString, edits);
        QFETCH(int, linked);
        QFETCH(QString, payload);
        FoodFormState s(QStringLiteral("f1"), std::nullopt);
        s.populate(Json::parse(food.toStdString()));
        // The edits run from left to right: in "remove,add" the link is already gone when the new
        // picture arrives.
        for (const QString &edit : edits.split(u',', Qt::SkipEmptyParts)) {
            if (edit == QLatin1String("remove")) s.deleteImage(0);
            if (edit == QLatin1String("pick")) s.addLocalImage("png");
            // addLocalImage() returns the handle by which finishUpload() finds the item and gives
            // it its staged id.
            if (edit == QLatin1String("add")) s.finishUpload(s.addLocalImage("png"), QStringLiteral("new"));
            if (edit == QLatin1String("main")) s.primaryImageIndex = int(s.gallery.size()) - 1;
            if (edit == QLatin1String("front")) {
                FoodGalleryItem enhanced;
                enhanced.url = QStringLiteral("/e.png");
                enhanced.stagedUploadId = QStringLiteral("new");
                s.gallery.insert(s.gallery.begin(), enhanced);
            }
        }
        QCOMPARE(s.linkedPictureToUpload(), linked);
        if (linked >= 0) {
            // This must come before buildPayload(): it gives the linked item its staged id, after
            // which no picture is left to upload.
            s.keepLinkedPicture(QStringLiteral("/i.png"), QStringLiteral("kept"));
            QCOMPARE(s.linkedPictureToUpload(), -1);
        }
        Json images = Json::object();
        const Json built = s.buildPayload();
        // Copies the image keys alone, in the order the expected rows write them, because the two
        // objects are compared as dumped text.
        for (const char *key : {"staged_upload_ids", "main_media_id", "main_staged_upload_id", "deleted_media_ids"})
            if (built.contains(key)) images[key] = built[key];
        QCOMPARE(QString::fromStdString(images.dump()),
                 QString::fromStdString(Json::parse(payload.toStdString()).dump()));
    }

    // The AI poll counts its checks: twelve in a row start a wait, the
    // thirteenth does not; a list with nothing left to sort starts the count again.
    // The stored branch settings as the form reads them: defaults for missing
    // flags, a price in text read as a number, and a price that is no number
    // stopping the read (the save then sends none, so nothing stored is lost).
    void readsStoredBranchSettings_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("firstPrice"); // "null" or the number
        QTest::newRow("defaults") << R"([{"branch_id":"b1"}])" << 1 << true << "null";
        // The entry without an id is switched off on purpose: if it were kept, it would come first
        // and fail the is_available check below.
        QTest::newRow("no branch id is skipped")
            << R"([{"is_available":false},{"branch_id":"b2","price_override":9000}])" << 1 << true << "9000";
        QTest::newRow("price as text") << R"([{"branch_id":"b1","price_override":"12000"}])" << 1 << true << "12000";
        // b1 is kept, b2 stops the read and b3 is not reached, hence one entry and a result of
        // false.
        QTest::newRow("unreadable price stops, earlier kept")
            << R"([{"branch_id":"b1","price_override":5},{"branch_id":"b2","price_override":"abc"},{"branch_id":"b3"}])"
            << 1 << false << "5";
        QTest::newRow("not a list") << R"({"branch_id":"b1"})" << 0 << true << "";
    }
    void readsStoredBranchSettings() {
        QFETCH(QString, list);
        QFETCH(int, entries);
        QFETCH(bool, known);
        QFETCH(QString, firstPrice);
        FoodFormState state(QStringLiteral("fd-1"), std::nullopt);
        QCOMPARE(state.loadBranchOverrides(Json::parse(list.toStdString())), known);
        QCOMPARE(int(state.branchOverrides.size()), entries);
        QCOMPARE(state.branchOverridesKnown, known);
        QVERIFY(!state.isFormDirty());
        if (entries > 0) {
            const Json &e = state.branchOverrides.front().second;
            QCOMPARE(e["is_available"], true);
            QCOMPARE(e["is_out_of_stock"], false);
            if (firstPrice == QLatin1String("null"))
                QVERIFY(e["price_override"].is_null());
            else
                QCOMPARE(e["price_override"].get<double>(), firstPrice.toDouble());
        }
        // What is sent depends on the whole list having been read: in the unreadable row one entry
        // is held, yet none is sent.
        const Json sent = state.buildResult()["branchOverrides"];
        QCOMPARE(int(sent.size()), known ? entries : 0);
    }

    void branchSettingChangesTheFormAndDefaultVenueIsChosen() {
        FoodFormState edit(QStringLiteral("fd-1"), std::nullopt);
        // An empty list is loaded first, as for a food with no stored settings, so the one entry
        // sent later is the one set here.
        edit.loadBranchOverrides(Json::array());
        edit.setBranchOverride(QStringLiteral("b1"), Json::object({{"branch_id", "b1"}, {"is_available", false}}));
        QVERIFY(edit.isFormDirty());
        QCOMPARE(edit.buildResult()["branchOverrides"].size(), size_t(1));
        // Replaced in place, not added twice.
        edit.setBranchOverride(QStringLiteral("b1"), Json::object({{"branch_id", "b1"}, {"is_available", true}}));
        QCOMPARE(edit.branchOverrides.size(), size_t(1));
        edit.applyDefaultVenue({QStringLiteral("v1")}, std::nullopt);
        QVERIFY(!edit.venueId); // an existing food keeps its own

        FoodFormState fresh(std::nullopt, std::nullopt);
        fresh.applyDefaultVenue({}, std::nullopt);
        QVERIFY(!fresh.venueId && !fresh.isFormDirty());
        // The second argument wins when it is among the given venues. Choosing a venue this way
        // counts as a change.
        fresh.applyDefaultVenue({QStringLiteral("v1"), QStringLiteral("v2")}, QStringLiteral("v2"));
        QCOMPARE(fresh.venueId, std::optional<QString>(QStringLiteral("v2")));
        QVERIFY(fresh.isFormDirty());
        FoodFormState other(std::nullopt, std::nullopt);
        // A preferred venue that is not in the list falls back to the first one.
        other.applyDefaultVenue({QStringLiteral("v1"), QStringLiteral("v2")}, QStringLiteral("gone"));
        QCOMPARE(other.venueId, std::optional<QString>(QStringLiteral("v1")));
    }

    void aiPollStopsAtItsCap() {
        // Declared before the poll that refers to it, so it is destroyed after it.
        qiro::common::FakeClock clock;
        int ticks = 0;
        AiCategorisationPoll poll(clock, [&] { ++ticks; });
        poll.check(true);
        QVERIFY(poll.isWaiting());
        // The wait is 2500 ms: one millisecond short gives no tick, and the next millisecond gives
        // exactly one.
        clock.advance(std::chrono::milliseconds(2499));
        QCOMPARE(ticks, 0);
        clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(ticks, 1);
        // Starts at 1 because the check above already counted as the first. The clock stands still
        // here, so no tick is added.
        for (int i = 1; i < AiCategorisationPoll::kCap; ++i)
            poll.check(true);
        QCOMPARE(poll.checks(), AiCategorisationPoll::kCap);
        QVERIFY(poll.isWaiting());
        poll.check(true); // over the cap: the wait ends
        QVERIFY(!poll.isWaiting());
        // Ten seconds would cover several waits. The count staying at 1 shows that passing the cap
        // also cancelled the wait already running.
        clock.advance(std::chrono::seconds(10));
        QCOMPARE(ticks, 1);
        // A check with nothing left to sort sets the count to 0, so the next check may wait again.
        poll.check(false);
        QCOMPARE(poll.checks(), 0);
        poll.check(true);
        QVERIFY(poll.isWaiting());
        poll.reset();
        QVERIFY(!poll.isWaiting());
        QCOMPARE(poll.checks(), 0);
    }
};

// No widget is used, so an application object without a GUI is enough and no display is needed.
// The .moc file is included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(FoodFormStateTest)
#include "tst_food_form_state.moc"
