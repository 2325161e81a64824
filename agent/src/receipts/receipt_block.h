#pragma once

// The receipt document model: a list of blocks of thirteen kinds, their JSON
// reader and writer. Layouts and the compiler build these; the rasterizer
// draws them.

#include "receipts/receipt_limits.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qiro::agent::receipts {

// Payloads and blocks use the key-sorted JSON object: walking or writing an
// object visits its members in ascending byte order of their keys.
using Json = nlohmann::json;

// A JSON value that is not a block (or record, or enumeration) of the model.
class BlockDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Alignment : std::uint8_t { Left, Center, Right };
enum class DividerStyle : std::uint8_t { Solid, Dashed, Dotted, Double };
enum class CutMode : std::uint8_t { Full, Partial };

// Read from the exact text ("Left") or {"Left": null}; anything else throws
// BlockDecodeError.
Alignment alignment_from_json(const Json &value);
DividerStyle divider_style_from_json(const Json &value);
CutMode cut_mode_from_json(const Json &value);

std::string_view to_string(Alignment value);
std::string_view to_string(DividerStyle value);
std::string_view to_string(CutMode value);

// One row of an ItemsTable. All values are printed as they stand.
struct ReceiptItemRow {
    std::string name;
    std::string quantity;
    std::optional<std::string> unit_price; // never drawn
    std::string total_price;
    std::optional<std::string> note;

    // An object by member names, or an array of exactly 5 values in this order.
    static ReceiptItemRow from_json(const Json &value);
    Json to_json() const;
    bool operator==(const ReceiptItemRow &) const = default;
};

// Column titles of an ItemsTable.
struct TableHeaders {
    std::string name;
    std::string quantity;
    std::string total_price;

    static TableHeaders from_json(const Json &value); // object or 3-array
    Json to_json() const;
    bool operator==(const TableHeaders &) const = default;
};

// One column of a GridTable; width_pct is a fraction (0.37 is 37 percent).
struct GridColumn {
    std::string title;
    float width_pct = 0.0f;
    Alignment align = Alignment::Left;

    static GridColumn from_json(const Json &value); // object or 3-array
    Json to_json() const;
    bool operator==(const GridColumn &) const = default;
};

enum class TwoColumnMember : std::uint8_t {
    RightKey,
    RightValue,
    LeftKey,
    LeftValue,
    Bold,
    FontSize,
    Stacked,
    VerticalDivider
};
enum class CompactHeaderMember : std::uint8_t {
    OrderLabel,
    OrderNumber,
    VenueName,
    BranchName,
    Date,
    Time,
    ShowVerticalDividers
};
// Exact member-name lookup; nullopt for a name that is no member.
std::optional<TwoColumnMember> two_column_member_index(std::string_view name);
std::optional<CompactHeaderMember> compact_header_member_index(std::string_view name);

struct ReceiptBlock {
    // Optional members hold no defaults: an absent one stays nullopt and the
    // rasterizer applies its own default.
    struct Text {
        std::string text;
        float font_size = 0.0f;
        Alignment align = Alignment::Left;
        bool bold = false;
        std::optional<float> line_height;
        bool operator==(const Text &) const = default;
    };
    struct Divider {
        DividerStyle style = DividerStyle::Solid;
        bool operator==(const Divider &) const = default;
    };
    struct KeyValue {
        std::string key;
        std::string value;
        bool bold = false;
        std::optional<float> font_size;
        bool operator==(const KeyValue &) const = default;
    };
    struct TwoColumnKeyValue {
        std::string right_key;
        std::string right_value;
        std::string left_key;
        std::string left_value;
        bool bold = false;
        std::optional<float> font_size;
        std::optional<bool> stacked;
        std::optional<bool> vertical_divider;
        bool operator==(const TwoColumnKeyValue &) const = default;
    };
    struct CompactHeader {
        std::string order_label;
        std::string order_number;
        std::string venue_name;
        std::optional<std::string> branch_name;
        std::string date;
        std::string time;
        std::optional<bool> show_vertical_dividers;
        bool operator==(const CompactHeader &) const = default;
    };
    struct ItemsTable {
        std::optional<TableHeaders> headers;
        std::vector<ReceiptItemRow> items;
        std::optional<float> font_size;
        bool operator==(const ItemsTable &) const = default;
    };
    struct GridTable {
        std::vector<GridColumn> columns;
        std::vector<std::vector<std::string>> rows;
        std::optional<float> font_size;
        bool has_cell_borders = false;
        bool operator==(const GridTable &) const = default;
    };
    struct FramedBox {
        DividerStyle border_style = DividerStyle::Solid;
        std::uint32_t padding_dots = 0;
        std::vector<ReceiptBlock> blocks;
        bool operator==(const FramedBox &) const;
    };
    struct Barcode {
        std::string content;
        std::uint32_t height_dots = 0;
        bool show_text = false;
        Alignment align = Alignment::Left;
        bool operator==(const Barcode &) const = default;
    };
    struct Image {
        std::optional<std::string> asset_id;
        std::optional<std::string> base64_png;
        std::optional<std::uint32_t> width_px;
        std::optional<std::uint32_t> height_px;
        Alignment align = Alignment::Left;
        bool operator==(const Image &) const = default;
    };
    struct QrCode {
        std::string content;
        std::uint32_t size_px = 0;
        Alignment align = Alignment::Left;
        bool operator==(const QrCode &) const = default;
    };
    struct Feed {
        std::uint32_t dots = 0;
        bool operator==(const Feed &) const = default;
    };
    struct Cut {
        CutMode mode = CutMode::Partial;
        bool operator==(const Cut &) const = default;
    };

    // Declaration order is the order of the kinds; index() follows it.
    using Variant = std::variant<Text, Divider, KeyValue, TwoColumnKeyValue, CompactHeader, ItemsTable, GridTable,
                                 FramedBox, Barcode, Image, QrCode, Feed, Cut>;
    Variant value;

    template <class T>
    requires std::is_constructible_v<Variant, T &&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, ReceiptBlock>)ReceiptBlock(T &&block)
        : value(std::forward<T>(block)) {} // NOLINT: implicit on purpose

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    const T *get_if() const {
        return std::get_if<T>(&value);
    }
    template <class T>
    T *get_if() {
        return std::get_if<T>(&value);
    }

    // "Text", "Divider", ... the JSON name of this block's kind.
    std::string_view kind_name() const;

    // Canonical form: an object with exactly one member named after the kind.
    // Throws BlockDecodeError for anything else, ReceiptLimitError for a size
    // out of bounds (see receipt_limits.h).
    static ReceiptBlock from_json(const Json &value);
    // The member object of one kind (members == nullptr: the kind's name was
    // given alone, which is refused).
    static ReceiptBlock members_from_json(std::string_view kind, const Json *members);
    // Every member written, absent optional ones as null.
    Json to_json() const;

    bool operator==(const ReceiptBlock &) const = default;
};

inline bool ReceiptBlock::FramedBox::operator==(const FramedBox &other) const {
    return border_style == other.border_style && padding_dots == other.padding_dots && blocks == other.blocks;
}

// The 13 kind names in declaration order ("Text" ... "Cut").
const std::vector<std::string_view> &receipt_block_kind_names();

// Strict: value must be an array and every element a canonical block.
std::vector<ReceiptBlock> read_block_list(const Json &value);

// Lenient: for each element of the array, the canonical form, else
// {"type": <kind>, "content": {...}}, else skipped silently. Returns the
// number appended to out. A non-array appends nothing. Size limits still
// throw ReceiptLimitError.
std::size_t read_block_list_lenient(const Json &array, std::vector<ReceiptBlock> &out);

// Blocks in the list, nested FramedBox blocks included.
std::size_t count_blocks(const std::vector<ReceiptBlock> &blocks);

Json blocks_to_json(const std::vector<ReceiptBlock> &blocks);

// What the compiler gives and the rasterizer draws.
struct ReceiptDocument {
    std::vector<ReceiptBlock> blocks;
    std::optional<float> font_scale; // filled by the caller from the printer
    std::optional<std::int32_t> line_spacing_px;
    std::uint32_t printable_width_px = 0;
    std::uint32_t margin_left_px = 0;
    std::uint32_t margin_right_px = 0;

    bool operator==(const ReceiptDocument &) const = default;
};

// Throws ReceiptLimitError when the width, the margins, the block count, the
// table sizes or the box nesting of a document lie outside receipt_limits.h.
void check_document_limits(const ReceiptDocument &document);
void check_geometry_limits(std::uint32_t printable_width_px, std::uint32_t margin_left_px,
                           std::uint32_t margin_right_px);

} // namespace qiro::agent::receipts
