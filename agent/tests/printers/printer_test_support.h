#pragma once

// Small helpers shared by the printer and job tests.

#include "db/agent_error.h"
#include "receipts/receipt_block.h"

#include <QString>

#include <functional>
#include <optional>

namespace qiro::agent::testing {

// A one-line receipt on 58 mm paper, optionally ending with a cut.
inline receipts::ReceiptDocument oneLineReceipt(const char *text, std::optional<receipts::CutMode> cut = std::nullopt) {
    receipts::ReceiptDocument d;
    receipts::ReceiptBlock::Text t;
    t.text = text;
    t.font_size = 24;
    d.blocks.push_back(t);
    if (cut) d.blocks.push_back(receipts::ReceiptBlock::Cut{*cut});
    d.printable_width_px = 384;
    d.margin_left_px = 12;
    d.margin_right_px = 12;
    return d;
}

// The text of the AgentError `f` throws, or empty when it throws none.
inline QString errorOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const AgentError &e) {
        return e.toString();
    }
    return {};
}

} // namespace qiro::agent::testing
