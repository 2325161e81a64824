/*
 * Converts receipt blocks between JSON and their in-memory variants, and holds documents to the
 * size limits. Each block kind and each record type describes its members in a table of names,
 * required flags and setters, and shared readers walk those tables, so presence, null and type
 * rules are the same everywhere. A BlockReader carries the nesting depth and the block total
 * through one reading, including blocks inside framed boxes. Input of the wrong shape raises
 * BlockDecodeError, and input that is well formed but too large raises ReceiptLimitError. Writing
 * produces the same one-member form that reading expects, while the document check applies the
 * block, nesting and table limits to blocks that already exist in memory.
 */
#include "receipts/receipt_block.h"

#include "common/json/json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

namespace qiro::agent::receipts {
namespace {

// Indexed by the variant's index in kind_name, so the order here must be the order of the
// alternatives in ReceiptBlock's value. Inserting a kind in one place alone would shift the
// written name of every later kind.
constexpr std::array<std::string_view, 13> kKindNames = {
    "Text",       "Divider",   "KeyValue",  "TwoColumnKeyValue", "CompactHeader",
    "ItemsTable", "GridTable", "FramedBox", "Barcode",           "Image",
    "QrCode",     "Feed",      "Cut"};

// Renders a value for an error message as its JSON type followed by its text, so 12.5 becomes
// "number 12.5".
std::string describe(const Json &value) {
    // Containers are named, never dumped: they may be nested arbitrarily deep.
    if (value.is_structured()) return value.type_name();
    // The replace handler substitutes invalid UTF-8. The default handler would throw from dump,
    // and the caller would see that exception in place of the refusal being built.
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Keeps the text to 40 bytes: 41 bytes become the first 37 plus three dots, while exactly 40
    // stay whole.
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return std::string(value.type_name()) + " " + text;
}

// Being noreturn lets the readers end in a refusal without a return value after it.
[[noreturn]] void refuse(std::string_view where, std::string_view what) {
    throw BlockDecodeError(std::string(where) + ": " + std::string(what));
}

[[noreturn]] void refuse_type(std::string_view where, std::string_view expected, const Json &found) {
    refuse(where, "expected " + std::string(expected) + ", found " + describe(found));
}

// Does no conversion: a number such as 12 is refused where text is expected, and an empty string
// is accepted.
std::string read_text(const Json &v, std::string_view where) {
    if (!v.is_string()) refuse_type(where, "a string", v);
    return v.get<std::string>();
}

// A number beyond a 32-bit float's range (1e39) would become an infinity,
// which no size means and which the writer can only give back as null.
// The largest float's own text still reads (see checkedNumber).
float read_number(const Json &v, std::string_view where) {
    if (const auto f = common::json::checkedNumber<float>(v)) return *f;
    refuse_type(where, "a finite 32-bit number", v);
}

// Written as an integer: 12.0 and 1e3 are refused like 12.5.
std::uint32_t read_count(const Json &v, std::string_view where) {
    if (v.is_number_integer())
        if (const auto u = common::json::checkedNumber<std::uint32_t>(v)) return *u;
    refuse_type(where, "an unsigned 32-bit integer", v);
}

bool read_flag(const Json &v, std::string_view where) {
    if (!v.is_boolean()) refuse_type(where, "true or false", v);
    return v.get<bool>();
}

// Accepts a variant as a plain string, "Left", or as an object whose single member is null,
// {"Left": null}. The position of the matching name is cast to the enum, so "Right" in
// kAlignmentNames becomes the value 2. Each names array must therefore list its names in the
// enum's order, with values running from 0. Matching is exact, including case.
template <class E, std::size_t N>
E read_enum(const Json &v, const std::array<std::string_view, N> &names, std::string_view type) {
    // A view into holder, which must stay alive and unchanged until the search below is done.
    std::string_view text;
    std::string holder;
    if (v.is_string()) {
        holder = v.get<std::string>();
        text = holder;
    } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
        holder = v.begin().key();
        text = holder;
    } else {
        refuse_type(type, "one of its variant names", v);
    }
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == text) return static_cast<E>(i);
    refuse(type, "unknown variant \"" + holder + "\"");
}

constexpr std::array<std::string_view, 3> kAlignmentNames = {"Left", "Center", "Right"};
constexpr std::array<std::string_view, 4> kDividerNames = {"Solid", "Dashed", "Dotted", "Double"};
constexpr std::array<std::string_view, 2> kCutNames = {"Full", "Partial"};

// 32-bit floats are written in the shortest form that reads back exactly.
Json float_json(float f) {
    // JSON has no infinity or NaN, so both are written as null.
    if (!std::isfinite(f)) return nullptr;
    char buf[32];
    // Going through text avoids widening noise: 0.1f converted directly to double would be written
    // as 0.10000000149011612, whereas its shortest text "0.1" parses to the double that prints as
    // 0.1. to_chars adds no terminator, so res.ptr marks the end for from_chars.
    auto res = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    std::from_chars(buf, res.ptr, d);
    return d;
}

template <class T, class F>
Json optional_json(const std::optional<T> &v, F &&f) {
    return v ? f(*v) : Json(nullptr);
}

// One member of a kind's table.
struct Member {
    std::string_view name;
    bool required;
    // Receives a value that is not null, plus its path for messages, such as "Feed.dots". The
    // setters capture the object being filled by reference, so a table must not outlive that
    // object.
    std::function<void(const Json &, const std::string &)> read;
};

// Steps of reading a member object: must be an object; unknown names are
// skipped; null leaves an optional member absent and refuses a required one;
// then the first required member not given refuses the whole object.
void read_members(std::string_view owner, const Json *members, std::vector<Member> table) {
    // A null pointer means no member object was given at all, which differs from a JSON null; that
    // one is refused by the type test below.
    if (members == nullptr) refuse(owner, "expected an object of members, found nothing");
    if (!members->is_object()) refuse_type(owner, "an object of members", *members);
    std::vector<bool> seen(table.size(), false);
    for (auto it = members->begin(); it != members->end(); ++it) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table[i].name != it.key()) continue;
            const std::string where = std::string(owner) + "." + it.key();
            if (it.value().is_null()) {
                if (table[i].required) refuse(where, "required member is null");
            } else {
                table[i].read(it.value(), where);
                // Marked after a successful read. A null optional member leaves its mark unset,
                // which is harmless because the final pass looks at required members alone.
                seen[i] = true;
            }
            break;
        }
    }
    // Runs after all given members were read, so a bad value is reported ahead of a missing one.
    // The first gap in table order wins: an empty object for Text reports "text".
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].required && !seen[i]) refuse(owner, "missing member \"" + std::string(table[i].name) + "\"");
}

// A record given as an array: exactly one element per member, in table
// order; an optional member's place may hold null.
void read_record_array(std::string_view owner, const Json &array, std::vector<Member> table) {
    // Places cannot be dropped, not even trailing optional ones. A ReceiptItemRow without unit
    // price and note is ["Tea", "2", null, "4.00", null], and the same row cut to four elements is
    // refused.
    if (array.size() != table.size())
        refuse(owner, "expected an array of " + std::to_string(table.size()) + " elements, found " +
                          std::to_string(array.size()));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string where = std::string(owner) + "." + std::string(table[i].name);
        const Json &v = array[i];
        if (v.is_null()) {
            if (table[i].required) refuse(where, "required member is null");
            continue;
        }
        table[i].read(v, where);
    }
}

// Takes a record in either of its two forms. In the object form the order of members does not
// matter, while in the array form the table order gives each element its meaning.
void read_record(std::string_view owner, const Json &value, std::vector<Member> table) {
    if (value.is_object()) return read_members(owner, &value, std::move(table));
    if (value.is_array()) return read_record_array(owner, value, std::move(table));
    refuse_type(owner, "an object or an array", value);
}

[[noreturn]] void over_limit(std::string_view where, std::string_view what, double value, double limit) {
    auto fmt = [](double d) {
        // Whole values print without decimals, 600 rather than 600.000000. The 1e15 bound also
        // keeps infinity, which equals its own floor, away from the cast to long long, where the
        // result would be undefined.
        if (std::floor(d) == d && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
        return std::to_string(d);
    };
    throw ReceiptLimitError(std::string(where) + " " + std::string(what) + " " + fmt(value) +
                            " is outside the allowed range (at most " + fmt(limit) + ")");
}

void check_at_most(std::string_view where, std::string_view what, std::uint32_t value, std::uint32_t limit) {
    // The limit itself is allowed; the first refused value is limit + 1.
    if (value > limit) over_limit(where, what, value, limit);
}

// An absent height passes. The limit applies to the magnitude, so a negative height within it
// passes as well.
void check_line_height(std::string_view where, const std::optional<float> &v) {
    if (!v) return;
    // The finite test has to be there on its own, since a NaN compares false with any limit and
    // would slip through. NaN and both infinities are reported as infinity.
    if (!std::isfinite(*v) || std::fabs(*v) > kMaxLineHeight)
        over_limit(where, "line_height", std::isfinite(*v) ? *v : HUGE_VAL, kMaxLineHeight);
}

// Carries the nesting depth and the running block count of one reading.
class BlockReader {
public:
    // Reads the form {"Feed": {"dots": 24}}, where the single member's name picks the kind. The
    // block is not counted here: list counts each element itself, and the lenient reader counts
    // after success, so a caller that adds blocks through another route has to call count_one.
    ReceiptBlock block(const Json &value) {
        if (!value.is_object()) refuse_type("block", "an object with one member named after the block kind", value);
        if (value.size() != 1)
            refuse("block",
                   "expected an object with exactly one member, found " + std::to_string(value.size()) + " members");
        const auto it = value.begin();
        return members(it.key(), &it.value());
    }

    // Fills a block of the named kind from its members. A null pointer is passed on to
    // read_members, which refuses it, but an unknown kind is refused first.
    ReceiptBlock members(std::string_view kind, const Json *m);

    // Strict reading: the first bad element throws and the blocks read so far are dropped with the
    // local vector. Framed boxes call this for their content on the same reader, which is how
    // nested blocks join the total.
    std::vector<ReceiptBlock> list(const Json &value, std::string_view where) {
        if (!value.is_array()) refuse_type(where, "an array of blocks", value);
        std::vector<ReceiptBlock> out;
        out.reserve(value.size());
        for (const auto &element : value) {
            // Counted before it is read, so a box counts ahead of its content and an element past
            // the limit is refused without being decoded.
            count_one();
            out.push_back(block(element));
        }
        return out;
    }

    // Exactly kMaxBlocksPerDocument blocks pass; the next one throws.
    void count_one() {
        if (++count_ > kMaxBlocksPerDocument)
            throw ReceiptLimitError("A receipt may hold at most " + std::to_string(kMaxBlocksPerDocument) + " blocks");
    }

private:
    // Number of framed boxes whose content is being read at this moment, 0 outside of any box.
    int depth_ = 0;
    // Blocks counted so far over all nesting levels; it only grows during a reading.
    std::size_t count_ = 0;
};

// Order matters beyond messages: read_record_array assigns elements by position, so moving an
// entry changes how rows in array form are understood. The same holds for the header and column
// tables below. The setters refer to r, which must outlive the returned table.
std::vector<Member> item_row_table(ReceiptItemRow &r) {
    return {
        {"name", true, [&](const Json &v, const std::string &w) { r.name = read_text(v, w); }},
        {"quantity", true, [&](const Json &v, const std::string &w) { r.quantity = read_text(v, w); }},
        {"unit_price", false, [&](const Json &v, const std::string &w) { r.unit_price = read_text(v, w); }},
        {"total_price", true, [&](const Json &v, const std::string &w) { r.total_price = read_text(v, w); }},
        {"note", false, [&](const Json &v, const std::string &w) { r.note = read_text(v, w); }},
    };
}

std::vector<Member> headers_table(TableHeaders &h) {
    return {
        {"name", true, [&](const Json &v, const std::string &w) { h.name = read_text(v, w); }},
        {"quantity", true, [&](const Json &v, const std::string &w) { h.quantity = read_text(v, w); }},
        {"total_price", true, [&](const Json &v, const std::string &w) { h.total_price = read_text(v, w); }},
    };
}

// The alignment setter ignores the path it is given, so a bad value is reported under "Alignment"
// and not under "GridColumn.align".
std::vector<Member> column_table(GridColumn &c) {
    return {
        {"title", true, [&](const Json &v, const std::string &w) { c.title = read_text(v, w); }},
        {"width_pct", true, [&](const Json &v, const std::string &w) { c.width_pct = read_number(v, w); }},
        {"align", true, [&](const Json &v, const std::string &) { c.align = alignment_from_json(v); }},
    };
}

// Reads an array through a callback per element. The limit is tested before memory is reserved or
// an element decoded, so an oversized array costs nothing more than the test. An empty array gives
// an empty vector.
template <class T, class F>
std::vector<T> read_list(const Json &v, const std::string &where, std::size_t limit, F &&element) {
    if (!v.is_array()) refuse_type(where, "an array", v);
    if (v.size() > limit)
        throw ReceiptLimitError(where + " holds " + std::to_string(v.size()) + " entries; at most " +
                                std::to_string(limit) + " are allowed");
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto &e : v)
        out.push_back(element(e));
    return out;
}

ReceiptBlock BlockReader::members(std::string_view kind, const Json *m) {
    using B = ReceiptBlock;
    // Each of these helpers binds one field of the block under construction and returns the setter
    // for it. Capturing by reference ties the setter to the field itself, so it must run while the
    // block lives, which holds because read_members finishes before the block is returned. The
    // same helper serves plain and optional fields: assigning to a std::optional engages it, and
    // an absent or null member leaves it empty.
    auto text = [](auto &field) { return [&field](const Json &v, const std::string &w) { field = read_text(v, w); }; };
    auto number = [](auto &field) {
        return [&field](const Json &v, const std::string &w) { field = read_number(v, w); };
    };
    auto count = [](auto &field) {
        return [&field](const Json &v, const std::string &w) { field = read_count(v, w); };
    };
    auto flag = [](auto &field) { return [&field](const Json &v, const std::string &w) { field = read_flag(v, w); }; };
    auto align = [](Alignment &field) {
        return [&field](const Json &v, const std::string &) { field = alignment_from_json(v); };
    };

    if (kind == "Text") {
        B::Text b;
        read_members(kind, m,
                     {{"text", true, text(b.text)},
                      {"font_size", true, number(b.font_size)},
                      {"align", true, align(b.align)},
                      {"bold", true, flag(b.bold)},
                      {"line_height", false, number(b.line_height)}});
        // Limits are checked once the whole object was read, so a missing or mistyped member is
        // reported before an excessive value.
        check_line_height(kind, b.line_height);
        return b;
    }
    if (kind == "Divider") {
        B::Divider b;
        read_members(kind, m, {{"style", true, [&](const Json &v, const std::string &) {
                                    b.style = divider_style_from_json(v);
                                }}});
        return b;
    }
    if (kind == "KeyValue") {
        B::KeyValue b;
        read_members(kind, m,
                     {{"key", true, text(b.key)},
                      {"value", true, text(b.value)},
                      {"bold", true, flag(b.bold)},
                      {"font_size", false, number(b.font_size)}});
        return b;
    }
    if (kind == "TwoColumnKeyValue") {
        B::TwoColumnKeyValue b;
        read_members(kind, m,
                     {{"right_key", true, text(b.right_key)},
                      {"right_value", true, text(b.right_value)},
                      {"left_key", true, text(b.left_key)},
                      {"left_value", true, text(b.left_value)},
                      {"bold", true, flag(b.bold)},
                      {"font_size", false, number(b.font_size)},
                      {"stacked", false, flag(b.stacked)},
                      {"vertical_divider", false, flag(b.vertical_divider)}});
        return b;
    }
    if (kind == "CompactHeader") {
        B::CompactHeader b;
        read_members(kind, m,
                     {{"order_label", true, text(b.order_label)},
                      {"order_number", true, text(b.order_number)},
                      {"venue_name", true, text(b.venue_name)},
                      {"branch_name", false, text(b.branch_name)},
                      {"date", true, text(b.date)},
                      {"time", true, text(b.time)},
                      {"show_vertical_dividers", false, flag(b.show_vertical_dividers)}});
        return b;
    }
    if (kind == "ItemsTable") {
        B::ItemsTable b;
        read_members(
            kind, m,
            {{"headers", false, [&](const Json &v, const std::string &) { b.headers = TableHeaders::from_json(v); }},
             {"items", true,
              [&](const Json &v, const std::string &w) {
                  b.items = read_list<ReceiptItemRow>(v, w, kMaxTableRows,
                                                      [](const Json &e) { return ReceiptItemRow::from_json(e); });
              }},
             {"font_size", false, number(b.font_size)}});
        return b;
    }
    if (kind == "GridTable") {
        B::GridTable b;
        read_members(kind, m,
                     {{"columns", true,
                       [&](const Json &v, const std::string &w) {
                           b.columns = read_list<GridColumn>(v, w, kMaxGridColumns,
                                                             [](const Json &e) { return GridColumn::from_json(e); });
                       }},
                      {"rows", true,
                       [&](const Json &v, const std::string &w) {
                           // Rows are arrays of strings, and a null or numeric cell is refused.
                           // Each row is held to kMaxGridColumns, not to the number of columns
                           // given, so rows may differ in length. Paths gain a pair of brackets
                           // per level: "GridTable.rows[]" for a row and "GridTable.rows[][]" for
                           // a cell.
                           b.rows = read_list<std::vector<std::string>>(v, w, kMaxTableRows, [&w](const Json &row) {
                               return read_list<std::string>(row, w + "[]", kMaxGridColumns, [&w](const Json &cell) {
                                   return read_text(cell, w + "[][]");
                               });
                           });
                       }},
                      {"font_size", false, number(b.font_size)},
                      {"has_cell_borders", true, flag(b.has_cell_borders)}});
        return b;
    }
    if (kind == "FramedBox") {
        B::FramedBox b;
        read_members(kind, m,
                     {{"border_style", true,
                       [&](const Json &v, const std::string &) { b.border_style = divider_style_from_json(v); }},
                      {"padding_dots", true, count(b.padding_dots)},
                      {"blocks", true, [&](const Json &v, const std::string &w) {
                           // Tested before the content is read, which also bounds the recursion
                           // from list through block and back to here. The outermost box sees
                           // depth_ 0 and needs a limit of at least 1; a box inside it sees 1 and
                           // needs 2.
                           if (depth_ + 1 > kMaxFramedBoxDepth)
                               throw ReceiptLimitError("Framed boxes may nest at most " +
                                                       std::to_string(kMaxFramedBoxDepth) + " deep");
                           ++depth_;
                           // The depth has to be restored on failure too, because the lenient
                           // reader catches decode errors and continues with the same reader.
                           // Without this, each failed box would leave depth_ one higher and later
                           // boxes would be refused as too deep.
                           try {
                               b.blocks = list(v, w);
                           } catch (...) {
                               --depth_;
                               throw;
                           }
                           --depth_;
                       }}});
        check_at_most(kind, "padding_dots", b.padding_dots, kMaxPaddingDots);
        return b;
    }
    if (kind == "Barcode") {
        B::Barcode b;
        read_members(kind, m,
                     {{"content", true, text(b.content)},
                      {"height_dots", true, count(b.height_dots)},
                      {"show_text", true, flag(b.show_text)},
                      {"align", true, align(b.align)}});
        check_at_most(kind, "height_dots", b.height_dots, kMaxBarcodeHeightDots);
        return b;
    }
    if (kind == "Image") {
        B::Image b;
        // Neither asset_id nor base64_png is required, so an image block reads with one, both or
        // none of them.
        read_members(kind, m,
                     {{"asset_id", false, text(b.asset_id)},
                      {"base64_png", false, text(b.base64_png)},
                      {"width_px", false, count(b.width_px)},
                      {"height_px", false, count(b.height_px)},
                      {"align", true, align(b.align)}});
        // Sizes are optional, and the limit applies to those that were given.
        if (b.width_px) check_at_most(kind, "width_px", *b.width_px, kMaxImageSidePx);
        if (b.height_px) check_at_most(kind, "height_px", *b.height_px, kMaxImageSidePx);
        return b;
    }
    if (kind == "QrCode") {
        B::QrCode b;
        read_members(
            kind, m,
            {{"content", true, text(b.content)}, {"size_px", true, count(b.size_px)}, {"align", true, align(b.align)}});
        check_at_most(kind, "size_px", b.size_px, kMaxQrSizePx);
        return b;
    }
    if (kind == "Feed") {
        B::Feed b;
        read_members(kind, m, {{"dots", true, count(b.dots)}});
        check_at_most(kind, "dots", b.dots, kMaxFeedDots);
        return b;
    }
    if (kind == "Cut") {
        B::Cut b;
        read_members(kind, m,
                     {{"mode", true, [&](const Json &v, const std::string &) { b.mode = cut_mode_from_json(v); }}});
        return b;
    }
    refuse("block", "unknown block kind \"" + std::string(kind) +
                        "\", expected one of Text, Divider, "
                        "KeyValue, TwoColumnKeyValue, CompactHeader, ItemsTable, GridTable, FramedBox, "
                        "Barcode, Image, QrCode, Feed, Cut");
}

// Applies the limits to blocks already in memory, however they were made. The count is shared by
// reference across the recursion, so it covers the whole tree, while depth is passed by value and
// describes the current list alone: 0 for the document's own blocks, 1 inside a box there.
// Throwing before the recursive call keeps the descent bounded even for a tree nested far too
// deep.
void check_nesting(const std::vector<ReceiptBlock> &blocks, int depth, std::size_t &count) {
    for (const auto &b : blocks) {
        if (++count > kMaxBlocksPerDocument)
            throw ReceiptLimitError("A receipt may hold at most " + std::to_string(kMaxBlocksPerDocument) + " blocks");
        if (const auto *table = b.get_if<ReceiptBlock::ItemsTable>()) {
            if (table->items.size() > kMaxTableRows)
                throw ReceiptLimitError("An items table may hold at most " + std::to_string(kMaxTableRows) + " rows");
        }
        if (const auto *grid = b.get_if<ReceiptBlock::GridTable>()) {
            if (grid->rows.size() > kMaxTableRows)
                throw ReceiptLimitError("A grid table may hold at most " + std::to_string(kMaxTableRows) + " rows");
            if (grid->columns.size() > kMaxGridColumns)
                throw ReceiptLimitError("A grid table may hold at most " + std::to_string(kMaxGridColumns) +
                                        " columns");
        }
        if (const auto *box = b.get_if<ReceiptBlock::FramedBox>()) {
            if (depth + 1 > kMaxFramedBoxDepth)
                throw ReceiptLimitError("Framed boxes may nest at most " + std::to_string(kMaxFramedBoxDepth) +
                                        " deep");
            check_nesting(box->blocks, depth + 1, count);
        }
    }
}

} // namespace

Alignment alignment_from_json(const Json &value) { return read_enum<Alignment>(value, kAlignmentNames, "Alignment"); }
DividerStyle divider_style_from_json(const Json &value) {
    return read_enum<DividerStyle>(value, kDividerNames, "DividerStyle");
}
CutMode cut_mode_from_json(const Json &value) { return read_enum<CutMode>(value, kCutNames, "CutMode"); }

// These three index the name arrays with the enum value unchecked, so the value must be one of the
// declared variants.
std::string_view to_string(Alignment value) { return kAlignmentNames[static_cast<std::size_t>(value)]; }
std::string_view to_string(DividerStyle value) { return kDividerNames[static_cast<std::size_t>(value)]; }
std::string_view to_string(CutMode value) { return kCutNames[static_cast<std::size_t>(value)]; }

// The position in names is cast to TwoColumnMember, so both orders must agree: "left_key" gives
// the value 2. An unknown name gives nullopt rather than an error.
std::optional<TwoColumnMember> two_column_member_index(std::string_view name) {
    static constexpr std::array<std::string_view, 8> names = {
        "right_key", "right_value", "left_key", "left_value", "bold", "font_size", "stacked", "vertical_divider"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<TwoColumnMember>(i);
    return std::nullopt;
}

// Works like the lookup above, with its own list whose order must match CompactHeaderMember.
std::optional<CompactHeaderMember> compact_header_member_index(std::string_view name) {
    static constexpr std::array<std::string_view, 7> names = {
        "order_label", "order_number", "venue_name", "branch_name", "date", "time", "show_vertical_dividers"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<CompactHeaderMember>(i);
    return std::nullopt;
}

ReceiptItemRow ReceiptItemRow::from_json(const Json &value) {
    ReceiptItemRow r;
    read_record("ReceiptItemRow", value, item_row_table(r));
    return r;
}

// Absent optional members are written as null instead of being left out. Both record readers take
// null as absent, so the row reads back the same.
Json ReceiptItemRow::to_json() const {
    Json j = Json::object();
    j["name"] = name;
    j["quantity"] = quantity;
    j["unit_price"] = unit_price ? Json(*unit_price) : Json(nullptr);
    j["total_price"] = total_price;
    j["note"] = note ? Json(*note) : Json(nullptr);
    return j;
}

TableHeaders TableHeaders::from_json(const Json &value) {
    TableHeaders h;
    read_record("TableHeaders", value, headers_table(h));
    return h;
}

Json TableHeaders::to_json() const {
    return Json{{"name", name}, {"quantity", quantity}, {"total_price", total_price}};
}

GridColumn GridColumn::from_json(const Json &value) {
    GridColumn c;
    read_record("GridColumn", value, column_table(c));
    return c;
}

Json GridColumn::to_json() const {
    return Json{{"title", title}, {"width_pct", float_json(width_pct)}, {"align", to_string(align)}};
}

// The variant's index selects the name: a Feed has index 11 and gives "Feed".
std::string_view ReceiptBlock::kind_name() const { return kKindNames[value.index()]; }

// Built once on first use and kept until the program ends, so callers may hold the reference. The
// views point at string literals.
const std::vector<std::string_view> &receipt_block_kind_names() {
    static const std::vector<std::string_view> names(kKindNames.begin(), kKindNames.end());
    return names;
}

// Starts a fresh reader, so depth and count begin at 0. The outer block itself is not counted,
// though blocks inside a framed box are.
ReceiptBlock ReceiptBlock::from_json(const Json &value) {
    BlockReader reader;
    return reader.block(value);
}

// For callers that hold the kind and its members separately; the pointer may be null, which is
// reported as missing members.
ReceiptBlock ReceiptBlock::members_from_json(std::string_view kind, const Json *members) {
    BlockReader reader;
    return reader.members(kind, members);
}

// Builds the member object for the active alternative, then wraps it under the kind name. Framed
// boxes recurse through blocks_to_json.
Json ReceiptBlock::to_json() const {
    // Empty optionals become null in all of these, which read_members treats as absent, so
    // optional members survive a round trip.
    auto f = [](const std::optional<float> &v) { return optional_json(v, float_json); };
    auto b = [](const std::optional<bool> &v) { return v ? Json(*v) : Json(nullptr); };
    auto s = [](const std::optional<std::string> &v) { return v ? Json(*v) : Json(nullptr); };
    auto u = [](const std::optional<std::uint32_t> &v) { return v ? Json(*v) : Json(nullptr); };
    Json m = Json::object();
    std::visit(
        [&](const auto &blk) {
            using T = std::decay_t<decltype(blk)>;
            if constexpr (std::is_same_v<T, Text>) {
                m = {{"text", blk.text},
                     {"font_size", float_json(blk.font_size)},
                     {"align", to_string(blk.align)},
                     {"bold", blk.bold},
                     {"line_height", f(blk.line_height)}};
            } else if constexpr (std::is_same_v<T, Divider>) {
                m = {{"style", to_string(blk.style)}};
            } else if constexpr (std::is_same_v<T, KeyValue>) {
                m = {{"key", blk.key}, {"value", blk.value}, {"bold", blk.bold}, {"font_size", f(blk.font_size)}};
            } else if constexpr (std::is_same_v<T, TwoColumnKeyValue>) {
                m = {{"right_key", blk.right_key}, {"right_value", blk.right_value},
                     {"left_key", blk.left_key},   {"left_value", blk.left_value},
                     {"bold", blk.bold},           {"font_size", f(blk.font_size)},
                     {"stacked", b(blk.stacked)},  {"vertical_divider", b(blk.vertical_divider)}};
            } else if constexpr (std::is_same_v<T, CompactHeader>) {
                m = {{"order_label", blk.order_label},
                     {"order_number", blk.order_number},
                     {"venue_name", blk.venue_name},
                     {"branch_name", s(blk.branch_name)},
                     {"date", blk.date},
                     {"time", blk.time},
                     {"show_vertical_dividers", b(blk.show_vertical_dividers)}};
            } else if constexpr (std::is_same_v<T, ItemsTable>) {
                Json items = Json::array();
                for (const auto &r : blk.items)
                    items.push_back(r.to_json());
                m = {{"headers", blk.headers ? blk.headers->to_json() : Json(nullptr)},
                     {"items", std::move(items)},
                     {"font_size", f(blk.font_size)}};
            } else if constexpr (std::is_same_v<T, GridTable>) {
                Json cols = Json::array();
                for (const auto &c : blk.columns)
                    cols.push_back(c.to_json());
                m = {{"columns", std::move(cols)},
                     {"rows", blk.rows},
                     {"font_size", f(blk.font_size)},
                     {"has_cell_borders", blk.has_cell_borders}};
            } else if constexpr (std::is_same_v<T, FramedBox>) {
                m = {{"border_style", to_string(blk.border_style)},
                     {"padding_dots", blk.padding_dots},
                     {"blocks", blocks_to_json(blk.blocks)}};
            } else if constexpr (std::is_same_v<T, Barcode>) {
                m = {{"content", blk.content},
                     {"height_dots", blk.height_dots},
                     {"show_text", blk.show_text},
                     {"align", to_string(blk.align)}};
            } else if constexpr (std::is_same_v<T, Image>) {
                m = {{"asset_id", s(blk.asset_id)},
                     {"base64_png", s(blk.base64_png)},
                     {"width_px", u(blk.width_px)},
                     {"height_px", u(blk.height_px)},
                     {"align", to_string(blk.align)}};
            } else if constexpr (std::is_same_v<T, QrCode>) {
                m = {{"content", blk.content}, {"size_px", blk.size_px}, {"align", to_string(blk.align)}};
            } else if constexpr (std::is_same_v<T, Feed>) {
                m = {{"dots", blk.dots}};
            } else {
                // The remaining alternative is Cut. A kind added to the variant without its own
                // branch would land here and fail to compile unless it too has a mode that
                // to_string accepts.
                m = {{"mode", to_string(blk.mode)}};
            }
        },
        value);
    Json out = Json::object();
    out[std::string(kind_name())] = std::move(m);
    return out;
}

std::vector<ReceiptBlock> read_block_list(const Json &value) {
    BlockReader reader;
    return reader.list(value, "block list");
}

// Appends the readable elements to out and skips the others, returning how many were added. Input
// that is not an array adds nothing. Besides the usual one-member form, an element may be written
// as {"type": "Feed", "content": {"dots": 24}}.
std::size_t read_block_list_lenient(const Json &array, std::vector<ReceiptBlock> &out) {
    if (!array.is_array()) return 0;
    // Looks at the raw length, so elements that would be skipped count here too.
    if (array.size() > kMaxBlocksPerDocument)
        throw ReceiptLimitError("A receipt may hold at most " + std::to_string(kMaxBlocksPerDocument) + " blocks");
    BlockReader reader;
    std::size_t appended = 0;
    for (const auto &element : array) {
        std::optional<ReceiptBlock> read;
        try {
            read = reader.block(element);
        } catch (const BlockDecodeError &) {
            // The two forms cannot be mixed up. This one needs both "type" and "content", hence at
            // least two members, and block refuses such an object on its member count before
            // reading anything, so the reader's totals are still untouched. Further members beside
            // the two are ignored.
            if (element.is_object()) {
                const auto type = element.find("type");
                const auto content = element.find("content");
                if (type != element.end() && type->is_string() && content != element.end()) {
                    try {
                        read = reader.members(type->get<std::string>(), &*content);
                    } catch (const BlockDecodeError &) {
                    }
                }
            }
        }
        if (!read) continue;
        // Counted after success, unlike in list, so a skipped element does not use up a place
        // itself. The call stands outside the try blocks: when the limit is passed, the error
        // leaves this function and out keeps the blocks appended before it.
        reader.count_one();
        out.push_back(std::move(*read));
        ++appended;
    }
    return appended;
}

// Counts a box as one block plus everything inside it: a Text followed by a box holding a Feed and
// a Cut gives 1 + 1 + 2 = 4. This matches how check_nesting counts.
std::size_t count_blocks(const std::vector<ReceiptBlock> &blocks) {
    std::size_t n = 0;
    for (const auto &b : blocks) {
        ++n;
        if (const auto *box = b.get_if<ReceiptBlock::FramedBox>()) n += count_blocks(box->blocks);
    }
    return n;
}

Json blocks_to_json(const std::vector<ReceiptBlock> &blocks) {
    Json out = Json::array();
    for (const auto &b : blocks)
        out.push_back(b.to_json());
    return out;
}

// Tests upper bounds alone, each value by itself: zero passes, and the margins are not compared
// with the width. The first value over its limit is the one reported.
void check_geometry_limits(std::uint32_t printable_width_px, std::uint32_t margin_left_px,
                           std::uint32_t margin_right_px) {
    check_at_most("Receipt", "printable_width_px", printable_width_px, kMaxPrintableWidthPx);
    check_at_most("Receipt", "margin_left_px", margin_left_px, kMaxMarginPx);
    check_at_most("Receipt", "margin_right_px", margin_right_px, kMaxMarginPx);
}

// Geometry is checked first, then the whole block tree from depth 0 with a new count.
void check_document_limits(const ReceiptDocument &document) {
    check_geometry_limits(document.printable_width_px, document.margin_left_px, document.margin_right_px);
    std::size_t count = 0;
    check_nesting(document.blocks, 0, count);
}

} // namespace qiro::agent::receipts
