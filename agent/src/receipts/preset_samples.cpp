/*
 * Picks the built-in layout for a preset kind and runs it over that kind's sample payload,
 * returning the blocks. A kind without a branch of its own goes to the generic compiler.
 */
#include "receipts/preset_samples.h"

#include "receipts/layout_builtin.h"
#include "receipts/receipt_compiler.h"
#include "receipts/sample_payloads.h"

namespace qiro::agent::receipts {

std::vector<ReceiptBlock> compile_builtin_preset_sample(std::string_view kind) {
    const Json payload = sample_template_payload(kind);
    std::vector<ReceiptBlock> out;
    if (kind == "bar_ticket" || kind == "kitchen_ticket") {
        layout_kitchen_ticket(out, payload);
    } else if (kind == "test_print") {
        // A template payload without items would leave the test print with no order lines to show,
        // so the classic receipt's sample takes its place.
        if (payload.is_object() && payload.contains("items"))
            layout_classic_receipt(out, payload);
        else
            layout_classic_receipt(out, sample_payload_for_kind("classic_boxed_receipt"));
    } else if (kind == "customer_receipt" || kind == "classic_boxed_receipt") {
        layout_classic_receipt(out, payload);
    } else if (kind == "takeaway_grid_receipt") {
        layout_takeaway_grid_receipt(out, payload);
    } else if (kind == "modern_barcode_receipt") {
        layout_modern_barcode_receipt(out, payload);
    } else {
        compile_generic_receipt(out, kind, payload);
    }
    return out;
}

} // namespace qiro::agent::receipts
