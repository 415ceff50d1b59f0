#include "platform/mpv/LibrarySearch.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace vidlark::mpvlib {
namespace {

// The first bytes of an ELF file: enough for its identification, type and machine, which sit
// at the same places in 32- and 64-bit files.
struct ElfStart {
    unsigned char ident[EI_NIDENT];
    std::uint16_t type;
    std::uint16_t machine;
};

bool ReadElfStart(const char* file, ElfStart& out) {
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool read = ::read(fd, &out, sizeof out) == static_cast<ssize_t>(sizeof out);
    ::close(fd);
    return read && std::memcmp(out.ident, ELFMAG, SELFMAG) == 0;
}

// The program's own identification; without its file, the word size and byte order it was
// built for, with any machine.
const ElfStart& OwnElfStart() {
    static const ElfStart own = [] {
        ElfStart e{};
        if (ReadElfStart("/proc/self/exe", e))
            return e;
        e.ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
        const std::uint16_t one = 1;
        e.ident[EI_DATA] =
            *reinterpret_cast<const unsigned char*>(&one) == 1 ? ELFDATA2LSB : ELFDATA2MSB;
        e.machine = EM_NONE;
        return e;
    }();
    return own;
}

// The folders dlopen of this program searches before and after its cache: LD_LIBRARY_PATH,
// run paths, the system's library folders (on Debian also the multiarch ones).
std::vector<std::string> LoaderFolders() {
    std::vector<std::string> folders;
    void* self = ::dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
    if (!self)
        return folders;
    Dl_serinfo size{};
    if (::dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        // Dl_serinfo ends in an array: the loader fills a buffer of the size it asked for.
        auto buffer = std::make_unique<std::max_align_t[]>(
            (size.dls_size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
        auto* info = reinterpret_cast<Dl_serinfo*>(buffer.get());
        *info = size;
        if (::dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
            for (unsigned i = 0; i < info->dls_cnt; ++i)
                folders.emplace_back(info->dls_serpath[i].dls_name);
        }
    }
    ::dlclose(self);
    return folders;
}

// glibc's cache format (ld.so.cache "1.1"), as ldconfig writes it in the host's byte order.
constexpr char kCacheMagic[] = "glibc-ld.so.cache1.1";
constexpr std::size_t kCacheHeaderSize = 48;  // magic, counts, flags, extension offset
constexpr std::size_t kCacheEntrySize = 24;   // flags, key, value, os version, hwcap

std::uint32_t ReadU32(const std::string& data, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, data.data() + at, sizeof v);
    return v;
}

// The text at `offset` of the cache, or none when it does not end inside the file.
const char* CacheText(const std::string& data, std::uint32_t offset) {
    if (offset >= data.size() ||
        std::memchr(data.data() + offset, '\0', data.size() - offset) == nullptr)
        return nullptr;
    return data.data() + offset;
}

}  // namespace

bool IsLibraryForThisMachine(const std::string& file) {
    ElfStart e{};
    if (!ReadElfStart(file.c_str(), e) || e.type != ET_DYN)
        return false;
    const ElfStart& own = OwnElfStart();
    return e.ident[EI_CLASS] == own.ident[EI_CLASS] && e.ident[EI_DATA] == own.ident[EI_DATA] &&
           (own.machine == EM_NONE || e.machine == own.machine);
}

std::vector<std::string> CachedLibraryFiles(const std::filesystem::path& cacheFile,
                                            const std::string& name) {
    std::vector<std::string> files;
    std::ifstream in(cacheFile, std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (data.size() < kCacheHeaderSize || data.compare(0, sizeof kCacheMagic - 1, kCacheMagic) != 0)
        return files;
    // The entries and the strings after them must fit in the file.
    const std::uint64_t count = ReadU32(data, sizeof kCacheMagic - 1);
    const std::uint64_t strings = ReadU32(data, sizeof kCacheMagic - 1 + 4);
    if (kCacheHeaderSize + count * kCacheEntrySize + strings > data.size())
        return files;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t entry = kCacheHeaderSize + i * kCacheEntrySize;
        const char* key = CacheText(data, ReadU32(data, entry + 4));
        const char* value = CacheText(data, ReadU32(data, entry + 8));
        if (key && value && name == key)
            files.emplace_back(value);
    }
    return files;
}

std::string FindLibraryFile(const std::string& name) {
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return IsLibraryForThisMachine(name) ? name : std::string();
    for (const std::string& folder : LoaderFolders()) {
        std::string file = folder + '/' + name;
        if (IsLibraryForThisMachine(file))
            return file;
    }
    for (std::string& file : CachedLibraryFiles("/etc/ld.so.cache", name)) {
        if (IsLibraryForThisMachine(file))
            return file;
    }
    return {};
}

}  // namespace vidlark::mpvlib
