#pragma once
// A handler whose behaviour a test gives as a function; every call is logged with its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/flashkit/FlashKit.h"

namespace vidlark::test {

struct CallLog {
    std::vector<std::string> calls;  // "name:url"
};

struct TestHandler {
    std::string name;
    CallLog* log = nullptr;
    std::function<HRESULT(const std::u16string& url, IFlashStream** slot, HFPC handle)> act;

    static HRESULT Thunk(const char16_t* url, IFlashStream** slot, HFPC handle, std::intptr_t user);
    std::uint32_t AddTo(HFPC handle) {
        return FPC_AddOnLoadExternalResourceHandlerW(handle, &Thunk,
                                                     reinterpret_cast<std::intptr_t>(this));
    }
};

// Writes an FLV of that many seconds with video and sound, made by ffmpeg; false when that
// failed. The tiny one lasts half a second.
bool MakeFlv(const std::filesystem::path& path, double seconds);
bool MakeTinyFlv(const std::filesystem::path& path);

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FPC_AttachToProcess());
        handle = FPC_LoadRegisteredOCX();
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override {
        FPC_UnloadCode(handle);
        FPC_DetachFromProcess();
    }
    HFPC handle = nullptr;
    CallLog log;
};

}  // namespace vidlark::test
