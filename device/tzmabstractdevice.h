#pragma once
// The base of every device driver object: a worker thread that polls one instrument in a
// fixed-rate cycle, publishes its values and status word through named signals, watches its
// own status word for communication changes, and is switched on and off through "CE".
#include <cstdint>

#include "device/tzmacquisitor20channelsinfo.h"
#include "framework/tzmlist.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"
#include "framework/tzmthread4.h"

class TZMAbstractDevice : public TZMThread4 {
 public:
  struct RegisterDevicePara {
    AnsiString deviceName;
    TZMList<int64_t*>* values = nullptr;
    TZMList<TZMAcquisitor20ChannelsInfo*>* channels = nullptr;
  };

  TZMAbstractDevice();
  ~TZMAbstractDevice() override;

  void SetName(AnsiString newName) override;
  void LoadParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  void SaveParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  void Run() override;

  // ---- the device's own virtual operations, in this order ----
  virtual void ReadCycle() = 0;
  virtual void SendPendingRequests() = 0;
  virtual void FirstRunInit() = 0;
  virtual uint64_t GetStatusWord() = 0;
  virtual void IpSetRemoteControl(int request);
  virtual void MinuteTick();
  virtual void SetDummyMode(bool on);
  virtual bool GetDummyMode();

  void NotifyDeviceFileChanged();

  TZMList<int64_t*>* GetValueList() { return values_; }
  TZMList<TZMAcquisitor20ChannelsInfo*>* GetChannelList() { return channels_; }
  TZMList<AnsiString>* GetChannelNameList() { return &channelNames_; }

 protected:
  // The concrete device reads and writes these under the object's lock.
  bool Running = false;
  bool RequestsPending = false;
  bool FirstRun = true;

  TZMSlot1<bool>* CESlot = nullptr;
  TZMSlot1<bool>* AdministrationModeSlot = nullptr;
  TZMSignal1<TZMList<int64_t*>*>* MeasureDataListSignal = nullptr;
  TZMSignal1<TZMList<TZMAcquisitor20ChannelsInfo*>*>* MeasureInfoListSignal = nullptr;
  TZMSignal1<uint64_t>* StatusSignal = nullptr;
  TZMSignal1<bool>* DeviceFileChangedSignal = nullptr;
  TZMSignal2<AnsiString, int>* LogMessageSignal = nullptr;
  TZMSignal1<bool>* SignalAdministrationModeSignal = nullptr;
  TZMSignal2<AnsiString, bool>* CommunicationStateSignal = nullptr;
  TZMSignal1<RegisterDevicePara*>* RegisterDeviceAcqSignal = nullptr;
  TZMSlot1<uint64_t>* GetStatusDeviceSlot = nullptr;
  TZMSlot1<int>* IpSetRemoteControlSlot = nullptr;
  TZMSignal1<int>* OpSendInfoSignal = nullptr;

 private:
  void CE(bool on);
  void AdministrationMode(bool on);
  void GetStatusDevice(uint64_t status);
  void IpSetRemoteControlCallback(int request);
  template <class Named>
  Named* Adopt(Named* object, const char* name);

  bool dummyMode_ = false;
  bool registered_ = false;
  uint64_t lastMinuteTick_ = 0;
  int64_t communicationState_ = 0;
  TZMList<int64_t*>* values_ = nullptr;
  TZMList<TZMAcquisitor20ChannelsInfo*>* channels_ = nullptr;
  TZMList<AnsiString> channelNames_;
  RegisterDevicePara* registration_ = nullptr;
};
