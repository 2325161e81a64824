// Icon packs through the real root view against the stand-in cloud: the packs
// page with its search and filter, a new pack, an icon uploaded into it (and
// files refused for their size, type or content), a custom icon deleted, and
// an icon picked in the category form that the saved category then carries.

#include "harness/app_window_harness.h"

#include <QApplication>

#include "common/async/spawn.h"
#include "core/platform/media/image_picker.h"
#include "features/catalog/presentation/catalog_pages.h"
#include "features/catalog/presentation/category_pages.h"
#include "features/catalog/presentation/icon_pack_picker_sheet.h"
#include "features/catalog/presentation/icon_packs_list_page.h"
#include "features/catalog/presentation/icon_tile.h"
#include "features/catalog/presentation/icon_upload_sheet.h"
#include "features/catalog/state/catalog_module.h"
#include "shared/components/app_text_field.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/widgets/app_button.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

using namespace apptest;
using namespace qiro::app::catalog;
using Json = qiro::common::json::Json;

namespace {

// The harness, its screenshots named after the foods; `waitFind` waits for the
// first widget of a kind to show (a page under the top route counts as shown).
struct IconsHarness : Harness {
    IconsHarness() {
        waitForFirst = true;
        screenshotsAs(&window, {.prefix = QStringLiteral("foods")});
    }
};

// Encodes a plain one-colour square in memory. The default of 32 pixels stays far below the upload
// limit, so tests that need a large file pad these bytes.
QByteArray png(int side = 32) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor(0x5E, 0xBB, 0x9D));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// 136 bytes in all, which the upload sheet later shows as 0.1 kilobytes.
const QByteArray kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 0 48 48\">"
                        "<circle cx=\"24\" cy=\"24\" r=\"20\" fill=\"#E4572E\"/></svg>";

// The file is flushed and closed when `f` goes out of scope on return, so the whole content is on
// disk before a picker hands out the path. The file lasts as long as `dir`.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A root whose picker answers from the test.
FakeImagePicker *useFakePicker(Harness &h) {
    // Call this before WindowRun and before signing in, because it throws the harness's root away
    // and builds another. The returned pointer is taken before the move and is valid while the new
    // root lives.
    auto fake = std::make_unique<FakeImagePicker>();
    FakeImagePicker *picker = fake.get();
    // The old root goes before the new options are made, so two roots never work on the same data
    // at once.
    h.root.reset();
    auto options = h.options({});
    options.imagePicker = std::move(fake);
    h.root = std::make_unique<CompositionRoot>(std::move(options));
    // The tests reach the running root through `live`, for example for the speed dial, so it has
    // to follow the replacement.
    h.live = h.root.get();
    return picker;
}

QStringList cloudColumn(Harness &h, const char *sql, const QString &bind = {}) {
    auto st = h.cloud->db().prepare(sql);
    if (!bind.isEmpty()) st.bind(1, bind);
    QStringList out;
    while (st.step())
        out << (st.isNull(0) ? QString() : st.get<QString>(0));
    return out;
}

// Gives the category as the cloud stored it, or nothing when there is no such row. Tests use it to
// tell a saved change from one that only shows on the page.
std::optional<Json> cloudCategory(Harness &h, const QString &id) {
    auto st = h.cloud->db().prepare("SELECT data FROM catalog_records WHERE kind = 'category' AND id = ?");
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    return qiro::common::json::parseStrict(st.get<QString>(0).toUtf8());
}

// Waits until no new request has arrived for 150 ms. With 12 requests logged the first round notes
// 12 and waits; if 14 are there then, it notes 14 and waits again, and stops if the count is still
// 14. It gives up after 20 rounds, about 3 seconds. Tests call it last, while the harness is still
// alive, so late background requests can finish.
void settle(Harness &h) {
    qsizetype seen = -1;
    for (int i = 0; i < 20 && seen != h.cloud->fake().requests().size(); ++i) {
        seen = h.cloud->fake().requests().size();
        QTest::qWait(150);
    }
}

// Counts exact matches of method and path over the whole log since the cloud started, so a result
// of 0 means the request was never sent in this test.
int requests(Harness &h, const QString &method, const QString &path) {
    int n = 0;
    for (const auto &r : h.cloud->fake().requests())
        if (r.method == method && r.path == path) ++n;
    return n;
}

// The label may keep an old text while its row is hidden, so visibility of the parent decides. A
// missing label and a hidden one both read as no error.
QString errorText(QiroBottomSheet *sheet) {
    auto *l = sheet->findChild<QLabel *>(QStringLiteral("iconUploadErrorText"));
    return l && l->parentWidget()->isVisible() ? l->text() : QString();
}

} // namespace

class IconPacksTest : public QObject {
    Q_OBJECT

private slots:
    // Set once for the application before any window exists, so each page is laid out right to
    // left as the left and right checks below expect.
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }

    // What a picked file is checked for before anything is sent.
    void fileChecks_data() {
        // Qt Test runs fileChecks once for each row added here. An empty "error" marks a file that
        // must be accepted, and "extension" is looked at only for those.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("extension");
        // A real PNG padded with zero bytes up to exactly the limit. It must still be accepted,
        // which shows that the limit is inclusive and that bytes after the image do no harm.
        QByteArray atLimit = png();
        atLimit.append(QByteArray(IconFileCheck::kMaxBytes - atLimit.size(), '\0'));
        QTest::newRow("exactly 2 MiB") << "big.png" << atLimit << QString() << "png";
        QTest::newRow("one byte over") << "big.png" << (atLimit + "x") << icon_texts::kTooLarge << QString();
        QTest::newRow("svg") << "logo.svg" << kSvg << QString() << "svg";
        // The extension is matched without regard to case and reported in lower case.
        QTest::newRow("upper-case extension") << "Cafe.PNG" << png() << QString() << "png";
        QTest::newRow("gif refused") << "anim.gif" << QByteArray("GIF89a....") << icon_texts::kBadType << QString();
        // A valid PNG is still refused without an extension: the type is taken from the name, not
        // guessed from the content.
        QTest::newRow("no extension") << "icon" << png() << icon_texts::kBadType << QString();
        // The reverse case: the name passes, and the bytes are what get the file refused.
        QTest::newRow("text named png") << "fake.png" << QByteArray("hello") << icon_texts::kBadContent << QString();
        QTest::newRow("broken svg") << "x.svg" << QByteArray("<svg") << icon_texts::kBadContent << QString();
        // The length is given because the literal holds zero bytes, at which a plain C string
        // would end. The 16 bytes are a header with no picture after it, so acceptance shows that
        // the check does not decode the image.
        QTest::newRow("webp header") << "a.webp" << QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16) << QString() << "webp";
    }
    void fileChecks() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QFETCH(QString, extension);
        // The check is a plain function of name and bytes, so these rows need neither a window nor
        // a cloud.
        const IconFileCheck c = IconFileCheck::check(name, bytes);
        QCOMPARE(c.error, error);
        // A result holds either a file or an error text, never both and never neither.
        QCOMPARE(c.file.has_value(), error.isEmpty());
        if (c.file) QCOMPARE(c.file->extension, extension);
    }

    void namesAndSizes() {
        // The name field takes the file name without ".<ext>" in lower case only.
        QCOMPARE(IconFileCheck::baseName(QStringLiteral("Cafe.PNG"), QStringLiteral("png")),
                 QStringLiteral("Cafe.PNG"));
        // The ending ".svg" matches the extension exactly and is cut off, while ".PNG" above does
        // not match "png" and stays in the name.
        QCOMPARE(IconFileCheck::baseName(QStringLiteral("logo.svg"), QStringLiteral("svg")), QStringLiteral("logo"));
    }

    // Kilobytes with one decimal in plain digits, then the format.
    void sizeLines_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("line");
        // 1536 / 1024 = 1.5. The extension is given in lower case and shown in upper case.
        QTest::newRow("one and a half") << qint64(1536) << "png" << QStringLiteral("1.5 کیلوبایت • PNG");
        // 205 / 1024 is about 0.2002, shown as 0.2: small files stay in kilobytes and do not
        // switch to bytes.
        QTest::newRow("under one") << qint64(205) << "svg" << QStringLiteral("0.2 کیلوبایت • SVG");
        // The limit is 2048 kilobytes. The decimal is kept even when it is zero, and there is no
        // step up to megabytes.
        QTest::newRow("the largest") << qint64(IconFileCheck::kMaxBytes) << "webp"
                                     << QStringLiteral("2048.0 کیلوبایت • WEBP");
    }
    void sizeLines() {
        QFETCH(qint64, bytes);
        QFETCH(QString, extension);
        QFETCH(QString, line);
        QCOMPARE(IconFileCheck::sizeLine(bytes, extension), line);
    }

    // The packs page: the sample packs, search and filter, a new pack (with
    // its name required), uploads into it with refused files first, and a
    // custom icon deleted by a long press.
    void packsPageCreateUploadDelete() {
        // The parts build on each other: the pack created here takes the upload, loses its icon
        // again and is deleted last, so the page ends with the three packs it started with.
        IconsHarness h;
        // Has to come before WindowRun and the sign-in, since it replaces the root.
        FakeImagePicker *picker = useFakePicker(h);
        WindowRun run(h);
        h.signInWithCode();
        run.router().go(QStringLiteral("/catalog/icon-packs"));
        auto *page = h.waitFind<IconPacksListPage>();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->visiblePacks().size() == 3; }, 10000));
        QCOMPARE(page->countText(), QStringLiteral("۳ بسته · ۸ آیکون"));
        auto *coffee = page->findChild<AppIconTile *>(QStringLiteral("iconTile_ico-coffee"));
        QVERIFY(coffee);
        // Tile images load asynchronously after the tile exists, so the state is waited for and
        // not read once.
        QVERIFY(QTest::qWaitFor([&] { return coffee->imageState() == AppIconTile::ImageState::loaded; }, 10000));
        // System icons are never deletable; custom ones are, for a manager.
        QVERIFY(!coffee->showsDeleteBadge());
        auto *narenj = page->findChild<AppIconTile *>(QStringLiteral("iconTile_ico-narenj"));
        QVERIFY(narenj->showsDeleteBadge());
        // In either direction the delete mark takes the top left corner and
        // the format the top right: a tap at the top left asks to delete.
        QVERIFY(narenj->typeBadgeRect().left() > narenj->width() / 2);
        // The point (8, 8) lies in the delete mark. The click must open the confirmation and must
        // not also open the icon's details, which a tap elsewhere on the tile does.
        QTest::mouseClick(narenj, Qt::LeftButton, {}, QPoint(8, 8));
        QVERIFY(QTest::qWaitFor([&] { return h.window.findChild<QWidget *>("qiro_confirm_cancel"); }, 5000));
        QVERIFY(!h.window.findChild<QiroBottomSheet *>("iconDetailsSheet"));
        // Cancelling keeps the icon; its details are opened further down.
        tap(h.window.findChild<QWidget *>("qiro_confirm_cancel"));
        QVERIFY(QTest::qWaitFor([&] { return !h.window.findChild<QWidget *>("qiro_confirm_cancel"); }, 10000));
        // A system pack has no delete button at all, unlike the pack created below.
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("iconPackDelete_pck-food")));
        QTest::qWait(300);
        shootAll(page, QStringLiteral("icon_packs"));

        const auto card = [&](const QString &id) {
            // A QPointer turns null when its widget is destroyed. That lets the checks below tell
            // a card that was kept from one that was dropped or rebuilt.
            return QPointer<QWidget>(page->findChild<QWidget *>(QStringLiteral("iconPackCard_") + id));
        };
        const QPointer<QWidget> food = card(QStringLiteral("pck-food"));
        QVERIFY(food);
        page->setFilter(IconPackFilter::custom);
        QCOMPARE(page->visiblePacks().size(), std::size_t(1));
        // A filter keeps the card of a pack it still shows, and drops the others'.
        const QPointer<QWidget> custom = card(page->visiblePacks().front().id);
        QVERIFY(custom && custom->isVisibleTo(page));
        // The dropped card does not have to go within the setFilter call, so its end is waited
        // for.
        QTRY_VERIFY_WITH_TIMEOUT(!food, 5000);
        page->setFilter(IconPackFilter::all);
        // Going back to all packs must show the very same widget for the custom pack, not a new
        // card with the same id.
        QCOMPARE(card(page->visiblePacks().back().id), custom);
        page->findChild<AppTextField *>(QStringLiteral("iconPacksSearch"))
            ->controller()
            ->setText(QStringLiteral("پیتزا"));
        QCOMPARE(page->visiblePacks().size(), std::size_t(1));
        QCOMPARE(page->countText(), QStringLiteral("۱ بسته · ۴ آیکون")); // full counts, not only matches
        // A query that matches nothing brings up the empty state with its own icon.
        page->findChild<AppTextField *>(QStringLiteral("iconPacksSearch"))
            ->controller()
            ->setText(QStringLiteral("zzz"));
        QVERIFY(QTest::qWaitFor([&] { return page->findChild<QWidget *>(QStringLiteral("iconPacksEmpty")); }, 5000));
        QCOMPARE(page->findChild<IconGlyph *>(QStringLiteral("iconPacksEmptyIcon"))->glyph(),
                 int(qiro::app::AppIcon::collection));
        // The search has to be cleared, or the pack counts checked later would cover only the
        // matches.
        page->findChild<AppTextField *>(QStringLiteral("iconPacksSearch"))->controller()->setText(QString());

        // A new pack: a blank name sends nothing, a name creates it with a "pack-" slug.
        // The page's speed dial offers the upload and the new pack.
        const std::optional<SpeedDialConfig> dial = h.live->speedDialOptions().value();
        QVERIFY(dial);
        // Checking the number and the labels first makes the index used below meaningful: option 1
        // is the new pack.
        QCOMPARE(dial->options.size(), 2);
        QCOMPARE(dial->options[0].label, QStringLiteral("بارگذاری آیکون جدید"));
        QCOMPARE(dial->options[1].label, QStringLiteral("ایجاد بسته جدید"));
        dial->options[1].onTap();
        auto *dialog = h.waitFind<QWidget>(QStringLiteral("iconPackCreateDialog"));
        QVERIFY(dialog);
        auto *packName = dialog->findChild<AppTextField *>(QStringLiteral("iconPackCreateName"));
        // The name field takes the keys at once: nothing typed before a click is lost.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(packName->editor()));
        // Three spaces stand for a name that is filled but blank, so the check must look past
        // whitespace and not just at the length.
        packName->controller()->setText(QStringLiteral("   "));
        tap(dialog->findChild<AppButton *>(QStringLiteral("iconPackCreateSubmit")));
        QCOMPARE(packName->shownError(), std::optional<QString>(QStringLiteral("نام بسته الزامی است")));
        // The error has to appear without any request: the name is checked in the dialog, before
        // the cloud is asked.
        QCOMPARE(requests(h, QStringLiteral("POST"), QStringLiteral("/v1/vendor/icon-packs")), 0);
        packName->controller()->setText(QStringLiteral("آیکون‌های فصل"));
        tap(dialog->findChild<AppButton *>(QStringLiteral("iconPackCreateSubmit")));
        QString packId;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The new pack's id is not known to the test, so it is looked up in the cloud by
                // name and kept for the rest of the test. Asking for exactly one row also rules
                // out a doubled creation.
                const auto ids = cloudColumn(h, "SELECT id FROM icon_packs WHERE name = ?",
                                             QStringLiteral("آیکون‌های فصل"));
                if (ids.size() == 1) packId = ids.first();
                return ids.size() == 1;
            },
            10000));
        QVERIFY(cloudColumn(h, "SELECT slug FROM icon_packs WHERE id = ?", packId).first().startsWith("pack-"));
        QVERIFY(QTest::qWaitFor([&] { return page->visiblePacks().size() == 4; }, 10000));
        // A pack without icons shows a placeholder in its card. It is seen again once the uploaded
        // icon has been deleted.
        QVERIFY(QTest::qWaitFor([&] { return page->findChild<QWidget *>(QStringLiteral("iconPackNoIcons_") + packId); },
                                10000));

        // Upload into it from its card: too large, wrong type, then a real SVG.
        QByteArray big = png();
        // One byte over the limit, while still starting as a valid PNG, so the size alone is the
        // reason for the refusal.
        big.append(QByteArray(IconFileCheck::kMaxBytes + 1 - big.size(), '\0'));
        // The three answers are used up in this order, one for each tap on the file box below.
        picker->answers << PickedImageFile{writeFile(h.dir, QStringLiteral("big.png"), big)}
                        << PickedImageFile{writeFile(h.dir, QStringLiteral("anim.gif"), "GIF89a")}
                        << PickedImageFile{writeFile(h.dir, QStringLiteral("logo.svg"), kSvg)};
        tap(page->findChild<AppButton *>(QStringLiteral("iconPackAdd_") + packId));
        auto *sheet = h.waitFind<QiroBottomSheet>(QStringLiteral("iconUploadSheet"));
        QVERIFY(sheet);
        auto *upload = sheet->findChild<UploadIconBottomSheet *>();
        QVERIFY(
            QTest::qWaitFor([&] { return sheet->findChild<QWidget *>(QStringLiteral("iconUploadPackCombo")); }, 10000));
        // Opened from a pack's card, the sheet already has that pack as its destination. The value
        // is read after the pack choice has appeared.
        QCOMPARE(upload->selectedPackId(), std::optional<QString>(packId));
        QCOMPARE(sheet->findChild<IconGlyph *>(QStringLiteral("iconUploadCloud"))->glyph(),
                 int(qiro::app::AppIcon::cloudUpload));
        // Nothing named: the name is asked for before the file.
        tap(sheet->findChild<AppButton *>(QStringLiteral("iconUploadSubmit")));
        QCOMPARE(errorText(sheet), icon_texts::kNameMissing);
        tap(sheet->findChild<QWidget *>(QStringLiteral("iconUploadFileBox")));
        // The sheet stays open after a refused file, so the next tap can try another one.
        QVERIFY(QTest::qWaitFor([&] { return errorText(sheet) == icon_texts::kTooLarge; }, 5000));
        QTest::qWait(300);
        shootAll(sheet, QStringLiteral("icon_upload_refused"));
        tap(sheet->findChild<QWidget *>(QStringLiteral("iconUploadFileBox")));
        QVERIFY(QTest::qWaitFor([&] { return errorText(sheet) == icon_texts::kBadType; }, 5000));
        // Neither refused file may be left behind as the picked one, or it could still be
        // submitted.
        QVERIFY(!upload->pickedFile());
        tap(sheet->findChild<QWidget *>(QStringLiteral("iconUploadFileBox")));
        QVERIFY(QTest::qWaitFor([&] { return upload->pickedFile().has_value(); }, 5000));
        // An accepted file also clears the message of the refusal before it.
        QVERIFY(errorText(sheet).isEmpty());
        // The empty name field is filled from "logo.svg" with the extension cut off, which also
        // meets the demand for a name made above.
        QCOMPARE(sheet->findChild<AppTextField *>(QStringLiteral("iconUploadName"))->text(), QStringLiteral("logo"));
        // The SVG has 136 bytes, and 136 / 1024 is about 0.13, shown as 0.1.
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("iconUploadFileSize"))->text(),
                 QStringLiteral("0.1 کیلوبایت • SVG"));
        QTest::qWait(300);
        shootAll(sheet, QStringLiteral("icon_upload"));
        // Picking and checking a file stays on this computer; the upload request goes out only
        // with the submit button.
        QCOMPARE(requests(h, QStringLiteral("POST"), QStringLiteral("/v1/vendor/icon-packs/") + packId + "/icons"), 0);
        tap(sheet->findChild<AppButton *>(QStringLiteral("iconUploadSubmit")));
        QVERIFY(QTest::qWaitFor([&] { return !h.window.findChild<QiroBottomSheet *>("iconUploadSheet"); }, 10000));
        // The closed sheet means the upload is done, so the cloud's rows can be read without
        // waiting. There must be a single one, with the type and name that the sheet showed.
        const auto uploaded = cloudColumn(h, "SELECT id FROM icon_files WHERE pack_id = ?", packId);
        QCOMPARE(uploaded.size(), 1);
        QCOMPARE(cloudColumn(h, "SELECT type FROM icon_files WHERE pack_id = ?", packId), QStringList{"svg"});
        QCOMPARE(cloudColumn(h, "SELECT name FROM icon_files WHERE pack_id = ?", packId), QStringList{"logo"});
        AppIconTile *tile = nullptr;
        // The lambda also stores the tile it finds, since the checks after the wait need it.
        QVERIFY(QTest::qWaitFor(
            [&] { return (tile = page->findChild<AppIconTile *>(QStringLiteral("iconTile_") + uploaded.first())); },
            10000));
        QVERIFY(QTest::qWaitFor([&] { return tile->imageState() == AppIconTile::ImageState::loaded; }, 10000));

        // A long press deletes the custom icon after the confirmation.
        tile->longPress();
        QVERIFY(QTest::qWaitFor([&] { return h.window.findChild<QWidget *>("qiro_confirm_ok"); }, 5000));
        tap(h.window.findChild<QWidget *>("qiro_confirm_ok"));
        // The cloud's row goes first and the page is checked after it, so both sides of the
        // deletion are covered.
        QVERIFY(QTest::qWaitFor(
            [&] { return cloudColumn(h, "SELECT id FROM icon_files WHERE pack_id = ?", packId).isEmpty(); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return page->findChild<QWidget *>(QStringLiteral("iconPackNoIcons_") + packId); },
                                10000));

        // A system icon's details offer no delete; the custom one's do.
        tap(page->findChild<AppIconTile *>(QStringLiteral("iconTile_ico-coffee")));
        auto *details = h.waitFind<QiroBottomSheet>(QStringLiteral("iconDetailsSheet"));
        QVERIFY(details);
        QVERIFY(!details->findChild<QWidget *>(QStringLiteral("iconDetailsDelete")));
        details->requestClose();
        // The first details sheet has to be gone before the next tap. Both carry the same object
        // name, and a search could otherwise return the old one.
        QVERIFY(QTest::qWaitFor([&] { return !h.window.findChild<QiroBottomSheet *>("iconDetailsSheet"); }, 10000));
        tap(page->findChild<AppIconTile *>(QStringLiteral("iconTile_ico-narenj")));
        details = h.waitFind<QiroBottomSheet>(QStringLiteral("iconDetailsSheet"));
        QVERIFY(details && details->findChild<QWidget *>(QStringLiteral("iconDetailsDelete")));
        QTest::qWait(300);
        shootAll(details, QStringLiteral("icon_details"));
        details->requestClose();
        QVERIFY(QTest::qWaitFor([&] { return !h.window.findChild<QiroBottomSheet *>("iconDetailsSheet"); }, 10000));

        // The new pack goes with its delete button, after the confirmation.
        tap(page->findChild<QWidget *>(QStringLiteral("iconPackDelete_") + packId));
        QVERIFY(QTest::qWaitFor([&] { return h.window.findChild<QWidget *>("qiro_confirm_ok"); }, 5000));
        tap(h.window.findChild<QWidget *>("qiro_confirm_ok"));
        QVERIFY(QTest::qWaitFor(
            [&] { return cloudColumn(h, "SELECT id FROM icon_packs WHERE id = ?", packId).isEmpty(); }, 10000));
        // Four packs less the deleted one: the page drops the card without being opened again.
        QVERIFY(QTest::qWaitFor([&] { return page->visiblePacks().size() == 3; }, 10000));
        settle(h);
    }

    // The narrow window's bottom bar floats over the page's end: scrolled to
    // its end, the last pack's card stands above the bar and the speed dial.
    void lastCardClearsTheBottomBar() {
        IconsHarness h;
        WindowRun run(h);
        h.signInWithCode();
        // The window is narrowed before the page opens, so the page is laid out with the bottom
        // bar from the start.
        h.window.resize(850, 871);
        run.router().go(QStringLiteral("/catalog/icon-packs"));
        auto *page = h.waitFind<IconPacksListPage>();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->visiblePacks().size() == 3; }, 10000));
        auto *bar = h.waitFind<QWidget>(QStringLiteral("qiro_bottom_nav_capsule"));
        QVERIFY(bar);
        auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("iconPacksScroll"));
        QVERIFY(scroll);
        const QString lastId = page->visiblePacks().back().id;
        auto *last = page->findChild<QWidget *>(QStringLiteral("iconPackCard_") + lastId);
        QVERIFY(last);
        // Measured anew on each call, as the card moves with the scrolling and with its icons. The
        // bar does not scroll, so its top is taken once. Both are in window coordinates and can be
        // compared directly.
        const auto lastBottom = [&] { return last->mapTo(&h.window, QPoint(0, last->height())).y(); };
        const int barTop = bar->mapTo(&h.window, QPoint(0, 0)).y();
        // Unscrolled, the last card reaches under the bar (once its icons are in); the end brings it out.
        QVERIFY(QTest::qWaitFor([&] { return lastBottom() > barTop; }, 5000));
        // A scroll bar clamps its value to its range, so the range has to be there before the move
        // to the end.
        QVERIFY(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; }, 5000));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        // 64 pixels of room are asked for above the bar: with the bar's top at 780, the card must
        // end at 716 or higher.
        QVERIFY(QTest::qWaitFor([&] { return lastBottom() <= barTop - 64; }, 5000));
    }

    // The category form's icon: the picker highlights the current icon but
    // chooses nothing until a tap; the saved category carries the pick, and
    // removing it sends null.
    void categoryFormPicksIcon() {
        IconsHarness h;
        WindowRun run(h);
        h.signInWithCode();
        run.router().go(QStringLiteral("/categories"));
        auto *list = h.waitFind<CategoriesListPage>();
        QVERIFY(list);
        QVERIFY(QTest::qWaitFor([&] { return !list->shownCategories().isEmpty(); }, 10000));
        const QString id = list->shownCategories().first().id;
        // The edit is started without waiting for its end, which leaves the test free to work in
        // the sheet it opens.
        qiro::common::spawn(list->editCategory(id), "edit");
        QiroBottomSheet *form = nullptr;
        // The sheet appears before its data, so it counts as ready once the name field is filled.
        QVERIFY(QTest::qWaitFor(
            [&] {
                form = h.window.findChild<QiroBottomSheet *>("categoryFormSheet");
                return form && !form->findChild<AppTextField *>("categoryNameField")->text().isEmpty();
            },
            10000));
        tap(form->findChild<AppButton *>(QStringLiteral("categoryIconPick")));
        auto *pickerSheet = h.waitFind<QiroBottomSheet>(QStringLiteral("iconPickerSheet"));
        QVERIFY(pickerSheet);
        auto *picker = pickerSheet->findChild<IconPackPickerBottomSheet *>();
        auto *choose = pickerSheet->findChild<AppButton *>(QStringLiteral("iconPickerChoose"));
        QVERIFY(QTest::qWaitFor([&] { return picker->tileFor(QStringLiteral("ico-coffee")); }, 10000));
        // With nothing chosen the button is off and its text asks for a choice; after the tap
        // below it names the chosen icon.
        QVERIFY(!choose->isEnabled());
        QCOMPARE(choose->text(), QStringLiteral("یک آیکون انتخاب کنید"));
        // A query keeps every matching pack open, even one closed before.
        picker->togglePack(QStringLiteral("pck-food"));
        QVERIFY(!picker->isPackOpen(QStringLiteral("pck-food")));
        picker->setQuery(QStringLiteral("قهوه"));
        QVERIFY(picker->isPackOpen(QStringLiteral("pck-food")));
        // A query only overrides the closed state and does not change it: when the text is
        // cleared, the pack is closed again.
        picker->setQuery(QString());
        QVERIFY(!picker->isPackOpen(QStringLiteral("pck-food")));
        // Opened again because a tile in a closed pack cannot be tapped.
        picker->togglePack(QStringLiteral("pck-food"));
        QVERIFY(QTest::qWaitFor([&] { return picker->tileFor(QStringLiteral("ico-coffee")); }, 10000));
        tap(picker->tileFor(QStringLiteral("ico-coffee")));
        QVERIFY(choose->isEnabled());
        QCOMPARE(choose->text(), QStringLiteral("انتخاب «قهوه»"));
        QTest::qWait(300);
        shootAll(pickerSheet, QStringLiteral("icon_picker"));
        tap(choose);
        QVERIFY(QTest::qWaitFor([&] { return !h.window.findChild<QiroBottomSheet *>("iconPickerSheet"); }, 10000));
        auto *page = form->findChild<CategoryFormPage *>();
        QVERIFY(QTest::qWaitFor([&] { return page->isFormDirty(); }, 5000));
        // The pick reaches the form's payload at once, by the icon's id. The cloud has it only
        // after the save below.
        QCOMPARE(page->payload()["icon_id"], "ico-coffee");
        QTest::qWait(300);
        shootAll(form, QStringLiteral("icon_category_form"));
        tap(form->findChild<AppButton *>(QStringLiteral("categorySaveButton")));
        QVERIFY(QTest::qWaitFor([&] { return !h.window.findChild<QiroBottomSheet *>("categoryFormSheet"); }, 10000));
        // Read from the cloud's own record, so this proves the save and not just the state of the
        // form.
        QCOMPARE((*cloudCategory(h, id))["icon_id"], "ico-coffee");

        // Opened again, the form shows the saved icon; the picker highlights it
        // without choosing it; removing it sends null.
        qiro::common::spawn(list->editCategory(id), "edit again");
        // The icon's title is what is waited for, since it shows that the saved id has been
        // resolved to an icon.
        QVERIFY(QTest::qWaitFor(
            [&] {
                form = h.window.findChild<QiroBottomSheet *>("categoryFormSheet");
                auto *title = form ? form->findChild<QLabel *>(QStringLiteral("categoryIconTitle")) : nullptr;
                return title && title->text() == QStringLiteral("قهوه");
            },
            10000));
        tap(form->findChild<AppButton *>(QStringLiteral("categoryIconPick")));
        pickerSheet = h.waitFind<QiroBottomSheet>(QStringLiteral("iconPickerSheet"));
        picker = pickerSheet->findChild<IconPackPickerBottomSheet *>();
        QVERIFY(QTest::qWaitFor([&] { return picker->tileFor(QStringLiteral("ico-coffee")); }, 10000));
        // Highlighted and chosen are separate states: the tile is marked as the current icon, yet
        // the button stays off until a tap.
        QVERIFY(picker->tileFor(QStringLiteral("ico-coffee"))->isSelected());
        QVERIFY(!pickerSheet->findChild<AppButton *>(QStringLiteral("iconPickerChoose"))->isEnabled());
        // Closing the picker without a choice leaves the form's icon alone, so there is still one
        // to remove.
        pickerSheet->requestClose();
        QVERIFY(QTest::qWaitFor([&] { return !h.window.findChild<QiroBottomSheet *>("iconPickerSheet"); }, 10000));
        // Removing acts on the form alone until it is saved, like picking does.
        tap(form->findChild<QWidget *>(QStringLiteral("categoryIconRemove")));
        page = form->findChild<CategoryFormPage *>();
        QVERIFY(page->payload()["icon_id"].is_null());
        tap(form->findChild<AppButton *>(QStringLiteral("categorySaveButton")));
        QVERIFY(QTest::qWaitFor([&] { return !h.window.findChild<QiroBottomSheet *>("categoryFormSheet"); }, 10000));
        QVERIFY((*cloudCategory(h, id))["icon_id"].is_null());
        settle(h);
    }

    // Uploading from the picker hands the new icon straight back to the form.
    void pickerUploadReturnsIcon() {
        IconsHarness h;
        // The root is replaced before the window run starts, as useFakePicker needs.
        FakeImagePicker *files = useFakePicker(h);
        WindowRun run(h);
        h.signInWithCode();
        run.router().go(QStringLiteral("/categories"));
        auto *list = h.waitFind<CategoriesListPage>();
        QVERIFY(QTest::qWaitFor([&] { return !list->shownCategories().isEmpty(); }, 10000));
        qiro::common::spawn(list->editCategory(list->shownCategories().first().id), "edit");
        QiroBottomSheet *form = nullptr;
        // Waits for the filled name field, so that the category's own data is in the form before
        // an icon comes back to it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                form = h.window.findChild<QiroBottomSheet *>("categoryFormSheet");
                return form && !form->findChild<AppTextField *>("categoryNameField")->text().isEmpty();
            },
            10000));
        tap(form->findChild<AppButton *>(QStringLiteral("categoryIconPick")));
        auto *pickerSheet = h.waitFind<QiroBottomSheet>(QStringLiteral("iconPickerSheet"));
        QVERIFY(pickerSheet);
        // Queued before the upload sheet opens. The upper-case extension is deliberate, as the
        // name check below depends on it.
        files->answers << PickedImageFile{writeFile(h.dir, QStringLiteral("Cafe.PNG"), png())};
        tap(pickerSheet->findChild<AppButton *>(QStringLiteral("iconPickerUpload")));
        auto *sheet = h.waitFind<QiroBottomSheet>(QStringLiteral("iconUploadSheet"));
        QVERIFY(sheet);
        // The vendor's own pack comes first as the destination.
        QVERIFY(
            QTest::qWaitFor([&] { return sheet->findChild<QWidget *>(QStringLiteral("iconUploadPackCombo")); }, 10000));
        // The picker was not opened from a pack's card, so nothing names a destination and the
        // sheet has to choose one itself.
        QCOMPARE(sheet->findChild<UploadIconBottomSheet *>()->selectedPackId(),
                 std::optional<QString>(QStringLiteral("pck-narenj")));
        tap(sheet->findChild<QWidget *>(QStringLiteral("iconUploadFileBox")));
        auto *name = sheet->findChild<AppTextField *>(QStringLiteral("iconUploadName"));
        // The extension stays in the suggested name, because only a lower-case ".png" would be cut
        // off.
        QVERIFY(QTest::qWaitFor([&] { return name->text() == QStringLiteral("Cafe.PNG"); }, 5000));
        // A name typed after the pick replaces the suggested one, and it is this name that the
        // form must show.
        name->controller()->setText(QStringLiteral("لوگوی کافه"));
        tap(sheet->findChild<AppButton *>(QStringLiteral("iconUploadSubmit")));
        // Submitting closes the picker as well, without a tap on its choose button: the uploaded
        // icon counts as the choice.
        QVERIFY(QTest::qWaitFor([&] { return !h.window.findChild<QiroBottomSheet *>("iconPickerSheet"); }, 10000));
        auto *page = form->findChild<CategoryFormPage *>();
        QVERIFY(QTest::qWaitFor([&] { return page->selectedIcon().has_value(); }, 5000));
        QCOMPARE(page->selectedIcon()->name, QStringLiteral("لوگوی کافه"));
        // The id held by the form leads to a row in the cloud under the preselected pack, so the
        // form has the stored icon and not a local placeholder.
        QCOMPARE(cloudColumn(h, "SELECT pack_id FROM icon_files WHERE id = ?", page->selectedIcon()->id),
                 QStringList{QStringLiteral("pck-narenj")});
        settle(h);
    }
};

QTEST_MAIN(IconPacksTest)
#include "tst_icon_packs.moc"
