/*
 * Tests the branch address section: matching of province and city names, the dependent selects,
 * picking a point and looking up its address, error keys and the picker sheet. Fixture puts a
 * section in a shown window with a fake geocoder and a picker that answers at once. A pick flows
 * from that picker to onLocationChanged and the geocoder, and from the answer into the text
 * controllers, where the tests read the result. Tests that need the lookup to pause hold it with a
 * Gate.
 */
#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QtTest>

#include <stdexcept>

#include "../components/test_async.h"
#include "common/async/wait_for.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_text_field.h"
#include "shared/components/branch_address_location_section.h"
#include "shared/components/location_services.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/search_select.h"

using namespace qiro::app;

namespace {

// Emitting released() resumes a lookup that waits on this object. Q_OBJECT in a .cpp file needs
// the .moc include at the end of the file.
class Gate : public QObject {
    Q_OBJECT
signals:
    void released();
};

// A geocoder that can hold its answer back and fail like the network does.
class FakeGeocoder : public GavrelGeocodingService {
public:
    std::optional<ReverseGeocodeResult> answer;
    bool fail = false;
    Gate *gate = nullptr;
    int calls = 0;
    // The call is counted before the wait, so calls tells how many lookups were started, not
    // finished. The failure comes after the gate, which lets a test watch a running lookup and
    // then see it fail.
    QCoro::Task<std::optional<ReverseGeocodeResult>> reverseGeocode(double, double) override {
        ++calls;
        if (gate) co_await qCoro(gate, &Gate::released);
        if (fail) throw std::runtime_error("network unreachable");
        std::optional<ReverseGeocodeResult> copy = answer;
        co_return copy;
    }
};

// The point is taken by value so that the coroutine frame holds its own copy and does not depend
// on the caller's variable.
QCoro::Task<std::optional<GeoPoint>> answerWith(std::optional<GeoPoint> p) { co_return p; }

struct Fixture {
    QWidget win;
    AppTextController address, province, city, phone;
    IranLocationsProvider *locations = makeIranLocationsProvider(IranLocationsService::sampleProvinces(), &win);
    FakeGeocoder geocoder;
    // The point the fake picker returns; resetting it makes a pick behave as if the user had
    // cancelled.
    std::optional<GeoPoint> pickAnswer = GeoPoint{35.7, 51.4};
    // Gets one entry per opening of the picker, so its size counts the openings and an empty entry
    // means that no start point was passed.
    QList<std::optional<GeoPoint>> pickerStarts;
    QList<GeoPoint> reported;
    BranchAddressLocationSection *section = nullptr;

    // Builds parameters bound to this fixture's controllers, without coordinates or errors. Tests
    // change the result and hand it to setParams. The callback captures this, so the fixture must
    // stay at one address while the section lives.
    BranchAddressLocationSection::Params params() {
        BranchAddressLocationSection::Params p;
        p.addressController = &address;
        p.provinceController = &province;
        p.cityController = &city;
        p.phoneController = &phone;
        p.onLocationChanged = [this](double lat, double lon) { reported.append({lat, lon}); };
        return p;
    }
    explicit Fixture(std::function<void(BranchAddressLocationSection::Params &)> tweak = {}) {
        win.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&win, AppTheme::light());
        win.resize(390, 900);
        BranchAddressLocationServices s;
        s.locations = locations;
        s.geocoder = &geocoder;
        // The template names the local machine, so the tests do not depend on an outside tile
        // server.
        s.tiles.urlTemplates = {QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png")};
        s.picker = [this](QWidget *, std::optional<GeoPoint> start) {
            pickerStarts.append(start);
            return answerWith(pickAnswer);
        };
        auto p = params();
        // The tweak runs before the section is built, so the section sees the changed values in
        // its constructor rather than through setParams.
        if (tweak) tweak(p);
        section = new BranchAddressLocationSection(p, s, &win);
        section->resize(358, 700);
        // The window must be shown for the isVisible() checks, since a child of a hidden window
        // never counts as visible.
        win.show();
        QCoreApplication::processEvents();
    }
    // Returns once the whole pick has ended, lookup included, so callers can check results on the
    // next line. With a closed gate it could not return, because the test would never get to
    // release it.
    void pick() { qiro::common::waitFor(section->pick()); }
};

} // namespace

class TestBranchAddressSection : public QObject {
    Q_OBJECT
private slots:
    void matching_data() {
        QTest::addColumn<QString>("province");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("provinceMatch");
        QTest::addColumn<QString>("cityMatch");
        QTest::newRow("equal") << "تهران"
                               << "تهران"
                               << "تهران"
                               << "تهران";
        // The words for province and city in front of a name are dropped: "استان تهران" gives
        // "تهران" and "شهر ری" gives "ری".
        QTest::newRow("prefix in answer") << "استان تهران"
                                          << "شهر ری"
                                          << "تهران"
                                          << "ری";
        // The input uses the Arabic code points for kaf and yeh, the expected names the Persian
        // ones. They look alike but compare unequal, so matching has to fold them, and the result
        // carries the spelling of the list.
        QTest::newRow("Arabic kaf and yeh") << "كرمان"
                                            << "سيرجان"
                                            << "کرمان"
                                            << "سیرجان";
        QTest::newRow("space for half-space") << "اصفهان"
                                              << "نجف آباد"
                                              << "اصفهان"
                                              << "نجف‌آباد";
        QTest::newRow("blanks left out") << "آذربایجانشرقی"
                                         << "مرند"
                                         << "آذربایجان شرقی"
                                         << "مرند";
        QTest::newRow("half-space left out") << "اصفهان"
                                             << "نجفآباد"
                                             << "اصفهان"
                                             << "نجف‌آباد";
        QTest::newRow("equal beats earlier partial") << "خوزستان"
                                                     << "آبادان"
                                                     << "خوزستان"
                                                     << "آبادان";
        // A name outside the list is not rejected: "  Ontario " comes back as "Ontario", and the
        // city is then matched under that unknown province.
        QTest::newRow("unknown kept trimmed") << "  Ontario "
                                              << " Toronto"
                                              << "Ontario"
                                              << "Toronto";
    }
    void matching() {
        QFETCH(QString, province);
        QFETCH(QString, text);
        QFETCH(QString, provinceMatch);
        QFETCH(QString, cityMatch);
        const IranLocationsService s(IranLocationsService::sampleProvinces());
        const auto p = s.findMatchingProvince(province);
        QCOMPARE(p.value_or("<none>"), provinceMatch);
        QCOMPARE(s.findMatchingCity(*p, text).value_or("<none>"), cityMatch);
    }

    void matchingBlankAndAllCities() {
        const IranLocationsService s(IranLocationsService::sampleProvinces());
        QVERIFY(!s.findMatchingProvince(std::nullopt));
        QVERIFY(!s.findMatchingProvince(QStringLiteral("  ")));
        QVERIFY(!s.findMatchingCity(QStringLiteral("تهران"), QStringLiteral(" ")));
        // An empty province name means a search through the cities of all provinces, unlike an
        // unknown province, which gives an empty city list below.
        QCOMPARE(*s.findMatchingCity(QString(), QStringLiteral("شيراز")), QStringLiteral("شیراز"));
        QVERIFY(s.getCityNamesForProvince(QStringLiteral("نامعلوم")).isEmpty());
        QCOMPARE(s.getCityNamesForProvince(QStringLiteral("آذربايجان شرقى")).first(), QStringLiteral("تبریز"));
    }

    // Calls pick() and choose() directly besides clicking, so the section itself must refuse the
    // change; disabled child widgets alone would not be enough. The coordinates are set so that
    // there is a point the clear button could have offered to remove.
    void disabledSectionDoesNothing() {
        Fixture f([](auto &p) {
            p.enabled = false;
            p.latitude = 35.0;
            p.longitude = 51.0;
        });
        f.province.setText(QStringLiteral("تهران"));
        auto *field = f.section->locationField();
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() / 2, field->height() / 2));
        f.pick();
        QVERIFY(f.pickerStarts.isEmpty());
        QVERIFY(!field->clearButton()->isVisible());
        f.section->provinceSelect()->choose(QStringLiteral("البرز"));
        f.section->citySelect()->choose(QStringLiteral("ری"));
        QCOMPARE(f.province.text(), QStringLiteral("تهران"));
        QVERIFY(f.city.text().isEmpty());
        QVERIFY(!f.section->provinceSelect()->isEnabled());
        QVERIFY(!f.section->citySelect()->isEnabled());
        QVERIFY(!f.section->addressField()->isEnabled());
        QVERIFY(!f.section->phoneField()->isEnabled());
        QCOMPARE(f.geocoder.calls, 0);
    }

    // The city select depends on the province: it is disabled until one is chosen, and a new
    // province replaces its items and empties the city. Here "ری" is chosen under "تهران" and must
    // vanish when the province becomes "البرز".
    void provinceChoiceEmptiesCity() {
        Fixture f;
        QVERIFY(!f.section->citySelect()->isEnabled());
        QCOMPARE(f.section->citySelect()->displayText(), QStringLiteral("ابتدا استان"));
        f.section->provinceSelect()->choose(QStringLiteral("تهران"));
        QVERIFY(f.section->citySelect()->isEnabled());
        // The count is that of the sample data, so it changes if a city is added to or removed
        // from this province there.
        QCOMPARE(f.section->citySelect()->items().size(), 6);
        f.section->citySelect()->choose(QStringLiteral("ری"));
        QCOMPARE(f.city.text(), QStringLiteral("ری"));
        f.section->provinceSelect()->choose(QStringLiteral("البرز"));
        QCOMPARE(f.province.text(), QStringLiteral("البرز"));
        QVERIFY(f.city.text().isEmpty());
        QCOMPARE(f.section->citySelect()->items().first().value, QStringLiteral("کرج"));
        QCOMPARE(f.section->citySelect()->displayText(), QStringLiteral("انتخاب شهر"));
    }

    void lookupAfterPick_data() {
        QTest::addColumn<QStringList>("before"); // province, city, address
        QTest::addColumn<int>("mode");           // 0 answer, 1 no answer, 2 failure
        QTest::addColumn<QStringList>("answer"); // province, city, address; "-" = missing
        QTest::addColumn<QStringList>("after");
        const QStringList typed{QStringLiteral("تهران"), QStringLiteral("ری"), QStringLiteral("نوشته کاربر")};
        // Shows all three parts being normalised: the province loses its prefix word, the Arabic
        // kaf in the city becomes the Persian one, and the address loses its outer blanks.
        QTest::newRow("fills and replaces typed address")
            << typed << 0 << QStringList{"استان البرز", "كرج", "  بلوار جمهوری، پلاک ۱۲  "}
            << QStringList{"البرز", "کرج", "بلوار جمهوری، پلاک ۱۲"};
        // The lookup differs from a choice by hand, which empties the city: a missing city leaves
        // "ری" in place although the province changes to "البرز".
        QTest::newRow("new province without city keeps city")
            << typed << 0 << QStringList{"البرز", "-", "-"} << QStringList{"البرز", "ری", "نوشته کاربر"};
        QTest::newRow("blank parts change nothing") << typed << 0 << QStringList{" ", "", "  "} << typed;
        QTest::newRow("unknown province as written")
            << QStringList{"", "", ""} << 0 << QStringList{"Ontario ", "Toronto", "King St"}
            << QStringList{"Ontario", "Toronto", "King St"};
        QTest::newRow("no answer") << typed << 1 << QStringList() << typed;
        QTest::newRow("geocoder failure is silent") << typed << 2 << QStringList() << typed;
    }
    void lookupAfterPick() {
        QFETCH(QStringList, before);
        QFETCH(int, mode);
        QFETCH(QStringList, answer);
        QFETCH(QStringList, after);
        Fixture f;
        f.province.setText(before[0]);
        f.city.setText(before[1]);
        f.address.setText(before[2]);
        if (mode == 0) {
            // Only "-" becomes a missing part. An empty string stays a present but empty one, so
            // the rows can test the two cases apart.
            auto part = [](const QString &s) { return s == "-" ? std::nullopt : std::optional<QString>(s); };
            f.geocoder.answer = ReverseGeocodeResult{part(answer[0]), part(answer[1]), part(answer[2])};
        }
        f.geocoder.fail = mode == 2;
        // The spy has to exist before the pick, because lookupFinished is emitted while pick() is
        // still running.
        QSignalSpy finished(f.section, &BranchAddressLocationSection::lookupFinished);
        f.pick();
        // The point is reported and shown in every mode, including no answer and failure: storing
        // the location does not depend on finding its address.
        QCOMPARE(f.reported.size(), 1);
        QCOMPARE(f.reported.first(), (GeoPoint{35.7, 51.4}));
        QCOMPARE(*f.section->shownPoint(), (GeoPoint{35.7, 51.4}));
        QCOMPARE(f.geocoder.calls, 1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE((QStringList{f.province.text(), f.city.text(), f.address.text()}), after);
        QVERIFY(!f.section->isLookingUp());
        QVERIFY(f.section->progressRow()->isHidden());
        // The lookup writes to the controllers, and the select must follow them, or it would show
        // the old province beside the new text.
        QCOMPARE(f.section->provinceSelect()->value().value_or(QString()), after[0].trimmed());
    }

    // Opens the picker with a click because Fixture::pick() would block on the closed gate. With
    // fail set, the test also proves that the progress row is hidden again after an error.
    void progressRowWhileLookingUp() {
        Fixture f;
        Gate gate;
        f.geocoder.gate = &gate;
        f.geocoder.fail = true;
        QSignalSpy finished(f.section, &BranchAddressLocationSection::lookupFinished);
        auto *field = f.section->locationField();
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() / 2, field->height() / 2));
        QTRY_VERIFY(f.section->isLookingUp());
        QVERIFY(f.section->progressRow()->isVisible());
        QCOMPARE(f.pickerStarts.size(), 1);
        QVERIFY(!f.pickerStarts.first().has_value());
        // Resumes the fake geocoder, which then throws; lookupFinished must be emitted all the
        // same.
        emit gate.released();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(f.section->progressRow()->isHidden());
    }

    // A cancelled pick still receives the current point as its start, but reports nothing, starts
    // no lookup and leaves the shown point alone.
    void cancelledPickChangesNothing() {
        Fixture f([](auto &p) {
            p.latitude = 35.0;
            p.longitude = 51.0;
        });
        f.pickAnswer.reset();
        f.pick();
        QCOMPARE(f.pickerStarts.first(), (std::optional<GeoPoint>(GeoPoint{35.0, 51.0})));
        QVERIFY(f.reported.isEmpty());
        QCOMPARE(f.geocoder.calls, 0);
        QCOMPARE(*f.section->shownPoint(), (GeoPoint{35.0, 51.0}));
    }

    void shownPointFollowsForm() {
        Fixture f([](auto &p) {
            p.latitude = 35.0;
            p.longitude = 51.0;
        });
        QCOMPARE(*f.section->shownPoint(), (GeoPoint{35.0, 51.0}));
        QTest::mouseClick(f.section->locationField()->clearButton(), Qt::LeftButton);
        QVERIFY(!f.section->shownPoint());
        QVERIFY(f.pickerStarts.isEmpty()); // the clear button does not open the picker
        // Passing the same coordinates again after a clear brings the point back, so the form's
        // values win over the local clear.
        auto p = f.params();
        p.latitude = 35.0;
        p.longitude = 51.0;
        f.section->setParams(p);
        QCOMPARE(*f.section->shownPoint(), (GeoPoint{35.0, 51.0}));
        // Half a pair is not a point: with the longitude missing, the section keeps showing 35.0,
        // 51.0 until a complete pair arrives.
        p.longitude.reset();
        f.section->setParams(p);
        QCOMPARE(*f.section->shownPoint(), (GeoPoint{35.0, 51.0}));
        p.latitude = 36.0;
        p.longitude = 52.0;
        f.section->setParams(p);
        QCOMPARE(*f.section->shownPoint(), (GeoPoint{36.0, 52.0}));
    }

    // An error is looked up under prefix plus name first and under the plain name second. With
    // "branch." and both keys present, "branch.address" gives A and the B under "address" is
    // ignored.
    void errorKeys_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("keys"); // "key=value"
        QTest::addColumn<QString>("expected"); // "" = no error
        QTest::newRow("prefixed key") << "branch." << QStringList{"branch.address=A"} << "A";
        QTest::newRow("plain key as fallback") << "branch." << QStringList{"address=B"} << "B";
        QTest::newRow("prefixed wins") << "branch." << QStringList{"address=B", "branch.address=A"} << "A";
        QTest::newRow("no prefix ignores prefixed") << "" << QStringList{"branch.address=A"} << "";
    }
    void errorKeys() {
        QFETCH(QString, prefix);
        QFETCH(QStringList, keys);
        QFETCH(QString, expected);
        Fixture f;
        auto p = f.params();
        p.errorKeyPrefix = prefix;
        // Splits at the first equals sign, so "branch.address=A" becomes the key "branch.address"
        // and the value "A"; later equals signs would stay in the value.
        for (const QString &kv : keys)
            p.errors.insert(kv.section('=', 0, 0), kv.section('=', 1));
        p.errors.insert(prefix + "phone_number", QStringLiteral("شماره نامعتبر است"));
        f.section->setParams(p);
        QCOMPARE(f.section->errorFor("address").value_or(QString()), expected);
        QCOMPARE(f.section->addressField()->shownError().value_or(QString()), expected);
        QCOMPARE(*f.section->phoneField()->shownError(), QStringLiteral("شماره نامعتبر است"));
    }

    // The real picker: the map starts at the given point, confirming returns
    // the centre under the pin, closing returns none.
    void pickerSheet() {
        QWidget win;
        win.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&win, AppTheme::light());
        win.resize(390, 800);
        win.show();
        GavrelTileLayer tiles;
        tiles.urlTemplates = {QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png")};
        auto picker = BranchLocationPickerSheet::picker(tiles);

        // The picker runs as a started task, because it ends only after the test has clicked or
        // closed the sheet; waiting for it here would block.
        auto confirmed = startTask(picker(&win, GeoPoint{35.7, 51.4}));
        QTRY_VERIFY(win.findChild<BranchLocationPickerSheet *>());
        auto *sheet = win.findChild<BranchLocationPickerSheet *>();
        QCOMPARE(sheet->map()->center(), (GeoPoint{35.7, 51.4}));
        // Moving the centre away from the start point shows that confirming returns the current
        // centre and not the point passed in.
        sheet->map()->setCenter(GeoPoint{35.8, 51.5});
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(confirmed->done);
        // The value is nested: the outer layer is the task's result, the inner one the picked
        // point. A dismissed sheet therefore has an outer value with an empty inner one.
        QCOMPARE(*confirmed->value, (std::optional<GeoPoint>(GeoPoint{35.8, 51.5})));

        auto dismissed = startTask(picker(&win, std::nullopt));
        QTRY_VERIFY(QiroModalRoute::top(&win));
        QiroModalRoute::top(&win)->pop();
        QTRY_VERIFY(dismissed->done);
        QVERIFY(!dismissed->value->has_value());
    }

    // A text of blanks counts as empty. The text is set through the controller, so this also shows
    // that the field validates what the controller holds.
    void addressValidator() {
        Fixture f;
        f.address.setText(QStringLiteral("   "));
        QCOMPARE(*f.section->addressField()->validate(), QStringLiteral("وارد کردن آدرس الزامی است."));
        f.address.setText(QStringLiteral("خیابان آزادی"));
        QVERIFY(!f.section->addressField()->validate());
    }
};

QTEST_MAIN(TestBranchAddressSection)
#include "tst_branch_address_section.moc"
