#pragma once
// The heating controller's panel: the layered device panel that shows both zones (name,
// regulator button, control mode, time, temperature, set-point) and lets the user switch a
// zone's regulator and control mode and set its timer and set-point in popup editors.
//
// The device's deliveries ("MeasureDataList", "ChannelInfoSlot", "Status", "ZoneName",
// "LineFault") arrive on the device thread and only store under the drawing lock; painting, the
// mouse, the editors and the window's tip run on the GUI thread.
//
// While the device's line fails, the window's tip says "No communication: " and why (the port's
// device path or the TCP address, and the system's reason); it goes once the line answers.
//
// A set-point typed in the value editor is sent only in the units the editor showed: when the
// zone's units change (the device sends its channel descriptions again) an open editor of that
// zone closes, and a value applied against the changed units is refused with a message.
#include <QImage>
#include <memory>
#include <mutex>

#include "drivers/kth9/tzmkthpanellogic.h"
#include "framework/zelmar_critical_section.h"
#include "panels/tzmabstractlayereddeviceform.h"

class TZMTimerEditForm;

class TZMKTHForm : public TZMAbstractLayeredDeviceForm {
 public:
  // Every text of the zones is opaque white.
  static constexpr uint32_t kTextColour = 0xFFFFFFFF;

  TZMKTHForm(HINSTANCE instance, const char* name, const char* iconFile, HWND parent, bool layered);
  ~TZMKTHForm() override;

  void Paint() override;
  int WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  void MouseUp(int button, int shift, int x, int y) override;
  void MouseDown(int button, int shift, int x, int y) override;
  void MouseMove(int button, int shift, int x, int y) override;
  void ReceiveMeasureData(TZMList<int64_t*>* values) override;
  void ReceiveChannelsInfo(TZMList<TZMAcquisitor20ChannelsInfo*>* channels) override;
  void ReceiveStatus(uint64_t status) override;

  // A copy of what the panel shows (any thread).
  TZMKTHPanelLogic State();
  AnsiString GetZoneName(int zone);
  // The window's tip about its line: empty while the line answers (GUI thread).
  AnsiString GetCommunicationTip();
  TZMTimerEditForm* GetTimeEditor() { return timeEditor_.get(); }
  // The background's size, which sets the panel's (null images give 0).
  int BackgroundWidth() const { return background_ ? background_->width() : 0; }
  int BackgroundHeight() const { return background_ ? background_->height() : 0; }

 private:
  void OnStatus(uint64_t status);
  void OnZoneName(int zone, AnsiString name);
  // The device's line fault (device thread): stored, and the window told to show it.
  void OnLineFault(AnsiString fault);
  // Shows the stored line fault as the window's tip (GUI thread).
  void ShowLineFault();
  // The value editor's apply for a zone's set-point (GUI thread): sent to the device only while
  // the zone's units are those the editor showed.
  void ApplySetPoint(int zone, double value);
  // Closes the value editor when it edits the set-point of a zone in the mask (bit 0 zone 1).
  void CloseSetPointEditor(int zones);
  void DrawZone(QPainter& painter, const TZMKTHPanelLogic& shown, int zone);
  // Where an editor opens: the pointer's screen position, 100 pixels to the left.
  static void EditorPosition(int* x, int* y);

  Zelmar::CriticalSection drawLock_;
  TZMKTHPanelLogic logic_;
  // Held while a set-point is checked and sent, and while the descriptions are replaced: a
  // change of units cannot fall between the check and the send. Never held with the device's lock.
  std::mutex setPointGate_;
  std::unique_ptr<TZMSignal2<int, double>> setPointEdit_;  // the value editor's target
  std::unique_ptr<TZMSlot2<int, double>> setPointApply_;
  int editedZone_ = -1;    // the zone whose set-point the value editor was last opened for
  AnsiString editedUnits_;  // the units it showed
  UINT unitsChangedMessage_ = 0;
  UINT lineFaultMessage_ = 0;
  AnsiString lineFault_;  // under drawLock_
  bool firstData_ = true;
  std::unique_ptr<QImage> background_;
  std::unique_ptr<QImage> buttons_[2];  // "KTHBtnOn" (shown while off), "KTHBtnOff" (while on)
  std::unique_ptr<TZMTimerEditForm> timeEditor_;

  TZMSignal2<int, bool>* regulatorMode_ = nullptr;
  TZMSignal2<int, bool>* regulatorOn_ = nullptr;
  TZMSignal2<int, double>* destinationTemperature_ = nullptr;
  TZMSignal2<int, double>* heatingTimer_ = nullptr;
};
