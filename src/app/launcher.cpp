// What the user starts. When an instance of the program already runs for this user, it brings
// that instance's window to the front and ends, before anything of the program's hundreds of
// libraries is loaded; otherwise it becomes the program itself, which makes the full check.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/instance_client.h"

namespace {

// The program beside this launcher (a build), else where it is installed.
std::filesystem::path ProgramPath() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto beside = self.parent_path() / VIDLARK_PROGRAM_NAME;
        if (::access(beside.c_str(), X_OK) == 0)
            return beside;
    }
    return std::filesystem::path(VIDLARK_PROGRAM_DIR) / VIDLARK_PROGRAM_NAME;
}

}  // namespace

int main(int argc, char** argv) {
    (void)argc;
    if (const auto folder = vidlark::InstanceFolder()) {
        const auto socket = vidlark::InstanceSocketPath(*folder, vidlark::kInstanceName);
        // Nobody listening: the program starts and checks again under its start-up lock.
        if (vidlark::HandOverToInstance(socket, vidlark::InstanceAnswerLimitMs()) !=
            vidlark::HandOver::None)
            return 0;
    }
    const std::string program = ProgramPath().string();
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "vidlark: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
