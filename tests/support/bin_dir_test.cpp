// The test binaries find the program folder when run by hand, without the ctest environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace vidlark::test {
namespace {

namespace fs = std::filesystem;

// Sets or clears VIDLARK_BIN_DIR for the life of the object.
class BinDirVariable {
public:
    // Keeps any value the variable had before the change, so the destructor can put it back. An
    // empty optional unsets the variable instead of setting it.
    explicit BinDirVariable(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("VIDLARK_BIN_DIR")) {
            saved_ = old;
        }
        if (value) {
            setenv("VIDLARK_BIN_DIR", value->c_str(), 1);
        } else {
            unsetenv("VIDLARK_BIN_DIR");
        }
    }
    // Puts back the value saved at construction, or unsets the variable if it had none, so one
    // test's setting does not carry over into later tests.
    ~BinDirVariable() {
        if (saved_) {
            setenv("VIDLARK_BIN_DIR", saved_->c_str(), 1);
        } else {
            unsetenv("VIDLARK_BIN_DIR");
        }
    }
    // Copying is deleted so that only one object restores the variable.
    BinDirVariable(const BinDirVariable&) = delete;
    BinDirVariable& operator=(const BinDirVariable&) = delete;

private:
    std::optional<std::string> saved_;
};

TEST(TestSupport, BinDirIsTheBuiltProgramFolderUnlessTheVariableSaysOtherwise) {
    TempDir other;
    // Runs once with the variable absent and once with it set to an empty string. Both times
    // BinDir must fall back to the built program folder, which holds "vidlark" and "Kestos.qzd".
    for (const std::optional<std::string>& unset : {std::optional<std::string>(), {""}}) {
        BinDirVariable variable(unset);
        const fs::path dir = BinDir();
        EXPECT_TRUE(fs::is_regular_file(dir / "vidlark")) << dir;
        EXPECT_TRUE(fs::is_regular_file(dir / "Kestos.qzd")) << dir;
    }
    // When the variable names an existing folder, BinDir must return that path unchanged.
    BinDirVariable variable(other.path().string());
    EXPECT_EQ(BinDir(), other.path());
}

}  // namespace
}  // namespace vidlark::test
