// The scan every subcommand's arguments go through, in the library so that the subcommands run
// in-process (the fuzz targets) as they run in the tool.

#include <string>

#include "datatool/commands/commands.hpp"

namespace nq::data {

std::string scanArguments(const Arguments& arguments, std::initializer_list<std::string_view> flags,
                          std::initializer_list<std::string_view> valued, ParsedArguments& parsed) {
    auto among = [](std::initializer_list<std::string_view> names, const std::string& a) {
        for (std::string_view n : names) {
            if (n == a) return true;
        }
        return false;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (among(flags, a)) {
            parsed.options[a] = "";
        } else if (among(valued, a)) {
            if (i + 1 >= arguments.size()) return a + " needs a value";
            parsed.options[a] = arguments[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option " + a;
        } else {
            parsed.files.push_back(a);
        }
    }
    return {};
}

}  // namespace nq::data
