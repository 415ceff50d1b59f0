#pragma once
// One page of a script window: its subpages (owned) and its controls (owned by the window).
#include <memory>
#include <string>
#include <vector>

namespace vidlark::script::dialogs {

class CWndControl;

struct DialogPage {
    std::u16string name;
    std::vector<std::unique_ptr<DialogPage>> pages;
    std::vector<CWndControl*> controls;
};

}  // namespace vidlark::script::dialogs
