// Receipt blocks: a print job's kind, payload and optional stored template
// compiled into blocks (the payload's own block list, a template, a built-in
// layout or the generic listing), and block lists read and written back.

#include "fuzz_support.h"
#include "receipts/receipt_block.h"
#include "receipts/receipt_compiler.h"

using namespace qiro::agent::receipts;
using qiro::fuzz::refusalAllowed;

namespace {

const char *const kKinds[] = {"receipt", "kitchen_ticket", "takeaway", "test_print", "order", "custom"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qiro::fuzz::startQt();
    return 0;
}

// The input is {"kind": ..., "payload": ..., "template": ...}; any other
// document is the payload of each kind, and a block list of its own.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Json doc;
    try {
        doc = Json(qiro::common::json::parseStrict(qiro::fuzz::textOf(data, size)));
    } catch (const qiro::common::json::JsonError &) {
        return 0;
    }
    refusalAllowed([&] { (void)blocks_to_json(read_block_list(doc)); });
    refusalAllowed([&] {
        std::vector<ReceiptBlock> lenient;
        if (doc.is_array()) read_block_list_lenient(doc, lenient);
        (void)count_blocks(lenient);
    });

    const bool framed = doc.is_object() && doc.contains("payload");
    const Json &payload = framed ? doc["payload"] : doc;
    const Json *templateJson = framed && doc.contains("template") ? &doc["template"] : nullptr;
    std::vector<std::string> kinds(std::begin(kKinds), std::end(kKinds));
    if (framed && doc.contains("kind") && doc["kind"].is_string()) kinds = {doc["kind"].get<std::string>()};
    for (const std::string &kind : kinds) {
        refusalAllowed([&] {
            const ReceiptDocument document = compile_receipt(kind, payload, 576, 0, 0, templateJson);
            (void)blocks_to_json(document.blocks);
        });
    }
    return 0;
}
