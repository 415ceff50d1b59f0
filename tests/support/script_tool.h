#pragma once
// Runs this build's vidlark-script as a process and captures what it wrote.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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

// The tool as a process of its own whose standard error is read while it runs, for tests that
// act on it meanwhile (a signal). Its standard output is dropped.
class ToolProcess {
public:
    // `env` holds NAME=VALUE settings added to this process's environment.
    explicit ToolProcess(const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {}) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string tool = (BinDir() / ".." / "tools-bin" / "vidlark-script").string();
        std::vector<std::string> words = {tool};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<std::string> vars;
        for (char** e = environ; *e; ++e) {
            const std::string var = *e;
            bool replaced = false;
            for (const std::string& setting : env)
                replaced = replaced || var.substr(0, var.find('=') + 1) ==
                                           setting.substr(0, setting.find('=') + 1);
            if (!replaced)
                vars.push_back(var);
        }
        vars.insert(vars.end(), env.begin(), env.end());
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 2);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            close(fds[0]);
            std::vector<char*> argv;
            for (std::string& w : words)
                argv.push_back(w.data());
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (std::string& v : vars)
                envp.push_back(v.data());
            envp.push_back(nullptr);
            execve(tool.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        close(fds[1]);
        err_fd_ = fds[0];
        fcntl(err_fd_, F_SETFL, O_NONBLOCK);
    }
    ~ToolProcess() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (err_fd_ >= 0)
            close(err_fd_);
    }
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Whether its standard error holds `text` within `limit`.
    bool WaitForError(const std::string& text, std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (err_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= until || !ReadSome())
                return err_.find(text) != std::string::npos;
        }
        return true;
    }
    void Signal(int sig) { kill(pid_, sig); }
    // Its exit code once it has ended by itself within `limit`, -1 when a signal ended it;
    // nothing when it is still running then (it is killed).
    std::optional<int> Wait(std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until)
                return std::nullopt;
            ReadSome();
        }
        ended_ = true;
        while (ReadSome()) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& err() const { return err_; }

private:
    // Reads what has come within a short while; false at the end of the stream.
    bool ReadSome() {
        pollfd p{err_fd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            return !ended_;
        char buffer[4096];
        const ssize_t n = read(err_fd_, buffer, sizeof buffer);
        if (n > 0) {
            err_.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        return n < 0 && errno == EAGAIN;
    }

    pid_t pid_ = -1;
    int err_fd_ = -1;
    bool ended_ = false;
    std::string err_;
};

}  // namespace vidlark::test
