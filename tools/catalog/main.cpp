// vidlark-catalog: builds catalog files from SQL sources and shows the scripts inside them.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_builder.h"

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  vidlark-catalog build SOURCE.sql OUTPUT [--depfile FILE]\n"
    "      run the SQL of SOURCE into a new database OUTPUT; script('a.lua', ...) in the SQL\n"
    "      gives the scrambled script blob of those files (relative to SOURCE's folder)\n"
    "  vidlark-catalog extract CATALOG SITE\n"
    "      write the descrambled script of SITE (name or row id) to standard output\n"
    "  vidlark-catalog list CATALOG\n"
    "      list the sites: row id, script size in bytes, name\n";

// Usage errors exit with 2, kept apart from failures, which exit with 1.
int Usage() {
    std::cerr << kUsage;
    return 2;
}

int Build(const std::vector<std::string_view>& args) {
    // Takes exactly SOURCE OUTPUT, or those followed by --depfile FILE; the flag must be third.
    if (args.size() != 2 && !(args.size() == 4 && args[2] == "--depfile"))
        return Usage();
    const auto inputs = vidlark::catalog::BuildCatalog(args[0], args[1]);
    // The depfile is written only after BuildCatalog returned, so a failed build writes none.
    if (args.size() == 4)
        vidlark::catalog::WriteDepfile(args[3], args[1], inputs);
    return 0;
}

int Extract(const std::vector<std::string_view>& args) {
    if (args.size() != 2)
        return Usage();
    const auto script = vidlark::catalog::ExtractScript(args[0], args[1]);
    if (!script.empty())  // an empty script may have no buffer at all
        std::fwrite(script.data(), 1, script.size(), stdout);
    // A failed flush, such as a full disk under redirected output, gives exit code 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int List(const std::vector<std::string_view>& args) {
    if (args.size() != 1)
        return Usage();
    for (const auto& site : vidlark::catalog::ListSites(args[0])) {
        // One tab-separated line per site, in row id order.
        std::cout << site.rowid << '\t' << site.scriptBytes << '\t' << site.name << '\n';
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    const std::string_view command = argv[1];
    const std::vector<std::string_view> args(argv + 2, argv + argc);
    // Anything a command throws is printed with the tool's name and gives 1; an unknown command
    // falls through to Usage.
    try {
        if (command == "build")
            return Build(args);
        if (command == "extract")
            return Extract(args);
        if (command == "list")
            return List(args);
        if (command == "--help" || command == "-h") {
            std::cout << kUsage;
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "vidlark-catalog: " << e.what() << '\n';
        return 1;
    }
    return Usage();
}
