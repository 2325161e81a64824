// Place search and reverse geocoding: the body readers as tables, the
// service against the stand-in's map routes (and its fallback), and the
// branch form's map picker filling province, city and address.

#include "venues_window_harness.h"

#include "common/async/spawn.h"
#include "features/venues/data/geocoding_service.h"
#include "features/venues/presentation/branch_form_page.h"
#include "features/venues/presentation/branches_list_page.h"
#include "shared/components/app_text_field.h"
#include "shared/components/branch_address_location_section.h"
#include "shared/components/branch_location_picker_sheet.h"
#include "shared/components/location_search_box.h"
#include "shared/components/qiro_modal_route.h"

#include <QFile>
#include <QLineEdit>

using namespace venues_test;
using qiro::common::json::parseStrict;

namespace {

// Writes a hit list as one string, so that a table row can state titles, positions and order
// together. A missing subtitle prints as "-", which keeps it apart from an empty one, and an empty
// list gives an empty string, the value the "skipped" rows expect.
QString hits(const QList<LocationSearchResult> &list) {
    QStringList out;
    for (const auto &r : list)
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(r.title, r.subtitle.value_or(QStringLiteral("-")))
                   .arg(r.lat)
                   .arg(r.lng);
    return out.join(u';');
}

// "none" stands for no result at all and "-|-|-" for a result whose three parts are missing. The
// service test relies on the difference: an empty answer from the map service gives the second, no
// answer from anybody the first.
QString place(const std::optional<ReverseGeocodeResult> &r) {
    if (!r) return QStringLiteral("none");
    return QStringLiteral("%1|%2|%3")
        .arg(r->province.value_or(QStringLiteral("-")), r->city.value_or(QStringLiteral("-")),
             r->address.value_or(QStringLiteral("-")));
}

HttpGavrelGeocodingService serviceFor(StandInCloud &cloud) {
    return HttpGavrelGeocodingService(
        HttpGavrelGeocodingService::settingsFor(cloud.baseUrl().toString(), QStringLiteral("gv_") + QString(48, u'a')));
}

} // namespace

class VenuesGeocodingTest : public QObject {
    Q_OBJECT

private slots:
    // Expected values are in the form written by hits(): title|subtitle|lat|lng, joined with ";".
    void mapServiceSearchBodies_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        // A bare object is read as a list of one.
        QTest::newRow("single object") << R"({"name":"ونک","lat":35.75,"lng":51.4})"
                                       << "ونک|-|35.75|51.4";
        // The type decides: "restaurant" and "street_segment" go, "admin_level_4" and "landmark"
        // stay, so a, b, c, d becomes b, d in the same order.
        QTest::newRow("items, shops and streets dropped")
            << R"({"items":[{"name":"a","type":"restaurant","lat":1,"lng":2},{"name":"b","type":"admin_level_4","lat":1,"lng":2},)"
               R"({"name":"c","type":"street_segment","lat":1,"lng":2},{"name":"d","type":"landmark","lat":1,"lng":2}]})"
            << "b|-|1|2;d|-|1|2";
        // GeoJSON puts longitude first. [51.4,35.7] therefore has to come out as latitude 35.7 and
        // longitude 51.4; reading the pair in the other order would move the place.
        QTest::newRow("geojson order") << R"([{"title":"x","geom":{"coordinates":[51.4,35.7]}}])"
                                       << "x|-|35.7|51.4";
        // Other spellings of the same facts: "text" for the title, a nested "location", "lon" for
        // the longitude, and numbers written as text.
        QTest::newRow("location object, lon") << R"([{"text":"y","location":{"latitude":"35.1","lon":"51.2"}}])"
                                              << "y|-|35.1|51.2";
        // An entry with half a position is dropped whole rather than placed at longitude 0.
        QTest::newRow("unreadable longitude skipped") << R"([{"name":"z","lat":1,"lng":"east"}])"
                                                      << "";
        // Neither entry has a name, so both get the default title. The first one's address equals
        // that title and would show the same word twice, so its subtitle is dropped; the second
        // keeps its city.
        QTest::newRow("no title, subtitle equal to it")
            << R"([{"lat":1,"lng":2,"address":"موقعیت"},{"lat":3,"lng":4,"city":"قم"}])"
            << "موقعیت|-|1|2;موقعیت|قم|3|4";
        QTest::newRow("positions as text with blanks") << R"([{"name":"w","lat":" 35.5 ","lng":"-51"}])"
                                                       << "w|-|35.5|-51";
        // None of these may turn into 0 or 1: a flag, an object and an empty text all count as no
        // position, though the other coordinate is good.
        QTest::newRow("flag or object position skipped")
            << R"([{"name":"f","lat":true,"lng":2},{"name":"o","lat":1,"lng":{"v":2}},{"name":"e","lat":"","lng":2}])"
            << "";
        // Qt's own text-to-double conversion accepts "nan" and "inf", so a successful conversion
        // is not enough; the value has to be finite as well.
        QTest::newRow("text that is no finite number skipped")
            << R"([{"name":"n","lat":"nan","lng":2},{"name":"i","lat":1,"lng":"inf"}])"
            << "";
        // The body is valid JSON of the wrong kind. It gives an empty list, not an exception.
        QTest::newRow("neither list nor object") << R"("text")"
                                                 << "";
    }
    void mapServiceSearchBodies() {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        QCOMPARE(hits(HttpGavrelGeocodingService::parseGavrelSearchResults(parseStrict(body.toStdString()))), expected);
    }

    void nominatimSearchBodies_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        // An empty name counts as missing. The title is then the display name up to its first
        // comma, trimmed: "ونک , تهران" gives "ونک", and the whole text stays as the subtitle.
        QTest::newRow("title from display name")
            << R"([{"class":"place","type":"suburb","lat":"35.7","lon":"51.4","name":"","display_name":"ونک , تهران"}])"
            << "ونک|ونک , تهران|35.7|51.4";
        // The class alone does not decide: an amenity goes through when its type is "city". Its
        // display name equals the title "b", so the subtitle is dropped here too.
        QTest::newRow("highway dropped, amenity city kept")
            << R"([{"class":"highway","type":"primary","lat":"1","lon":"2","name":"a"},)"
               R"({"class":"amenity","type":"city","lat":"1","lon":"2","name":"b","display_name":"b"}])"
            << "b|-|1|2";
        QTest::newRow("missing position skipped") << R"([{"class":"boundary","lat":"1","name":"c"}])"
                                                  << "";
    }
    void nominatimSearchBodies() {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        QCOMPARE(hits(HttpGavrelGeocodingService::parseOsmSearchResults(parseStrict(body.toStdString()))), expected);
    }

    // The flag picks the reader, since the two services name their parts differently; both results
    // are compared as province|city|address.
    void reverseBodies_data() {
        QTest::addColumn<bool>("mapService");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        // An empty object is still an answer, one with no parts, and so must not print as "none".
        QTest::newRow("map: empty object") << true << "{}"
                                           << "-|-|-";
        // "state" serves as the province and "town" as the city. District and road are joined with
        // the Persian comma to make the address.
        QTest::newRow("map: nested address, district and street joined")
            << true << R"({"address":{"state":"تهران","town":"ری","neighbourhood":"شهرک","road":"بلوار"}})"
            << "تهران|ری|شهرک، بلوار";
        // With a ready-made address present, the street "x" is not used or appended.
        QTest::newRow("map: formatted address wins")
            << true << R"({"province":"فارس","city":"شیراز","formatted_address":"زند","street":"x"})"
            << "فارس|شیراز|زند";
        // A part of the wrong kind still counts as present: the number 12 wins over the text in
        // "state", the object is written as compact JSON, and 2.5 from "name" becomes the address.
        QTest::newRow("map: parts of other kinds as their JSON")
            << true << R"({"province":12,"state":"x","city":{"n":"y"},"name":2.5})"
            << R"(12|{"n":"y"}|2.5)";
        // Null, unlike the number in the row before, counts as missing, so the nested address
        // supplies the province.
        QTest::newRow("map: null part falls to the nested address")
            << true << R"({"province":null,"address":{"province":"فارس"},"name":"نام"})"
            << "فارس|-|نام";
        QTest::newRow("osm: suburb and pedestrian")
            << false << R"({"address":{"state":"تهران","city":"تهران","suburb":"تجریش","pedestrian":"بازارچه"}})"
            << "تهران|تهران|تجریش، بازارچه";
        QTest::newRow("osm: display name when no parts") << false << R"({"display_name":"جایی"})"
                                                         << "-|-|جایی";
    }
    void reverseBodies() {
        QFETCH(bool, mapService);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        const auto json = parseStrict(body.toStdString());
        QCOMPARE(place(mapService ? HttpGavrelGeocodingService::parseGavrelResponse(json)
                                  : HttpGavrelGeocodingService::parseOsmResponse(json)),
                 expected);
    }

    // The base map's sources: a cloud on this machine draws its own tiles; a
    // remote one the map service's style first, then OpenStreetMap's.
    void tileSources_data() {
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("mapService");
        QTest::addColumn<QStringList>("templates");
        const QString osm = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
        // The map service is configured in this row too, yet a local cloud's own tiles are the
        // whole list.
        QTest::newRow("this machine") << "http://127.0.0.1:8000"
                                      << "https://maps.example/"
                                      << QStringList{"http://127.0.0.1:8000/tiles/{z}/{x}/{y}"};
        // The order is part of the check. {style}, {z}, {x} and {y} stay in the template as
        // placeholders, and the slash ending the base address is not doubled.
        QTest::newRow("remote with the map service")
            << "https://api.example"
            << "https://maps.example/" << QStringList{"https://maps.example/{style}/{z}/{x}/{y}.png", osm};
        QTest::newRow("remote without it") << "https://api.example"
                                           << "" << QStringList{osm};
    }
    void tileSources() {
        QFETCH(QString, api);
        QFETCH(QString, mapService);
        QFETCH(QStringList, templates);
        // Cleared so that a value set on the machine running the tests cannot change the list.
        qunsetenv("QIRO_MAP_TILE_URL");
        HttpGavrelGeocodingService::Settings s;
        s.mapServiceBase = QUrl(mapService);
        s.mapServiceKey = QStringLiteral("k-1");
        const QStringList got = HttpGavrelGeocodingService::tileTemplatesFor(api, s);
        QCOMPARE(got, templates);
        // The key is in the settings handed over, but no template may carry it.
        for (const QString &t : got)
            QVERIFY(!t.contains(QLatin1String("k-1")));
    }

    // A whole number keeps its ".0". The service test sees the same form on the wire, where
    // longitude 51.0 has to arrive as "51.0".
    void coordinateTexts() {
        QCOMPARE(HttpGavrelGeocodingService::coordinateText(51), QStringLiteral("51.0"));
        QCOMPARE(HttpGavrelGeocodingService::coordinateText(35.7), QStringLiteral("35.7"));
        QCOMPARE(HttpGavrelGeocodingService::coordinateText(-0.5), QStringLiteral("-0.5"));
    }

    // Against the stand-in: the map service first, Nominatim when it fails or finds nothing.
    void serviceAgainstTheStandIn() {
        StandInCloud::Options o;
        QTemporaryDir dir;
        o.dataDirectory = dir.filePath(QStringLiteral("cloud"));
        o.quiet = true;
        StandInCloud cloud(o);
        qiro::testkit::installDefaultRoutes(cloud);
        auto service = serviceFor(cloud);
        auto &fake = cloud.fake();

        fake.clearRequests();
        // A query of blanks gives an empty list without asking anybody, which the request count of
        // 0 proves.
        QCOMPARE(waitFor(service.searchLocations(QStringLiteral("   "), 35.7, 51.4)).size(), 0);
        QCOMPARE(fake.requests().size(), 0);

        // Typed with blanks around it and the Arabic kaf, the word still finds the place spelled
        // with the Persian kaf.
        const auto vanak = waitFor(service.searchLocations(QStringLiteral(" ونك "), 35.7, 51.0));
        QCOMPARE(hits(vanak), QStringLiteral("ونک|تهران، تهران|35.7575|51.4098"));
        const auto asked = fake.requestsTo(QStringLiteral("/map/api/search/places"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].queryValue(u"lng"), QStringLiteral("51.0"));
        QCOMPARE(asked[0].queryValue(u"type"), QStringLiteral("areas"));
        QVERIFY(asked[0].header("X-Gavrel-Key").startsWith("gv_"));
        // Streets and shops are left out of what the map service answers.
        QCOMPARE(waitFor(service.searchLocations(QStringLiteral("مشهد"), 36.3, 59.6)).size(), 1);

        // A failing map service: Nominatim answers.
        fake.failNext(QStringLiteral("/map/api/search/places"), 503);
        const auto fallback = waitFor(service.searchLocations(QStringLiteral("تجریش"), 35.7, 51.4));
        QCOMPARE(fallback.size(), 1);
        // The full display name, country included, shows that this answer came from Nominatim; the
        // map service's subtitle above was of the form "تهران، تهران".
        QCOMPARE(fallback[0].subtitle, std::optional<QString>(QStringLiteral("تجریش, تهران, تهران, ایران")));
        // One in total since the log was cleared, so the two earlier searches, which the map
        // service answered, did not reach Nominatim.
        QCOMPARE(fake.requestsTo(QStringLiteral("/nominatim/search")).size(), 1);

        QCOMPARE(place(waitFor(service.reverseGeocode(36.3049, 59.5752))),
                 QStringLiteral("خراسان رضوی|مشهد|احمدآباد، خیابان قائم"));
        // Nothing known there: the map service's empty answer is final.
        fake.clearRequests();
        // Reverse lookup differs from search here: an empty search result falls back to Nominatim,
        // an empty reverse answer does not. A failure does fall back, as the 500 below shows.
        QCOMPARE(place(waitFor(service.reverseGeocode(29.6, 52.5))), QStringLiteral("-|-|-"));
        QCOMPARE(fake.requestsTo(QStringLiteral("/nominatim/reverse")).size(), 0);
        fake.failNext(QStringLiteral("/map/reverse"), 500);
        QCOMPARE(place(waitFor(service.reverseGeocode(35.804, 51.433))),
                 QStringLiteral("تهران|تهران|تجریش، خیابان شهرداری"));
        // Nobody answers: nothing, and no failure.
        qiro::testkit::setStandInReachable(cloud, false);
        // With both services out of reach the result is absent ("none"), not an empty one, and
        // waiting for it must not throw.
        QCOMPARE(place(waitFor(service.reverseGeocode(35.804, 51.433))), QStringLiteral("none"));
        QVERIFY(waitFor(service.searchLocations(QStringLiteral("ونک"), 35.7, 51.4)).isEmpty());
        qiro::testkit::setStandInReachable(cloud, true);
    }

    void provincesFile_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        // What is tolerated: entries that are no objects ("x" and 7) are skipped, names are
        // trimmed, a number as name becomes its text, a null id passes, and null cities mean none.
        // That leaves "قم:قم" and "5:".
        QTest::newRow("shape")
            << R"([{"id":1,"name":" قم ","cities":[{"id":2,"name":"قم","latitude":"34.6","provinceId":1},7]},"x",)"
               R"({"id":null,"name":5,"cities":null}])"
            << "قم:قم;5:";
        // A city id written as text is an error, and one bad city discards the whole file, not
        // just its own entry or province.
        QTest::newRow("bad city id empties all") << R"([{"id":1,"name":"a","cities":[{"id":"2","name":"b"}]}])"
                                                 << "";
        QTest::newRow("bad english name") << R"([{"id":1,"name":"a","cities":[{"id":2,"name":"b","english_name":3}]}])"
                                          << "";
        // The first row's latitude is text as well and passes, because it reads as a number;
        // "north" does not and empties the list.
        QTest::newRow("city position no number")
            << R"([{"id":1,"name":"a","cities":[{"id":2,"name":"b","latitude":" 34 ","longitude":"north"}]}])"
            << "";
        QTest::newRow("city position a flag")
            << R"([{"id":1,"name":"a","cities":[{"id":2,"name":"b","latitude":true}]}])"
            << "";
        // Null cities pass in the first row, but an object in their place is an error.
        QTest::newRow("cities not a list") << R"([{"id":1,"name":"a","cities":{}}])"
                                           << "";
        QTest::newRow("root not a list") << R"({"id":1})"
                                         << "";
        QTest::newRow("not JSON") << "["
                                  << "";
    }
    void provincesFile() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QStringList out;
        for (const auto &p : readIranProvinces(json.toUtf8()))
            out << p.name + u':' + p.cities.join(u',');
        QCOMPARE(out.join(u';'), expected);
    }

    // What a geocoder writes, matched to the bundled provinces and cities.
    void matchingOnBundledData_data() {
        QTest::addColumn<QString>("province");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("provinceMatch");
        QTest::addColumn<QString>("cityMatch");
        QTest::newRow("province word") << "استان تهران"
                                       << "شهر تهران"
                                       << "تهران"
                                       << "تهران";
        // The province ends in the Arabic yeh, and the city carries a word more than the bundled
        // "مشهد". Both come back in the bundled spelling.
        QTest::newRow("Arabic yeh") << "خراسان رضوي"
                                    << "مشهد مقدس"
                                    << "خراسان رضوی"
                                    << "مشهد";
        // A bundled name that matches partly and stands earlier in the list must not be taken
        // before the equal one.
        QTest::newRow("kaf, and equal beats an earlier partial") << "كرمان"
                                                                 << "كرمان"
                                                                 << "کرمان"
                                                                 << "کرمان";
        QTest::newRow("half-space written as a space") << "اصفهان"
                                                       << "خمینی شهر"
                                                       << "اصفهان"
                                                       << "خمینی‌شهر";
        // A name with no match is handed back trimmed rather than as no value.
        QTest::newRow("unknown kept trimmed") << " Ontario "
                                              << "Toronto "
                                              << "Ontario"
                                              << "Toronto";
    }
    void matchingOnBundledData() {
        QFETCH(QString, province);
        QFETCH(QString, city);
        QFETCH(QString, provinceMatch);
        QFETCH(QString, cityMatch);
        std::unique_ptr<IranLocationsProvider> provider(makeBundledIranLocationsProvider());
        const auto service = waitFor(provider->future());
        // Checked first, so that bundled data which did not load shows up here and not as a row of
        // failed matches.
        QCOMPARE(service->getProvinceNames().size(), 31);
        const auto p = service->findMatchingProvince(province);
        QCOMPARE(p.value_or(QStringLiteral("<none>")), provinceMatch);
        QCOMPARE(service->findMatchingCity(*p, city).value_or(QStringLiteral("<none>")), cityMatch);
    }

    // The branch form's map: a searched place, picked and confirmed, fills
    // province, city and address through the stand-in's reverse lookup.
    void pickerSearchFillsTheAddress() {
        Harness h;
        h.signIn();
        h.router().go(QStringLiteral("/branches"));
        BranchesListPage *page = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (page = h.top<BranchesListPage>()) && page->cards().size() == 2; }, 10000));
        // The task is kept, not awaited, because the form it opens has to be worked on first. It
        // is awaited at the very end, after the form is closed.
        auto adding = page->addBranch();
        BranchFormPage *form = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (form = topVisible<BranchFormPage>(h.window)) && form->addressSection() != nullptr; }, 10000));
        // Attached before the pick starts, so the signal cannot be missed.
        QSignalSpy lookedUp(form->addressSection(), &BranchAddressLocationSection::lookupFinished);
        // Started without waiting: the pick needs the sheet to be confirmed, which this same
        // function does further down.
        qiro::common::spawn(form->addressSection()->pick(), QStringLiteral("test pick"));
        BranchLocationPickerSheet *picker = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (picker = topVisible<BranchLocationPickerSheet>(h.window)) != nullptr; },
                                5000));
        QVERIFY(picker->searchBox());
        waitFor(picker->searchBox()->search(QStringLiteral("آباد")));
        QCOMPARE(picker->searchBox()->results().size(), 3); // two in Tehran, one in Mashhad; no street
        QCOMPARE(picker->searchBox()->results()[1].title, QStringLiteral("احمدآباد"));
        shootAll(picker->window(), QStringLiteral("location_search"));
        // Emptying the field by typing takes the hits away at once.
        AppTextField *field = picker->searchBox()->field();
        // A letter typed leaves the three old hits standing, in contrast to the emptied field
        // below.
        apptest::typeInto(field->lineEdit(), QStringLiteral("ب"));
        QCOMPARE(picker->searchBox()->results().size(), 3);
        apptest::typeOver(field, QString());
        QVERIFY(picker->searchBox()->results().isEmpty());
        QVERIFY(!picker->searchBox()->isSearching());
        // A ring turns in the search icon's place while the search is out.
        auto again = picker->searchBox()->search(QStringLiteral("آباد"));
        // Nothing waits between starting the search and this look, so the ring has to be up by the
        // time search() returns.
        QVERIFY(field->findChild<QWidget *>(QStringLiteral("location_search_spinner")));
        waitFor(std::move(again));
        QCOMPARE(picker->searchBox()->results().size(), 3);
        // Index 1 is the hit checked above, the one in Mashhad. Picking it clears the list and
        // moves the map, but the form is filled after the confirm button.
        picker->searchBox()->pick(1);
        QVERIFY(picker->searchBox()->results().isEmpty());
        QCOMPARE(picker->map()->center().latitude, 36.305);
        QCOMPARE(picker->map()->zoom(), 16.0);
        QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
        // The three texts are written by the lookup, so they are read after its signal and not
        // straight after the click.
        QVERIFY(QTest::qWaitFor([&] { return lookedUp.size() == 1; }, 10000));
        QCOMPARE(form->provinceText()->text(), QStringLiteral("خراسان رضوی"));
        QCOMPARE(form->cityText()->text(), QStringLiteral("مشهد"));
        QCOMPARE(form->addressText()->text(), QStringLiteral("احمدآباد، خیابان قائم"));
        shootAll(form, QStringLiteral("branch_form_geocoded"));
        // The form goes first and the task is awaited next, so it does not outlive the harness.
        closeSheet(form);
        waitFor(std::move(adding));
    }
};

QTEST_MAIN(VenuesGeocodingTest)
#include "tst_venues_geocoding.moc"
