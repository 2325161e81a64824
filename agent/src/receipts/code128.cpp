#include "receipts/code128.h"

#include <array>

namespace qiro::agent::receipts {
namespace {

// Bar and space widths of every symbol value, from the standard's table.
constexpr std::array<const char *, 107> kPatterns = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

constexpr int kStartB = 104;
constexpr int kStop = 106;
constexpr int kQuietModules = 10;

} // namespace

std::optional<std::vector<int>> code128_symbol_values(std::string_view content) {
    if (content.empty()) return std::nullopt;
    std::vector<int> values;
    values.reserve(content.size() + 3);
    values.push_back(kStartB);
    long long sum = kStartB;
    long long position = 1;
    for (const char ch : content) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c > 0x7E) return std::nullopt;
        const int v = c - 32;
        values.push_back(v);
        sum = (sum + position * v) % 103;
        ++position;
    }
    values.push_back(static_cast<int>(sum % 103));
    values.push_back(kStop);
    return values;
}

std::optional<std::vector<std::uint8_t>> encode_code128(std::string_view content) {
    const auto values = code128_symbol_values(content);
    if (!values) return std::nullopt;
    std::vector<std::uint8_t> modules(kQuietModules, 0);
    modules.reserve(11 * content.size() + 55);
    for (const int v : *values) {
        std::uint8_t bar = 1;
        for (const char *w = kPatterns[static_cast<std::size_t>(v)]; *w; ++w) {
            modules.insert(modules.end(), static_cast<std::size_t>(*w - '0'), bar);
            bar ^= 1;
        }
    }
    modules.insert(modules.end(), kQuietModules, 0);
    return modules;
}

} // namespace qiro::agent::receipts
