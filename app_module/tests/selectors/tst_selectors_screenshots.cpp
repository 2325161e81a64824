/*
 * Renders the venue and branch selectors, the address section and the picker sheet to screenshots,
 * with the theme and width taken from the data rows. The functions fields and section fill a page
 * that shootComponent passes to them, and each shot passes if its image file exists. The address
 * section is shot in the middle of a lookup, which HeldGeocoder keeps open; its state lives in
 * SectionSetup, outside the function that builds the page.
 */
#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QtTest>

#include "../components/screenshot_util.h"
#include "common/async/notifier.h"
#include "common/async/spawn.h"
#include "common/fonts/fonts.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_text_field.h"
#include "shared/components/branch_address_location_section.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/widgets/themed_label.h"

using namespace qiro::app;

namespace {

// Holds its answer, so the progress row can be shot; the wait ends with the
// geocoder.
class HeldGeocoder : public GavrelGeocodingService {
public:
    qiro::common::Notifier gate;
    // Nothing here notifies the gate, so a lookup stays pending for as long as the shot needs it,
    // and the section keeps its progress row.
    QCoro::Task<std::optional<ReverseGeocodeResult>> reverseGeocode(double, double) override {
        co_await gate.wait();
        co_return std::nullopt;
    }
};

QCoro::Task<std::optional<GeoPoint>> answerWith(std::optional<GeoPoint> p) { co_return p; }

// The first two branches belong to venue v1 and the last to v2. The grouped source in fields picks
// them by index, so a change of order here would put branches under the wrong venue.
const QList<BranchLookupItem> kBranches{
    {"b1", QStringLiteral("شعبه ونک"), "v1", QStringLiteral("کافه مرکزی")},
    {"b2", QStringLiteral("شعبه تجریش"), "v1", QStringLiteral("کافه مرکزی")},
    {"bx", QStringLiteral("شعبه ساحل"), "v2", QStringLiteral("رستوران ساحل")},
};

QWidget *caption(const QString &text, QWidget *parent) {
    return new ThemedLabel(text, AppTypography::font(12, 700), roles::onSurfaceVariant, parent);
}

void fields(QWidget *root, QVBoxLayout *l) {
    l->addWidget(caption(QStringLiteral("VenueSelectorField"), root));
    VenueSelectorField::Params v;
    v.venues = {{"v1", QStringLiteral("کافه مرکزی"), 2}, {"v2", QStringLiteral("رستوران ساحل"), 1}};
    v.selectedVenueId = "v1";
    v.onChanged = [](const QString &) {};
    l->addWidget(new VenueSelectorField(v, root));

    l->addWidget(caption(QStringLiteral("BranchSelectorField (single, error)"), root));
    BranchSelectorField::Params b;
    b.branches = kBranches;
    b.selectedBranchId = "b2";
    b.errorText = QStringLiteral("انتخاب شعبه الزامی است");
    b.onChanged = [](const QString &) {};
    l->addWidget(new BranchSelectorField(b, nullptr, root));

    l->addWidget(caption(QStringLiteral("BranchSelectorField (multi)"), root));
    BranchSelectorField::Params m;
    m.isMulti = true;
    m.branches = kBranches;
    // The id "gone" matches no branch, so the field is drawn with two known selections and one it
    // cannot resolve.
    m.selectedBranchIds = QStringList{"b1", "bx", "gone"};
    m.label = QStringLiteral("انتساب به شعبه");
    m.hint = QStringLiteral("انتخاب شعبه نمایشگر...");
    m.title = QStringLiteral("انتخاب شعبه برای نمایشگر");
    m.onMultiChanged = [](const QStringList &) {};
    l->addWidget(new BranchSelectorField(m, nullptr, root));

    l->addWidget(caption(QStringLiteral("CascadingVenueBranchSelector"), root));
    auto *venues = makeStaticGroupedVenuesSource({{"v1", QStringLiteral("کافه مرکزی"), {kBranches[0], kBranches[1]}},
                                                  {"v2", QStringLiteral("رستوران ساحل"), {kBranches[2]}}},
                                                 root);
    CascadingVenueBranchSelector::Params c;
    c.onVenueChanged = [](const std::optional<QString> &) {};
    c.onBranchChanged = [](const std::optional<QString> &) {};
    // This selector is built before the ids are set and starts without a selection; the next one
    // reuses the same parameters with v1 and b1. The two ids must agree, as b1 is listed under v1
    // in the shared source.
    l->addWidget(new CascadingVenueBranchSelector(c, venues, root));
    c.selectedVenueId = "v1";
    c.selectedBranchId = "b1";
    l->addWidget(new CascadingVenueBranchSelector(c, venues, root));
}

// Holds what the sections point to. It is created in shots() because section() returns while the
// lookup it started still waits on the geocoder, so locals there would be gone too early. The
// second set of controllers keeps the empty section apart from the filled one.
struct SectionSetup {
    AppTextController address{QStringLiteral("خیابان ولیعصر، کوچه دوم، پلاک ۱۲")}, province{QStringLiteral("تهران")},
        city{QStringLiteral("تهران")}, phone{QStringLiteral("۰۲۱۸۸۷۷۶۶۵۵")};
    AppTextController address2, province2, city2, phone2;
    HeldGeocoder geocoder;
};

void section(QWidget *root, QVBoxLayout *l, SectionSetup &s) {
    auto *locations = makeIranLocationsProvider(IranLocationsService::sampleProvinces(), root);
    BranchAddressLocationServices services;
    services.locations = locations;
    services.geocoder = &s.geocoder;
    services.tiles.urlTemplates = {QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png")};
    // Answers at once without opening a sheet, so the pick moves straight on to the held lookup.
    services.picker = [](QWidget *, std::optional<GeoPoint>) { return answerWith(GeoPoint{35.7, 51.4}); };

    BranchAddressLocationSection::Params p;
    p.addressController = &s.address;
    p.provinceController = &s.province;
    p.cityController = &s.city;
    p.phoneController = &s.phone;
    p.latitude = 35.6892;
    p.longitude = 51.389;
    p.contentPadding = QMargins(20, 20, 20, 20);
    l->addWidget(caption(QStringLiteral("BranchAddressLocationSection (looking up)"), root));
    auto *busy = new BranchAddressLocationSection(p, services, root);
    l->addWidget(busy);
    // Started without waiting for it: the pick cannot end while the geocoder holds its answer, so
    // a blocking wait would never reach the shot.
    qiro::common::spawn(busy->pick(), QStringLiteral("shot"));

    BranchAddressLocationSection::Params e;
    e.addressController = &s.address2;
    e.provinceController = &s.province2;
    e.cityController = &s.city2;
    e.phoneController = &s.phone2;
    e.errorKeyPrefix = QStringLiteral("branch.");
    // Mixes a prefixed key with a plain one, so the address and the province get their messages
    // through the two forms of key.
    e.errors = {{QStringLiteral("branch.address"), QStringLiteral("وارد کردن آدرس الزامی است.")},
                {QStringLiteral("province"), QStringLiteral("استان را انتخاب کنید")}};
    l->addWidget(caption(QStringLiteral("BranchAddressLocationSection (empty, errors)"), root));
    l->addWidget(new BranchAddressLocationSection(e, services, root));
    // Gives the pick started above a turn of the event loop before the page is shot.
    QCoreApplication::processEvents();
}

} // namespace

class TestSelectorsScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qiro::common::fonts::registerFonts(); }
    void shots_data() { addScreenshotRows(); }
    void shots() {
        QFETCH(bool, dark);
        QFETCH(int, width);
        QVERIFY(QFile::exists(shootComponent("selectors_fields", dark, width, fields)));
        // Declared ahead of the call because the lambda captures it by reference and the widgets
        // keep pointers into it.
        SectionSetup setup;
        QVERIFY(QFile::exists(shootComponent("selectors_address_section", dark, width,
                                             [&](QWidget *root, QVBoxLayout *l) { section(root, l, setup); })));
        QVERIFY(QFile::exists(shootComponent(
            "selectors_picker_sheet", dark, width,
            [](QWidget *root, QVBoxLayout *l) {
                GavrelTileLayer tiles;
                tiles.urlTemplates = {QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png")};
                // The sheet is placed in the page directly, with no route around it, and the
                // stretch of 1 lets it take the free height of the layout.
                l->addWidget(new BranchLocationPickerSheet(GeoPoint{35.7, 51.4}, tiles, root), 1);
            },
            520)));
    }
};

QTEST_MAIN(TestSelectorsScreenshots)
#include "tst_selectors_screenshots.moc"
