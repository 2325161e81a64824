#pragma once

// A small template engine with Jinja syntax: {{ expressions }} with filters
// and tests, {% if %}/{% elif %}/{% else %}, {% for %} (with loop.*, else
// and an inline if), {% set %} (also block form and namespace attributes),
// {% raw %}, {# comments #} and whitespace control with "-". Values are the
// JSON payload's; printing follows Jinja (None, True, Python float repr).

#include "receipts/receipt_block.h"

#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qiro::agent::receipts {

class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a printed {{ value }} is escaped. JsonString escapes it as the inside
// of a JSON string, so a quote in a payload value can neither break the JSON
// the template renders to nor add members or blocks. The "safe" and "tojson"
// filters opt out, as with Jinja's autoescape.
enum class TemplateEscape { None, JsonString };

struct TemplateLimits {
    std::size_t max_output_bytes = 4 * 1024 * 1024; // also the largest text value
    std::size_t max_loop_iterations = 200000;       // all loops of one render
    std::size_t max_list_items = 100000;            // the longest list a template builds
    std::size_t max_work = 64 * 1024 * 1024;        // elements and bytes built in one render
    int max_nesting = 64;                           // expressions, statements, built values
};

class TemplateEngine {
public:
    explicit TemplateEngine(TemplateEscape escape = TemplateEscape::None, TemplateLimits limits = {});
    ~TemplateEngine();
    TemplateEngine(const TemplateEngine &) = delete;
    TemplateEngine &operator=(const TemplateEngine &) = delete;

    // Parses the source; throws TemplateError on a syntax error, an unknown
    // filter or test.
    void add_template(const std::string &name, std::string_view source);
    // The payload's top-level members are the template's variables. Throws
    // TemplateError when rendering fails (undefined attribute access, a type
    // error, a limit).
    std::string render(const std::string &name, const Json &context) const;

    struct Node;

private:
    TemplateEscape escape_;
    TemplateLimits limits_;
    std::map<std::string, std::shared_ptr<Node>> templates_;
};

// Escapes text as the inside of a JSON string (no surrounding quotes).
std::string json_string_escape(std::string_view text);

} // namespace qiro::agent::receipts
