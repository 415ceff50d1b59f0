#pragma once
// Processes seen through /proc: whether one ended, what it holds open, which the test started.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vidlark::test {

// A process that has ended, reaped or not (nothing reaps an orphan here).
inline bool Ended(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto paren = stat.rfind(')');
    return paren == std::string::npos || stat.compare(paren, 3, ") Z") == 0;
}

// How many entries a folder of /proc has: open descriptors ("self/fd"), threads ("self/task").
inline int CountEntries(const std::string& procFolder) {
    std::error_code error;
    int n = 0;
    for (std::filesystem::directory_iterator it("/proc/" + procFolder, error), end;
         !error && it != end; it.increment(error))
        ++n;
    return n;
}

// What the descriptors of process `pid` lead to.
inline std::vector<std::string> OpenFiles(int pid) {
    std::vector<std::string> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error)) {
        std::error_code unread;
        files.push_back(std::filesystem::read_symlink(it->path(), unread).string());
    }
    return files;
}

// The children of this process named `name` that have not ended.
inline std::vector<int> RunningChildren(const std::string& name) {
    std::vector<int> pids;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
         it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (entry.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(it->path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2)
            continue;
        if (stat.substr(open + 1, close - open - 1) == name.substr(0, 15) && parent == ::getpid() &&
            state != 'Z')
            pids.push_back(std::stoi(entry));
    }
    return pids;
}

}  // namespace vidlark::test
