#pragma once
// The window a page test puts its page into, in a COM apartment; tests skip without a display.

#include <gtest/gtest.h>

#include "dshow_base/dshow_platform.h"

namespace halvec::test {

class PageFrameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        parent_ = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        if (!parent_)
            GTEST_SKIP() << "no display for windows";
    }
    void TearDown() override
    {
        if (parent_)
            DestroyWindow(parent_);
        CoUninitialize();
    }

    HWND parent_ = nullptr;
};

}  // namespace halvec::test
