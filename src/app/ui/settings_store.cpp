/*
 * Keeps settings in a mutex-guarded map and chooses the process-wide store. That is an atomic
 * pointer to an installed store, or a memory store created on first use while none is installed.
 * Stores are not owned, so an installed one must outlive its use.
 */
#include "app/ui/settings_store.h"

#include <atomic>

namespace vidlark::ui {

int MemorySettingsStore::GetInt(std::u16string_view section, std::u16string_view name,
                                int def) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find({std::u16string(section), std::u16string(name)});
    return it == values_.end() ? def : it->second;
}

bool MemorySettingsStore::WriteInt(std::u16string_view section, std::u16string_view name,
                                   int value) {
    std::lock_guard lock(mutex_);
    values_[{std::u16string(section), std::u16string(name)}] = value;
    // Counts every write, even one that repeats the stored value.
    ++writes_;
    return true;
}

int MemorySettingsStore::WriteCount() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

namespace {
MemorySettingsStore& FallbackStore() {
    static MemorySettingsStore store;
    return store;
}
std::atomic<ISettingsStore*> g_store{nullptr};
}  // namespace

ISettingsStore& CurrentSettingsStore() {
    ISettingsStore* s = g_store.load();
    return s ? *s : FallbackStore();
}

ISettingsStore* SetSettingsStore(ISettingsStore* store) {
    ISettingsStore* old = g_store.exchange(store);
    // Callers can restore with the returned pointer either way, since passing back the memory
    // store's address acts like nullptr.
    return old ? old : &FallbackStore();
}

}  // namespace vidlark::ui
