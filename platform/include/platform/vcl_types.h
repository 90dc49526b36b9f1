#pragma once
// The small VCL value types the forms and controls use: events, colours, modal results.
#include <cstdint>
#include <functional>

#include "platform/api.h"

class QColor;
class QObject;

namespace platform {

// An event handler receiving its sender (VCL TNotifyEvent).
using TNotifyEvent = std::function<void(QObject* sender)>;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(QObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(QObject* sender, bool& canClose)>;

using TModalResult = int32_t;
enum : TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                      mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10, mrClose = 11 };

// Colours as the VCL stores them: 0x00BBGGRR.
using TColor = uint32_t;
enum : TColor {
  clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080, clNavy = 0x800000,
  clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF,
  clLime = 0x00FF00, clYellow = 0x00FFFF, clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00,
  clWhite = 0xFFFFFF, clBtnFace = 0xF0F0F0,
};
// The Qt colour of a TColor.
PLATFORM_API QColor ToQColor(TColor color);

}  // namespace platform
