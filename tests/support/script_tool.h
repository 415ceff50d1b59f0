#pragma once
// Runs this build's vidlark-script as a process and captures what it wrote.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vidlark::test {

struct ToolOutcome {
    int code;  // the exit code, -1 when the process did not exit by itself
    std::string out;
    std::string err;
};

inline std::string ReadWholeFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// `arg` as one word of a shell command.
inline std::string ShellQuote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// `env` holds env(1) words placed before the tool: "NAME=VALUE", "-u", "NAME".
inline ToolOutcome RunScriptTool(const std::vector<std::string>& args,
                                 const std::vector<std::string>& env = {}) {
    TempDir dir;
    std::string cmd = "env";
    for (const std::string& e : env) {
        cmd += " " + ShellQuote(e);
    }
    cmd += " " + ShellQuote((BinDir() / ".." / "tools-bin" / "vidlark-script").string());
    for (const std::string& a : args) {
        cmd += " " + ShellQuote(a);
    }
    cmd += " >" + ShellQuote((dir / "out").string()) + " 2>" + ShellQuote((dir / "err").string());
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(dir / "out"),
            ReadWholeFile(dir / "err")};
}

}  // namespace vidlark::test
