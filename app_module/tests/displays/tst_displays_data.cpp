// The display records and their shared JSON, the appearance draft's diff (the
// appearance route's exact body), the merged menu categories of the hidden
// items, and the TV preview's panel geometry.

#include "features/displays/data/display_models.h"
#include "features/displays/presentation/display_pages.h"
#include "features/displays/presentation/tv_theme.h"
#include "features/displays/state/display_appearance_draft.h"

#include <QApplication>
#include <QtTest>

using namespace qiro::app::displays;
using Json = qiro::common::json::Json;

// QTest keeps each data cell in a QVariant, so addColumn<Json> and QFETCH(Json, ...) need Json
// known as a metatype. The macro specialises a Qt template and has to stay at global scope, ahead
// of the first data slot that uses it.
Q_DECLARE_METATYPE(Json)

namespace {

// Parses the text anew on each call, so a test may erase or overwrite keys in its own copy without
// touching the next test. The display has no name on purpose of the default checks, and its
// selected menus mix a bare number, a menu with a nested name and one with no name at all.
Json sampleDisplay() {
    return Json::parse(R"({
      "id": "dsp-1", "vendor_id": "ven-1", "device_identifier": "TV-1", "connection_status": "online",
      "configuration": {
        "branch_id": "brn-1", "menu_mode": "specific", "theme": "saffron", "layout": "category_wall",
        "refresh_interval_seconds": 60, "show_prices": true,
        "settings": {
          "tv_firmware_hint": "v2.3",
          "style": {"show_food_showcase": true, "icon_set": "line", "showbox": {"mode": "food"},
                    "palette": "saffron", "ticker_text": "hello"},
          "theme": {"font_scale": 1.15},
          "background": {"type": "image", "asset_name": "city_01", "overlay_opacity": 0.35}
        }
      },
      "selected_menus": [7, {"id": "bm-1", "name": "own", "menu": {"name": "nested"}}, {"id": "bm-2"}],
      "applied_revision": "rev-9"
    })");
}

} // namespace

// Slots ending in _data fill the rows for the slot of the same name, which QTest then runs once
// per row. The class has no members, so nothing passes from one test to the next.
class DisplaysDataTest : public QObject {
    Q_OBJECT

private slots:
    // Reads the sample once, checks the defaults and renamed keys, then writes the configuration
    // out and reads it back.
    void readsTheSharedFormat() {
        const DigitalDisplay d = DigitalDisplay::fromJson(sampleDisplay());
        QCOMPARE(d.name, QStringLiteral("نمایشگر بدون نام"));
        QCOMPARE(d.setupStatus, QStringLiteral("incomplete"));
        // The JSON says "applied_revision", while the model holds it as lastAppliedCacheKey; this
        // pins the mapping between the two.
        QCOMPARE(d.lastAppliedCacheKey, std::optional<QString>(QStringLiteral("rev-9")));
        // Three entries go in: the number 7 is no object and is skipped rather than refused, which
        // leaves bm-1 and bm-2 in their order.
        QCOMPARE(int(d.selectedMenus.size()), 2);
        // bm-1 has both "own" and a nested menu named "nested"; the nested name wins. bm-2 has
        // neither, so it gets the placeholder.
        QCOMPARE(d.selectedMenus[0].name, QStringLiteral("nested"));
        QCOMPARE(d.selectedMenus[1].name, QStringLiteral("منو بدون نام"));
        const DisplayConfiguration &c = *d.configuration;
        // The sample spells this key "palette", yet it is read under "palette_name".
        QCOMPARE(c.settings.text("palette_name"), std::optional<QString>(QStringLiteral("saffron")));
        QCOMPARE(c.themeSettings.fontScale(), std::optional<double>(1.15));
        // Keys the app does not read travel back where they were.
        const Json out = c.toJson();
        QCOMPARE(out["settings"]["tv_firmware_hint"], Json("v2.3"));
        QCOMPARE(out["settings"]["style"]["ticker_text"], Json("hello"));
        QCOMPARE(out["settings"]["style"]["icon_set"], Json("line"));
        // The palette is written under its new key alone. Were the old key written as well, a
        // reader could meet two palettes that disagree.
        QCOMPARE(out["settings"]["style"]["palette_name"], Json("saffron"));
        QVERIFY(!out["settings"]["style"].contains("palette"));
        // Reading the written form gives an equal configuration, so the change from "palette" to
        // "palette_name" loses nothing on a second pass.
        QCOMPARE(DisplayConfiguration::fromJson(out), c);
    }

    // A settings object without "style" is itself the style: its other keys,
    // the theme and background objects among them, are the style's extra keys.
    void flatSettingsAreTheStyle() {
        const DisplayConfiguration c = DisplayConfiguration::fromJson(Json::parse(R"({
          "settings": {"show_page_indicator": true, "marquee": "x", "theme": {"font_scale": 0.88},
                       "background": {"type": "none"}}
        })"));
        QCOMPARE(c.settings.flag("show_page_indicator"), std::optional<bool>(true));
        // The indicator flag is a key the style knows, so it is missing from the extras, while
        // "marquee", "theme" and "background" stay in them.
        QCOMPARE(c.settings.extraStyle,
                 (Json{{"marquee", "x"}, {"theme", {{"font_scale", 0.88}}}, {"background", {{"type", "none"}}}}));
        // The theme object is used twice: it is kept among the style's extras and also read for
        // the font scale.
        QCOMPARE(c.themeSettings.fontScale(), std::optional<double>(0.88));
        // The settings' own extras split the same object differently: here the indicator and
        // "marquee" remain, and theme and background are left out because they are read as parts
        // of their own.
        QCOMPARE(c.extraSettings, (Json{{"show_page_indicator", true}, {"marquee", "x"}}));
    }

    // Each row takes a valid sample and breaks one thing, so the exception can come from that one
    // change.
    void refusesWrongTypes_data() {
        QTest::addColumn<Json>("display");
        Json missingId = sampleDisplay();
        missingId.erase("id");
        Json realInterval = sampleDisplay();
        // The literal 120.0 is stored as a floating-point number. Its value is whole, but the
        // interval is refused because of its type; the sample's 60 is an integer and passes.
        realInterval["configuration"]["refresh_interval_seconds"] = 120.0;
        Json textFlag = sampleDisplay();
        // The sample has no "auto_tour", so this adds it. Text is not turned into a flag, even in
        // an optional style key.
        textFlag["configuration"]["settings"]["style"]["auto_tour"] = "yes";
        Json featured = sampleDisplay();
        featured["food_overrides"] = Json::array({Json{{"food_id", "f"}, {"is_featured", 1}}});
        QTest::newRow("no id") << missingId;
        QTest::newRow("real interval") << realInterval;
        QTest::newRow("text flag in the style") << textFlag;
        QTest::newRow("featured as a number") << featured;
    }
    void refusesWrongTypes() {
        QFETCH(Json, display);
        // The type matters as well: an exception that is not a JsonError fails the row.
        QVERIFY_THROWS_EXCEPTION(qiro::common::json::JsonError, DigitalDisplay::fromJson(display));
    }

    // pingAgo counts seconds back from the test's fixed now; a negative value puts the ping in the
    // future.
    void effectiveStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("pingAgo");
        QTest::addColumn<QString>("effective");
        // 150 seconds is the last age that still counts as online, and the next row's 151 is the
        // first that does not.
        QTest::newRow("150 s ago") << "online" << true << 150 << "online";
        QTest::newRow("151 s ago") << "online" << true << 151 << "offline";
        // An inactive display reads as disabled although its stored status is online and its ping
        // is one second old.
        QTest::newRow("not active") << "online" << false << 1 << "disabled";
        QTest::newRow("disabled") << "disabled" << true << 1 << "disabled";
        QTest::newRow("ping in the future") << "online" << true << -60 << "online";
    }
    void effectiveStatus() {
        QFETCH(QString, status);
        QFETCH(bool, active);
        QFETCH(int, pingAgo);
        QFETCH(QString, effective);
        // The time is handed to effectiveConnectionStatus, so the rows at the limit do not depend
        // on how fast the test runs.
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00Z"), Qt::ISODate);
        Json j = sampleDisplay();
        j["connection_status"] = status.toStdString();
        j["is_active"] = active;
        // With 151 the ping becomes 09:57:29Z against a now of 10:00:00Z; with -60 it becomes
        // 10:01:00Z.
        j["last_ping_at"] = now.addSecs(-pingAgo).toString(Qt::ISODate).toStdString();
        QCOMPARE(DigitalDisplay::fromJson(j).effectiveConnectionStatus(now), effective);
    }

    // What the appearance route gets: only what changed.
    void draftDiff_data() {
        // The edit number picks a case of the switch in draftDiff. A new row needs a case of its
        // own there, since an unmatched number leaves the draft unedited.
        QTest::addColumn<int>("edit");
        QTest::addColumn<Json>("diff");
        QTest::newRow("theme only") << 0 << Json{{"theme", "jade"}};
        // One choice of speed writes two style keys, and both must appear in the diff.
        QTest::newRow("speed") << 1
                               << Json{{"settings",
                                        {{"style", {{"page_transition_speed", "fast"}, {"rail_speed", "fast"}}}}}};
        // The sample has 1.15, so clearing it sends an explicit null. Leaving the key out would
        // look the same as no change.
        QTest::newRow("font scale cleared") << 2 << Json{{"settings", {{"theme", {{"font_scale", nullptr}}}}}};
        QTest::newRow("inherit background") << 3 << Json{{"settings", {{"background", nullptr}}}};
        // Style and theme are sent key by key, but a background goes as a whole: the unchanged
        // type, asset name and opacity 0.35 travel with the new blur.
        QTest::newRow("blur sends the whole background") << 4
                                                         << Json{{"settings",
                                                                  {{"background",
                                                                    {{"type", "image"},
                                                                     {"asset_name", "city_01"},
                                                                     {"overlay_opacity", 0.35},
                                                                     {"blur_radius", 15.0}}}}}};
        // The two switches land at different depths: prices at the top of the configuration,
        // images under the theme settings.
        QTest::newRow("prices and images")
            << 5 << Json{{"show_prices", false}, {"settings", {{"theme", {{"show_images", false}}}}}};
        // The sample's layout is already category_wall, so the second edit restores it. The diff
        // compares values with the original and keeps no record of the steps between.
        QTest::newRow("layout there and back") << 6 << Json::object();
    }
    void draftDiff() {
        QFETCH(int, edit);
        QFETCH(Json, diff);
        DisplayAppearanceDraft draft(DigitalDisplay::fromJson(sampleDisplay()).configurationOrDefault());
        switch (edit) {
        case 0: draft.updateTheme(QStringLiteral("jade")); break;
        case 1: draft.updateMovementSpeed(QStringLiteral("fast")); break;
        case 2: draft.updateFontScale(std::nullopt); break;
        case 3: draft.clearBackgroundToInherit(); break;
        case 4: draft.updateBackgroundBlurRadius(15); break;
        case 5:
            draft.updateShowPrices(false);
            draft.updateShowImages(false);
            break;
        case 6:
            draft.updateLayout(QStringLiteral("hero_stack"));
            draft.updateLayout(QStringLiteral("category_wall"));
            break;
        }
        QCOMPARE(draft.diffPayload(), diff);
        // isDirty and the diff must agree in each row, including the one whose diff is empty.
        QCOMPARE(draft.isDirty(), !diff.empty());
        draft.resetToOriginal();
        QVERIFY(!draft.isDirty());
    }

    void defaultConfigurationHasNoBackground() {
        // The defaults carry no background, so asking to inherit one changes nothing. Choosing no
        // background is a different state, stored as an object of type "none", and does make the
        // draft dirty.
        DisplayAppearanceDraft draft(DisplayConfiguration::defaults());
        draft.clearBackgroundToInherit();
        QVERIFY(!draft.isDirty());
        draft.setNoBackground();
        QCOMPARE(draft.diffPayload(), (Json{{"settings", {{"background", {{"type", "none"}}}}}}));
    }

    // A reload while edits wait keeps them over the new configuration.
    void rebaseKeepsUnsavedEdits() {
        const DisplayConfiguration first = DigitalDisplay::fromJson(sampleDisplay()).configurationOrDefault();
        DisplayAppearanceDraft draft(first);
        draft.updateTheme(QStringLiteral("rose"));
        draft.updateAutoTour(true);
        // The reloaded copy differs from the first in showPrices alone, a field the draft has not
        // edited, so the edits and the reload do not collide.
        DisplayConfiguration reloaded = first;
        reloaded.showPrices = false; // changed elsewhere
        draft.rebase(reloaded);
        QCOMPARE(draft.saved(), reloaded);
        // The diff is now taken against the reloaded configuration. showPrices is false on both
        // sides and so is absent, and the two edits remain.
        QCOMPARE(draft.diffPayload(), (Json{{"theme", "rose"}, {"settings", {{"style", {{"auto_tour", true}}}}}}));
        // The draft's current state took over the reloaded value too; otherwise the next save
        // would turn prices on again.
        QVERIFY(!draft.current().showPrices);
    }

    // A category several menus share is listed once, as its first copy has it.
    void mergesSharedCategories() {
        // The input covers a repeated category whose second copy has more foods and a stray 5
        // among them, a category with no foods, and one without an id.
        const std::vector<Json> tree{
            Json{{"id", "c1"}, {"name", "Drinks"}, {"foods", {{{"id", "f1"}, {"name", "Tea"}}}}},
            Json{{"id", "c2"}, {"name", "Food"}, {"foods", Json::array()}},
            Json{{"id", "c1"},
                 {"name", "Drinks"},
                 {"foods", {{{"id", "f1"}, {"name", "Tea"}}, {{"id", "f9"}, {"name", "Juice"}}, 5}}},
            Json{{"name", "no id"}}};
        const QList<DisplayMenuCategory> merged = mergeMenuCategories(tree);
        // Four entries become two: the second c1 folds into the first and the one without an id is
        // dropped. c2 stays although it has no foods.
        QCOMPARE(merged.size(), 2);
        QCOMPARE(merged[0].id, QStringLiteral("c1"));
        // A shared category is listed as its first copy has it: a later copy's foods are not.
        QCOMPARE(merged[0].foods.size(), 1);
        QCOMPARE(merged[0].foods[0].first, QStringLiteral("f1"));
        // The count follows the first copy too: f1 is counted, f9 from the later copy is not.
        QCOMPARE(merged[0].foodsInMenu, 1);
        QCOMPARE(merged[1].id, QStringLiteral("c2"));
    }

    void layoutsAndPalettesFromText() {
        // Layout keys are matched by exact case. The capitals are not recognised and fall back to
        // the classic layout, where the next line's lower case finds its own.
        QCOMPARE(tvLayoutFromString(QStringLiteral("HERO_STACK")), TvLayout::classicShowcase);
        QCOMPARE(tvLayoutFromString(QStringLiteral("hero_stack")), TvLayout::heroStack);
        QCOMPARE(tvPaletteFromString(QStringLiteral("default")), TvPalette::qiroDark);
        QCOMPARE(tvPaletteFromString(std::nullopt), TvPalette::qiroDark);
        // A limit belongs to the narrower side: 700 wide still gives three columns and 701 gives
        // four.
        QCOMPARE(TvPalettePicker::columnsFor(700), 3);
        QCOMPARE(TvPalettePicker::columnsFor(420), 2);
        QCOMPARE(TvPalettePicker::columnsFor(701), 4);
    }

    // A row's style names just the keys that differ from the defaults; an empty object means the
    // layout as it comes.
    void previewGeometry_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<Json>("style");
        QTest::addColumn<int>("panels");
        QTest::addColumn<bool>("showcase");
        QTest::addColumn<bool>("showcaseAtLeft");
        QTest::newRow("classic") << "classic_showcase" << Json::object() << 3 << true << false;
        // Without the showcase the catalog takes over its room, going from three panels to five.
        QTest::newRow("classic, showcase off")
            << "classic_showcase" << Json{{"show_food_showcase", false}} << 5 << false << false;
        QTest::newRow("classic, left") << "classic_showcase" << Json{{"food_showcase_side", "left"}} << 3 << true
                                       << true;
        QTest::newRow("wall") << "category_wall" << Json::object() << 4 << true << false;
        // This layout shows its showcase whatever the switch says, so the panels and the
        // visibility are as if it were on.
        QTest::newRow("hero ignores the switch")
            << "hero_stack" << Json{{"show_food_showcase", false}} << 4 << true << false;
        QTest::newRow("golden, off keeps the slot")
            << "golden_gallery" << Json{{"show_food_showcase", false}} << 4 << false << false;
        QTest::newRow("minimal") << "minimalist_list_only" << Json::object() << 3 << false << false;
    }
    void previewGeometry() {
        QFETCH(QString, layout);
        QFETCH(Json, style);
        QFETCH(int, panels);
        QFETCH(bool, showcase);
        QFETCH(bool, showcaseAtLeft);
        // Wrapping the row in "style" keeps an empty style distinct from a flat settings object,
        // which would itself be read as the style.
        const DisplaySettings settings = DisplaySettings::fromSettingsObject(Json{{"style", style}});
        const TvPreviewGeometry g = tvPreviewGeometry(tvLayoutFromString(layout), settings, QSizeF(400, 216));
        QCOMPARE(int(g.catalog.size()), panels);
        QCOMPARE(g.showcaseVisible, showcase);
        // The side is checked where a showcase is shown, leaving out the hero layout. A left edge
        // under 100 means it starts in the first quarter of the 400 wide screen.
        if (showcase && layout != QLatin1String("hero_stack")) QCOMPARE(g.showcase.left() < 100, showcaseAtLeft);
        // A visible showcase and the catalog panels may not overlap; with the showcase hidden its
        // rectangle is not looked at.
        for (const QRectF &panel : g.catalog)
            QVERIFY2(!g.showcaseVisible || !panel.intersects(g.showcase), qPrintable(layout));
    }

    // A change glides: half way the panels stand between their two places and the
    // colours between the palettes; a header turned off fades as it shrinks; a
    // showcase turned off is gone at once; at the end the frame is the new one.
    void previewMovesBetweenInputs() {
        const QSizeF screen(400, 216);
        const DisplaySettings plain;
        const DisplaySettings noHeaderNoShowcase = DisplaySettings::fromSettingsObject(
            Json{{"style", {{"show_vendor_info_box", false}, {"show_food_showcase", false}}}});
        const TvPreviewFrame from = tvPreviewFrame(TvLayout::classicShowcase, TvPalette::qiroDark, plain, screen);
        const TvPreviewFrame to =
            tvPreviewFrame(TvLayout::classicShowcase, TvPalette::blackWhite, noHeaderNoShowcase, screen);
        // The last argument is the time since the change in milliseconds. At 0 the header and the
        // background are still the old ones, but the showcase is already gone.
        const TvPreviewFrame start = tvPreviewBetween(from, to, 0);
        QCOMPARE(start.geometry.header, from.geometry.header);
        QCOMPARE(start.background, from.background);
        QCOMPARE(start.showcaseOpacity, 0.0);
        const TvPreviewFrame half = tvPreviewBetween(from, to, 200);
        QVERIFY(half.geometry.header.height() < from.geometry.header.height());
        QVERIFY(half.geometry.header.height() > 0);
        QVERIFY(half.headerOpacity > 0 && half.headerOpacity < 1);
        // The first panel narrows as three panels make way for five, so half way its width lies
        // strictly between the two.
        QVERIFY(half.geometry.catalog[0].width() < from.geometry.catalog[0].width());
        QVERIFY(half.geometry.catalog[0].width() > to.geometry.catalog[0].width());
        QVERIFY(half.background != from.background && half.background != to.background);
        // The header and footer take the new palette at once.
        QCOMPARE(half.barText, to.barText);
        const TvPreviewFrame end = tvPreviewBetween(from, to, 420);
        QCOMPARE(end.geometry.header, to.geometry.header);
        // Index 4 is the fifth panel, which the starting frame with its three does not have; the
        // end frame must have taken over the new panel count.
        QCOMPARE(end.geometry.catalog[4], to.geometry.catalog[4]);
        QCOMPARE(end.background, to.background);
        QCOMPARE(end.headerOpacity, 0.0);
        // Turned on again, the showcase fades in over 300 ms.
        QCOMPARE(tvPreviewBetween(to, from, 150).showcaseOpacity, 0.5);
        // The fade is even, half at 150 ms and full at 300, so it is over before the 420 ms used
        // above for the end of the glide.
        QCOMPARE(tvPreviewBetween(to, from, 300).showcaseOpacity, 1.0);
    }
};

// Makes a QApplication and runs the slots. The moc file has to be included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(DisplaysDataTest)
#include "tst_displays_data.moc"
