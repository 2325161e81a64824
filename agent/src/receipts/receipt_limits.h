#pragma once

// Upper bounds on sizes that arrive inside payloads, templates and preview
// requests. They are generous for real receipts (80 mm paper is 576 dots,
// A4 at 300 dpi is 2480) but keep a hostile payload from asking for a canvas
// or a recursion that would exhaust memory or the stack.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qiro::agent::receipts {

inline constexpr std::uint32_t kMaxPrintableWidthPx = 4096;
inline constexpr std::uint32_t kMaxMarginPx = 1024;
inline constexpr std::uint32_t kMaxFeedDots = 2400;
inline constexpr std::uint32_t kMaxBarcodeHeightDots = 1200;
inline constexpr std::uint32_t kMaxQrSizePx = 4096;
inline constexpr std::uint32_t kMaxImageSidePx = 4096;
inline constexpr std::uint32_t kMaxPaddingDots = 512;
inline constexpr float kMaxLineHeight = 1000.0f;
// FramedBox inside FramedBox: depth 1 is a box at the top level.
inline constexpr int kMaxFramedBoxDepth = 8;
// All blocks of one document, nested ones included.
inline constexpr std::size_t kMaxBlocksPerDocument = 5000;
// Rows of one ItemsTable or GridTable, and columns/cells of a GridTable.
inline constexpr std::size_t kMaxTableRows = 2000;
inline constexpr std::size_t kMaxGridColumns = 32;
// The longest ticket printed: 2 m of 8 dot/mm paper. A large order of a
// hundred lines with notes is well under 1 m; past this is a runaway payload
// (a 100,000-character item name), not an order.
inline constexpr std::uint32_t kMaxReceiptHeightDots = 16000;
inline constexpr std::uint32_t kDotsPerMillimetre = 8;

// A size or count outside the bounds above. Unlike a malformed block, which
// a lenient block list silently drops, this is never swallowed: the job or
// preview fails with this message.
class ReceiptLimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qiro::agent::receipts
