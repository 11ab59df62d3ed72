/*
 * Splits command arguments into positional ones and named values checked against a table of
 * OptionSpec. It also parses sizes, integers and numbers with strict range checks. The number
 * parsers write their output only on success.
 */
#include "options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace brixtool {

bool parseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs, ParsedArgs* out,
               std::string* error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Anything not starting with '-', or only one character long, is positional. So "-" means
        // standard input, while "-5" is taken as an option.
        if (arg.size() < 2 || arg[0] != '-') {
            out->positional.push_back(arg);
            continue;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        const size_t eq = arg.find('=');
        // Only long options split at '='; "-o=x" is looked up whole and fails as unknown.
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& s : specs)
            if (name == s.name || (s.shortName && name == s.shortName)) spec = &s;
        if (!spec) {
            *error = "unknown option " + name;
            return false;
        }
        if (spec->takesValue && !inlineValue) {
            if (i + 1 >= args.size()) {
                *error = std::string(spec->name) + " needs a value";
                return false;
            }
            // The next argument becomes the value even if it starts with '-'.
            value = args[++i];
        } else if (!spec->takesValue && inlineValue) {
            *error = std::string(spec->name) + " takes no value";
            return false;
        }
        // A repeated option keeps its last value.
        out->values[spec->name] = value;
    }
    return true;
}

bool endsWithNoCase(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower((unsigned char)text[text.size() - n + i]) != suffix[i]) return false;
    return true;
}

bool parseInteger(const std::string& text, int64_t lo, int64_t hi, int64_t* value)
{
    // A limit of 18 characters keeps strtoll within range, and only digits after an optional '-'
    // pass, so "+5", " 5" and a lone "-" are refused.
    if (text.empty() || text.size() > 18) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9') return false;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v < lo || v > hi) return false;
    *value = v;
    return true;
}

bool parseNumber(const std::string& text, double lo, double hi, double* value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // lo is exclusive and hi inclusive. Trailing text, out-of-range results, "inf" and "nan" are
    // refused.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || !(v > lo) || v > hi) return false;
    *value = v;
    return true;
}

bool parseSize(const std::string& text, uint32_t maxSide, uint32_t* width, uint32_t* height, std::string* error)
{
    // Splits at the first 'x' or 'X': "640x480" gives 640 by 480, while "640x" fails on its empty
    // height.
    const size_t x = text.find_first_of("xX");
    int64_t w = 0, h = 0;
    if (x == std::string::npos || !parseInteger(text.substr(0, x), 1, maxSide, &w) ||
        !parseInteger(text.substr(x + 1), 1, maxSide, &h)) {
        *error = "bad size '" + text + "': expected WxH with each side from 1 to " + std::to_string(maxSide);
        return false;
    }
    *width = uint32_t(w);
    *height = uint32_t(h);
    return true;
}

} // namespace brixtool
