#pragma once
// The faces the filter and its pins both answer QueryInterface with, each run in the order both
// ask after it.

#include "camera_face/ferrux_interfaces.h"
#include "dshow/am_camera_control_impl.h"
#include "dshow/am_video_proc_amp_impl.h"
#include "dshow/camera_control_impl.h"
#include "dshow/interface_table.h"
#include "dshow/video_proc_amp_impl.h"

namespace halvec {

// The camera's own interfaces up to ST4 guiding.
template <class Owner>
inline constexpr InterfaceEntry<Owner> kCameraFaces[] = {
    {IID_IFerrux, FaceOf<IFerrux>},
    {IID_IFerruxStillImage, FaceOf<IFerruxStillImage>},
    {IID_IFerruxInternal, FaceOf<IFerruxInternal>},
    {IID_IFerruxSerialNumber, FaceOf<IFerruxSerialNumber>},
    {IID_IFerruxVersion, FaceOf<IFerruxVersion>},
    {IID_IFerruxST4, FaceOf<IFerruxST4>},
};

// The video-capture controls, last.
template <class Owner>
inline constexpr InterfaceEntry<Owner> kVideoControlFaces[] = {
    {IID_IAMVideoProcAmp, FaceOf<IAMVideoProcAmp>},
    {IID_IVideoProcAmp, FaceOf<IVideoProcAmp>},
    {IID_ICameraControl, FaceOf<ICameraControl>},
    {IID_IAMCameraControl, FaceOf<IAMCameraControl>},
};

}  // namespace halvec
