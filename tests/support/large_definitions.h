#pragma once
// Large script window definitions of the shapes that cost time or memory out of proportion to
// their size once: each loads its window in time proportional to its bytes or not at all.
#include <string>
#include <vector>

namespace vidlark::test {

struct LargeDefinition {
    const char* what;
    std::string windowName;
    std::string xml;  // ASCII
};

// `scale` 1 gives the full sizes (about 1 MB at most); smaller scales keep each shape.
inline std::vector<LargeDefinition> LargeDefinitions(double scale = 1.0) {
    const auto n = [scale](int full) { return static_cast<int>(full * scale); };
    const auto page = [](const std::string& name, const std::string& controls) {
        return "<Pages><Page Name=\"" + name + "\"><Controls>" + controls +
               "</Controls></Page></Pages>";
    };
    std::vector<LargeDefinition> out;

    // Every button both a group's manager and a member of every earlier group.
    std::string radios;
    for (int i = 0; i < n(4000); ++i) {
        radios += "<RadioButton Name=\"a\" RadioManager=\"a\"/>";
    }
    out.push_back({"radio buttons of one name, each naming the others as manager", "R",
                   "<Window Name=\"R\">" + page("P", radios) + "</Window>"});

    // Each unknown element is noted, with the page it is in.
    std::string unknown;
    for (int i = 0; i < n(5000); ++i) {
        unknown += "<u/>";
    }
    out.push_back(
        {"a long page name and unknown elements", "U",
         "<Window Name=\"U\">" + page(std::string(n(100000), 'p'), unknown) + "</Window>"});

    std::string attributes;
    for (int i = 0; i < n(50000); ++i) {
        attributes += " a" + std::to_string(i) + "=\"value\"";
    }
    out.push_back({"one element with many attributes", "A",
                   "<Window Name=\"A\"" + attributes + ">" + page("P", "<Label/>") + "</Window>"});

    const std::string longName(n(500000), 'w');
    std::string labels;
    for (int i = 0; i < n(60000); ++i) {
        labels += "<Label/>";
    }
    out.push_back({"a long window name and many labels", longName,
                   "<Window Name=\"" + longName + "\">" + page("P", labels) + "</Window>"});

    // One group of many members, on a page that is not shown (so no widgets are made).
    std::string members = "<RadioButton Name=\"m\"/>";
    for (int i = 0; i < n(100000); ++i) {
        members += "<RadioButton RadioManager=\"m\"/>";
    }
    out.push_back({"one radio group of many members on a hidden page", "G",
                   "<Window Name=\"G\"><Pages><Page Name=\"P\"><Controls><Label/></Controls>"
                   "</Page><Page Name=\"Q\"><Controls>" +
                       members + "</Controls></Page></Pages></Window>"});
    return out;
}

// A site script whose GetVideoUrl opens the definition file `xmlPath` (a path without "]]")
// and closes the window from its "_Init" handler; the address it returns is win.Open's result.
inline std::string OpenAndCloseScript(const std::string& xmlPath, const std::string& windowName) {
    return "local name = [[" + windowName +
           "]]\n"
           "_G['On_' .. name .. '_Init'] = function() _G[name].Window:Close(7) end\n"
           "function GetVideoUrl(u) return L'' .. win.Open([[" +
           xmlPath + "]]) end\n";
}

}  // namespace vidlark::test
