/*
 * Compiles Jinja-style template text into a tree and renders it against a JSON context, with
 * printing, truthiness, arithmetic and error texts modelled on Python. add_template runs the Lexer
 * over the source, hands the tokens to the Parser and stores the finished tree under its name;
 * render looks the tree up and walks it with a fresh Renderer. Evaluation passes Value objects
 * around, which wrap JSON or stand for an undefined name, a method, a function or a namespace.
 * Limits on size, work, nesting and loops are enforced along the way, and a breach ends the call
 * with a TemplateError.
 */
#include "receipts/template_engine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qiro::agent::receipts {

// ---------------------------------------------------------------- values

namespace {

// Result of evaluating an expression. kind says which fields count: data holds the JSON of a Data
// value or the receiver of a Method, ns the shared object of a Namespace, and name serves messages
// and method dispatch. Copying a Value copies its JSON, while copies of a Namespace keep pointing
// at one object, which is how a write inside a loop body stays visible after the loop.
struct Value {
    enum class Kind : std::uint8_t { Undefined, Data, Method, Namespace, Function };
    Kind kind = Kind::Undefined;
    Json data; // Data; the receiver of a Method
    // Marks text that must be printed as it stands. In JsonString mode the output step escapes a
    // value unless this is set, so losing it on text that is already escaped would escape the
    // backslashes a second time. Results of arith and of the case filters start with it off.
    bool safe = false;
    std::string name; // the missing name, the method or the function
    std::shared_ptr<Json> ns;

    // The name is kept so that a later access can report it: when the context lacks customer, the
    // expression customer.name fails with "'customer' is undefined".
    static Value undefined(std::string missing = {}) {
        Value v;
        v.name = std::move(missing);
        return v;
    }
    static Value of(Json j, bool isSafe = false) {
        Value v;
        v.kind = Kind::Data;
        v.data = std::move(j);
        v.safe = isSafe;
        return v;
    }
    bool is_undefined() const { return kind == Kind::Undefined; }
    bool is_data() const { return kind == Kind::Data; }
};

// Common exit for lexer, parser and evaluation errors. Being noreturn, it lets a function that
// returns a value end in this call without a return statement.
[[noreturn]] void fail(const std::string &message) { throw TemplateError(message); }

// Booleans count as integers, as in Python, so true + true gives 2 and a list can be indexed with
// a boolean. Code that must tell the two apart asks the JSON type itself, as the integer test in
// apply_test does.
bool is_int(const Json &j) { return j.is_number_integer() || j.is_boolean(); }
bool is_num(const Json &j) { return j.is_number() || j.is_boolean(); }

// Callers check is_int first, since a float would be converted without complaint. JSON can hold
// unsigned values up to 2^64 - 1; those above the signed maximum are refused because the integer
// arithmetic here is signed 64-bit.
std::int64_t as_int(const Json &j) {
    if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) fail("integer overflow");
        return static_cast<std::int64_t>(u);
    }
    return j.get<std::int64_t>();
}

double as_double(const Json &j) {
    if (j.is_boolean()) return j.get<bool>() ? 1.0 : 0.0;
    return j.get<double>();
}

// The names are Python's because they go into messages worded like Python's own, such as "'int'
// object is not iterable".
std::string type_name(const Value &v) {
    switch (v.kind) {
    case Value::Kind::Undefined: return "Undefined";
    case Value::Kind::Method: return "builtin_function_or_method";
    case Value::Kind::Namespace: return "Namespace";
    case Value::Kind::Function: return "function";
    case Value::Kind::Data: break;
    }
    const Json &j = v.data;
    if (j.is_null()) return "NoneType";
    if (j.is_boolean()) return "bool";
    if (j.is_number_integer()) return "int";
    if (j.is_number_float()) return "float";
    if (j.is_string()) return "str";
    if (j.is_array()) return "list";
    return "dict";
}

// Python's repr of a float: shortest round-trip digits, fixed notation for
// decimal exponents from -4 to 15, else scientific with a two-digit exponent.
std::string py_float(double d) {
    // nan, the infinities and zero are settled first, because the steps below expect text with a
    // mantissa and an exponent. signbit finds the sign of a negative zero, which d == 0 cannot
    // show.
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same double.
    // 1234.5 becomes 1.2345e+03, which is split into the digits 12345 and the exponent 3; the
    // branches below just place the point and the zeros.
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string s(buf, res.ptr);
    const bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    const auto epos = s.find('e');
    std::string mant = s.substr(0, epos);
    const int exp = std::stoi(s.substr(epos + 1));
    std::string digits;
    for (char c : mant)
        if (c != '.') digits += c;
    std::string out;
    // Three fixed layouts. Exponent 2 with digits 1 has too few digits, so zeros are added: 100.0.
    // Exponent 3 with 12345 puts the point inside: 1234.5. Exponent -4 with 12 puts three zeros
    // after the point: 0.00012. A whole number still gets ".0", which tells a float from an int in
    // the output.
    if (exp >= -4 && exp < 16) {
        if (exp >= 0) {
            if (static_cast<int>(digits.size()) <= exp + 1) {
                out = digits + std::string(static_cast<std::size_t>(exp + 1) - digits.size(), '0') + ".0";
            } else {
                out = digits.substr(0, static_cast<std::size_t>(exp + 1)) + "." +
                      digits.substr(static_cast<std::size_t>(exp + 1));
            }
        } else {
            out = "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
        }
    } else {
        // First digit, a point only if more digits follow, then a signed exponent padded to two
        // places: 1e16 prints as 1e+16 and 0.00000015 as 1.5e-07.
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
        out += e;
    }
    return negative ? "-" + out : out;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), which for valid UTF-8 is the number
// of characters. This keeps the length filter from reporting bytes: é takes two bytes and counts
// as one.
std::size_t utf8_length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Splits by the lead byte and does not validate what follows. The length is cut to what remains,
// so a sequence broken off at the end gives a short last piece, and a stray continuation byte
// becomes a piece of its own. Joining the pieces gives back the input byte for byte.
std::vector<std::string> utf8_chars(std::string_view s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = 1;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        len = std::min(len, s.size() - i);
        out.emplace_back(s.substr(i, len));
        i += len;
    }
    return out;
}

// Expects one piece from utf8_chars, so ch is not empty. The lead byte gives its low 5, 4 or 3
// bits depending on the length, and each further byte adds 6: C3 A9 gives 3 << 6 | 0x29 = 0xE9. A
// single byte is returned as its own value, even when it is not ASCII.
char32_t decode_one(std::string_view ch) {
    const auto c0 = static_cast<unsigned char>(ch[0]);
    if (ch.size() == 1) return c0;
    char32_t cp = 0;
    if (ch.size() == 2)
        cp = c0 & 0x1F;
    else if (ch.size() == 3)
        cp = c0 & 0x0F;
    else
        cp = c0 & 0x07;
    for (std::size_t i = 1; i < ch.size(); ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(ch[i]) & 0x3F);
    return cp;
}

std::string py_str_repr(const std::string &s) {
    // Single quotes are the normal choice; double ones are used when the text holds a single quote
    // and no double quote, so it's is shown as "it's". With both kinds present the outer quotes
    // stay single and the single quotes inside get a backslash.
    const bool useDouble = s.find('\'') != std::string::npos && s.find('"') == std::string::npos;
    const char quote = useDouble ? '"' : '\'';
    std::string out(1, quote);
    for (const auto &ch : utf8_chars(s)) {
        const char32_t c = decode_one(ch);
        char buf[16];
        if (c == '\\')
            out += "\\\\";
        else if (c == static_cast<char32_t>(quote)) {
            out += '\\';
            out += quote;
        } else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD) {
            // The characters of this branch lie below 0x100, so two hex digits are enough. The
            // next branch takes spaces and format characters above that, which need four. What is
            // left is copied as its original bytes.
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
            out += buf;
        } else if ((c >= 0x200B && c <= 0x200F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
                   (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF || (c >= 0x2000 && c <= 0x200A) || c == 0x3000) {
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        } else {
            out += ch;
        }
    }
    out += quote;
    return out;
}

// Recursive, so its stack use follows the nesting of the value, which Renderer limits for the
// context and for list and dict literals. Strings inside a container are quoted here, whereas
// to_str prints a string on its own bare: ['a'] against a.
std::string py_repr(const Json &j) {
    switch (j.type()) {
    case Json::value_t::null: return "None";
    case Json::value_t::boolean: return j.get<bool>() ? "True" : "False";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return j.dump();
    case Json::value_t::number_float: return py_float(j.get<double>());
    case Json::value_t::string: return py_str_repr(j.get<std::string>());
    case Json::value_t::array: {
        std::string out = "[";
        bool first = true;
        for (const auto &e : j) {
            if (!first) out += ", ";
            first = false;
            out += py_repr(e);
        }
        return out + "]";
    }
    case Json::value_t::object: {
        std::string out = "{";
        bool first = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            out += py_str_repr(it.key()) + ": " + py_repr(it.value());
        }
        return out + "}";
    }
    default: return "None";
    }
}

// str() of a value, as Jinja prints it.
std::string to_str(const Value &v) {
    // An undefined value prints as nothing, so a missing name in a print tag leaves a gap instead
    // of failing. The error comes if the template reads an attribute or item of it, or uses it in
    // arithmetic.
    switch (v.kind) {
    case Value::Kind::Undefined: return "";
    case Value::Kind::Method: return "<built-in method " + v.name + ">";
    case Value::Kind::Function: return "<function " + v.name + ">";
    case Value::Kind::Namespace: return "<Namespace " + py_repr(*v.ns) + ">";
    case Value::Kind::Data: break;
    }
    if (v.data.is_string()) return v.data.get<std::string>();
    return py_repr(v.data);
}

// The two-character JSON escapes; nullptr for any other character.
const char *json_short_escape(char32_t c) {
    // Shared by json_string_escape and py_json_dump, each of which adds its own rule for the
    // characters that give nullptr here.
    switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\b': return "\\b";
    case '\f': return "\\f";
    default: return nullptr;
    }
}

// Python's json.dumps(sort_keys=True) with Jinja's HTML-safe replacements.
void py_json_dump(const Json &j, std::string &out) {
    // Appends to out instead of returning text, so nested containers write into one buffer. Object
    // keys take the same path as string values and therefore get the same escapes.
    switch (j.type()) {
    case Json::value_t::null: out += "null"; return;
    case Json::value_t::boolean: out += j.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: out += j.dump(); return;
    case Json::value_t::number_float: {
        const double d = j.get<double>();
        // py_float would spell these nan and inf, while json.dumps writes NaN, Infinity and
        // -Infinity.
        if (std::isnan(d))
            out += "NaN";
        else if (std::isinf(d))
            out += d > 0 ? "Infinity" : "-Infinity";
        else
            out += py_float(d);
        return;
    }
    case Json::value_t::string: {
        out += '"';
        for (const auto &ch : utf8_chars(j.get_ref<const std::string &>())) {
            const char32_t c = decode_one(ch);
            char buf[16];
            if (const char *escaped = json_short_escape(c)) {
                out += escaped;
                continue;
            }
            switch (c) {
            case '<': out += "\\u003c"; break;
            case '>': out += "\\u003e"; break;
            case '&': out += "\\u0026"; break;
            case '\'': out += "\\u0027"; break;
            default:
                if (c < 0x20 || c > 0x7E) {
                    if (c >= 0x10000) {
                        const char32_t v = c - 0x10000;
                        std::snprintf(buf, sizeof buf, "\\u%04x\\u%04x", static_cast<unsigned>(0xD800 + (v >> 10)),
                                      static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
                    } else {
                        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                    }
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
            }
        }
        out += '"';
        return;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto &e : j) {
            if (!first) out += ", ";
            first = false;
            py_json_dump(e, out);
        }
        out += ']';
        return;
    }
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            py_json_dump(Json(it.key()), out);
            out += ": ";
            py_json_dump(it.value(), out);
        }
        out += '}';
        return;
    }
    default: out += "null";
    }
}

// Bridge from a Value back to plain JSON, needed where a value goes into a list, dict or
// namespace. A namespace contributes a copy of its present contents, so later changes to it do not
// show there. Undefined values, methods and functions become null. The safe flag is lost, since
// JSON has no place for it.
Json to_json_value(const Value &v) {
    if (v.is_data()) return v.data;
    if (v.kind == Value::Kind::Namespace) return *v.ns;
    return nullptr;
}

// Undefined, null, false, zero and empty text, lists and dicts are false. Methods, functions and
// namespaces are true, even a namespace that holds nothing.
bool truthy(const Value &v) {
    if (!v.is_data()) return v.kind != Value::Kind::Undefined;
    const Json &j = v.data;
    switch (j.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return j.get<bool>();
    case Json::value_t::number_integer: return j.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return j.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: return j.get<double>() != 0.0;
    case Json::value_t::string: return !j.get_ref<const std::string &>().empty();
    default: return !j.empty();
    }
}

// Numbers compare by value across types, so 1, 1.0 and true are equal, also deep inside lists and
// dicts. That is why containers are walked here instead of being left to the == of the JSON type.
// Dicts match key by key, whatever their order.
bool json_equal(const Json &a, const Json &b) {
    if (is_num(a) && is_num(b)) {
        if (is_int(a) && is_int(b) && !a.is_number_unsigned() && !b.is_number_unsigned()) return as_int(a) == as_int(b);
        return as_double(a) == as_double(b);
    }
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!json_equal(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !json_equal(it.value(), *other)) return false;
        }
        return true;
    }
    return a == b;
}

// An undefined value equals another undefined one but not null. Namespaces are compared by
// identity, so two with the same contents differ, and the empty ns of another kind does not match
// a real one. Two methods or two functions are unequal even under the same name.
bool equal(const Value &a, const Value &b) {
    if (a.is_undefined() || b.is_undefined()) return a.is_undefined() && b.is_undefined();
    if (a.kind == Value::Kind::Namespace || b.kind == Value::Kind::Namespace) return a.ns == b.ns;
    if (!a.is_data() || !b.is_data()) return false;
    return json_equal(a.data, b.data);
}

int compare(const Value &a, const Value &b, const char *op);

// Returns -1, 0 or 1; op is used for the error text alone. std::string compares bytes as unsigned,
// which for UTF-8 gives code point order. Lists are ordered by their first unequal pair, so [1, 2]
// comes before [1, 3], and a list comes before a longer one that starts with it. Dicts, nulls and
// mixed types have no order and fail.
int json_compare(const Json &a, const Json &b, const char *op) {
    if (is_num(a) && is_num(b)) {
        if (is_int(a) && is_int(b) && !a.is_number_unsigned() && !b.is_number_unsigned()) {
            const auto x = as_int(a), y = as_int(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = as_double(a), y = as_double(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.is_string() && b.is_string()) {
        const int c = a.get_ref<const std::string &>().compare(b.get_ref<const std::string &>());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.is_array() && b.is_array()) {
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            if (json_equal(a[i], b[i])) continue;
            return json_compare(a[i], b[i], op);
        }
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    }
    fail(std::string("'") + op + "' not supported between instances of '" + type_name(Value::of(a)) + "' and '" +
         type_name(Value::of(b)) + "'");
}

int compare(const Value &a, const Value &b, const char *op) {
    if (!a.is_data() || !b.is_data())
        fail(std::string("'") + op + "' not supported between instances of '" + type_name(a) + "' and '" +
             type_name(b) + "'");
    return json_compare(a.data, b.data, op);
}

std::int64_t checked(bool overflow, std::int64_t r) {
    if (overflow) fail("integer overflow");
    return r;
}

// fmod takes the sign of a, Python's % the sign of b. For -7.5 and 2 fmod gives -1.5; the signs
// differ, so b is added and the result is 0.5. A remainder of zero needs no shift.
double py_floor_mod(double a, double b) {
    double m = std::fmod(a, b);
    if (m != 0 && ((m < 0) != (b < 0))) m += b;
    return m;
}

// What one render may still spend: bytes of a text value, elements of a
// list, and the total of elements and bytes it builds.
struct Budget {
    // The two caps apply to a single value and stay fixed, while work_left is shared by the whole
    // render, shrinks with each charge and is not refilled.
    std::size_t max_bytes = 0;
    std::size_t max_items = 0;
    std::size_t work_left = 0;

    // The comparison must come before the subtraction: work_left is unsigned and would wrap around
    // to a huge allowance.
    void charge(std::size_t n) {
        if (n > work_left) fail("template rendering exceeds its work limit");
        work_left -= n;
    }
    void check_text(std::size_t bytes) {
        if (bytes > max_bytes) fail("template value exceeds " + std::to_string(max_bytes) + " bytes");
        charge(bytes);
    }
    void check_items(std::size_t count) {
        if (count > max_items) fail("template list exceeds " + std::to_string(max_items) + " items");
        charge(count);
    }
};

// Depth of nested lists and objects, without recursion; stops counting
// once above limit.
std::size_t nesting_depth(const Json &value, std::size_t limit) {
    // A scalar has depth 0, [1] has 1 and [[1]] has 2. The explicit stack matters because this
    // check runs on values that may be too deep for the recursive functions it guards. The result
    // is exact up to limit; above it, it merely says that the value is too deep.
    std::size_t deepest = 0;
    std::vector<std::pair<const Json *, std::size_t>> stack{{&value, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (!node->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        if (deepest > limit) return deepest;
        for (const auto &child : *node)
            if (child.is_structured()) stack.emplace_back(&child, depth + 1);
    }
    return deepest;
}

Value arith(const std::string &op, const Value &a, const Value &b, Budget &budget) {
    // Declared to return a Value so that it can stand in a return statement, although fail throws
    // before anything is returned.
    auto typeError = [&]() -> Value {
        fail("unsupported operand type(s) for " + op + ": '" + type_name(a) + "' and '" + type_name(b) + "'");
    };
    if (!a.is_data() || !b.is_data()) return typeError();
    const Json &x = a.data;
    const Json &y = b.data;
    if (op == "+") {
        if (x.is_string() && y.is_string()) {
            // Checked before the strings are joined, so a template that keeps doubling a string
            // meets the byte limit without the oversized copy being made. Lists are treated the
            // same way below, counted in items.
            budget.check_text(x.get_ref<const std::string &>().size() + y.get_ref<const std::string &>().size());
            return Value::of(x.get<std::string>() + y.get<std::string>());
        }
        if (x.is_array() && y.is_array()) {
            budget.check_items(x.size() + y.size());
            Json r = x;
            for (const auto &e : y)
                r.push_back(e);
            return Value::of(std::move(r));
        }
    }
    if (op == "*") {
        // The count may stand on either side, so "ab" * 3 and 3 * "ab" both give "ababab". A
        // boolean works as a count, and a negative count is taken as zero.
        const bool strTimes = (x.is_string() || x.is_array()) && is_int(y);
        const bool timesStr = is_int(x) && (y.is_string() || y.is_array());
        if (strTimes || timesStr) {
            const Json &seq = strTimes ? x : y;
            const std::int64_t n = std::max<std::int64_t>(0, as_int(strTimes ? y : x));
            const std::size_t unit = seq.is_string() ? seq.get_ref<const std::string &>().size() : seq.size();
            // Dividing the limit by the unit avoids a product that could overflow. With a limit of
            // 10 bytes, "ab" has unit 2 and may repeat up to 5 times. After this test the product
            // charged below is known to fit. Strings are measured in bytes, lists in elements.
            if (unit > 0 &&
                static_cast<std::uint64_t>(n) > (seq.is_string() ? budget.max_bytes : budget.max_items) / unit)
                fail("sequence repetition too large");
            budget.charge(unit * static_cast<std::size_t>(n));
            if (seq.is_string()) {
                std::string r;
                for (std::int64_t i = 0; i < n; ++i)
                    r += seq.get_ref<const std::string &>();
                return Value::of(r);
            }
            Json r = Json::array();
            for (std::int64_t i = 0; i < n; ++i)
                for (const auto &e : seq)
                    r.push_back(e);
            return Value::of(std::move(r));
        }
    }
    if (!is_num(x) || !is_num(y)) return typeError();
    const bool ints = is_int(x) && is_int(y);
    // Handled ahead of the integer branch because true division gives a float even for two
    // integers: 4 / 2 is 2.0 and prints that way.
    if (op == "/") {
        const double d = as_double(y);
        if (d == 0) fail("division by zero");
        return Value::of(as_double(x) / d);
    }
    if (ints) {
        const std::int64_t p = as_int(x), q = as_int(y);
        std::int64_t r = 0;
        // Python's integers grow as needed, but these have 64 bits. The builtins report an
        // overflow, and checked turns it into an error instead of letting a wrapped number into
        // the output.
        bool overflow = false;
        if (op == "+")
            overflow = __builtin_add_overflow(p, q, &r);
        else if (op == "-")
            overflow = __builtin_sub_overflow(p, q, &r);
        else if (op == "*")
            overflow = __builtin_mul_overflow(p, q, &r);
        if (op == "+" || op == "-" || op == "*") return Value::of(checked(overflow, r));
        if (op == "//" || op == "%") {
            if (q == 0) fail("integer division or modulo by zero");
            // The one quotient that does not fit: 2^63 is one above the signed maximum, and C++
            // leaves the division undefined.
            if (p == std::numeric_limits<std::int64_t>::min() && q == -1) fail("integer overflow");
            std::int64_t div = p / q, mod = p % q;
            // C++ cuts toward zero, Python rounds down. For -7 and 2, C++ gives quotient -3 and
            // remainder -1; the remainder's sign differs from the divisor's, so they become -4 and
            // 1. The pair still satisfies p = q * div + mod.
            if (mod != 0 && ((mod < 0) != (q < 0))) {
                --div;
                mod += q;
            }
            return Value::of(op == "//" ? div : mod);
        }
        if (op == "**") {
            // A negative exponent leaves the integers: 2 ** -1 is 0.5.
            if (q < 0) return Value::of(std::pow(static_cast<double>(p), static_cast<double>(q)));
            std::int64_t result = 1;
            for (std::int64_t i = 0; i < q; ++i) {
                if (__builtin_mul_overflow(result, p, &result)) fail("integer overflow");
                if (result == 0 || result == 1) break;
            }
            return Value::of(result);
        }
    }
    const double p = as_double(x), q = as_double(y);
    if (op == "+") return Value::of(p + q);
    if (op == "-") return Value::of(p - q);
    if (op == "*") return Value::of(p * q);
    if (op == "//") {
        if (q == 0) fail("float floor division by zero");
        return Value::of(std::floor(p / q));
    }
    if (op == "%") {
        if (q == 0) fail("float modulo");
        return Value::of(py_floor_mod(p, q));
    }
    if (op == "**") return Value::of(std::pow(p, q));
    return typeError();
}

// Items of an iterable value: list elements, dict keys, string characters.
std::vector<Value> iterate(const Value &v) {
    // Returns copies of the items, so a loop is not disturbed when its body reassigns the variable
    // the list came from. An undefined value has no items, which lets a for loop over a missing
    // name run zero times. The renderer calls this through elements, which adds the work charge.
    std::vector<Value> out;
    if (v.is_undefined()) return out;
    if (v.kind == Value::Kind::Namespace || !v.is_data()) fail("'" + type_name(v) + "' object is not iterable");
    const Json &j = v.data;
    if (j.is_array()) {
        for (const auto &e : j)
            out.push_back(Value::of(e));
    } else if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it)
            out.push_back(Value::of(it.key()));
    } else if (j.is_string()) {
        for (auto &c : utf8_chars(j.get_ref<const std::string &>()))
            out.push_back(Value::of(std::move(c)));
    } else {
        fail("'" + type_name(v) + "' object is not iterable");
    }
    return out;
}

std::string python_strip(const std::string &s, const std::optional<std::string> &chars) {
    auto chs = utf8_chars(s);
    // chars is a set of characters, not a prefix: "xy" strips any run of x and y in any order.
    // Working on whole UTF-8 pieces keeps a multibyte character from being cut in half. Without
    // chars, the listed code points count as whitespace, which goes beyond ASCII.
    auto strip = [&](const std::string &c) {
        if (chars) return chars->find(c) != std::string::npos;
        const char32_t cp = decode_one(c);
        return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
               (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
               cp == 0x3000;
    };
    std::size_t b = 0, e = chs.size();
    while (b < e && strip(chs[b]))
        ++b;
    while (e > b && strip(chs[e - 1]))
        --e;
    std::string out;
    for (std::size_t i = b; i < e; ++i)
        out += chs[i];
    return out;
}

// Bytes outside A to Z pass through, so UTF-8 text stays intact, and accented or non-Latin letters
// keep their case.
std::string ascii_lower(std::string s) {
    for (auto &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
std::string ascii_upper(std::string s) {
    for (auto &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}
bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Python str.title for the ASCII letters; other characters act as letters
// when they are not ASCII (Persian has no case).
std::string py_title(const std::string &s) {
    // An ASCII character that is not a letter ends a word, so "it's 2nd" becomes "It'S 2Nd". Bytes
    // of 0x80 and above leave prevCased as it was, so a letter that follows them in the middle of
    // a word is still lowered.
    std::string out;
    bool prevCased = false;
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (ascii_alpha(c)) {
            out += prevCased ? static_cast<char>(ascii_lower(std::string(1, c))[0])
                             : static_cast<char>(ascii_upper(std::string(1, c))[0]);
            prevCased = true;
        } else {
            out += c;
            if (u < 0x80) prevCased = false;
        }
    }
    return out;
}

// A single pass over the input, so the ampersands it writes itself are not escaped again.
std::string html_escape(const std::string &s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&#34;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Accepts outer whitespace, a sign, and underscores that are neither first nor last. The sign is
// handled by hand because from_chars rejects a plus. A lone sign, a foreign character or a value
// beyond 64 bits gives nullopt instead of an error, and the int filter then tries the text as a
// float.
std::optional<Json> parse_py_int(const std::string &text) {
    const std::string t = python_strip(text, std::nullopt);
    std::string digits;
    std::size_t i = 0;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        if (t[0] == '-') digits = "-";
        i = 1;
    }
    if (i == t.size()) return std::nullopt;
    for (; i < t.size(); ++i) {
        if (t[i] == '_' && i > 0 && i + 1 < t.size()) continue;
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        digits += t[i];
    }
    std::int64_t v = 0;
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (res.ec != std::errc()) return std::nullopt;
    return Json(v);
}

// The infinities and nan are matched by name, whatever their case. For the rest, a leading plus is
// stepped over because from_chars does not take one, and the final test demands that the whole
// text was used, so "12abc" is refused instead of being read as 12.
std::optional<double> parse_py_float(const std::string &text) {
    const std::string t = python_strip(text, std::nullopt);
    if (t.empty()) return std::nullopt;
    const std::string low = ascii_lower(t);
    if (low == "inf" || low == "+inf" || low == "infinity" || low == "+infinity")
        return std::numeric_limits<double>::infinity();
    if (low == "-inf" || low == "-infinity") return -std::numeric_limits<double>::infinity();
    if (low == "nan" || low == "+nan" || low == "-nan") return std::numeric_limits<double>::quiet_NaN();
    std::size_t start = (t[0] == '+') ? 1 : 0;
    double d = 0;
    auto res = std::from_chars(t.data() + start, t.data() + t.size(), d);
    if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return std::nullopt;
    return d;
}

// Python round(): half to even on the exact binary value.
double py_round(double x, int digits) {
    if (!std::isfinite(x)) return x;
    if (digits > 300) return x;
    if (digits < -300) return 0.0 * x;
    if (digits >= 0) {
        char buf[512];
        // Printing works on the exact binary value, so a tie that the decimal spelling suggests
        // often is none: 2.675 is stored slightly below that and rounds to 2.67 at two digits. A
        // real tie goes to the even digit, so 2.5 gives 2 and 3.5 gives 4.
        std::snprintf(buf, sizeof buf, "%.*f", digits, x);
        return std::strtod(buf, nullptr);
    }
    // Negative digits round to the left of the point. 1250 with -2 is divided by 100 to 12.5,
    // nearbyint picks the even 12 in the default rounding mode, and the result is 1200.
    const double p = std::pow(10.0, -digits);
    return std::nearbyint(x / p) * p;
}

} // namespace

// Escapes text for use inside a JSON string literal and adds no quotes of its own. Going byte by
// byte is enough, because multibyte UTF-8 characters consist of bytes from 0x80 up, so a quote,
// backslash or control byte is never part of one. Unlike py_json_dump it leaves non-ASCII text and
// HTML characters as they are.
std::string json_string_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (const char *escaped = json_short_escape(c)) {
            out += escaped;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        } else {
            out += ch;
        }
    }
    return out;
}

// ---------------------------------------------------------------- lexer

namespace {

enum class Tok : std::uint8_t { Text, VarBegin, VarEnd, BlockBegin, BlockEnd, Name, String, Int, Float, Op, Eof };

// text carries a name, an operator or a decoded string, and number is the parsed value of an Int
// or Float. Begin and end tokens have empty text. line is where the lexer stood when it pushed the
// token and ends up in error messages.
struct Token {
    Tok type;
    std::string text;
    int line = 1;
    Json number;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Turns the source into one flat token list, switching between literal text and the inside of
// tags. It holds a view of the source, which must outlive it, while the tokens own their text. run
// moves the list out at the end, so a Lexer serves for one call.
class Lexer {
public:
    explicit Lexer(std::string_view src) : src_(src) {}

    std::vector<Token> run() {
        std::string text;
        // Carries a closing dash, as in {{ x -}}, from one tag to the text behind it, where the
        // leading whitespace is then dropped.
        bool lstripNext = false;
        std::size_t pos = 0;
        while (pos < src_.size()) {
            const std::size_t open = find_open(pos);
            std::string chunk(src_.substr(pos, open == std::string_view::npos ? std::string_view::npos : open - pos));
            if (lstripNext) {
                std::size_t k = 0;
                while (k < chunk.size() && is_space(chunk[k]))
                    ++k;
                chunk.erase(0, k);
                lstripNext = false;
            }
            count_lines(src_.substr(pos, open == std::string_view::npos ? src_.size() - pos : open - pos));
            text += chunk;
            if (open == std::string_view::npos) break;
            // find_open returns a brace that has a character behind it, so this read stays in
            // range.
            const char kind = src_[open + 1];
            std::size_t p = open + 2;
            bool stripBefore = false;
            // A plus is accepted and skipped without effect. A dash removes the whitespace already
            // collected in text, line breaks included, so the text "a" plus a newline before {%-
            // if x %} keeps just the a.
            if (p < src_.size() && (src_[p] == '-' || src_[p] == '+')) {
                stripBefore = src_[p] == '-';
                ++p;
            }
            if (stripBefore) {
                while (!text.empty() && is_space(text.back()))
                    text.pop_back();
            }
            if (kind == '#') {
                // A comment leaves no token, and text is not flushed here, so the text on both
                // sides of it joins into one Text token.
                const std::size_t close = src_.find("#}", p);
                if (close == std::string_view::npos) fail_at("missing end of comment tag");
                // The test close > p keeps the one dash of {#-#} from counting twice: it has been
                // taken as the opening dash, p stands behind it and equals close.
                lstripNext = close > p && src_[close - 1] == '-';
                count_lines(src_.substr(open, close + 2 - open));
                pos = close + 2;
                continue;
            }
            flush_text(text);
            const bool isVar = kind == '{';
            push(isVar ? Tok::VarBegin : Tok::BlockBegin, "");
            const std::size_t firstToken = tokens_.size();
            pos = tokenize_tag(p, isVar ? '}' : '%', lstripNext);
            // {% raw %} ... {% endraw %}: the body is text.
            if (!isVar && tokens_.size() == firstToken + 2 && tokens_[firstToken].type == Tok::Name &&
                tokens_[firstToken].text == "raw") {
                // The tag came out as a Name and a BlockEnd behind the BlockBegin. Cutting back to
                // firstToken - 1 removes all three, so the parser does not see the tag. The end is
                // then searched in the raw source, since the body may hold anything, also tags
                // that would not lex.
                tokens_.resize(firstToken - 1);
                std::size_t searchFrom = pos;
                while (true) {
                    const std::size_t start = src_.find("{%", searchFrom);
                    if (start == std::string_view::npos) fail_at("missing end of raw directive");
                    std::size_t q = start + 2;
                    bool innerStrip = false;
                    if (q < src_.size() && (src_[q] == '-' || src_[q] == '+')) {
                        innerStrip = src_[q] == '-';
                        ++q;
                    }
                    while (q < src_.size() && is_space(src_[q]))
                        ++q;
                    if (src_.substr(q, 6) != "endraw") {
                        // Some other block tag inside the raw body; the search steps over its two
                        // opening characters and goes on.
                        searchFrom = start + 2;
                        continue;
                    }
                    q += 6;
                    while (q < src_.size() && is_space(src_[q]))
                        ++q;
                    bool after = false;
                    if (q < src_.size() && src_[q] == '-') {
                        after = true;
                        ++q;
                    }
                    if (src_.substr(q, 2) != "%}") fail_at("malformed endraw tag");
                    std::string body(src_.substr(pos, start - pos));
                    // Dashes work on both tags. One that closes the raw tag trims the start of the
                    // body here, one that opens endraw trims its end, and one that closes endraw
                    // is handed on through lstripNext to the text that follows.
                    if (lstripNext) {
                        std::size_t k = 0;
                        while (k < body.size() && is_space(body[k]))
                            ++k;
                        body.erase(0, k);
                    }
                    if (innerStrip)
                        while (!body.empty() && is_space(body.back()))
                            body.pop_back();
                    count_lines(src_.substr(pos, q + 2 - pos));
                    text += body;
                    lstripNext = after;
                    pos = q + 2;
                    break;
                }
            }
        }
        flush_text(text);
        push(Tok::Eof, "");
        return std::move(tokens_);
    }

private:
    // A brace followed by anything but {, % or # is plain text, which lets a JSON template contain
    // objects without escaping: in {"a": {{ x }}} the search passes the first brace and stops at
    // the second. A brace at the very end of the source is text too.
    std::size_t find_open(std::size_t from) const {
        std::size_t p = from;
        while (true) {
            p = src_.find('{', p);
            if (p == std::string_view::npos || p + 1 >= src_.size()) return std::string_view::npos;
            const char n = src_[p + 1];
            if (n == '{' || n == '%' || n == '#') return p;
            ++p;
        }
    }

    void count_lines(std::string_view s) { line_ += static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

    // Empty text gives no token, so two adjacent tags have nothing between them in the list.
    void flush_text(std::string &text) {
        if (!text.empty()) push(Tok::Text, text);
        text.clear();
    }

    void push(Tok t, std::string text, Json number = nullptr) {
        tokens_.push_back(Token{t, std::move(text), line_, std::move(number)});
    }

    [[noreturn]] void fail_at(const std::string &what) const {
        fail("template syntax error (line " + std::to_string(line_) + "): " + what);
    }

    // Pushes the tokens from p up to the closing mark and returns the position behind it.
    // lstripNext is an output, set to true when the tag closes with a dash. Line breaks are
    // counted here as they are passed, because run does not count the inside of such tags.
    std::size_t tokenize_tag(std::size_t p, char closer, bool &lstripNext) {
        int braces = 0;
        while (true) {
            while (p < src_.size() && is_space(src_[p])) {
                if (src_[p] == '\n') ++line_;
                ++p;
            }
            if (p >= src_.size())
                fail_at(closer == '}' ? "unexpected end of template, expected '}}'"
                                      : "unexpected end of template, expected '%}'");
            const char c = src_[p];
            auto closesAt = [&](std::size_t at) {
                return at + 1 < src_.size() && src_[at] == closer && src_[at + 1] == '}';
            };
            // In a print tag }} can also end nested dict literals, so it closes the tag only at
            // brace depth zero: in {{ {"a": {"b": 1}} }} the first }} meets depth 2 and is read as
            // two operators. A block tag ends in %}, which has no such double meaning.
            if ((c == '-' || c == '+') && closesAt(p + 1) && (closer == '%' || braces == 0)) {
                lstripNext = c == '-';
                push(closer == '}' ? Tok::VarEnd : Tok::BlockEnd, "");
                return p + 3;
            }
            if (closesAt(p) && (closer == '%' || braces == 0)) {
                lstripNext = false;
                push(closer == '}' ? Tok::VarEnd : Tok::BlockEnd, "");
                return p + 2;
            }
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                std::size_t e = p;
                while (e < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[e])) || src_[e] == '_'))
                    ++e;
                push(Tok::Name, std::string(src_.substr(p, e - p)));
                p = e;
                continue;
            }
            if (std::isdigit(static_cast<unsigned char>(c))) {
                p = lex_number(p);
                continue;
            }
            if (c == '"' || c == '\'') {
                p = lex_string(p);
                continue;
            }
            // Tried before the single characters, or // would come out as two divisions and <= as
            // < and =.
            static const char *twoChar[] = {"//", "**", "==", "!=", "<=", ">="};
            bool matched = false;
            for (const char *op : twoChar) {
                if (src_.substr(p, 2) == op) {
                    push(Tok::Op, op);
                    p += 2;
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
            if (std::string_view("+-*/%~<>=()[]{},.:|").find(c) != std::string_view::npos) {
                if (c == '{') ++braces;
                if (c == '}') --braces;
                push(Tok::Op, std::string(1, c));
                ++p;
                continue;
            }
            fail_at(std::string("unexpected character '") + c + "'");
        }
    }

    std::size_t lex_number(std::size_t p) {
        std::size_t e = p;
        std::string digits;
        auto takeDigits = [&] {
            while (e < src_.size() && (std::isdigit(static_cast<unsigned char>(src_[e])) || src_[e] == '_')) {
                if (src_[e] != '_') digits += src_[e];
                ++e;
            }
        };
        takeDigits();
        bool isFloat = false;
        // A point or an e joins the number only when digits follow, otherwise it is left for the
        // next token. 1.5e3 becomes one Float of 1500, while in 2em the e stays behind and 2 is an
        // Int.
        if (e + 1 < src_.size() && src_[e] == '.' && std::isdigit(static_cast<unsigned char>(src_[e + 1]))) {
            isFloat = true;
            digits += '.';
            ++e;
            takeDigits();
        }
        if (e < src_.size() && (src_[e] == 'e' || src_[e] == 'E')) {
            std::size_t k = e + 1;
            if (k < src_.size() && (src_[k] == '+' || src_[k] == '-')) ++k;
            if (k < src_.size() && std::isdigit(static_cast<unsigned char>(src_[k]))) {
                isFloat = true;
                digits += 'e';
                digits.append(src_.substr(e + 1, k - e - 1));
                e = k;
                takeDigits();
            }
        }
        if (isFloat) {
            double d = 0;
            std::from_chars(digits.data(), digits.data() + digits.size(), d);
            push(Tok::Float, digits, Json(d));
        } else {
            std::int64_t v = 0;
            const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
            if (res.ec != std::errc()) fail_at("integer literal too large");
            push(Tok::Int, digits, Json(v));
        }
        return e;
    }

    std::size_t lex_string(std::size_t p) {
        const char quote = src_[p];
        std::string out;
        std::size_t e = p + 1;
        while (true) {
            if (e >= src_.size()) fail_at("unterminated string");
            const char c = src_[e];
            if (c == quote) break;
            if (c == '\n') ++line_;
            if (c == '\\' && e + 1 < src_.size()) {
                const char n = src_[e + 1];
                e += 2;
                switch (n) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case '\\': out += '\\'; break;
                case '\'': out += '\''; break;
                case '"': out += '"'; break;
                case '0': out += '\0'; break;
                case 'u':
                case 'x': {
                    const std::size_t len = n == 'u' ? 4 : 2;
                    if (e + len > src_.size()) fail_at("truncated escape");
                    unsigned cp = 0;
                    const auto res = std::from_chars(src_.data() + e, src_.data() + e + len, cp, 16);
                    if (res.ptr != src_.data() + e + len) fail_at("bad escape");
                    e += len;
                    append_utf8(out, cp);
                    break;
                }
                // An unknown escape keeps its backslash, as in Python, so "\d" stays two
                // characters.
                default: out += '\\'; out += n;
                }
                continue;
            }
            out += c;
            ++e;
        }
        push(Tok::String, out);
        return e + 1;
    }

    // Spreads the bits over one, two or three bytes. 0x20AC needs three: the top four bits give
    // E2, the middle six 82 and the last six AC.
    static void append_utf8(std::string &out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::string_view src_;
    std::vector<Token> tokens_;
    int line_ = 1;
};

// ---------------------------------------------------------------- AST

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

// The layout of args depends on the type. Call, Filter and Test keep the callee or subject first
// and the arguments behind it; Compare holds one operand more than it has ops; DictLit alternates
// keys and values; CondExpr holds the value, the condition and the other value, which is null
// without an else. eval relies on these positions.
struct Expr {
    enum class Type : std::uint8_t {
        Literal,
        Name,
        GetAttr,
        GetItem,
        Call,
        Filter,
        Test,
        Binary,
        Unary,
        Compare,
        And,
        Or,
        Not,
        CondExpr,
        ListLit,
        DictLit,
        Concat
    };
    Type type;
    Json literal;
    std::string name; // variable, attribute, filter, test, operator
    bool negated = false;
    std::vector<ExprPtr> args; // operands / positional args; the subject is args[0] where there is one
    std::vector<std::pair<std::string, ExprPtr>> kwargs;
    std::vector<std::string> ops; // Compare operators
    int line = 0;
    // Longest path to a leaf, this node included. The parser keeps it within
    // the nesting limit, which bounds every recursion over the tree
    // (evaluation and destruction alike).
    int height = 1;
};

} // namespace

// exprs and bodies belong together: an If pairs condition i with body i, and one body more than
// conditions is the else branch. A For may carry a filter as its second expression and an else as
// its second body. For {% set ns.count = 1 %}, targets holds ns and attribute holds count.
struct TemplateEngine::Node {
    enum class Type : std::uint8_t { Body, Text, Output, If, For, Set, SetBlock };
    Type type = Type::Body;
    std::string text;
    std::vector<std::unique_ptr<Node>> children; // Body
    std::vector<ExprPtr> exprs;                  // If conditions; For: [iter, filter?]; Output/Set: [value]
    std::vector<std::unique_ptr<Node>> bodies;   // If: one per condition then else; For: body, else
    std::vector<std::string> targets;            // For/Set targets; Set "ns.attr" kept as two entries
    std::string attribute;                       // Set on a namespace attribute
    int line = 0;
};

namespace {

using Node = TemplateEngine::Node;
using NodePtr = std::unique_ptr<Node>;

// The parser checks filter names against this list, so an unknown one is reported when the
// template is added and not in the middle of a render. A name added here also needs a branch in
// apply_filter, which otherwise fails when the filter runs.
const std::vector<std::string> &filter_names() {
    static const std::vector<std::string> names = {
        "abs",   "capitalize", "count",   "d",      "default", "e",      "escape", "first",
        "float", "int",        "items",   "join",   "last",    "length", "list",   "lower",
        "map",   "replace",    "reverse", "round",  "safe",    "sort",   "string", "sum",
        "title", "tojson",     "trim",    "unique", "upper",   "min",    "max",    "dictsort"};
    return names;
}

// Tests get the same check while parsing. The operator spellings are listed because the parser
// accepts an operator token as a test name; apply_test treats == and eq alike.
const std::vector<std::string> &test_names() {
    static const std::vector<std::string> names = {
        "defined", "undefined", "none",     "boolean",  "true",  "false", "integer",     "float", "number",
        "string",  "mapping",   "sequence", "iterable", "even",  "odd",   "divisibleby", "eq",    "equalto",
        "==",      "ne",        "!=",       "lt",       "<",     "le",    "<=",          "gt",    ">",
        "ge",      ">=",        "in",       "lower",    "upper", "sameas"};
    return names;
}

// Recursive descent over the token list, with one method per level of precedence. From loosest to
// tightest: the conditional, or, and, not, comparisons, + and -, then ~, then * / // and %, then
// **, then signs, postfixes and filters. Each level calls the next tighter one for its operands,
// so 1 + 2 * 3 forms the product first.
class Parser {
public:
    Parser(std::vector<Token> tokens, int maxNesting) : toks_(std::move(tokens)), maxNesting_(maxNesting) {}

    NodePtr parse_template() {
        // With no end tags given, parse_body runs to the end of the source. A stray endif
        // therefore goes to parse_statement and is reported as an unknown tag.
        std::string endTag;
        auto body = parse_body({}, endTag);
        if (cur().type != Tok::Eof) error("unexpected token");
        return body;
    }

private:
    // pos_ stays inside the list because the lexer closes it with Eof, advance stops there, and
    // peek is clamped to the last token.
    const Token &cur() const { return toks_[pos_]; }
    const Token &peek(std::size_t k = 1) const { return toks_[std::min(pos_ + k, toks_.size() - 1)]; }
    void advance() {
        if (pos_ + 1 < toks_.size()) ++pos_;
    }

    [[noreturn]] void error(const std::string &what) const {
        fail("template syntax error (line " + std::to_string(cur().line) + "): " + what);
    }

    bool at_op(std::string_view op) const { return cur().type == Tok::Op && cur().text == op; }
    bool at_name(std::string_view n) const { return cur().type == Tok::Name && cur().text == n; }

    void expect_op(std::string_view op) {
        if (!at_op(op)) error("expected '" + std::string(op) + "'");
        advance();
    }
    std::string expect_name() {
        if (cur().type != Tok::Name) error("expected a name");
        std::string n = cur().text;
        advance();
        return n;
    }
    void expect(Tok t, const char *what) {
        if (cur().type != t) error(std::string("expected ") + what);
        advance();
    }

    // Counts active recursion for as long as the guard lives, so a source with thousands of
    // opening brackets fails with a message instead of exhausting the stack. It bounds the
    // parser's own calls, while sealed bounds the tree, since a long chain of operators is built
    // by a loop at shallow recursion.
    struct Depth {
        Parser &p;
        explicit Depth(Parser &parser) : p(parser) {
            if (++p.depth_ > p.maxNesting_) p.error("template nested too deeply");
        }
        ~Depth() { --p.depth_; }
    };

    // Parses nodes until a block tag named in ends; its name is returned in endTag
    // and the parser stays on the tag's name.
    NodePtr parse_body(const std::vector<std::string> &ends, std::string &endTag) {
        Depth guard(*this);
        auto body = std::make_unique<Node>();
        body->type = Node::Type::Body;
        while (cur().type != Tok::Eof) {
            if (cur().type == Tok::Text) {
                auto n = std::make_unique<Node>();
                n->type = Node::Type::Text;
                n->text = cur().text;
                body->children.push_back(std::move(n));
                advance();
            } else if (cur().type == Tok::VarBegin) {
                const int line = cur().line;
                advance();
                auto n = std::make_unique<Node>();
                n->type = Node::Type::Output;
                n->line = line;
                n->exprs.push_back(parse_tuple_or_expr());
                expect(Tok::VarEnd, "end of print statement");
                body->children.push_back(std::move(n));
            } else if (cur().type == Tok::BlockBegin) {
                advance();
                if (cur().type != Tok::Name) error("expected a statement name");
                const std::string tag = cur().text;
                // The caller learns from endTag which tag closed the body and must step over the
                // name itself, because what follows differs: an elif has an expression there, an
                // else has none. With an empty ends list nothing matches.
                if (std::find(ends.begin(), ends.end(), tag) != ends.end()) {
                    endTag = tag;
                    return body;
                }
                body->children.push_back(parse_statement());
            } else {
                error("unexpected token");
            }
        }
        // Running out of source is fine only at the top level. An open block is reported with the
        // first tag that could have ended this body.
        if (!ends.empty()) error("unexpected end of template, expected '" + ends.front() + "'");
        return body;
    }

    NodePtr parse_statement() {
        const std::string tag = cur().text;
        const int line = cur().line;
        advance();
        if (tag == "if") return parse_if(line);
        if (tag == "for") return parse_for(line);
        if (tag == "set") return parse_set(line);
        error("unknown tag '" + tag + "'");
    }

    NodePtr parse_if(int line) {
        auto n = std::make_unique<Node>();
        n->type = Node::Type::If;
        n->line = line;
        n->exprs.push_back(parse_expression());
        expect(Tok::BlockEnd, "end of if tag");
        while (true) {
            std::string endTag;
            // Each round parses the body of the latest condition, so bodies and exprs grow in
            // step. An elif goes round again; an else adds a body without a condition and can be
            // followed by endif alone.
            n->bodies.push_back(parse_body({"elif", "else", "endif"}, endTag));
            advance(); // the tag name
            if (endTag == "elif") {
                n->exprs.push_back(parse_expression());
                expect(Tok::BlockEnd, "end of elif tag");
                continue;
            }
            if (endTag == "else") {
                expect(Tok::BlockEnd, "end of else tag");
                std::string closing;
                n->bodies.push_back(parse_body({"endif"}, closing));
                advance();
            }
            expect(Tok::BlockEnd, "end of endif tag");
            return n;
        }
    }

    NodePtr parse_for(int line) {
        auto n = std::make_unique<Node>();
        n->type = Node::Type::For;
        n->line = line;
        n->targets.push_back(expect_name());
        while (at_op(",")) {
            advance();
            n->targets.push_back(expect_name());
        }
        if (!at_name("in")) error("expected 'in'");
        advance();
        // A full expression would take the if in "for x in items if x.active" as the start of a
        // conditional value. Stopping at the or level leaves that word for the filter below.
        n->exprs.push_back(parse_or_expr_no_cond());
        if (at_name("if")) {
            advance();
            n->exprs.push_back(parse_expression());
        }
        expect(Tok::BlockEnd, "end of for tag");
        std::string endTag;
        n->bodies.push_back(parse_body({"else", "endfor"}, endTag));
        advance();
        if (endTag == "else") {
            expect(Tok::BlockEnd, "end of else tag");
            std::string closing;
            n->bodies.push_back(parse_body({"endfor"}, closing));
            advance();
        }
        expect(Tok::BlockEnd, "end of endfor tag");
        return n;
    }

    NodePtr parse_set(int line) {
        auto n = std::make_unique<Node>();
        n->line = line;
        n->targets.push_back(expect_name());
        if (at_op(".")) {
            advance();
            n->attribute = expect_name();
        }
        // An attribute and a list of names exclude each other. After ns.a a comma is not consumed,
        // so "set ns.a, b = ..." ends in the error that asks for an equals sign.
        while (n->attribute.empty() && at_op(",")) {
            advance();
            n->targets.push_back(expect_name());
        }
        if (at_op("=")) {
            advance();
            n->type = Node::Type::Set;
            n->exprs.push_back(parse_tuple_or_expr());
            expect(Tok::BlockEnd, "end of set tag");
            return n;
        }
        // Without an equals sign this is the block form, whose rendered body becomes the value. It
        // takes one plain name, so an attribute or several targets are refused.
        if (!n->attribute.empty() || n->targets.size() > 1) error("expected '='");
        n->type = Node::Type::SetBlock;
        expect(Tok::BlockEnd, "end of set tag");
        std::string endTag;
        n->bodies.push_back(parse_body({"endset"}, endTag));
        advance();
        expect(Tok::BlockEnd, "end of endset tag");
        return n;
    }

    ExprPtr make(Expr::Type t, int line) {
        auto e = std::make_unique<Expr>();
        e->type = t;
        e->line = line;
        return e;
    }

    // Every node that takes operands passes here once they are all in: its
    // height counts toward the nesting limit, so a long chain such as
    // "1+1+...+1" or "x|f|f|...|f" is refused as it grows instead of nesting
    // without bound.
    ExprPtr sealed(ExprPtr e) {
        // A leaf has height 1, 1+1 has 2 and 1+1+1 has 3, because the first sum sits inside the
        // second. Null entries, such as a missing else, are skipped. A node must not gain operands
        // after this call, or its height would be too small and the limit would no longer hold.
        int below = 0;
        for (const auto &a : e->args)
            if (a) below = std::max(below, a->height);
        for (const auto &kw : e->kwargs)
            if (kw.second) below = std::max(below, kw.second->height);
        e->height = below + 1;
        if (e->height > maxNesting_) error("template nested too deeply");
        return e;
    }

    // "a, b" at the top of a print or set builds a list (Python's tuple).
    ExprPtr parse_tuple_or_expr() {
        auto first = parse_expression();
        if (!at_op(",")) return first;
        auto list = make(Expr::Type::ListLit, first->line);
        list->args.push_back(std::move(first));
        while (at_op(",")) {
            advance();
            // Allows a trailing comma, so {{ a, }} is a list with one item.
            if (cur().type == Tok::VarEnd || cur().type == Tok::BlockEnd) break;
            list->args.push_back(parse_expression());
        }
        return sealed(std::move(list));
    }

    ExprPtr parse_expression() {
        Depth guard(*this);
        auto expr = parse_or();
        // The value comes first in the source and the test second, and args keeps that order. The
        // else part calls parse_expression again, so "a if p else b if q else c" groups to the
        // right. Without an else, otherwise stays null and eval yields Undefined.
        if (at_name("if")) {
            advance();
            auto cond = make(Expr::Type::CondExpr, expr->line);
            auto test = parse_or();
            ExprPtr otherwise;
            if (at_name("else")) {
                advance();
                otherwise = parse_expression();
            }
            cond->args.push_back(std::move(expr));
            cond->args.push_back(std::move(test));
            cond->args.push_back(std::move(otherwise));
            return sealed(std::move(cond));
        }
        return expr;
    }

    ExprPtr parse_or_expr_no_cond() {
        Depth guard(*this);
        return parse_or();
    }

    ExprPtr parse_or() {
        auto left = parse_and();
        while (at_name("or")) {
            advance();
            auto e = make(Expr::Type::Or, left->line);
            e->args.push_back(std::move(left));
            e->args.push_back(parse_and());
            left = sealed(std::move(e));
        }
        return left;
    }

    ExprPtr parse_and() {
        auto left = parse_not();
        while (at_name("and")) {
            advance();
            auto e = make(Expr::Type::And, left->line);
            e->args.push_back(std::move(left));
            e->args.push_back(parse_not());
            left = sealed(std::move(e));
        }
        return left;
    }

    ExprPtr parse_not() {
        // not binds looser than a comparison, so "not a == b" negates the whole comparison. It
        // needs a guard of its own, since a row of nots recurses here without passing through
        // parse_expression.
        if (at_name("not")) {
            Depth guard(*this);
            const int line = cur().line;
            advance();
            auto e = make(Expr::Type::Not, line);
            e->args.push_back(parse_not());
            return sealed(std::move(e));
        }
        return parse_compare();
    }

    // A chain such as a < b <= c becomes one Compare node with two ops and three operands; nested
    // pairs would compare the boolean from a < b with c. cmp stays null until an operator turns
    // up, and without one the operand is returned unwrapped.
    ExprPtr parse_compare() {
        auto left = parse_math1();
        ExprPtr cmp;
        while (true) {
            std::string op;
            if (cur().type == Tok::Op && (cur().text == "==" || cur().text == "!=" || cur().text == "<" ||
                                          cur().text == "<=" || cur().text == ">" || cur().text == ">=")) {
                op = cur().text;
                advance();
            } else if (at_name("in")) {
                op = "in";
                // The look at the next token is needed because not alone does not continue a
                // comparison; it is consumed here just when in follows.
                advance();
            } else if (at_name("not") && peek().type == Tok::Name && peek().text == "in") {
                op = "notin";
                advance();
                advance();
            } else {
                break;
            }
            if (!cmp) {
                cmp = make(Expr::Type::Compare, left->line);
                cmp->args.push_back(std::move(left));
            }
            cmp->ops.push_back(op);
            cmp->args.push_back(parse_math1());
        }
        return cmp ? sealed(std::move(cmp)) : std::move(left);
    }

    ExprPtr binary(std::string op, ExprPtr a, ExprPtr b) {
        auto e = make(Expr::Type::Binary, a->line);
        e->name = std::move(op);
        e->args.push_back(std::move(a));
        e->args.push_back(std::move(b));
        return sealed(std::move(e));
    }

    ExprPtr parse_math1() {
        auto left = parse_concat();
        // The loop groups from the left: 10 - 4 - 3 is (10 - 4) - 3 = 3. Recursion on the right
        // side would give 9.
        while (at_op("+") || at_op("-")) {
            const std::string op = cur().text;
            advance();
            left = binary(op, std::move(left), parse_concat());
        }
        return left;
    }

    ExprPtr parse_concat() {
        auto left = parse_math2();
        if (!at_op("~")) return left;
        // The parts of a ~ b ~ c go into one flat node, so the height does not grow with the
        // length of the chain. ~ binds tighter than +, so "a" ~ 1 + 2 joins to "a1" first and then
        // fails when adding a number to text.
        auto e = make(Expr::Type::Concat, left->line);
        e->args.push_back(std::move(left));
        while (at_op("~")) {
            advance();
            e->args.push_back(parse_math2());
        }
        return sealed(std::move(e));
    }

    ExprPtr parse_math2() {
        auto left = parse_pow();
        while (at_op("*") || at_op("/") || at_op("//") || at_op("%")) {
            const std::string op = cur().text;
            advance();
            left = binary(op, std::move(left), parse_pow());
        }
        return left;
    }

    ExprPtr parse_pow() {
        auto left = parse_unary(true);
        // Powers group from the left, as in Jinja and unlike Python: 2 ** 3 ** 2 is 8 ** 2 = 64.
        while (at_op("**")) {
            advance();
            left = binary("**", std::move(left), parse_unary(true));
        }
        return left;
    }

    // The operand of a sign is parsed without filters, and the filters then apply to the signed
    // result, so -5|abs gives 5. With filters allowed on the operand it would be -(5|abs) = -5.
    // Postfixes do belong to the operand: -x.y negates x.y.
    ExprPtr parse_unary(bool withFilter) {
        Depth guard(*this);
        ExprPtr node;
        if (at_op("-") || at_op("+")) {
            const std::string op = cur().text;
            const int line = cur().line;
            advance();
            node = make(Expr::Type::Unary, line);
            node->name = op;
            node->args.push_back(parse_unary(false));
            node = sealed(std::move(node));
        } else {
            node = parse_primary();
        }
        node = parse_postfix(std::move(node));
        if (withFilter) node = parse_filter_expr(std::move(node));
        return node;
    }

    ExprPtr parse_primary() {
        // A copy and not a reference, because advance moves cur on while t is still in use.
        const Token t = cur();
        switch (t.type) {
        case Tok::Name: {
            advance();
            // Both spellings of these three words become literals here, so a context entry with
            // such a name cannot be reached as a plain variable.
            if (t.text == "true" || t.text == "True") return literal(Json(true), t.line);
            if (t.text == "false" || t.text == "False") return literal(Json(false), t.line);
            if (t.text == "none" || t.text == "None") return literal(Json(nullptr), t.line);
            auto e = make(Expr::Type::Name, t.line);
            e->name = t.text;
            return e;
        }
        case Tok::String: {
            std::string s;
            // Adjacent string literals join into one, as in Python: "a" "b" is "ab".
            while (cur().type == Tok::String) {
                s += cur().text;
                advance();
            }
            return literal(Json(s), t.line);
        }
        case Tok::Int:
        case Tok::Float: advance(); return literal(t.number, t.line);
        case Tok::Op:
            if (t.text == "(") {
                advance();
                // () is an empty list, (a) is just a, and (a,) is a list with one item; the comma
                // decides. Tuples have no type of their own and are built as lists.
                if (at_op(")")) {
                    advance();
                    return make(Expr::Type::ListLit, t.line);
                }
                auto inner = parse_expression();
                if (at_op(",")) {
                    auto list = make(Expr::Type::ListLit, t.line);
                    list->args.push_back(std::move(inner));
                    while (at_op(",")) {
                        advance();
                        if (at_op(")")) break;
                        list->args.push_back(parse_expression());
                    }
                    inner = sealed(std::move(list));
                }
                expect_op(")");
                return inner;
            }
            if (t.text == "[") {
                advance();
                auto list = make(Expr::Type::ListLit, t.line);
                while (!at_op("]")) {
                    list->args.push_back(parse_expression());
                    if (!at_op(",")) break;
                    advance();
                }
                expect_op("]");
                return sealed(std::move(list));
            }
            if (t.text == "{") {
                advance();
                auto dict = make(Expr::Type::DictLit, t.line);
                while (!at_op("}")) {
                    dict->args.push_back(parse_expression());
                    expect_op(":");
                    dict->args.push_back(parse_expression());
                    if (!at_op(",")) break;
                    advance();
                }
                expect_op("}");
                return sealed(std::move(dict));
            }
            break;
        default: break;
        }
        error("unexpected '" + (t.text.empty() ? std::string("end of tag") : t.text) + "'");
    }

    ExprPtr literal(Json j, int line) {
        auto e = make(Expr::Type::Literal, line);
        e->literal = std::move(j);
        return e;
    }

    ExprPtr parse_postfix(ExprPtr node) {
        while (true) {
            if (at_op(".")) {
                advance();
                auto e = make(Expr::Type::GetAttr, node->line);
                if (cur().type == Tok::Name) {
                    e->name = cur().text;
                } else if (cur().type == Tok::Int) {
                    // items.0 means the same as items[0]. The node becomes a GetItem with two
                    // operands and is finished here, since the code behind this branch expects a
                    // name and adds the subject itself.
                    e->type = Expr::Type::GetItem;
                    e->args.push_back(std::move(node));
                    e->args.push_back(literal(cur().number, cur().line));
                    advance();
                    node = sealed(std::move(e));
                    continue;
                } else {
                    error("expected an attribute name");
                }
                advance();
                e->args.push_back(std::move(node));
                node = sealed(std::move(e));
            } else if (at_op("[")) {
                advance();
                auto e = make(Expr::Type::GetItem, node->line);
                e->args.push_back(std::move(node));
                e->args.push_back(parse_expression());
                if (at_op(":")) error("slices are not supported");
                expect_op("]");
                node = sealed(std::move(e));
            } else if (at_op("(")) {
                node = parse_call(std::move(node));
            } else {
                return node;
            }
        }
    }

    void parse_args(Expr &e) {
        expect_op("(");
        while (!at_op(")")) {
            // Shared by calls, filters and tests. A name alone could begin an expression, so the
            // token behind it decides whether this is a keyword argument. Positional arguments go
            // behind the subject, which the callers have already put into args.
            if (cur().type == Tok::Name && peek().type == Tok::Op && peek().text == "=") {
                std::string key = cur().text;
                advance();
                advance();
                e.kwargs.emplace_back(std::move(key), parse_expression());
            } else {
                if (!e.kwargs.empty()) error("positional argument after keyword argument");
                e.args.push_back(parse_expression());
            }
            if (!at_op(",")) break;
            advance();
        }
        expect_op(")");
    }

    ExprPtr parse_call(ExprPtr callee) {
        auto e = make(Expr::Type::Call, callee->line);
        e->args.push_back(std::move(callee));
        parse_args(*e);
        return sealed(std::move(e));
    }

    ExprPtr parse_filter_expr(ExprPtr node) {
        while (true) {
            // Each filter wraps what stands to its left, so x|trim|upper is upper applied to
            // trim(x). Tests and calls take part in the same loop and can be mixed with filters.
            if (at_op("|")) {
                advance();
                auto e = make(Expr::Type::Filter, node->line);
                e->name = expect_name();
                const auto &names = filter_names();
                if (std::find(names.begin(), names.end(), e->name) == names.end())
                    error("no filter named '" + e->name + "'");
                e->args.push_back(std::move(node));
                if (at_op("(")) parse_args(*e);
                node = sealed(std::move(e));
            } else if (at_name("is")) {
                advance();
                auto e = make(Expr::Type::Test, node->line);
                if (at_name("not")) {
                    e->negated = true;
                    advance();
                }
                if (cur().type == Tok::Name) {
                    e->name = cur().text;
                } else if (cur().type == Tok::Op) {
                    e->name = cur().text;
                } else {
                    error("expected a test name");
                }
                advance();
                const auto &names = test_names();
                if (std::find(names.begin(), names.end(), e->name) == names.end())
                    error("no test named '" + e->name + "'");
                e->args.push_back(std::move(node));
                // An argument may follow a test without parentheses, as in "n is divisibleby 3".
                // The words excluded below continue the surrounding expression, so in "x is
                // defined and y" the and is not taken as an argument. A bare argument is a primary
                // with its postfixes, which leaves any operator behind it to the outer levels.
                if (at_op("(")) {
                    parse_args(*e);
                } else if ((cur().type == Tok::Name && cur().text != "else" && cur().text != "or" &&
                            cur().text != "and" && cur().text != "if" && cur().text != "is") ||
                           cur().type == Tok::String || cur().type == Tok::Int || cur().type == Tok::Float ||
                           at_op("(") || at_op("[") || at_op("{")) {
                    auto arg = parse_primary();
                    e->args.push_back(parse_postfix(std::move(arg)));
                }
                node = sealed(std::move(e));
            } else if (at_op("(")) {
                node = parse_call(std::move(node));
            } else {
                return node;
            }
        }
    }

    std::vector<Token> toks_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    int maxNesting_;
};

// ---------------------------------------------------------------- render

class Renderer {
public:
    // One Renderer serves one render: budget, scopes and counters start here and are not reset.
    // The limits are held by reference and must outlive it. The context may nest four times as
    // deep as the nesting limit and is checked before this class walks it recursively. Its
    // top-level keys form the outermost scope; a context that is not an object leaves that scope
    // empty.
    Renderer(TemplateEscape escape, const TemplateLimits &limits, const Json &context)
        : escape_(escape), limits_(limits) {
        budget_.max_bytes = limits.max_output_bytes;
        budget_.max_items = limits.max_list_items;
        budget_.work_left = limits.max_work;
        if (nesting_depth(context, static_cast<std::size_t>(limits.max_nesting) * 4) >
            static_cast<std::size_t>(limits.max_nesting) * 4)
            fail("template context nested too deeply");
        scopes_.emplace_back();
        if (context.is_object())
            for (auto it = context.begin(); it != context.end(); ++it)
                scopes_.back()[it.key()] = Value::of(it.value());
    }

    std::string run(const Node &root) {
        std::string out;
        exec(root, out);
        return out;
    }

private:
    // Tested before the text is added, so the buffer does not grow past the limit. The limit
    // applies to the buffer passed in, and text captured by a set block has one of its own.
    void append(std::string &out, std::string_view s) {
        if (out.size() + s.size() > limits_.max_output_bytes)
            fail("rendered output exceeds " + std::to_string(limits_.max_output_bytes) + " bytes");
        out.append(s);
    }

    // exec and eval share one counter because statements contain expressions. The bound is twice
    // the nesting limit: the parser allows up to the limit for nested blocks and again for the
    // height of an expression, and both add up here.
    struct Depth {
        Renderer &r;
        explicit Depth(Renderer &renderer) : r(renderer) {
            if (++r.depth_ > r.limits_.max_nesting * 2) fail("template nested too deeply");
        }
        ~Depth() { --r.depth_; }
    };

    void exec(const Node &n, std::string &out) {
        Depth guard(*this);
        switch (n.type) {
        case Node::Type::Body:
            for (const auto &c : n.children)
                exec(*c, out);
            return;
        case Node::Type::Text: append(out, n.text); return;
        case Node::Type::Output: {
            const Value v = eval(*n.exprs[0]);
            const std::string s = to_str(v);
            // Escaping happens at this one point, on the finished text. Values marked safe, such
            // as the result of tojson, go out unchanged, because their quotes and backslashes are
            // already part of the output format.
            if (escape_ == TemplateEscape::JsonString && !v.safe)
                append(out, json_string_escape(s));
            else
                append(out, s);
            return;
        }
        case Node::Type::If:
            for (std::size_t i = 0; i < n.exprs.size(); ++i) {
                if (truthy(eval(*n.exprs[i]))) {
                    exec(*n.bodies[i], out);
                    return;
                }
            }
            // One body more than conditions means that there is an else. The branches open no
            // scope, so a variable set inside an if is still visible after it.
            if (n.bodies.size() > n.exprs.size()) exec(*n.bodies.back(), out);
            return;
        case Node::Type::For: exec_for(n, out); return;
        case Node::Type::Set: {
            Value v = eval(*n.exprs[0]);
            assign(n, std::move(v));
            return;
        }
        case Node::Type::SetBlock: {
            std::string captured;
            exec(*n.bodies[0], captured);
            // In JsonString mode the nested exec has already escaped what the block printed, so
            // the captured text is marked safe. Escaping it again on output would turn \n into
            // \\n.
            assign(n, Value::of(Json(captured), escape_ == TemplateEscape::JsonString));
            return;
        }
        }
    }

    void assign(const Node &n, Value v) {
        if (!n.attribute.empty()) {
            // lookup returns a copy of the Value, but the copy shares the namespace object, so the
            // write is seen wherever the template holds it. This is how a total gets out of a
            // loop.
            const Value target = lookup(n.targets[0]);
            if (target.kind != Value::Kind::Namespace) fail("cannot assign attribute on non-namespace object");
            (*target.ns)[n.attribute] = to_json_value(checked_depth(std::move(v)));
            return;
        }
        if (n.targets.size() == 1) {
            // A plain set writes to the innermost scope. Inside a loop that scope is dropped after
            // the iteration, and an outer variable of the same name shows again.
            scopes_.back()[n.targets[0]] = std::move(v);
            return;
        }
        unpack(n.targets, v);
    }

    void unpack(const std::vector<std::string> &targets, const Value &v) {
        // The items are collected before the first target is written, and the value was evaluated
        // before that, so "set a, b = b, a" swaps the two. The count has to match exactly. Text
        // unpacks by character.
        const auto items = elements(v);
        if (items.size() != targets.size())
            fail("cannot unpack " + std::to_string(items.size()) + " values into " + std::to_string(targets.size()));
        for (std::size_t i = 0; i < targets.size(); ++i)
            scopes_.back()[targets[i]] = items[i];
    }

    void exec_for(const Node &n, std::string &out) {
        std::vector<Value> items = elements(eval(*n.exprs[0]));
        // The filter runs over the items before the loop starts, in one scratch scope, so
        // loop.length, loop.last and the else branch go by the kept items. The loop variable of
        // this loop does not exist yet while the filter is evaluated.
        if (n.exprs.size() > 1) {
            std::vector<Value> kept;
            scopes_.emplace_back();
            for (auto &item : items) {
                bind_targets(n.targets, item);
                if (truthy(eval(*n.exprs[1]))) kept.push_back(std::move(item));
            }
            scopes_.pop_back();
            items = std::move(kept);
        }
        if (items.empty()) {
            if (n.bodies.size() > 1) exec(*n.bodies[1], out);
            return;
        }
        const auto length = static_cast<std::int64_t>(items.size());
        for (std::int64_t i = 0; i < length; ++i) {
            // Counted over the whole render, nested loops included: 10 outer rounds with 10 inner
            // ones each use 110.
            if (++iterations_ > limits_.max_loop_iterations)
                fail("template loops exceed " + std::to_string(limits_.max_loop_iterations) + " iterations");
            scopes_.emplace_back();
            bind_targets(n.targets, items[static_cast<std::size_t>(i)]);
            // With three items, the second round has i = 1 and therefore index 2, index0 1,
            // revindex 2 and revindex0 1. previtem and nextitem are null at the two ends.
            Json loop = {{"index", i + 1},         {"index0", i},
                         {"revindex", length - i}, {"revindex0", length - i - 1},
                         {"first", i == 0},        {"last", i == length - 1},
                         {"length", length}};
            loop["previtem"] = i > 0 ? to_json_value(items[static_cast<std::size_t>(i - 1)]) : Json(nullptr);
            loop["nextitem"] = i + 1 < length ? to_json_value(items[static_cast<std::size_t>(i + 1)]) : Json(nullptr);
            scopes_.back()["loop"] = Value::of(std::move(loop));
            // The scope is removed on an error as well, so scopes_ keeps matching the loops that
            // are running, and the error is then passed on.
            try {
                exec(*n.bodies[0], out);
            } catch (...) {
                scopes_.pop_back();
                throw;
            }
            scopes_.pop_back();
        }
    }

    void bind_targets(const std::vector<std::string> &targets, const Value &item) {
        if (targets.size() == 1)
            scopes_.back()[targets[0]] = item;
        else
            unpack(targets, item);
    }

    Value lookup(const std::string &name) const {
        // Inner scopes hide outer ones. The built-in names come last, so a context entry or a set
        // called range takes the place of the function. An unknown name is no error here; it
        // yields an Undefined that remembers the name.
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
            const auto found = it->find(name);
            if (found != it->end()) return found->second;
        }
        if (name == "range" || name == "namespace" || name == "dict") {
            Value f;
            f.kind = Value::Kind::Function;
            f.name = name;
            return f;
        }
        return Value::undefined(name);
    }

    Value eval(const Expr &e) {
        Depth guard(*this);
        switch (e.type) {
        case Expr::Type::Literal: return Value::of(e.literal);
        case Expr::Type::Name: return lookup(e.name);
        case Expr::Type::GetAttr: return get_attr(eval(*e.args[0]), e.name);
        case Expr::Type::GetItem: return get_item(eval(*e.args[0]), eval(*e.args[1]));
        case Expr::Type::Call: return call(e);
        case Expr::Type::Filter: return apply_filter(e);
        case Expr::Type::Test: {
            const bool r = apply_test(e);
            return Value::of(e.negated ? !r : r);
        }
        case Expr::Type::Binary: return arith(e.name, eval(*e.args[0]), eval(*e.args[1]), budget_);
        case Expr::Type::Unary: {
            const Value v = eval(*e.args[0]);
            if (!v.is_data() || !is_num(v.data))
                fail("bad operand type for unary " + e.name + ": '" + type_name(v) + "'");
            // A sign turns a boolean into a number, so +true is 1. A float keeps its value.
            if (e.name == "+") return Value::of(is_int(v.data) ? Json(as_int(v.data)) : v.data);
            if (is_int(v.data)) {
                const std::int64_t x = as_int(v.data);
                if (x == std::numeric_limits<std::int64_t>::min()) fail("integer overflow");
                return Value::of(-x);
            }
            return Value::of(-v.data.get<double>());
        }
        case Expr::Type::Concat: {
            std::string s;
            for (const auto &a : e.args) {
                // The whole text so far is charged after each part, so three parts of 10 bytes
                // cost 10 + 20 + 30 = 60 units of work.
                s += to_str(eval(*a));
                budget_.check_text(s.size());
            }
            return Value::of(s);
        }
        case Expr::Type::Compare: {
            Value left = eval(*e.args[0]);
            // Stops at the first pair that fails and evaluates each operand at most once, with the
            // right side carried over as the next left one: 1 < 5 < 3 tests 1 < 5 and then 5 < 3.
            for (std::size_t i = 0; i < e.ops.size(); ++i) {
                Value right = eval(*e.args[i + 1]);
                if (!compare_op(e.ops[i], left, right)) return Value::of(false);
                left = std::move(right);
            }
            return Value::of(true);
        }
        case Expr::Type::And: {
            // and and or return one of their operands and not a boolean, and they skip the right
            // side when the left one decides: name or "guest" gives the name when it is not empty.
            Value a = eval(*e.args[0]);
            return truthy(a) ? eval(*e.args[1]) : a;
        }
        case Expr::Type::Or: {
            Value a = eval(*e.args[0]);
            return truthy(a) ? a : eval(*e.args[1]);
        }
        case Expr::Type::Not: return Value::of(!truthy(eval(*e.args[0])));
        case Expr::Type::CondExpr:
            // The test is evaluated first and then just the chosen side, so "x.y if x is defined"
            // does not fail on a missing x.
            if (truthy(eval(*e.args[1]))) return eval(*e.args[0]);
            return e.args[2] ? eval(*e.args[2]) : Value::undefined();
        case Expr::Type::ListLit: {
            Json list = Json::array();
            for (const auto &a : e.args)
                list.push_back(to_json_value(eval(*a)));
            // The depth check belongs here because a literal can wrap a value that is itself
            // nested, as [x] does, and so adds a level each time it runs.
            return checked_depth(Value::of(std::move(list)));
        }
        case Expr::Type::DictLit: {
            Json dict = Json::object();
            // Keys and values alternate, so the step is two. A repeated key replaces the earlier
            // value. Keys must be text, since JSON objects know no other kind.
            for (std::size_t i = 0; i + 1 < e.args.size(); i += 2) {
                const Value k = eval(*e.args[i]);
                if (!k.is_data() || !k.data.is_string()) fail("only text keys are supported in dict literals");
                dict[k.data.get<std::string>()] = to_json_value(eval(*e.args[i + 1]));
            }
            return checked_depth(Value::of(std::move(dict)));
        }
        }
        fail("unsupported expression");
    }

    bool contains(const Value &container, const Value &item) {
        // Text is searched for a substring, a dict for a key, and a list for an element that equal
        // accepts, so 1.0 in [1] is true. An undefined container holds nothing, while a number or
        // null is an error.
        if (container.is_undefined()) return false;
        if (!container.is_data()) fail("argument of type '" + type_name(container) + "' is not iterable");
        const Json &c = container.data;
        if (c.is_string()) {
            if (!item.is_data() || !item.data.is_string())
                fail("'in <string>' requires string as left operand, not " + type_name(item));
            return c.get_ref<const std::string &>().find(item.data.get_ref<const std::string &>()) != std::string::npos;
        }
        if (c.is_object()) return item.is_data() && item.data.is_string() && c.contains(item.data.get<std::string>());
        if (c.is_array()) {
            for (const auto &e : c)
                if (equal(Value::of(e), item)) return true;
            return false;
        }
        fail("argument of type '" + type_name(container) + "' is not iterable");
    }

    bool compare_op(const std::string &op, const Value &a, const Value &b) {
        if (op == "==") return equal(a, b);
        if (op == "!=") return !equal(a, b);
        if (op == "in") return contains(b, a);
        if (op == "notin") return !contains(b, a);
        // op is one of <, <=, > and >= by now, since the parser produces no other comparison.
        // compare fails for values that have no order.
        const int c = compare(a, b, op.c_str());
        if (op == "<") return c < 0;
        if (op == "<=") return c <= 0;
        if (op == ">") return c > 0;
        return c >= 0;
    }

    Value get_attr(const Value &obj, const std::string &name) {
        if (obj.is_undefined()) fail("'" + (obj.name.empty() ? std::string("value") : obj.name) + "' is undefined");
        if (obj.kind == Value::Kind::Namespace) {
            const auto it = obj.ns->find(name);
            return it == obj.ns->end() ? Value::undefined(name) : Value::of(*it);
        }
        if (!obj.is_data()) return Value::undefined(name);
        const Json &j = obj.data;
        static const std::vector<std::string> dictMethods = {"items", "keys",   "values", "get",        "copy",
                                                             "pop",   "update", "clear",  "setdefault", "popitem"};
        static const std::vector<std::string> strMethods = {"upper",  "lower",      "strip",     "lstrip",
                                                            "rstrip", "startswith", "endswith",  "replace",
                                                            "split",  "title",      "capitalize"};
        const auto &methods = j.is_object() ? dictMethods : strMethods;
        // Methods win over keys: d.items is the method even when the dict has a key "items", which
        // d["items"] still reaches. Names such as pop and update resolve here too, and call_method
        // then refuses them.
        if ((j.is_object() || j.is_string()) && std::find(methods.begin(), methods.end(), name) != methods.end()) {
            Value m;
            m.kind = Value::Kind::Method;
            m.data = j;
            m.name = name;
            return m;
        }
        if (j.is_object()) {
            const auto it = j.find(name);
            return it == j.end() ? Value::undefined(name) : Value::of(*it);
        }
        return Value::undefined(name);
    }

    Value get_item(const Value &obj, const Value &key) {
        if (obj.is_undefined()) fail("'" + (obj.name.empty() ? std::string("value") : obj.name) + "' is undefined");
        if (obj.kind == Value::Kind::Namespace)
            return get_attr(obj, key.is_data() && key.data.is_string() ? key.data.get<std::string>() : "");
        if (!obj.is_data()) return Value::undefined();
        const Json &j = obj.data;
        // With brackets a dict is searched by key alone. A missing key gives an Undefined that
        // carries the key as its name, so a further access can report it.
        if (j.is_object()) {
            if (key.is_data() && key.data.is_string()) {
                const auto it = j.find(key.data.get<std::string>());
                if (it != j.end()) return Value::of(*it);
            }
            return Value::undefined(key.is_data() && key.data.is_string() ? key.data.get<std::string>() : "");
        }
        if ((j.is_array() || j.is_string()) && key.is_data() && is_int(key.data)) {
            // Negative indexes count from the end: with three items, -1 becomes 2, and -4 becomes
            // -1, which is still out of range. An index outside the range gives Undefined instead
            // of an error. Text is split into characters first, so an index does not land inside a
            // multibyte one.
            std::int64_t i = as_int(key.data);
            if (j.is_array()) {
                const auto n = static_cast<std::int64_t>(j.size());
                if (i < 0) i += n;
                if (i < 0 || i >= n) return Value::undefined();
                return Value::of(j[static_cast<std::size_t>(i)]);
            }
            const auto chars = utf8_chars(j.get_ref<const std::string &>());
            const auto n = static_cast<std::int64_t>(chars.size());
            if (i < 0) i += n;
            if (i < 0 || i >= n) return Value::undefined();
            return Value::of(chars[static_cast<std::size_t>(i)]);
        }
        // A text key on a string is looked up like an attribute, so s["upper"] equals s.upper.
        if (j.is_string() && key.is_data() && key.data.is_string()) return get_attr(obj, key.data.get<std::string>());
        return Value::undefined();
    }

    struct Args {
        std::vector<Value> positional;
        std::vector<std::pair<std::string, Value>> named;

        // Position comes first and the name second, so one lookup covers both ways of passing an
        // argument: join(", ") and join(d=", "). The pointer refers into this object and must not
        // outlive it. nullptr means that the argument was not given, which differs from an
        // explicit null.
        const Value *get(std::size_t index, std::string_view name) const {
            if (index < positional.size()) return &positional[index];
            for (const auto &[k, v] : named)
                if (k == name) return &v;
            return nullptr;
        }
    };

    // skip leaves out the callee or the filter's subject in args[0], which the caller evaluates
    // itself.
    Args eval_args(const Expr &e, std::size_t skip) {
        Args a;
        for (std::size_t i = skip; i < e.args.size(); ++i)
            a.positional.push_back(eval(*e.args[i]));
        for (const auto &[k, v] : e.kwargs)
            a.named.emplace_back(k, eval(*v));
        return a;
    }

    static std::string str_arg(const Args &a, std::size_t i, std::string_view name, std::string fallback) {
        const Value *v = a.get(i, name);
        return v ? to_str(*v) : fallback;
    }

    static std::int64_t int_arg(const Args &a, std::size_t i, std::string_view name, std::int64_t fallback) {
        const Value *v = a.get(i, name);
        if (!v) return fallback;
        if (!v->is_data() || !is_int(v->data))
            fail("'" + type_name(*v) + "' object cannot be interpreted as an integer");
        return as_int(v->data);
    }

    Value call(const Expr &e) {
        const Value callee = eval(*e.args[0]);
        // Arguments are evaluated before the callee's kind is tested, so an error in an argument
        // is reported ahead of "not callable".
        Args a = eval_args(e, 1);
        if (callee.kind == Value::Kind::Function) return call_function(callee.name, a);
        if (callee.kind == Value::Kind::Method) return call_method(callee, a);
        fail("'" + type_name(callee) + "' object is not callable");
    }

    Value call_function(const std::string &name, const Args &a) {
        if (name == "range") {
            std::int64_t start = 0, stop = 0, step = 1;
            // A single argument is the stop, as in Python; with two or three they are start, stop
            // and step. range(2, 8, 3) gives 2 and 5, since 8 itself is excluded.
            if (a.positional.size() == 1) {
                stop = int_arg(a, 0, "", 0);
            } else if (a.positional.size() >= 2) {
                start = int_arg(a, 0, "", 0);
                stop = int_arg(a, 1, "", 0);
                if (a.positional.size() >= 3) step = int_arg(a, 2, "", 1);
            } else {
                fail("range expected at least 1 argument, got 0");
            }
            if (step == 0) fail("range() arg 3 must not be zero");
            Json list = Json::array();
            for (std::int64_t i = start; step > 0 ? i < stop : i > stop; i += step) {
                // Tested for each element while the list grows, so a huge range stops at the item
                // limit before the rest is built.
                if (list.size() >= limits_.max_list_items) fail("range too large");
                budget_.charge(1);
                list.push_back(i);
            }
            return Value::of(std::move(list));
        }
        Json obj = Json::object();
        // dict and namespace collect their contents the same way: dicts among the positional
        // arguments are merged in order, then named arguments override equal keys, so dict(d, a=1)
        // is a copy of d with a set to 1.
        for (const auto &v : a.positional) {
            if (v.is_data() && v.data.is_object())
                for (auto it = v.data.begin(); it != v.data.end(); ++it)
                    obj[it.key()] = it.value();
        }
        for (const auto &[k, v] : a.named)
            obj[k] = to_json_value(v);
        // Called for its check alone, and the value it returns is dropped.
        checked_depth(Value::of(obj));
        if (name == "dict") return Value::of(std::move(obj));
        Value ns;
        ns.kind = Value::Kind::Namespace;
        ns.ns = std::make_shared<Json>(std::move(obj));
        return ns;
    }

    Value call_method(const Value &m, const Args &a) {
        const Json &self = m.data;
        if (self.is_object()) {
            if (m.name == "items") {
                Json list = Json::array();
                for (auto it = self.begin(); it != self.end(); ++it)
                    list.push_back(Json::array({it.key(), it.value()}));
                return Value::of(std::move(list));
            }
            if (m.name == "keys") {
                Json list = Json::array();
                for (auto it = self.begin(); it != self.end(); ++it)
                    list.push_back(it.key());
                return Value::of(std::move(list));
            }
            if (m.name == "values") {
                Json list = Json::array();
                for (auto it = self.begin(); it != self.end(); ++it)
                    list.push_back(it.value());
                return Value::of(std::move(list));
            }
            if (m.name == "get") {
                // A missing key gives the fallback, or null without one. So d.get("x") prints
                // None, while d.x for the same key prints nothing.
                const Value *key = a.get(0, "key");
                if (key && key->is_data() && key->data.is_string()) {
                    const auto it = self.find(key->data.get<std::string>());
                    if (it != self.end()) return Value::of(*it);
                }
                const Value *fallback = a.get(1, "default");
                return fallback ? *fallback : Value::of(nullptr);
            }
            fail("method '" + m.name + "' is not available in templates");
        }
        const std::string s = self.get<std::string>();
        if (m.name == "upper") return Value::of(ascii_upper(s));
        if (m.name == "lower") return Value::of(ascii_lower(s));
        if (m.name == "title") return Value::of(py_title(s));
        if (m.name == "capitalize") return Value::of(capitalize(s));
        if (m.name == "strip" || m.name == "lstrip" || m.name == "rstrip") {
            const Value *chars = a.get(0, "chars");
            std::optional<std::string> set;
            if (chars && !(chars->is_data() && chars->data.is_null())) set = to_str(*chars);
            if (m.name == "strip") return Value::of(python_strip(s, set));
            // One-sided strips reuse the two-sided one on a marked copy.
            const std::string both = python_strip(s, set);
            // The stripped text starts with the first character outside the set, so its first
            // occurrence in s is where the left strip ended. lstrip keeps the tail from there, and
            // rstrip keeps all up to the end of the match. For "  ab " the match is at 2: lstrip
            // gives "ab " and rstrip "  ab". Text that strips to nothing is answered first.
            if (both.empty()) return Value::of(std::string());
            const std::size_t at = s.find(both);
            return Value::of(m.name == "lstrip" ? s.substr(at) : s.substr(0, at + both.size()));
        }
        if (m.name == "startswith" || m.name == "endswith") {
            const std::string p = str_arg(a, 0, "prefix", "");
            const bool r = m.name == "startswith"
                               ? s.rfind(p, 0) == 0
                               : (s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0);
            return Value::of(r);
        }
        if (m.name == "replace") {
            const std::string from = str_arg(a, 0, "old", ""), to = str_arg(a, 1, "new", "");
            // A text has at most size + 1 places for a replacement, a number reached when from is
            // empty. Dividing the limit by the length of to checks that bound before anything is
            // built and without a product that could overflow.
            if (!to.empty() && (s.size() + 1) > budget_.max_bytes / to.size()) fail("template value too large");
            std::string result = replace_all(s, from, to, -1);
            budget_.check_text(result.size());
            return Value::of(std::move(result));
        }
        if (m.name == "split") {
            Json list = Json::array();
            const Value *sep = a.get(0, "sep");
            // Without a separator, a run of whitespace is one break and gives no empty parts: " a
            // b " gives a and b. With a separator, empty parts are kept, so "a,,b" split at the
            // comma gives a, an empty string and b. An empty separator is an error, since the
            // search would not move forward.
            if (!sep || (sep->is_data() && sep->data.is_null())) {
                std::string word;
                for (const char c : s) {
                    if (is_space(c)) {
                        if (!word.empty()) list.push_back(word);
                        word.clear();
                    } else {
                        word += c;
                    }
                }
                if (!word.empty()) list.push_back(word);
            } else {
                const std::string d = to_str(*sep);
                if (d.empty()) fail("empty separator");
                std::size_t start = 0;
                while (true) {
                    const auto at = s.find(d, start);
                    if (at == std::string::npos) {
                        list.push_back(s.substr(start));
                        break;
                    }
                    list.push_back(s.substr(start, at - start));
                    start = at + d.size();
                }
            }
            return Value::of(std::move(list));
        }
        fail("method '" + m.name + "' is not available in templates");
    }

    static std::string capitalize(const std::string &s) {
        // Lowers what follows the first byte, so "ABC" gives "Abc". If the text starts with a
        // multibyte character, the first byte is just a part of it, and ascii_upper leaves such a
        // byte alone.
        if (s.empty()) return s;
        std::string rest = ascii_lower(s.substr(1));
        return ascii_upper(s.substr(0, 1)) + rest;
    }

    static std::string replace_all(const std::string &s, const std::string &from, const std::string &to,
                                   std::int64_t count) {
        std::string out;
        // A negative count means no limit. With an empty from, "ab" and "-" give "-a-b-"; with a
        // count of 2 the last insertion is left out and the result is "-a-b". The text is split
        // into characters so that nothing is inserted inside a multibyte one.
        if (from.empty()) {
            // Python inserts the replacement between characters and at both ends.
            const auto chars = utf8_chars(s);
            std::int64_t done = 0;
            for (const auto &c : chars) {
                if (count < 0 || done < count) {
                    out += to;
                    ++done;
                }
                out += c;
            }
            if (count < 0 || done < count) out += to;
            return out;
        }
        std::size_t start = 0;
        std::int64_t done = 0;
        while (count < 0 || done < count) {
            const auto at = s.find(from, start);
            if (at == std::string::npos) break;
            out.append(s, start, at - start);
            out += to;
            // The search goes on behind the match, so matches do not overlap and inserted text is
            // not searched again: replacing "aa" by "b" in "aaa" gives "ba".
            start = at + from.size();
            ++done;
        }
        out.append(s, start);
        return out;
    }

    static Value length_of(const Value &v) {
        // An undefined value has length 0, in line with iterate, which finds no items in it.
        if (v.is_undefined()) return Value::of(0);
        if (!v.is_data()) fail("object of type '" + type_name(v) + "' has no len()");
        const Json &j = v.data;
        if (j.is_string()) return Value::of(static_cast<std::int64_t>(utf8_length(j.get_ref<const std::string &>())));
        if (j.is_array() || j.is_object()) return Value::of(static_cast<std::int64_t>(j.size()));
        fail("object of type '" + type_name(v) + "' has no len()");
    }

    Value attribute_of(const Value &item, const std::string &path) {
        // Follows a dotted path from the item: "address.0.city" takes the key address, then index
        // 0, then the key city. A part made of digits becomes an index, anything else a text key.
        Value cur = item;
        std::size_t start = 0;
        while (true) {
            const auto dot = path.find('.', start);
            const std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            // Stops at the first missing part and returns Undefined, because get_item would fail
            // on it. The map filter can then put its default in place.
            if (cur.is_undefined()) return cur;
            if (!part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
                cur = get_item(cur, Value::of(std::stoll(part)));
            else
                cur = get_item(cur, Value::of(part));
            if (dot == std::string::npos) return cur;
            start = dot + 1;
        }
    }

    Value sort_key(const Value &v, bool caseSensitive) {
        // Folds the case of the comparison key alone; the items that come out of a sort keep their
        // spelling. Values that are not text are compared as they are.
        if (!caseSensitive && v.is_data() && v.data.is_string())
            return Value::of(ascii_lower(v.data.get<std::string>()));
        return v;
    }

    Value apply_filter(const Expr &e) {
        const std::string &f = e.name;
        // Subject and arguments are evaluated before the filter name is looked at. A missing
        // variable arrives as Undefined without an error, and that is what makes default work.
        Value in = eval(*e.args[0]);
        Args a = eval_args(e, 1);

        if (f == "default" || f == "d") {
            const Value *fallback = a.get(0, "default_value");
            const Value *boolean = a.get(1, "boolean");
            const bool useFalsy = boolean && truthy(*boolean);
            // Without the second argument just an undefined value is replaced, so 0 and "" stay.
            // With it falsy values are replaced as well: ""|default("-", true) gives "-".
            if (in.is_undefined() || (useFalsy && !truthy(in))) return fallback ? *fallback : Value::of(std::string());
            return in;
        }
        if (f == "length" || f == "count") return length_of(in);
        if (f == "safe") {
            Value out = Value::of(Json(to_str(in)), true);
            return out;
        }
        // Turning a value into text keeps its mark, whereas the case filters below return unmarked
        // text.
        if (f == "string") return Value::of(to_str(in), in.safe);
        if (f == "tojson") {
            if (!in.is_data() && in.kind != Value::Kind::Namespace)
                fail("Object of type " + type_name(in) + " is not JSON serializable");
            std::string out;
            py_json_dump(to_json_value(in), out);
            // The text is complete JSON with its own escapes. The mark keeps the output step from
            // escaping its quotes once more, which would break it.
            return Value::of(out, true);
        }
        if (f == "escape" || f == "e") {
            if (in.safe) return in;
            return Value::of(html_escape(to_str(in)), true);
        }
        if (f == "upper") return Value::of(ascii_upper(to_str(in)));
        if (f == "lower") return Value::of(ascii_lower(to_str(in)));
        if (f == "title") return Value::of(py_title(to_str(in)));
        if (f == "capitalize") return Value::of(capitalize(to_str(in)));
        if (f == "trim") {
            const Value *chars = a.get(0, "chars");
            std::optional<std::string> set;
            if (chars && !(chars->is_data() && chars->data.is_null())) set = to_str(*chars);
            return Value::of(python_strip(to_str(in), set));
        }
        if (f == "replace") {
            const Value *count = a.get(2, "count");
            std::int64_t n = -1;
            if (count && count->is_data() && is_int(count->data)) n = as_int(count->data);
            const std::string from = str_arg(a, 0, "old", ""), to = str_arg(a, 1, "new", "");
            const std::string text = to_str(in);
            // The result is at most (len + 1) * len(new) + len bytes.
            if (!to.empty() && (text.size() + 1) > budget_.max_bytes / to.size()) {
                // The cheap bound was exceeded, so the matches are counted to get a closer size: a
                // long text with few matches may still fit. The count steps over whole matches
                // like replace_all does, and check_text refuses the size before the result is
                // built.
                std::size_t occurrences = 0;
                for (std::size_t at = from.empty() ? 0 : text.find(from); !from.empty() && at != std::string::npos;
                     at = text.find(from, at + from.size()))
                    ++occurrences;
                if (from.empty()) occurrences = text.size() + 1;
                budget_.check_text(text.size() + occurrences * to.size());
            }
            std::string result = replace_all(text, from, to, n);
            budget_.check_text(result.size());
            return Value::of(std::move(result));
        }
        if (f == "abs") {
            if (!in.is_data() || !is_num(in.data)) fail("bad operand type for abs(): '" + type_name(in) + "'");
            if (is_int(in.data)) {
                const std::int64_t x = as_int(in.data);
                if (x == std::numeric_limits<std::int64_t>::min()) fail("integer overflow");
                return Value::of(x < 0 ? -x : x);
            }
            return Value::of(std::fabs(in.data.get<double>()));
        }
        if (f == "int") {
            const Value *fallback = a.get(0, "default");
            const Value def = fallback ? *fallback : Value::of(0);
            // An undefined subject is an error here, while a value that cannot be converted, such
            // as null or a list, gives the default, which is 0 unless the template passes one.
            if (in.is_undefined()) fail("'" + in.name + "' is undefined");
            if (!in.is_data()) return def;
            const Json &j = in.data;
            if (j.is_boolean() || j.is_number_integer()) return Value::of(as_int(j));
            if (j.is_number_float()) {
                const double d = std::trunc(j.get<double>());
                // 9.2e18 lies just below 2^63, which is about 9.223e18, so the cast below stays in
                // range; a cast outside it is undefined in C++. Infinity, nan and larger values
                // give the default.
                if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return def;
                return Value::of(static_cast<std::int64_t>(d));
            }
            if (j.is_string()) {
                // Text is tried as an integer first, which keeps all digits of a large number, and
                // as a float second: "42" gives 42, "12.7" gives 12 and "abc" the default.
                if (auto i = parse_py_int(j.get<std::string>())) return Value::of(*i);
                if (auto d = parse_py_float(j.get<std::string>()); d && std::isfinite(*d) && std::fabs(*d) < 9.2e18)
                    return Value::of(static_cast<std::int64_t>(std::trunc(*d)));
            }
            return def;
        }
        if (f == "float") {
            const Value *fallback = a.get(0, "default");
            const Value def = fallback ? *fallback : Value::of(0.0);
            if (in.is_undefined()) fail("'" + in.name + "' is undefined");
            if (!in.is_data()) return def;
            const Json &j = in.data;
            if (is_num(j)) return Value::of(as_double(j));
            if (j.is_string())
                if (auto d = parse_py_float(j.get<std::string>())) return Value::of(*d);
            return def;
        }
        if (f == "round") {
            const std::int64_t precision = int_arg(a, 0, "precision", 0);
            const std::string method = str_arg(a, 1, "method", "common");
            if (!in.is_data() || !is_num(in.data)) fail("type " + type_name(in) + " doesn't define __round__ method");
            const double x = as_double(in.data);
            const double p = std::pow(10.0, static_cast<double>(precision));
            if (method == "common") {
                // Python's round keeps an int an int for non-negative precision.
                if (is_int(in.data) && precision >= 0) return Value::of(as_int(in.data));
                return Value::of(py_round(x, static_cast<int>(precision)));
            }
            // Shifts the wanted digits in front of the point and back again: 2.341 with precision
            // 2 becomes about 234.1, ceil makes it 235, and the result is 2.35. Both methods give
            // a float even for an integer.
            if (method == "ceil") return Value::of(std::ceil(x * p) / p);
            if (method == "floor") return Value::of(std::floor(x * p) / p);
            fail("method must be common, ceil or floor");
        }
        if (f == "first" || f == "last") {
            const auto items = elements(in);
            // An empty value gives Undefined instead of an error, so {{ []|first }} prints nothing
            // and default can follow.
            if (items.empty()) return Value::undefined();
            return f == "first" ? items.front() : items.back();
        }
        if (f == "list") {
            Json list = Json::array();
            for (const auto &v : elements(in))
                list.push_back(to_json_value(v));
            return Value::of(std::move(list));
        }
        if (f == "items") {
            if (in.is_undefined()) return Value::of(Json::array());
            if (!in.is_data() || !in.data.is_object()) fail("can only get item pairs from a mapping");
            // Builds the Method by hand and uses the dict method of that name, so d|items and
            // d.items() give the same pairs.
            Value m;
            m.kind = Value::Kind::Method;
            m.data = in.data;
            m.name = "items";
            return call_method(m, {});
        }
        if (f == "join") {
            const std::string sep = str_arg(a, 0, "d", "");
            const Value *attr = a.get(1, "attribute");
            std::string out;
            bool first = true;
            bool allSafe = true;
            for (const auto &v0 : elements(in)) {
                const Value v = attr ? attribute_of(v0, to_str(*attr)) : v0;
                if (!first) out += sep;
                first = false;
                std::string part = to_str(v);
                // out already holds the separator at this point, so the size is exact. As with ~,
                // the text so far is charged again for each part.
                budget_.check_text(out.size() + part.size());
                if (escape_ == TemplateEscape::JsonString && !v.safe) allSafe = false;
                out += part;
            }
            return Value::of(out, allSafe && in.safe);
        }
        if (f == "reverse") {
            if (in.is_data() && in.data.is_string()) {
                auto chars = utf8_chars(in.data.get_ref<const std::string &>());
                std::string out;
                for (auto it = chars.rbegin(); it != chars.rend(); ++it)
                    out += *it;
                return Value::of(out);
            }
            Json list = Json::array();
            auto items = elements(in);
            for (auto it = items.rbegin(); it != items.rend(); ++it)
                list.push_back(to_json_value(*it));
            return Value::of(std::move(list));
        }
        if (f == "sum") {
            const Value *attr = a.get(0, "attribute");
            const Value *start = a.get(1, "start");
            Value total = start ? *start : Value::of(0);
            for (const auto &v0 : elements(in)) {
                const Value v = attr ? attribute_of(v0, to_str(*attr)) : v0;
                // Adds with the template's own +, so integers and floats mix and an overflow is an
                // error. Because the start is 0 unless given, summing text or lists needs a start
                // of the same type.
                total = arith("+", total, v, budget_);
            }
            return total;
        }
        if (f == "map") {
            // Index 99 lies behind any usual argument list, so get goes on to search by name. This
            // makes attribute and default keyword arguments, and map("name") is refused.
            const Value *attr = a.get(99, "attribute");
            if (!attr) fail("map supports only attribute=");
            const Value *fallback = a.get(99, "default");
            Json list = Json::array();
            for (const auto &v0 : elements(in)) {
                Value v = attribute_of(v0, to_str(*attr));
                if (v.is_undefined() && fallback) v = *fallback;
                list.push_back(to_json_value(v));
            }
            return Value::of(std::move(list));
        }
        if (f == "sort" || f == "unique" || f == "min" || f == "max") {
            const bool reverse = f == "sort" && a.get(0, "reverse") && truthy(*a.get(0, "reverse"));
            // The options sit at different positions: sort takes reverse, case_sensitive and
            // attribute, the other three take case_sensitive and attribute. Text is compared
            // without regard to ASCII case unless case_sensitive is true.
            const std::size_t csIndex = f == "sort" ? 1 : 0;
            const bool caseSensitive = a.get(csIndex, "case_sensitive") && truthy(*a.get(csIndex, "case_sensitive"));
            const Value *attr = a.get(f == "sort" ? 2 : 1, "attribute");
            auto items = elements(in);
            auto key = [&](const Value &v) {
                return sort_key(attr ? attribute_of(v, to_str(*attr)) : v, caseSensitive);
            };
            if (f == "unique") {
                // The first item with a given key stays, in its place: ["b", "a", "B"] gives b and
                // a. The keys seen so far are searched one by one with equal, so 1 and 1.0 count
                // as duplicates.
                std::vector<Value> seen;
                Json list = Json::array();
                for (const auto &v : items) {
                    const Value k = key(v);
                    if (std::any_of(seen.begin(), seen.end(), [&](const Value &s) { return equal(s, k); })) continue;
                    seen.push_back(k);
                    list.push_back(to_json_value(v));
                }
                return Value::of(std::move(list));
            }
            // Being stable, the sort leaves items with equal keys in their old order, so min
            // returns the first of several smallest ones. Items without a common order, such as a
            // number and a string, make compare throw, and the error passes out through the sort.
            std::stable_sort(items.begin(), items.end(),
                             [&](const Value &x, const Value &y) { return compare(key(x), key(y), "<") < 0; });
            if (f == "min") return items.empty() ? Value::undefined() : items.front();
            if (f == "max") {
                if (items.empty()) return Value::undefined();
                // Python's max keeps the first of equal largest items.
                std::size_t best = items.size() - 1;
                // Walks back from the end over items whose keys are equal. ["B", "a", "b"] sorts
                // to a, B, b; the last two are equal without regard to case, so best moves from 2
                // to 1 and B is returned.
                while (best > 0 && compare(key(items[best - 1]), key(items[best]), "<") == 0)
                    --best;
                return items[best];
            }
            if (reverse) {
                // Sorting again from high to low, in place of reversing the list, keeps items with
                // equal keys in their original order, as Python's reverse=True does.
                std::stable_sort(items.begin(), items.end(),
                                 [&](const Value &x, const Value &y) { return compare(key(x), key(y), "<") > 0; });
            }
            Json list = Json::array();
            for (const auto &v : items)
                list.push_back(to_json_value(v));
            return Value::of(std::move(list));
        }
        if (f == "dictsort") {
            if (!in.is_data() || !in.data.is_object()) fail("dictsort expects a mapping");
            const bool caseSensitive = a.get(0, "case_sensitive") && truthy(*a.get(0, "case_sensitive"));
            const bool byValue = str_arg(a, 1, "by", "key") == "value";
            const bool reverse = a.get(2, "reverse") && truthy(*a.get(2, "reverse"));
            std::vector<std::pair<std::string, Json>> pairs;
            for (auto it = in.data.begin(); it != in.data.end(); ++it)
                pairs.emplace_back(it.key(), it.value());
            std::stable_sort(pairs.begin(), pairs.end(), [&](const auto &x, const auto &y) {
                // Sorts by key unless by is "value". Text is folded in either role unless
                // case_sensitive is set. Turning the comparison around for reverse leaves pairs
                // with equal keys in their former order.
                const Value kx = sort_key(byValue ? Value::of(x.second) : Value::of(x.first), caseSensitive);
                const Value ky = sort_key(byValue ? Value::of(y.second) : Value::of(y.first), caseSensitive);
                const int c = compare(kx, ky, "<");
                return reverse ? c > 0 : c < 0;
            });
            Json list = Json::array();
            for (auto &[k, v] : pairs)
                list.push_back(Json::array({k, v}));
            return Value::of(std::move(list));
        }
        fail("no filter named '" + f + "'");
    }

    bool apply_test(const Expr &e) {
        const std::string &t = e.name;
        const Value v = eval(*e.args[0]);
        Args a = eval_args(e, 1);
        const Json &j = v.data;
        const bool data = v.is_data();
        if (t == "defined") return !v.is_undefined();
        if (t == "undefined") return v.is_undefined();
        if (t == "none") return data && j.is_null();
        if (t == "boolean") return data && j.is_boolean();
        if (t == "true") return data && j.is_boolean() && j.get<bool>();
        if (t == "false") return data && j.is_boolean() && !j.get<bool>();
        // A JSON boolean is not a number type, so true fails the integer test but passes number,
        // because is_num includes booleans.
        if (t == "integer") return data && j.is_number_integer();
        if (t == "float") return data && j.is_number_float();
        if (t == "number") return data && is_num(j);
        if (t == "string") return data && j.is_string();
        if (t == "mapping") return (data && j.is_object()) || v.kind == Value::Kind::Namespace;
        if (t == "sequence") return v.is_undefined() || (data && (j.is_array() || j.is_string() || j.is_object()));
        if (t == "iterable") return v.is_undefined() || (data && (j.is_array() || j.is_string() || j.is_object()));
        if (t == "lower" || t == "upper") {
            const std::string s = to_str(v);
            bool cased = false;
            for (const char c : s) {
                // Characters other than ASCII letters have no say, but at least one letter is
                // needed: "a1" is lower, while "12" is neither lower nor upper.
                if (!ascii_alpha(c)) continue;
                cased = true;
                if (t == "lower" && c >= 'A' && c <= 'Z') return false;
                if (t == "upper" && c >= 'a' && c <= 'z') return false;
            }
            return cased;
        }
        if (t == "even" || t == "odd" || t == "divisibleby") {
            if (!data || !is_num(j)) fail("unsupported operand type for %: '" + type_name(v) + "'");
            // even and odd are divisibility by 2. The remainder comes from the template's own %,
            // so a zero divisor is an error and -3 counts as odd, with a remainder of 1.
            const Value divisor =
                t == "divisibleby" ? (a.get(0, "num") ? *a.get(0, "num") : Value::of(1)) : Value::of(2);
            const Value mod = arith("%", v, divisor, budget_);
            const bool zero = !truthy(mod);
            return t == "odd" ? !zero : zero;
        }
        const Value *other = a.get(0, "other");
        const Value rhs = other ? *other : Value::undefined();
        if (t == "eq" || t == "equalto" || t == "==") return equal(v, rhs);
        if (t == "ne" || t == "!=") return !equal(v, rhs);
        if (t == "sameas") {
            if (!data || !rhs.is_data()) return v.kind == rhs.kind && v.ns == rhs.ns;
            return (j.is_null() || j.is_boolean()) && j.type() == rhs.data.type() && j == rhs.data;
        }
        if (t == "in") return contains(a.get(0, "seq") ? *a.get(0, "seq") : Value::undefined(), v);
        // The ordering tests are left. compare runs once, and the test name decides how its sign
        // is read.
        const int c = compare(v, rhs, t.c_str());
        if (t == "lt" || t == "<") return c < 0;
        if (t == "le" || t == "<=") return c <= 0;
        if (t == "gt" || t == ">") return c > 0;
        if (t == "ge" || t == ">=") return c >= 0;
        fail("no test named '" + t + "'");
    }

    // Items of an iterable, charged against the work budget.
    std::vector<Value> elements(const Value &v) {
        // Each walk over a list is charged anew, so looping over the same 100 items ten times
        // costs 1000 units.
        auto out = iterate(v);
        budget_.charge(out.size());
        return out;
    }

    // Values a template builds may not nest deeper than its own syntax could.
    Value checked_depth(Value v) {
        // Returns the value so that it can wrap an expression. Without this check a loop that runs
        // "set ns.x = [ns.x]" could build a list deep enough to exhaust the stack in py_repr,
        // which recurses.
        const auto limit = static_cast<std::size_t>(limits_.max_nesting);
        if (nesting_depth(to_json_value(v), limit) > limit) fail("template value nested too deeply");
        return v;
    }

    TemplateEscape escape_;
    const TemplateLimits &limits_;
    Budget budget_;
    // The innermost scope is last. The first one holds the context and what is set outside loops;
    // a running loop adds one for the time of an iteration.
    std::vector<std::unordered_map<std::string, Value>> scopes_;
    std::size_t iterations_ = 0;
    int depth_ = 0;
};

} // namespace

TemplateEngine::TemplateEngine(TemplateEscape escape, TemplateLimits limits) : escape_(escape), limits_(limits) {}

TemplateEngine::~TemplateEngine() = default;

void TemplateEngine::add_template(const std::string &name, std::string_view source) {
    // The lexer keeps a view into src, so this copy has to live until run has returned; the tokens
    // own their text after that.
    std::string src(source);
    // Jinja drops one trailing newline of the source.
    if (!src.empty() && src.back() == '\n') {
        // One line end is removed and no more, whether it is \n or \r\n, so a source that closes
        // with a blank line still prints one line break.
        src.pop_back();
        if (!src.empty() && src.back() == '\r') src.pop_back();
    }
    Lexer lexer(src);
    Parser parser(lexer.run(), limits_.max_nesting);
    // In C++17 the right side of an assignment is evaluated first, so a source that fails to parse
    // leaves the stored templates untouched. A second template under the same name replaces the
    // first.
    templates_[name] = std::shared_ptr<Node>(parser.parse_template());
}

std::string TemplateEngine::render(const std::string &name, const Json &context) const {
    const auto it = templates_.find(name);
    if (it == templates_.end()) throw TemplateError("template not found: " + name);
    // The stored tree is read and not changed, and the state of the render lives in this local
    // object, so one template can be rendered many times with separate budgets. When a render
    // fails, the exception leaves no partial output behind.
    Renderer renderer(escape_, limits_, context);
    return renderer.run(*it->second);
}

} // namespace qiro::agent::receipts
