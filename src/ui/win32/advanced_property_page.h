#pragma once
// The advanced page: conversion gain, sharpening strength and denoise level, all camera options.

#include "ui/win32/mui_property_page.h"
#include "ui/win32/page_controls.h"

namespace halvec {

class CAdvancedPropertyPage : public CMuiPropertyPage {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* result);

    HRESULT OnActivate() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    template <class Page>
    friend CUnknown* CreatePageInstance(IUnknown* outer, HRESULT* result);
    explicit CAdvancedPropertyPage(IUnknown* outer);

    void Refresh();
    // The model offers the third conversion gain (HDR).
    bool HasHdrGain();
    void OnSlider(HWND slider);
};

}  // namespace halvec
