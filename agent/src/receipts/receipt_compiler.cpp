#include "receipts/receipt_compiler.h"

#include "receipts/layout_builtin.h"
#include "receipts/sample_payloads.h"
#include "receipts/template_engine.h"

namespace qiro::agent::receipts {
namespace {

std::string value_as_text(const Json &v) {
    if (v.is_string()) return v.get<std::string>();
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

bool json_nesting_exceeds(const Json &value, std::size_t max_depth) {
    // Iterative: the value may be nested far deeper than the stack allows.
    std::vector<std::pair<const Json *, std::size_t>> stack{{&value, 1}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (!node->is_structured()) continue;
        if (depth > max_depth) return true;
        for (const auto &child : *node)
            if (child.is_structured()) stack.emplace_back(&child, depth + 1);
    }
    return false;
}

bool render_template_blocks(std::vector<ReceiptBlock> &out, const Json &template_json, const Json &payload) {
    const std::string source = template_json.is_string()
                                   ? template_json.get<std::string>()
                                   : template_json.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::optional<Json> rendered;
    try {
        // Payload values are escaped as JSON string content, so a quote in a
        // customer name cannot break the rendered JSON or add blocks to it.
        TemplateEngine engine(TemplateEscape::JsonString);
        engine.add_template("tpl", source);
        Json parsed = Json::parse(engine.render("tpl", payload), nullptr, false);
        if (!parsed.is_discarded() && parsed.is_array() && !json_nesting_exceeds(parsed, kMaxPayloadDepth))
            rendered = std::move(parsed);
    } catch (const TemplateError &) {
    }
    if (rendered && read_block_list_lenient(*rendered, out) > 0) return true;

    if (template_json.is_array()) {
        try {
            auto blocks = read_block_list(template_json);
            if (!blocks.empty()) {
                for (auto &b : blocks)
                    out.push_back(std::move(b));
                return true;
            }
        } catch (const BlockDecodeError &) {
        }
    }
    return false;
}

void compile_generic_receipt(std::vector<ReceiptBlock> &out, std::string_view kind, const Json &payload) {
    ReceiptBlock::Text title;
    title.text = "نوع سند: " + std::string(kind);
    title.font_size = 22;
    title.align = Alignment::Center;
    title.bold = true;
    out.push_back(std::move(title));
    out.push_back(ReceiptBlock::Divider{DividerStyle::Solid});
    if (!payload.is_object()) return;
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        ReceiptBlock::KeyValue row;
        row.key = it.key() + ":";
        row.value = value_as_text(it.value());
        row.font_size = 17;
        row.bold = false;
        out.push_back(std::move(row));
    }
}

void compile_test_print(std::vector<ReceiptBlock> &out, const Json &payload) {
    if (payload.is_object() && payload.contains("items"))
        layout_classic_receipt(out, payload);
    else
        layout_classic_receipt(out, sample_payload_for_kind("classic_boxed_receipt"));
}

ReceiptDocument compile_receipt(std::string_view kind, const Json &payload, std::uint32_t printable_width_px,
                                std::uint32_t margin_left_px, std::uint32_t margin_right_px,
                                const Json *template_json) {
    check_geometry_limits(printable_width_px, margin_left_px, margin_right_px);
    if (json_nesting_exceeds(payload, kMaxPayloadDepth))
        throw ReceiptLimitError("The payload is nested deeper than " + std::to_string(kMaxPayloadDepth) + " levels");
    if (template_json && json_nesting_exceeds(*template_json, kMaxPayloadDepth))
        throw ReceiptLimitError("The template is nested deeper than " + std::to_string(kMaxPayloadDepth) + " levels");

    ReceiptDocument doc;
    doc.printable_width_px = printable_width_px;
    doc.margin_left_px = margin_left_px;
    doc.margin_right_px = margin_right_px;
    auto &blocks = doc.blocks;

    const bool fromTemplate = template_json && render_template_blocks(blocks, *template_json, payload);
    if (!fromTemplate) {
        const bool hasBlocks = payload.is_object() && payload.contains("blocks");
        if (kind == "dynamic_blocks" || hasBlocks) {
            const Json &list = hasBlocks ? payload["blocks"] : payload;
            bool done = list.is_array() && read_block_list_lenient(list, blocks) > 0;
            if (!done) {
                try {
                    auto strict = read_block_list(list);
                    for (auto &b : strict)
                        blocks.push_back(std::move(b));
                } catch (const BlockDecodeError &) {
                    ReceiptBlock::Text error;
                    error.text = "خطا در پردازش ساختار بلوک‌های پویا";
                    error.font_size = 18;
                    error.align = Alignment::Center;
                    error.bold = true;
                    blocks.push_back(std::move(error));
                }
            }
        } else if (kind == "bar_ticket" || kind == "kitchen_ticket") {
            layout_kitchen_ticket(blocks, payload);
        } else if (kind == "customer_receipt" || kind == "classic_boxed_receipt") {
            layout_classic_receipt(blocks, payload);
        } else if (kind == "takeaway_grid_receipt") {
            layout_takeaway_grid_receipt(blocks, payload);
        } else if (kind == "modern_barcode_receipt") {
            layout_modern_barcode_receipt(blocks, payload);
        } else if (kind == "test_print") {
            compile_test_print(blocks, payload);
        } else {
            compile_generic_receipt(blocks, kind, payload);
        }
    }
    blocks.push_back(ReceiptBlock::Cut{CutMode::Partial});
    check_document_limits(doc);
    return doc;
}

} // namespace qiro::agent::receipts
