// Command-line parsing shared by the subcommands: positional arguments,
// "--name value" / "--name=value" options and flags, and value checks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace brixtool {

struct OptionSpec {
    const char* name;      // with its dashes, e.g. "--size"
    const char* shortName; // e.g. "-o", or nullptr
    bool takesValue;
};

struct ParsedArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values; // by long name; flags map to ""

    bool has(const std::string& name) const { return values.count(name) != 0; }
    std::string get(const std::string& name) const
    {
        auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    }
};

// Parses args against specs; "-" alone is positional (standard input).
bool parseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs, ParsedArgs* out,
               std::string* error);

// "WxH" with both sides in 1..maxSide.
bool parseSize(const std::string& text, uint32_t maxSide, uint32_t* width, uint32_t* height, std::string* error);

// True when text ends with suffix (given in lower case), ignoring case.
bool endsWithNoCase(const std::string& text, const char* suffix);

// A decimal integer in [lo, hi].
bool parseInteger(const std::string& text, int64_t lo, int64_t hi, int64_t* value);

// A finite decimal number in (lo, hi].
bool parseNumber(const std::string& text, double lo, double hi, double* value);

} // namespace brixtool
