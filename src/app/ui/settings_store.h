#pragma once
// The integer settings that the dialogs of this folder remember (notice check boxes, the tip
// of the day). The application installs its settings file at start; until then, and in tests
// that install nothing, values live in memory for the run.
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace vidlark::ui {

class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    virtual int GetInt(std::u16string_view section, std::u16string_view name, int def) const = 0;
    virtual bool WriteInt(std::u16string_view section, std::u16string_view name, int value) = 0;
};

// Wraps any settings class with GetInt and WriteInt of the same shape (vidlark::Settings).
template <class S>
class SettingsStoreAdapter : public ISettingsStore {
public:
    explicit SettingsStoreAdapter(S& settings) : settings_(settings) {}
    int GetInt(std::u16string_view section, std::u16string_view name, int def) const override {
        return settings_.GetInt(section, name, def);
    }
    bool WriteInt(std::u16string_view section, std::u16string_view name, int value) override {
        return settings_.WriteInt(section, name, value);
    }

private:
    S& settings_;
};

class MemorySettingsStore : public ISettingsStore {
public:
    int GetInt(std::u16string_view section, std::u16string_view name, int def) const override;
    bool WriteInt(std::u16string_view section, std::u16string_view name, int value) override;
    // How many writes reached the store (tests tell "written 0" from "never written").
    int WriteCount() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::u16string, std::u16string>, int> values_;
    int writes_ = 0;
};

// The store in use (a process-wide memory store until one is installed).
ISettingsStore& CurrentSettingsStore();
// Installs `store` (nullptr: the memory store again) and returns the one it replaces.
ISettingsStore* SetSettingsStore(ISettingsStore* store);

}  // namespace vidlark::ui
