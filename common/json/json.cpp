#include "common/json/json.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qiro::common::json {

namespace {

std::string strippedNlohmannMessage(const char *what) {
    std::string message = what;
    // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
    if (!message.empty() && message.front() == '[') {
        const auto end = message.find("] ");
        if (end != std::string::npos) message.erase(0, end + 2);
    }
    return message;
}

// Builds the document itself so it can reject what nlohmann's DOM parser
// would accept silently: duplicate keys (last wins there), deep nesting and
// numbers that overflow to infinity.
class StrictSax {
public:
    explicit StrictSax(Json &root) : m_root(root) {}

    bool null() {
        add(Json(nullptr));
        return true;
    }
    bool boolean(bool v) {
        add(Json(v));
        return true;
    }
    bool number_integer(Json::number_integer_t v) {
        add(Json(v));
        return true;
    }
    bool number_unsigned(Json::number_unsigned_t v) {
        add(Json(v));
        return true;
    }
    bool number_float(Json::number_float_t v, const Json::string_t &text) {
        if (!std::isfinite(v)) fail("number " + text + " is out of range", currentPath());
        add(Json(v));
        return true;
    }
    bool string(Json::string_t &v) {
        add(Json(std::move(v)));
        return true;
    }
    bool binary(Json::binary_t &v) {
        add(Json::binary(std::move(v)));
        return true;
    }

    bool start_object(std::size_t) {
        open(Json::object());
        return true;
    }
    bool key(Json::string_t &k) {
        Frame &frame = m_frames.back();
        if (!frame.keys.insert(k).second) fail("duplicate key \"" + k + "\"", pathOf(m_frames.size()));
        frame.key = std::move(k);
        return true;
    }
    bool end_object() {
        m_frames.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        open(Json::array());
        return true;
    }
    bool end_array() {
        m_frames.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &ex) {
        const std::string message = strippedNlohmannMessage(ex.what());
        if (message.find("; expected end of input") != std::string::npos) {
            const auto at = message.find(" at line ");
            const auto colon = message.find(':', at == std::string::npos ? 0 : at);
            std::string where;
            if (at != std::string::npos && colon != std::string::npos)
                where = " (" + message.substr(at + 4, colon - at - 4) + ")";
            throw JsonError("invalid JSON: trailing text after the value" + where);
        }
        throw JsonError("invalid JSON: " + message);
    }

private:
    struct Frame {
        Json *container;
        std::string segment; // path step that leads to this container
        std::unordered_set<std::string> keys;
        std::string key;
    };

    [[noreturn]] static void fail(const std::string &what, const std::string &path) {
        throw JsonError("invalid JSON: " + what + " at " + path);
    }

    std::string pathOf(std::size_t frames) const {
        std::string path = "$";
        for (std::size_t i = 0; i < frames; ++i)
            path += m_frames[i].segment;
        return path;
    }

    // Path of the value being added now.
    std::string currentPath() const { return pathOf(m_frames.size()) + nextSegment(); }

    std::string nextSegment() const {
        if (m_frames.empty()) return {};
        const Frame &top = m_frames.back();
        if (top.container->is_object()) return "." + top.key;
        return "[" + std::to_string(top.container->size()) + "]";
    }

    Json *add(Json value) {
        if (m_frames.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Frame &top = m_frames.back();
        if (top.container->is_object()) {
            auto &object = top.container->get_ref<Json::object_t &>();
            // Keys are unique (checked in key()), so append without a lookup.
            auto &entries = static_cast<std::vector<std::pair<const std::string, Json>> &>(object);
            entries.emplace_back(top.key, std::move(value));
            return &entries.back().second;
        }
        auto &array = top.container->get_ref<Json::array_t &>();
        array.push_back(std::move(value));
        return &array.back();
    }

    void open(Json container) {
        if (m_frames.size() >= static_cast<std::size_t>(kMaxDepth))
            fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels", currentPath());
        std::string segment = nextSegment();
        Json *added = add(std::move(container));
        m_frames.push_back(Frame{added, std::move(segment), {}, {}});
    }

    Json &m_root;
    std::vector<Frame> m_frames;
};

// Object keys in UTF-8 byte order (std::string compares as unsigned bytes)
// at every level, each value moved rather than copied.
void sortInPlace(Json &value) {
    if (value.is_array()) {
        for (Json &item : value)
            sortInPlace(item);
        return;
    }
    if (!value.is_object()) return;
    using Entry = std::pair<const std::string, Json>;
    auto &entries = static_cast<std::vector<Entry> &>(value.get_ref<Json::object_t &>());
    for (Entry &entry : entries)
        sortInPlace(entry.second);
    const auto byKey = [](const Entry &a, const Entry &b) { return a.first < b.first; };
    if (std::is_sorted(entries.begin(), entries.end(), byKey)) return;
    std::vector<Entry *> order;
    order.reserve(entries.size());
    for (Entry &entry : entries)
        order.push_back(&entry);
    std::sort(order.begin(), order.end(), [&](const Entry *a, const Entry *b) { return byKey(*a, *b); });
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (Entry *entry : order)
        sorted.emplace_back(entry->first, std::move(entry->second));
    entries.swap(sorted);
}

std::string dumpChecked(const Json &value, int indent) {
    try {
        return value.dump(indent, ' ', false, Json::error_handler_t::strict);
    } catch (const nlohmann::json::exception &e) {
        throw JsonError("cannot write JSON: " + strippedNlohmannMessage(e.what()));
    }
}

} // namespace

Json parseStrict(std::string_view text) {
    Json root;
    StrictSax sax(root);
    try {
        Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true, false);
    } catch (const nlohmann::json::exception &e) {
        throw JsonError("invalid JSON: " + strippedNlohmannMessage(e.what()));
    }
    return root;
}

Json parseStrict(const QByteArray &text) {
    return parseStrict(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

std::string dumpOrdered(const Json &value) { return dumpChecked(value, -1); }

std::string dumpSorted(const Json &value) { return dumpSorted(Json(value)); }

std::string dumpSorted(Json &&value) {
    sortInPlace(value);
    return dumpChecked(value, -1);
}

std::string dumpPretty(const Json &value, int indent) { return dumpChecked(value, indent); }

std::string typeName(const Json &value) {
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer";
    case Json::value_t::number_float: return "float";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    case Json::value_t::binary: return "binary";
    case Json::value_t::discarded: break;
    }
    return "invalid";
}

const Json *findMember(const Json &obj, std::string_view key) {
    if (!obj.is_object())
        throw JsonError("expected an object to read key \"" + std::string(key) + "\", got " + typeName(obj));
    const auto it = obj.find(std::string(key));
    return it == obj.end() ? nullptr : &*it;
}

const Json &requireMember(const Json &obj, std::string_view key) {
    const Json *member = findMember(obj, key);
    if (!member) throw JsonError("missing key \"" + std::string(key) + "\"");
    return *member;
}

namespace detail {

std::string keyLabel(std::string_view key) { return "key \"" + std::string(key) + "\""; }

void throwTypeError(const Json &value, std::string_view what, std::string_view expected) {
    std::string got = typeName(value);
    // Scalars are safe to show; strings may hold secrets.
    if (value.is_number() || value.is_boolean()) got += " " + value.dump();
    throw JsonError(std::string(what) + ": expected " + std::string(expected) + ", got " + got);
}

void throwRangeError(const Json &value, std::string_view what) {
    throw JsonError(std::string(what) + ": value " + value.dump() + " is out of range");
}

} // namespace detail

} // namespace qiro::common::json
