#pragma once
// The user's settings: one INI file per user with sections of named integers, texts and raw
// bytes. Every write that changes a value goes to disk at once (temp file + rename); reads
// never fail but fall back to the caller's default. Safe to use from any thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidlark {

class Settings {
public:
    // Reads `file` now; a missing or unreadable file starts empty.
    explicit Settings(std::filesystem::path file);
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The program's own file: $XDG_CONFIG_HOME/Quorvane/Vidlark.ini (default ~/.config).
    static std::optional<std::filesystem::path> DefaultFile();
    // The process-wide instance on DefaultFile() (an unknown home leaves it in memory only).
    static Settings& Instance();

    const std::filesystem::path& file() const { return file_; }

    int GetInt(std::u16string_view section, std::u16string_view name, int def) const;
    std::u16string GetString(std::u16string_view section, std::u16string_view name,
                             std::u16string_view def) const;
    std::optional<std::vector<std::uint8_t>> GetBinary(std::u16string_view section,
                                                       std::u16string_view name) const;

    // False when the file could not be written; the value is kept in memory all the same.
    bool WriteInt(std::u16string_view section, std::u16string_view name, int value);
    bool WriteString(std::u16string_view section, std::u16string_view name,
                     std::u16string_view value);
    bool WriteBinary(std::u16string_view section, std::u16string_view name,
                     const std::vector<std::uint8_t>& value);
    bool Remove(std::u16string_view section, std::u16string_view name);

private:
    using Section = std::map<std::string, std::string>;  // name -> raw value text
    std::optional<std::string> Raw(std::u16string_view section, std::u16string_view name) const;
    bool Put(std::u16string_view section, std::u16string_view name, std::string raw);
    void Load();
    bool Save() const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::map<std::string, Section> sections_;
    // The last save failed: the file lags behind the values in memory.
    mutable bool unsaved_ = false;
};

}  // namespace vidlark
