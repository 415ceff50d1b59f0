#pragma once
// The language steps of start-up and shut-down: "Language.xml" from the program folder.
#include <filesystem>
#include <optional>
#include <utility>

#include "app/startup_hooks.h"
#include "app/ui/language_file.h"

namespace vidlark::ui {

class LanguageStartupHooks : public IStartupHooks {
public:
    explicit LanguageStartupHooks(std::optional<std::filesystem::path> programFolder)
        : folder_(std::move(programFolder)) {}

    void LoadLanguageFile() override { loaded_ = folder_ ? ui::LoadLanguageFile(*folder_) : 0; }
    void UnloadLanguage() override { UnloadLanguageFile(); }

    // 1 when the last start-up installed a language file.
    int Loaded() const { return loaded_; }

private:
    std::optional<std::filesystem::path> folder_;
    int loaded_ = 0;
};

}  // namespace vidlark::ui
