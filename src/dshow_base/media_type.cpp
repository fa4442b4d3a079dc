#include "dshow_base/media_type.h"

#include <cstdlib>
#include <cstring>

namespace halvec {

namespace {

void zeroType(AM_MEDIA_TYPE& type) { std::memset(&type, 0, sizeof(type)); }

}  // namespace

CMediaType::CMediaType() { zeroType(*this); }

CMediaType::CMediaType(const AM_MEDIA_TYPE& other)
{
    zeroType(*this);
    Set(other);
}

CMediaType::CMediaType(const CMediaType& other) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(other)) {}

CMediaType& CMediaType::operator=(const CMediaType& other)
{
    if (this != &other)
        Set(other);
    return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other)
{
    if (this != &other)
        Set(other);
    return *this;
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& other)
{
    if (&other == this)
        return S_OK;
    Clear();
    return CopyMediaType(this, &other);
}

void CMediaType::Clear()
{
    FreeMediaType(*this);
    zeroType(*this);
}

BYTE* CMediaType::AllocFormatBuffer(ULONG size)
{
    if (pbFormat) {
        CoTaskMemFree(pbFormat);
        pbFormat = nullptr;
        cbFormat = 0;
    }
    if (size == 0)
        return nullptr;
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (!block)
        return nullptr;
    std::memset(block, 0, size);
    pbFormat = block;
    cbFormat = size;
    return block;
}

bool CMediaType::IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }

bool CMediaType::IsPartiallySpecified() const
{
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(subtype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}

bool CMediaType::MatchesPartial(const AM_MEDIA_TYPE& partial) const
{
    if (!IsEqualGUID(partial.majortype, GUID_NULL) && !IsEqualGUID(partial.majortype, majortype))
        return false;
    if (!IsEqualGUID(partial.subtype, GUID_NULL) && !IsEqualGUID(partial.subtype, subtype))
        return false;
    if (!IsEqualGUID(partial.formattype, GUID_NULL)) {
        if (!IsEqualGUID(partial.formattype, formattype))
            return false;
        if (partial.cbFormat != 0) {
            if (partial.cbFormat != cbFormat || !partial.pbFormat || !pbFormat)
                return false;
            if (std::memcmp(partial.pbFormat, pbFormat, cbFormat) != 0)
                return false;
        }
    }
    return true;
}

bool CMediaType::operator==(const CMediaType& other) const
{
    if (!IsEqualGUID(majortype, other.majortype) || !IsEqualGUID(subtype, other.subtype) ||
        !IsEqualGUID(formattype, other.formattype) || cbFormat != other.cbFormat) {
        return false;
    }
    if (cbFormat == 0)
        return true;
    if (!pbFormat || !other.pbFormat)
        return pbFormat == other.pbFormat;
    return std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0;
}

void FreeMediaType(AM_MEDIA_TYPE& type)
{
    if (type.pbFormat) {
        CoTaskMemFree(type.pbFormat);
        type.pbFormat = nullptr;
    }
    type.cbFormat = 0;
    if (type.pUnk) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

void DeleteMediaType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return;
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src)
{
    if (!dst || !src)
        return E_POINTER;
    *dst = *src;
    dst->pbFormat = nullptr;
    dst->cbFormat = 0;
    if (src->cbFormat != 0 && src->pbFormat) {
        dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
        if (!dst->pbFormat) {
            zeroType(*dst);
            return E_OUTOFMEMORY;
        }
        std::memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
        dst->cbFormat = src->cbFormat;
    }
    if (dst->pUnk)
        dst->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src)
{
    if (!src)
        return nullptr;
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!type)
        return nullptr;
    if (FAILED(CopyMediaType(type, src))) {
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

const VIDEOINFOHEADER* VideoInfo(const AM_MEDIA_TYPE& type)
{
    if (!IsEqualGUID(type.formattype, FORMAT_VideoInfo) || !type.pbFormat || type.cbFormat < sizeof(VIDEOINFOHEADER)) {
        return nullptr;
    }
    return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
}

const VIDEOINFOHEADER2* VideoInfo2(const AM_MEDIA_TYPE& type)
{
    if (!IsEqualGUID(type.formattype, FORMAT_VideoInfo2) || !type.pbFormat ||
        type.cbFormat < sizeof(VIDEOINFOHEADER2)) {
        return nullptr;
    }
    return reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
}

const BITMAPINFOHEADER* VideoBitmapHeader(const AM_MEDIA_TYPE& type)
{
    if (const VIDEOINFOHEADER* vih = VideoInfo(type))
        return &vih->bmiHeader;
    if (const VIDEOINFOHEADER2* vih2 = VideoInfo2(type))
        return &vih2->bmiHeader;
    return nullptr;
}

std::uint32_t DibImageSize(LONG width, LONG height, WORD bitCount)
{
    if (width < 0)
        return 0;
    const std::uint64_t rowBits = static_cast<std::uint64_t>(width) * bitCount;
    const std::uint64_t stride = (rowBits + 31) / 32 * 4;
    const std::uint64_t rows = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(height)));
    const std::uint64_t bytes = stride * rows;
    return bytes > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(bytes);
}

}  // namespace halvec
