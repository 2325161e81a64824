// Shaping with the embedded Vazirmatn faces: Persian joins, right-to-left
// order, alignment, clipping, measuring and the shared font system.

#include "common/fonts/fonts.h"
#include "receipts/text_shaper.h"
#include "test_support.h"

#include <QFont>
#include <QFontMetrics>
#include <QRawFont>
#include <QResource>
#include <QtTest>

#include <future>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <thread>

using namespace qiro::agent::receipts;

namespace {

// Hands out a reference and lets the returned pointer go, so it relies on the font system being
// owned elsewhere for the whole run. The tests that call this share one context, and with it the
// words and glyphs that earlier tests left in its caches.
FontContext &fonts() { return *build_font_system(); }

// Bounds of the drawn pixels, both ends inclusive. The start values are inverted so that the first
// pixel sets all four. With no pixels they stay inverted: a check such as min_x <= 4 then fails,
// but max_x < 120 would pass, so an upper bound alone does not prove that something was drawn.
struct Extent {
    std::int32_t min_x = INT32_MAX, max_x = INT32_MIN, min_y = INT32_MAX, max_y = INT32_MIN;
};

// Takes in each listed pixel whatever its coverage, so a faint antialiased edge widens the bounds
// as much as a solid stroke does.
Extent extent(const ShapedText &t) {
    Extent e;
    for (const auto &p : t.pixels) {
        e.min_x = std::min(e.min_x, p.x);
        e.max_x = std::max(e.max_x, p.x);
        e.min_y = std::min(e.min_y, p.y);
        e.max_y = std::max(e.max_y, p.y);
    }
    return e;
}

// Adds up coverage rather than counting pixels, so the sum grows with stroke weight and does not
// depend on where the text stands. Two pixels of coverage 200 and 55 give 255.
long ink(const ShapedText &t) {
    long sum = 0;
    for (const auto &p : t.pixels)
        sum += p.coverage;
    return sum;
}

// Collects position and coverage in a set, so two drawings compare equal even if their pixels were
// listed in another order. The limit is exclusive: 500 on a 500 pixel clip takes in the whole
// width.
std::set<std::tuple<int, int, int>> pixels_left_of(const ShapedText &t, int limit) {
    std::set<std::tuple<int, int, int>> out;
    for (const auto &p : t.pixels)
        if (p.x < limit) out.emplace(p.x, p.y, p.coverage);
    return out;
}

// Uses one width both for wrapping and for the clip, and a line height of 1.35 times the size, so
// the default 24 gives 32.4. Tests that need the two widths to differ, or a line height of their
// own, call shape_text directly.
ShapedText shape(std::string_view text, Alignment align = Alignment::Left, std::uint32_t width = 500,
                 float size = 24.0f, bool bold = false) {
    return shape_text(fonts(), text, size, size * 1.35f, static_cast<float>(width), bold, width, align);
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. QVERIFY and QCOMPARE return from the function they
// stand in at the first failure, which is why some tests below release locks or leave threads
// before checking.
class TextTest : public QObject {
    Q_OBJECT

private slots:
    void emptyTextIsOneLineHigh() {
        const ShapedText t = shape_text(fonts(), "", 20.0f, 27.3f, 300.0f, false, 300, false, false);
        // The line height of 27.3 is rounded up to whole pixels; rounding to the nearest would
        // give 27. Empty text still takes up its line, so a blank row keeps its place.
        QCOMPARE(t.height, 28u);
        QVERIFY(t.pixels.empty());
    }

    void linesStartAtZeroAndAlignInTheClip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("persian") << QString("سلام دنیا");
        QTest::newRow("latin") << QString("Hello world");
        QTest::newRow("mixed") << QString("جمع کل: ۱۲٬۵۰۰ تومان");
    }
    void linesStartAtZeroAndAlignInTheClip() {
        QFETCH(QString, text);
        const std::string utf8 = text.toStdString();
        const Extent left = extent(shape(utf8, Alignment::Left));
        const Extent right = extent(shape(utf8, Alignment::Right));
        const Extent centre = extent(shape(utf8, Alignment::Center));
        // The first glyph may stand a little inside its own advance, so up to 4 pixels of gap are
        // allowed, but no ink may fall left of the clip.
        QVERIFY2(left.min_x >= 0 && left.min_x <= 4, qPrintable(QString::number(left.min_x)));
        // The clip is 500 wide, so its last column is 499. Ink has to end in columns 494 to 499.
        QVERIFY2(right.max_x >= 494 && right.max_x < 500, qPrintable(QString::number(right.max_x)));
        const int left_gap = centre.min_x;
        // Counts the empty columns after the ink, measured from the last column, 499. Ink from 200
        // to 299 would leave 200 on both sides. The check below allows a difference of 6, because
        // the side bearings of the first and last glyph need not match.
        const int right_gap = 499 - centre.max_x;
        QVERIFY2(std::abs(left_gap - right_gap) <= 6, qPrintable(QString("%1 %2").arg(left_gap).arg(right_gap)));
        // Same glyphs, only moved.
        QVERIFY(std::abs((right.max_x - right.min_x) - (left.max_x - left.min_x)) <= 1);
    }

    void persianLettersJoin() {
        // Zero-width non-joiners keep the letters in their isolated forms.
        const std::string joined = "سلام";
        const std::string isolated = "س\u200Cل\u200Cا\u200Cم";
        // Joined letters take their narrower connected forms, so the joined word must measure
        // less. The non-joiners have no width of their own and cannot be what makes the other one
        // wider.
        QVERIFY(measure_text(fonts(), joined, 24.0f, false) < measure_text(fonts(), isolated, 24.0f, false));
        // The limit equals the clip width, so this compares the whole drawings and not just their
        // left parts.
        QVERIFY(pixels_left_of(shape(joined), 500) != pixels_left_of(shape(isolated), 500));
    }

    void rightToLeftOrder_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("leftmost"); // what must stand at the left end of the line
        // In a right-to-left line the word typed last stands at the left end. The digit rows
        // expect the number there as well, with its own digits still running left to right.
        QTest::newRow("two persian words") << QString("سلام دنیا") << QString("دنیا");
        QTest::newRow("latin digits in persian") << QString("قیمت 123") << QString("123");
        QTest::newRow("persian digits in persian") << QString("قیمت ۱۲۳") << QString("۱۲۳");
        // The first letter is Latin, so the paragraph runs left to right and the first word keeps
        // the left end.
        QTest::newRow("latin paragraph") << QString("abc سلام") << QString("abc");
    }
    void rightToLeftOrder() {
        QFETCH(QString, text);
        QFETCH(QString, leftmost);
        const ShapedText whole = shape(text.toStdString());
        const ShapedText part = shape(leftmost.toStdString());
        // The advance is cut to whole pixels, and the comparison stops one column before it. That
        // keeps out the edge where ink of the neighbouring word could mix with that of the part.
        const int w = static_cast<int>(measure_text(fonts(), leftmost.toStdString(), 24.0f, false));
        // Guards the comparison below: with a width near zero both sets would be empty and would
        // match without proving anything.
        QVERIFY(w > 10);
        // Both texts are left aligned, so their lines start at the same column. If the expected
        // word really stands leftmost, its pixels are found in the whole text at the very same
        // places.
        QCOMPARE(pixels_left_of(whole, w - 1), pixels_left_of(part, w - 1));
        QVERIFY(ink(whole) > ink(part));
    }

    void centreWiderThanClipIsCut() {
        const std::string text =
            "این یک متن طولانی است که در عرض کوچک جا نمی‌شود";
        // The wrap width of 2000 keeps the text on one line while the clip is just 120 wide.
        // Centring such a line by the plain formula would give a negative offset and cut off its
        // beginning as well.
        const ShapedText t = shape_text(fonts(), text, 24.0f, 32.0f, 2000.0f, false, 120, false, true);
        const Extent e = extent(t);
        QVERIFY(e.min_x <= 4); // no offset
        QVERIFY(e.max_x < 120);
        // Ink must reach nearly to the clip's edge, which shows that the line was cut there and
        // did not end early by itself.
        QVERIFY(e.max_x > 110);
    }

    void tallMarksAboveTheOriginAreDropped() {
        // A line far lower than the glyphs: they overflow above and below.
        const ShapedText t = shape_text(fonts(), "آمیزِ سُلطان", 40.0f, 8.0f, 500.0f, false, 500, false, false);
        // The height follows from the line height and not from the ink: one line of 8 pixels,
        // though the glyphs are set at size 40.
        QCOMPARE(t.height, 8u);
        const Extent e = extent(t);
        // Rows count down from the top of the text, so a mark reaching above the first line would
        // have a negative row, and no such pixel may be listed.
        QVERIFY(e.min_y >= 0);
        QVERIFY(e.max_y >= 8); // pixels below the reported height stay
    }

    void wrapsAndBreaksParagraphs() {
        const float line = 20.0f;
        const ShapedText one = shape_text(fonts(), "کباب کوبیده", 16.0f, line, 500.0f, false, 500, false, false);
        QCOMPARE(one.height, 20u);
        const ShapedText two = shape_text(fonts(), "کباب\nکوبیده", 16.0f, line, 500.0f, false, 500, false, false);
        // A newline starts a new paragraph even though the width would hold both words, so the
        // height is two lines of 20.
        QCOMPARE(two.height, 40u);
        const ShapedText wrapped =
            shape_text(fonts(), "کباب کوبیده با برنج ایرانی و گوجه", 16.0f, line, 80.0f, false, 80, true, false);
        // At 80 pixels the text needs three lines or more. The exact count depends on the word
        // widths, so the test asks just for a whole multiple of the line height and for ink inside
        // the 80 columns.
        QVERIFY(wrapped.height >= 60u);
        QCOMPARE(wrapped.height % 20u, 0u);
        QVERIFY(extent(wrapped).max_x < 80);
    }

    void measureTrimsWhiteSpace() {
        // The no-break space counts as white space here, as the ideographic space U+3000 does
        // below, so text made of such characters measures exactly zero.
        QCOMPARE(measure_text(fonts(), " \t\u00A0 ", 20.0f, false), 0.0f);
        const float plain = measure_text(fonts(), "قیمت", 20.0f, false);
        QVERIFY(plain > 0.0f);
        QCOMPARE(measure_text(fonts(), "  قیمت \u3000", 20.0f, false), plain);
        // Trimming touches the ends alone: the space between the two words still counts, which
        // makes the result more than twice one word.
        QVERIFY(measure_text(fonts(), "قیمت قیمت", 20.0f, false) > 2 * plain);
        // Blank text takes no lock: it is answered while shaping holds the font system.
        std::unique_lock busy(fonts().font_system_mutex);
        // Runs on another thread because this one holds the mutex. If measuring blank text wanted
        // the lock, the task would hang, and the 30 second wait would report that as a failed
        // check.
        auto blank = std::async(std::launch::async, [] { return measure_text(fonts(), " \t ", 20.0f, false); });
        const bool answered = blank.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        // Must come before the check. A failing QVERIFY returns at once, and the future of a
        // std::async task waits for that task when destroyed. If the task were stuck on the mutex,
        // and this thread still held it, the test would hang instead of failing.
        busy.unlock();
        QVERIFY(answered);
        QCOMPARE(blank.get(), 0.0f);
    }

    void boldUsesTheBoldFace() {
        // The result is dropped on purpose: the call makes sure the font system has been built
        // before Qt is asked for the family by name.
        fonts();
        QFont font("Vazirmatn");
        font.setPixelSize(24);
        font.setWeight(QFont::Bold);
        const QRawFont raw = QRawFont::fromFont(font);
        // Qt answers a request for a missing family or weight with the nearest font it has, so the
        // family, weight and style are checked on the font actually chosen.
        QCOMPARE(raw.familyName(), QString("Vazirmatn"));
        QCOMPARE(raw.weight(), 700);
        QCOMPARE(raw.styleName(), QString("Bold"));
        const ShapedText regular = shape("جمع کل", Alignment::Left, 500, 24.0f, false);
        const ShapedText bold = shape("جمع کل", Alignment::Left, 500, 24.0f, true);
        // Bold must put down over a tenth more ink: if the regular text sums to 1000, the bold one
        // has to pass 1100. Two drawings from the same face would be equal and fail.
        QVERIFY(ink(bold) > ink(regular) * 11 / 10);
    }

    void oneSharedFontSystemWithABoundedCache() {
        QCOMPARE(build_font_system().get(), build_font_system().get());

        // A cache bound of 65536 bytes, small on purpose so that the sizes below compete for room.
        FontContext small(64 * 1024);
        const std::string text = "سفارش شماره ۱۲۳ – Order 123 – کباب، جوجه، دوغ";
        // Walks through 65 sizes, bold at the even ones, so glyphs are rarely shared between
        // rounds. The bound is checked after each text and not once at the end, where a passing
        // excess would go unseen.
        for (int size = 8; size <= 72; ++size) {
            shape_text(small, text, static_cast<float>(size), size * 1.3f, 600.0f, size % 2 == 0, 600, false, false);
            QVERIFY(small.glyph_cache().bytes() <= small.glyph_cache().max_bytes());
        }
        // Rules out the trivial way of keeping the bound, which is to cache nothing.
        QVERIFY(small.glyph_cache().size() > 0);
        // Evictions change nothing in what comes out.
        const ShapedText a = shape_text(small, text, 23.5f, 30.0f, 600.0f, true, 600, true, false);
        const ShapedText b = shape_text(fonts(), text, 23.5f, 30.0f, 600.0f, true, 600, true, false);
        QCOMPARE(a.height, b.height);
        QVERIFY(a.pixels == b.pixels);
    }

    // The font system reads the embedded faces where the program holds them:
    // a copy of each in the heap stayed with the agent (1.3 MB) while it ran.
    void embeddedFacesAreReadInPlace() {
        for (bool farsiDigits : {false, true})
            for (const char *weight : {"Regular", "Medium", "SemiBold", "Bold"}) {
                const QString name = QString::fromLatin1(weight);
                const QResource resource(qiro::common::fonts::fontResource(farsiDigits, name));
                QVERIFY2(resource.isValid(), weight);
                // A compressed resource would have to be unpacked into memory of its own, and then
                // the data could not stand at the resource's address as checked below.
                QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
                const QByteArray data = qiro::common::fonts::fontData(farsiDigits, name);
                QCOMPARE(data.size(), resource.size());
                // Equal addresses prove that the byte array wraps the program's own bytes. Reading
                // through constData matters, since a non-const data call on such an array would
                // detach it into a copy and change the address.
                QCOMPARE(static_cast<const void *>(data.constData()), static_cast<const void *>(resource.data()));
            }
    }

    // A letter that no installed font covers comes out as a hollow box on the
    // baseline, with the letters around it drawn as usual.
    void lettersNoFontCoversDrawAHollowBox_data() {
        QTest::addColumn<QString>("letter");
        QTest::newRow("syriac") << QStringLiteral("\u072F");
        QTest::newRow("thaana") << QStringLiteral("\u0780");
        QTest::newRow("devanagari") << QStringLiteral("\u0915");
        QTest::newRow("unassigned") << QStringLiteral("\u0378");
        // This code point lies beyond U+FFFF and takes two UTF-16 units in a QString, so it is
        // made from UTF-32. It also tests that the pair draws one box.
        QTest::newRow("unassigned plane 5") << QString::fromUcs4(U"\U00050000");
        QTest::newRow("noncharacter") << QStringLiteral("\uFFFF");
    }
    void lettersNoFontCoversDrawAHollowBox() {
        QFETCH(QString, letter);
        QFont font(QString::fromStdString(fonts().family()));
        // The expected box depends on the fonts installed. Where some font has the letter, a real
        // glyph is drawn and there is nothing to test, so the row is skipped rather than failed.
        if (QFontMetrics(font).inFontUcs4(letter.toUcs4().front())) QSKIP("a font on this machine covers the letter");
        const ShapedText box = shape(letter.toStdString(), Alignment::Left, 500, 40.0f);
        const Extent e = extent(box);
        QVERIFY(!box.pixels.empty());
        // Both bounds are inclusive, hence the 1 added: rows 5 to 30 make a height of 26.
        const int w = e.max_x - e.min_x + 1, h = e.max_y - e.min_y + 1;
        QVERIFY2(w >= 10 && w <= 36 && h >= 26 && h <= 30, qPrintable(QStringLiteral("%1 x %2").arg(w).arg(h)));
        // Looks through the whole pixel list for one position. Requiring more than 128 ignores
        // faint antialiased pixels, and a position without a pixel counts as empty.
        const auto inked = [&](int x, int y) {
            return std::any_of(box.pixels.begin(), box.pixels.end(),
                               [&](const CoveragePixel &p) { return p.x == x && p.y == y && p.coverage > 128; });
        };
        const int cx = (e.min_x + e.max_x) / 2, cy = (e.min_y + e.max_y) / 2;
        // An empty middle tells a frame from a filled block.
        QVERIFY(!inked(cx, cy));
        // Probes the middle of the four sides one pixel inside the bounds, because the outermost
        // row or column may be no more than a faint edge of the stroke.
        QVERIFY(inked(cx, e.min_y + 1) && inked(cx, e.max_y - 1) && inked(e.min_x + 1, cy) && inked(e.max_x - 1, cy));

        const std::string latin = "ab cd";
        const std::string mixed = "ab " + letter.toStdString() + " cd";
        // The mixed text also has one more space, but a space adds no ink, so the extra ink comes
        // from the box. The next check asks for over 10 more pixels of width, so the box must take
        // up room in the line and not overlap its neighbours.
        QVERIFY(ink(shape(mixed, Alignment::Left, 500, 40.0f)) > ink(shape(latin, Alignment::Left, 500, 40.0f)));
        QVERIFY(extent(shape(mixed, Alignment::Left, 500, 40.0f)).max_x >
                extent(shape(latin, Alignment::Left, 500, 40.0f)).max_x + 10);
    }

    // Controls and format characters stay invisible: no box for them.
    void invisibleCharactersDrawNoBox_data() {
        QTest::addColumn<QString>("character");
        // Covers control codes, the delete character, joining and direction marks, the byte order
        // mark and a tag character beyond U+FFFF. Row names are padded to four hex digits, so 0x07
        // becomes U+0007.
        for (const char32_t c : {0x01u, 0x07u, 0x1Fu, 0x7Fu, 0x9Bu, 0x200Cu, 0x200Fu, 0x2066u, 0xFEFFu, 0xE0001u})
            QTest::newRow(qPrintable(QStringLiteral("U+%1").arg(uint(c), 4, 16, QChar(u'0'))))
                << QString::fromUcs4(&c, 1);
    }
    void invisibleCharactersDrawNoBox() {
        QFETCH(QString, character);
        const ShapedText plain = shape("ab cd", Alignment::Left, 500, 40.0f);
        const ShapedText with = shape("ab" + character.toStdString() + " cd", Alignment::Left, 500, 40.0f);
        // The character may shift the letters slightly, so a small change of ink is allowed. A box
        // could not hide under it: the test above finds four frame pixels over 128, which is at
        // least 516 together.
        QVERIFY2(std::abs(ink(with) - ink(plain)) < 200, qPrintable(QString::number(ink(with) - ink(plain))));
    }

    void concurrentShapingMatchesSerial() {
        const std::vector<std::string> texts = {"سلام دنیا", "جمع کل: ۱۲٬۵۰۰ تومان", "Order #42",
                                                "میز ۷ – بیرون‌بر"};
        // Shaped before any thread starts, so these are the results without competition, and the
        // shared font system is already built by then.
        std::vector<ShapedText> serial;
        for (const auto &t : texts)
            serial.push_back(shape(t, Alignment::Right, 400, 19.5f));
        // One list per thread, made before the threads start. Each thread appends to its own list,
        // so the results need no lock.
        std::vector<std::vector<ShapedText>> results(4);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&, i] {
                for (int round = 0; round < 5; ++round)
                    for (const auto &t : texts)
                        results[i].push_back(shape(t, Alignment::Right, 400, 19.5f));
            });
        for (auto &th : threads)
            th.join();
        // Checked after the joins, on the test's own thread. Each list holds 5 rounds of 4 texts
        // in order, so entry 6 belongs to text 6 % 4 = 2.
        for (const auto &r : results)
            for (std::size_t k = 0; k < r.size(); ++k)
                QVERIFY(r[k].pixels == serial[k % texts.size()].pixels);
    }

    // Texts are put together from words shaped once each; what comes out must
    // be what Qt lays out for the whole text, pixel for pixel and in the same
    // order, whatever text a word was first shaped in.
    void wordsPutTogetherMatchTheWholeText_data() {
        QTest::addColumn<QString>("before"); // shaped first, so its words are cached from it
        QTest::addColumn<QString>("text");
        QTest::newRow("words join inside, not across a space") << "کوبیده"
                                                               << "کباب کوبیده";
        QTest::newRow("ink past a word's end counts only at the line's end") << "پرگل"
                                                                             << "پرگل ۷";
        QTest::newRow("non-joiner inside a word") << "سال"
                                                  << "سال‌ها تجربه";
        QTest::newRow("marks on letters") << "سُلطان"
                                          << "آمیزِ سُلطان";
        QTest::newRow("amount and unit") << "تومان ۴۸۵"
                                         << "۴۸۵٬۰۰۰ تومان";
        QTest::newRow("number before any letter") << "۵"
                                                  << "۵ عدد";
        QTest::newRow("Latin digits after a letter") << "5"
                                                     << "میز 5";
        // After an Arabic letter the Latin digits count as Arabic numbers, and a minus between two
        // such numbers does not bind them. The two numbers are therefore ordered right to left as
        // separate pieces, which a number kept as one unit would get wrong.
        QTest::newRow("sign between Arabic numbers stays apart") << "میز 5"
                                                                 << "میز 5-6";
        QTest::newRow("two numbers in right-to-left text") << "۱۲"
                                                           << "میز ۱۲ ۳۴";
        QTest::newRow("numbers alone run left to right") << "۱۲ ۳۴"
                                                         << "۱۴۰۳/۰۲/۱۱ ۱۴:۳۵";
        QTest::newRow("number touching a word") << "تومان"
                                                << "تومان۵";
        QTest::newRow("percent") << "۱۰"
                                 << "تخفیف ۱۰٪";
        QTest::newRow("colon after a word") << "سرو"
                                            << "محل سرو:";
        QTest::newRow("Latin word falls back whole") << "کباب"
                                                     << "Pepsi کباب 12";
        QTest::newRow("two lines fall back whole") << "کباب"
                                                   << "کباب\nکوبیده";
    }
    void wordsPutTogetherMatchTheWholeText() {
        QFETCH(QString, before);
        QFETCH(QString, text);
        // A context of its own for the row, so the words cached at the start come from the text
        // shaped first and not from other tests.
        FontContext context;
        for (const bool bold : {false, true}) {
            // Shaped at size 21, which is none of the sizes compared below, so a word taken from
            // the cache has to be drawn at a size it was not first shaped at.
            shape_text(context, before.toStdString(), 21.0f, 28.0f, 500.0f, bold, 500, true, false);
            // The pairs stand for left, right and centred. With three sizes and two weights that
            // makes 18 comparisons per row.
            for (const auto &[right, centre] : {std::pair{false, false}, {true, false}, {false, true}}) {
                for (const float size : {14.0f, 18.5f, 23.0f}) {
                    const std::string t = text.toStdString();
                    const ShapedText composed =
                        shape_text(context, t, size, size * 1.35f, 400.0f, bold, 400, right, centre);
                    // The reference: the whole text laid out at once, with the same arguments.
                    // Pixels are compared as a list, so their order has to match too, unlike in
                    // pixels_left_of.
                    const ShapedText whole =
                        shape_text_whole(context, t, size, size * 1.35f, 400.0f, bold, 400, right, centre);
                    QCOMPARE(composed.height, whole.height);
                    QVERIFY2(composed.pixels == whole.pixels,
                             qPrintable(QStringLiteral("size %1 bold %2 right %3 centre %4")
                                            .arg(size)
                                            .arg(bold)
                                            .arg(right)
                                            .arg(centre)));
                }
            }
            // The shared context has met other texts before, so equal widths show that a
            // measurement does not depend on what a cache has seen.
            QCOMPARE(measure_text(context, text.toStdString(), 19.0f, bold),
                     measure_text(fonts(), text.toStdString(), 19.0f, bold));
        }
    }

    // New Persian words are shaped by HarfBuzz itself rather than laid out
    // by Qt; each must come out as Qt lays the whole text out. Numbers, and a
    // word with a letter the receipts' face lacks, are left to Qt.
    void newWordsShapedDirectlyMatchQt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("direct"); // a word of it is shaped directly
        QTest::newRow("lam-alef ligatures") << QStringLiteral("سلام لاله لأن") << true;
        QTest::newRow("non-joiner") << QStringLiteral("می‌شود آماده‌سازی") << true;
        QTest::newRow("joiner") << QStringLiteral("ب\u200Dب") << true;
        QTest::newRow("marks and superscript alef") << QStringLiteral("مُحَمَّد رحمٰن") << true;
        QTest::newRow("tatweel") << QStringLiteral("کـــباب") << true;
        QTest::newRow("Arabic comma and question mark") << QStringLiteral("کباب،جوجه؟") << true;
        QTest::newRow("digits beside words") << QStringLiteral("پیتزا ۲ عدد ۱۲۵٬۰۰۰") << true;
        QTest::newRow("digits and signs alone") << QStringLiteral("۱۴۰۳/۰۲/۱۱") << false;
        // Qt gives the letter to another font (or none), so the word is Qt's.
        for (char16_t c = 0x08A0; c <= 0x08FF; ++c) {
            const QChar letter(c);
            // Searches for the first letter in this range that the face lacks, so the row does not
            // depend on which letters the font happens to cover. If it covers them all, no such
            // row is added.
            if (!letter.isLetter() || QRawFont::fromFont(QFont("Vazirmatn")).supportsCharacter(letter)) continue;
            QTest::newRow("a letter the face lacks") << (QStringLiteral("ب") + letter) << false;
            break;
        }
    }
    void newWordsShapedDirectlyMatchQt() {
        QFETCH(QString, text);
        QFETCH(bool, direct);
        const std::string t = text.toStdString();
        for (const bool bold : {false, true}) {
            FontContext context; // every word new
            // The counter is read before and after. For rows marked false it must not move at all,
            // so a word shaped directly by mistake fails even if its pixels happen to be right.
            const std::uint64_t before = context.words_shaped_directly();
            const ShapedText composed = shape_text(context, t, 19.5f, 26.0f, 400.0f, bold, 400, true, false);
            QCOMPARE(context.words_shaped_directly() > before, direct);
            QVERIFY(!composed.pixels.empty());
            const ShapedText whole = shape_text_whole(context, t, 19.5f, 26.0f, 400.0f, bold, 400, true, false);
            QCOMPARE(composed.height, whole.height);
            QVERIFY(composed.pixels == whole.pixels);
            // Placed again at other sizes and at the centre, from the cache.
            for (const float size : {14.0f, 23.0f}) {
                // The same context now has the words, so this tests placing them at new sizes and
                // with another alignment than the first drawing.
                const ShapedText again = shape_text(context, t, size, size * 1.35f, 400.0f, bold, 400, false, true);
                QVERIFY(again.pixels ==
                        shape_text_whole(context, t, size, size * 1.35f, 400.0f, bold, 400, false, true).pixels);
            }
        }
    }

    // Numbers are put together digit by digit and sign by sign, so no pair of
    // them may kern or join in the receipts' faces.
    void digitsAndSignsComposeInAnyPair() {
        // Holds 32 characters: Latin and Persian digits, two Arabic-Indic digits, the Arabic
        // number signs and the Latin ones. That gives 1024 pairs, tried in two texts and two
        // weights, 4096 drawings in all.
        const QString characters = QStringLiteral("0123456789\u06F0\u06F1\u06F2\u06F3\u06F4\u06F5\u06F6\u06F7\u06F8"
                                                  "\u06F9\u0660\u0665\u066B\u066C\u066A,./:-+%");
        FontContext context;
        for (const bool bold : {false, true})
            for (const QChar a : characters)
                for (const QChar b : characters)
                    for (const QString &text : {QString(a) + b, QStringLiteral("قیمت ") + a + b}) {
                        const std::string t = text.toStdString();
                        const ShapedText composed =
                            shape_text(context, t, 20.0f, 27.0f, 300.0f, bold, 300, true, false);
                        const ShapedText whole =
                            shape_text_whole(context, t, 20.0f, 27.0f, 300.0f, bold, 300, true, false);
                        QVERIFY2(composed.pixels == whole.pixels, qPrintable(text));
                    }
    }

    // The word cache is bounded in words; past its bound old words go and are
    // shaped again when they come back, and nothing drawn changes.
    void wordCacheKeepsWorkingPastItsBound() {
        // The second argument bounds the word cache at 24 words, far fewer than the texts below
        // bring.
        FontContext context(FontContext::kDefaultGlyphCacheBytes, 24);
        const QStringList syllables = {"با", "مه", "نو", "رس", "گل", "تا", "زی", "پر", "سو", "لا"};
        for (int i = 1; i <= 120; ++i) {
            QString word;
            // Spells i * 37 in syllables, last digit first: for i = 1 the number 37 takes
            // syllables 7 and 3. The syllables are all different and two letters long, so 120
            // numbers give 120 different words, five times the bound.
            for (int k = i * 37; k > 0; k /= 10)
                word += syllables[k % 10];
            const std::string text =
                (word + QStringLiteral(" ۱۲۳٬") + QString::number(i) + QStringLiteral(" چلوکباب")).toStdString();
            const ShapedText composed = shape_text(context, text, 18.0f, 24.0f, 500.0f, false, 500, true, false);
            const ShapedText whole = shape_text_whole(context, text, 18.0f, 24.0f, 500.0f, false, 500, true, false);
            QVERIFY2(composed.pixels == whole.pixels, text.c_str());
            QVERIFY(context.word_cache().size() <= context.word_cache().max_words());
        }
        // Shows that the loop really brought new words past the cache, at least the 120 built
        // ones, so the comparisons above did not run on a few cached words.
        QVERIFY(context.word_cache().misses() > 120);
    }

    // A word is kept from its second time, so words that come once (names,
    // notes) pass through without pushing a menu's words out.
    void wordsThatComeOnceLeaveTheMenuCached() {
        FontContext context(FontContext::kDefaultGlyphCacheBytes, 24);
        const auto shape_once = [&](const QString &text) {
            shape_text(context, text.toStdString(), 18.0f, 24.0f, 500.0f, false, 500, true, false);
        };
        const QString menu = QStringLiteral("چلوکباب سلطانی");
        shape_once(menu);
        // The added digit makes this a text not seen before, so its words are looked up again.
        // That is their second time, after which they are kept.
        shape_once(menu + QStringLiteral(" ۲")); // a new text of known words: they are kept now
        const QStringList syllables = {"با", "مه", "نو", "رس", "گل", "تا", "زی", "پر", "سو", "لا"};
        // Sends 200 names that come once through a cache of 24 words. If such names were kept at
        // once, they would have pushed the two menu words out.
        for (int i = 1; i <= 200; ++i) {
            QString name;
            for (int k = i * 37; k > 0; k /= 10)
                name += syllables[k % 10];
            shape_once(name + QStringLiteral(" ") + QString::number(i));
        }
        const std::uint64_t misses = context.word_cache().misses();
        // The numbers in the loop are written in Latin digits, so this Persian digit is new. One
        // more miss means that both menu words were still cached.
        shape_once(menu + QStringLiteral(" ۳"));
        QCOMPARE(context.word_cache().misses(), misses + 1); // only the new digit
    }

    // A text is often measured and then drawn: its new words are shaped once.
    void newWordsMeasuredAndDrawnAreShapedOnce() {
        FontContext context;
        const std::string text = "زرشک پلو ۲";
        // Measuring meets the words first and counts their misses. Drawing the same text right
        // after must add none, although the words have come just once so far.
        measure_text(context, text, 18.0f, false);
        const std::uint64_t misses = context.word_cache().misses();
        shape_text(context, text, 18.0f, 24.0f, 500.0f, false, 500, true, false);
        QCOMPARE(context.word_cache().misses(), misses);
        // The longer text brings back the known words along with one new digit, so exactly one
        // miss is added.
        shape_text(context, text + " ۳", 18.0f, 24.0f, 500.0f, false, 500, true, false); // now kept
        QCOMPARE(context.word_cache().misses(), misses + 1);
    }

    // A thread's font engine and its FreeType faces end with the thread, while
    // the caches live on: words kept and a shaper made on a thread that has
    // ended are drawn at a new size, and new words shaped, on another thread.
    void wordsFromAnEndedThreadDrawOnAnother_data() {
        QTest::addColumn<QString>("kept");  // shaped on the first thread
        QTest::addColumn<QString>("fresh"); // first shaped on the second
        QTest::newRow("Persian words") << QStringLiteral("چلوکباب سلطانی") << QStringLiteral("زرشک پلو");
        QTest::newRow("digits") << QStringLiteral("۱۲۵٬۰۰۰") << QStringLiteral("۳۴۶ تومان");
    }
    void wordsFromAnEndedThreadDrawOnAnother() {
        QFETCH(QString, kept);
        QFETCH(QString, fresh);
        const std::string k = kept.toStdString();
        const std::string f = fresh.toStdString();
        // Runs the work on a thread made for it and returns once that thread has ended. The wait
        // is limited to 30 seconds and then gives false, so a stuck thread shows as a failed
        // check.
        const auto on_a_new_thread = [](const std::function<void()> &work) {
            std::unique_ptr<QThread> thread(QThread::create(work));
            thread->start();
            return thread->wait(30000);
        };
        FontContext context;
        QVERIFY(on_a_new_thread([&] {
            for (int i = 0; i < 2; ++i) // kept from the second time
                shape_text(context, k, 20.0f, 27.0f, 400.0f, false, 400, true, false);
        }));
        // Declared outside the work so that the comparisons run on the test's thread. A QVERIFY
        // inside the lambda would leave just the lambda on failure.
        ShapedText kept_later, kept_whole, fresh_later, fresh_whole;
        QVERIFY(on_a_new_thread([&] {
            // Size 31 differs from the 20 used on the first thread, so glyphs drawn there cannot
            // simply be reused: the kept words need a font engine that works on this thread.
            kept_later = shape_text(context, k, 31.0f, 42.0f, 400.0f, false, 400, true, false);
            kept_whole = shape_text_whole(context, k, 31.0f, 42.0f, 400.0f, false, 400, true, false);
            fresh_later = shape_text(context, f, 27.0f, 36.0f, 400.0f, false, 400, true, false);
            fresh_whole = shape_text_whole(context, f, 27.0f, 36.0f, 400.0f, false, 400, true, false);
        }));
        QVERIFY(!kept_later.pixels.empty());
        QVERIFY(kept_later.pixels == kept_whole.pixels);
        QVERIFY(fresh_later.pixels == fresh_whole.pixels);
    }
};

// The generated main runs the class's tests. The moc output is included after it because a class
// with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TextTest)
#include "test_text.moc"
