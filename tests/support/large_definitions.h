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

enum class LargeShape {
    // Every button both a group's manager and a member of every earlier group.
    RadioButtonsOfOneName,
    // Each unknown element is noted, with the page it is in.
    LongPageNameAndUnknownElements,
    OneElementWithManyAttributes,
    LongWindowNameAndManyLabels,
    // A few radio buttons of one name and many members of their groups, on a page that is not
    // shown (so no widgets are made): memberships in proportion to the buttons.
    FewRadioGroupsOfManyMembers,
};

// `scale` 1 gives the full size (about 1 MB at most); other scales keep the shape.
inline LargeDefinition MakeLargeDefinition(LargeShape shape, double scale = 1.0) {
    const auto n = [scale](int full) { return static_cast<int>(full * scale); };
    const auto page = [](const std::string& name, const std::string& controls) {
        return "<Pages><Page Name=\"" + name + "\"><Controls>" + controls +
               "</Controls></Page></Pages>";
    };
    switch (shape) {
        case LargeShape::RadioButtonsOfOneName: {
            std::string radios;
            for (int i = 0; i < n(4000); ++i) {
                radios += "<RadioButton Name=\"a\" RadioManager=\"a\"/>";
            }
            return {"radio buttons of one name, each naming the others as manager", "R",
                    "<Window Name=\"R\">" + page("P", radios) + "</Window>"};
        }
        case LargeShape::LongPageNameAndUnknownElements: {
            std::string unknown;
            for (int i = 0; i < n(5000); ++i) {
                unknown += "<u/>";
            }
            return {
                "a long page name and unknown elements", "U",
                "<Window Name=\"U\">" + page(std::string(n(100000), 'p'), unknown) + "</Window>"};
        }
        case LargeShape::OneElementWithManyAttributes: {
            std::string attributes;
            for (int i = 0; i < n(50000); ++i) {
                attributes += " a" + std::to_string(i) + "=\"value\"";
            }
            return {"one element with many attributes", "A",
                    "<Window Name=\"A\"" + attributes + ">" + page("P", "<Label/>") + "</Window>"};
        }
        case LargeShape::LongWindowNameAndManyLabels: {
            const std::string longName(n(500000), 'w');
            std::string labels;
            for (int i = 0; i < n(60000); ++i) {
                labels += "<Label/>";
            }
            return {"a long window name and many labels", longName,
                    "<Window Name=\"" + longName + "\">" + page("P", labels) + "</Window>"};
        }
        case LargeShape::FewRadioGroupsOfManyMembers: {
            std::string members;
            for (int i = 0; i < 10; ++i) {
                members += "<RadioButton Name=\"m\"/>";
            }
            for (int i = 0; i < n(100000); ++i) {
                members += "<RadioButton RadioManager=\"m\"/>";
            }
            return {"ten radio buttons of one name and many members on a hidden page", "G",
                    "<Window Name=\"G\"><Pages><Page Name=\"P\"><Controls><Label/></Controls>"
                    "</Page><Page Name=\"Q\"><Controls>" +
                        members + "</Controls></Page></Pages></Window>"};
        }
    }
    return {};
}

// Every shape, in the order of LargeShape.
inline std::vector<LargeDefinition> LargeDefinitions(double scale = 1.0) {
    std::vector<LargeDefinition> out;
    for (LargeShape shape :
         {LargeShape::RadioButtonsOfOneName, LargeShape::LongPageNameAndUnknownElements,
          LargeShape::OneElementWithManyAttributes, LargeShape::LongWindowNameAndManyLabels,
          LargeShape::FewRadioGroupsOfManyMembers}) {
        out.push_back(MakeLargeDefinition(shape, scale));
    }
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
