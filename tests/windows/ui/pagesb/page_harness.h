#pragma once
// Puts one page on a camera in a window: site, connection, activation, and the helpers the
// tests drive its controls with. Message boxes the page opens are answered by a timer of this
// thread, which keeps their texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dshow_base/com_ptr.h"
#include "dshow_base/class_factory.h"
#include "../../dshow_base/fake_page_site.h"
#include "../../dshow_base/page_frame_fixture.h"

namespace halvec::test {

class PageHarness : public PageFrameFixture {
protected:
    // Creates the page through its class's creator and activates it on the object.
    void Open(CreatorFn creator, IUnknown* object);
    void Close();
    void TearDown() override;

    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    std::wstring Text(int id) const;
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    bool Checked(int id) const;
    void Click(int id);
    void SetText(int id, const wchar_t* text);
    // Enter pressed in a control, as the keyboard delivers it.
    void PressEnter(int id) { SendMessageW(Item(id), WM_KEYDOWN, VK_RETURN, 0); }
    int SliderPos(int id) const;
    int SliderMax(int id) const;
    // Moves a trackbar as the user does: position, then the scroll notification.
    void MoveSlider(int id, int position);
    // The next name dialog gets this text typed and OK pressed.
    void TypeNameNext(const wchar_t* name);
    // Message boxes answered so far (their texts).
    std::vector<std::wstring> TakeMessageBoxes();

    ComPtr<IPropertyPage> page_;
    FakePageSite site_{0x0409};
    HWND dialog_ = nullptr;
};

}  // namespace halvec::test
