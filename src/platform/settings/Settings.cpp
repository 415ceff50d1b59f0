/*
 * Keeps the settings file in memory as a map of sections to raw value texts. The constructor reads
 * it once through Load, and Save writes it back as a whole after each change. Getters and writers
 * lock mutex_ and then call Raw or Put, which rely on that lock being held. Values are stored
 * escaped or hex-encoded by ini_text and decoded on read. Save writes a synced temporary file next
 * to the target and renames it over the target.
 */
#include "platform/settings/Settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/utf.h"
#include "platform/settings/ini_text.h"

namespace vidlark {
namespace {

// Loops because write may take fewer bytes than asked; any error returns false, and fsync makes
// the data durable before the rename that follows.
bool WriteAllAndSync(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
}

// Replaces `file` as a whole, so a crash never leaves half a settings file behind.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& data) {
    std::error_code ec;
    // Errors are ignored here: a folder that could not be made shows up as mkstemp failing.
    std::filesystem::create_directories(file.parent_path(), ec);
    // mkstemp fills in the XXXXXX in place, so tmp must be a writable buffer; keeping it in the
    // file's own folder keeps the rename within one file system.
    std::string tmp = file.string() + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return false;
    const bool written = WriteAllAndSync(fd, data);
    const bool closed = ::close(fd) == 0;
    // Only a complete, synced and closed file is renamed over the target; on any failure the
    // temporary file is removed and the old file stays as it was.
    if (written && closed && ::rename(tmp.c_str(), file.c_str()) == 0)
        return true;
    ::unlink(tmp.c_str());
    return false;
}

}  // namespace

Settings::Settings(std::filesystem::path file) : file_(std::move(file)) {
    Load();
}

// Example: with XDG_CONFIG_HOME unset and HOME=/home/u, the base is /home/u/.config; with both
// unusable there is no default.
std::optional<std::filesystem::path> Settings::DefaultFile() {
    std::filesystem::path base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // Relative XDG paths are invalid and must be ignored.
    if (config && config[0] == '/') {
        base = config;
    } else if (home && home[0] == '/') {
        base = std::filesystem::path(home) / ".config";
    } else {
        return std::nullopt;
    }
    return base / "Quorvane" / "Vidlark.ini";
}

Settings& Settings::Instance() {
    // An empty path stands in when there is no default; Load and Save then skip the disk, so the
    // instance lives in memory only.
    static Settings instance(DefaultFile().value_or(std::filesystem::path()));
    return instance;
}

void Settings::Load() {
    if (file_.empty())
        return;
    // A missing or unreadable file leaves sections_ empty; a readable one replaces them as a whole
    // with the parsed content.
    std::ifstream in(file_, std::ios::binary);
    if (!in)
        return;
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    sections_ = ini::Parse(content);
}

bool Settings::Save() const {
    // unsaved_ is set on every save attempt, including when there is no file, so later Put calls
    // know the disk lags and write even unchanged values; it is mutable because Save is const.
    unsaved_ = file_.empty() || !WriteFileAtomically(file_, ini::Format(sections_));
    return !unsaved_;
}

std::optional<std::string> Settings::Raw(std::u16string_view section,
                                         std::u16string_view name) const {
    const auto s = sections_.find(U8(section));
    if (s == sections_.end())
        return std::nullopt;
    const auto v = s->second.find(U8(name));
    if (v == s->second.end())
        return std::nullopt;
    return v->second;
}

bool Settings::Put(std::u16string_view section, std::u16string_view name, std::string raw) {
    // operator[] creates the section and name when they are missing, so the value is kept in
    // memory even when the save below fails.
    std::string& value = sections_[U8(section)][U8(name)];
    // The windows write back dozens of unchanged values when they close; rewriting and
    // syncing the whole file for each would make every exit wait on the disk.
    if (value == raw && !unsaved_)
        return true;
    value = std::move(raw);
    // Runs with the calling writer's lock still held, so no other write can slip in between the
    // change and the file.
    return Save();
}

int Settings::GetInt(std::u16string_view section, std::u16string_view name, int def) const {
    std::lock_guard lock(mutex_);
    // A stored value that ParseInt rejects gives the default, just like a missing one.
    const auto raw = Raw(section, name);
    if (!raw)
        return def;
    return ini::ParseInt(*raw).value_or(def);
}

std::u16string Settings::GetString(std::u16string_view section, std::u16string_view name,
                                   std::u16string_view def) const {
    std::lock_guard lock(mutex_);
    const auto raw = Raw(section, name);
    if (!raw)
        return std::u16string(def);
    // The stored form, whether written by EscapeValue or by hand, is unescaped and then converted
    // from UTF-8.
    return U16(ini::Unescape(*raw));
}

std::optional<std::vector<std::uint8_t>> Settings::GetBinary(std::u16string_view section,
                                                             std::u16string_view name) const {
    std::lock_guard lock(mutex_);
    const auto raw = Raw(section, name);
    if (!raw)
        return std::nullopt;
    // nullopt also covers a value that is present but not in the hex: form, so callers cannot tell
    // it from a missing one.
    return ini::DecodeBytes(*raw);
}

bool Settings::WriteInt(std::u16string_view section, std::u16string_view name, int value) {
    std::lock_guard lock(mutex_);
    // Integers are stored in plain decimal, which ParseInt reads back.
    return Put(section, name, std::to_string(value));
}

bool Settings::WriteString(std::u16string_view section, std::u16string_view name,
                           std::u16string_view value) {
    std::lock_guard lock(mutex_);
    return Put(section, name, ini::EscapeValue(U8(value)));
}

bool Settings::WriteBinary(std::u16string_view section, std::u16string_view name,
                           const std::vector<std::uint8_t>& value) {
    std::lock_guard lock(mutex_);
    return Put(section, name, ini::EncodeBytes(value));
}

bool Settings::Remove(std::u16string_view section, std::u16string_view name) {
    std::lock_guard lock(mutex_);
    const auto s = sections_.find(U8(section));
    // Removing a value that is not there counts as success and skips the disk; an emptied section
    // stays in memory, but Format leaves it out of the file.
    if (s == sections_.end() || s->second.erase(U8(name)) == 0)
        return true;
    return Save();
}

}  // namespace vidlark
