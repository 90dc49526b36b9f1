/*
 * Runs the common life of a device driver: the constructor wires the named slots and signals, CE
 * starts and stops the thread, and each Run pass registers the device if needed, then simulates
 * values, initializes or reads. StatusSignal is connected back to the device's own
 * GetStatusDevice, which turns changes of the lowest status bit into communication messages. The
 * object's lock guards the mode flags, while the simulated values are written under the value
 * list's own lock.
 */
#include "device/tzmabstractdevice.h"

#include <cstdlib>

#include "device/tzmabstractacq20.h"
#include "framework/tzmabstractinifile.h"
#include "platform/clock.h"

// Names the object, records this device as its owner and returns the same pointer, so creation,
// setup and storing fit in one statement.
template <class Named>
Named* TZMAbstractDevice::Adopt(Named* object, const char* name) {
  object->SetName(name);
  object->AddOwnerObject(this);
  return object;
}

TZMAbstractDevice::TZMAbstractDevice() {
  values_ = new TZMList<int64_t*>();
  channels_ = new TZMList<TZMAcquisitor20ChannelsInfo*>();
  channelNames_.Clear();
  registration_ = new RegisterDevicePara();

  CESlot = Adopt(new TZMSlot1<bool>(), "CE");
  CESlot->SetCallback(&TZMAbstractDevice::CE, this);
  AdministrationModeSlot = Adopt(new TZMSlot1<bool>(), "AdministrationMode");
  AdministrationModeSlot->SetCallback(&TZMAbstractDevice::AdministrationMode, this);
  MeasureDataListSignal = Adopt(new TZMSignal1<TZMList<int64_t*>*>(), "MeasureDataList");
  MeasureDataListSignal->SetEmitOnConnect(true);
  MeasureInfoListSignal = Adopt(new TZMSignal1<TZMList<TZMAcquisitor20ChannelsInfo*>*>(), "MeasureInfoList");
  MeasureInfoListSignal->SetEmitOnConnect(true);
  StatusSignal = Adopt(new TZMSignal1<uint64_t>(), "Status");
  DeviceFileChangedSignal = Adopt(new TZMSignal1<bool>(), "DeviceFileChanged");
  LogMessageSignal = Adopt(new TZMSignal2<AnsiString, int>(), "LogMessage");
  SignalAdministrationModeSignal = Adopt(new TZMSignal1<bool>(), "SignalAdministrationMode");
  CommunicationStateSignal = Adopt(new TZMSignal2<AnsiString, bool>(), "CommunicationState");
  CommunicationStateSignal->SetEmitOnConnect(true);
  RegisterDeviceAcqSignal = Adopt(new TZMSignal1<RegisterDevicePara*>(), "RegisterDeviceAcq");
  RegisterDeviceAcqSignal->SetEmitOnConnect(true);
  GetStatusDeviceSlot = Adopt(new TZMSlot1<uint64_t>(), "GetStatusDevice");
  GetStatusDeviceSlot->SetCallback(&TZMAbstractDevice::GetStatusDevice, this);
  IpSetRemoteControlSlot = Adopt(new TZMSlot1<int>(), "IpSetRemoteControl");
  IpSetRemoteControlSlot->SetCallback(&TZMAbstractDevice::IpSetRemoteControlCallback, this);
  OpSendInfoSignal = Adopt(new TZMSignal1<int>(), "OpSendInfo");

  StatusSignal->ConnectToObject(GetStatusDeviceSlot);
}

TZMAbstractDevice::~TZMAbstractDevice() {
  // The thread has to end before the lists are deleted, because Run works on them and on the
  // registration record.
  Terminate();
  WaitFor(0xFFFFFFFFu);
  if (values_ && channels_) {
    for (int i = 0; i < values_->Count(); ++i) {
      delete values_->Get(i);
      delete channels_->Get(i);
      values_->Replace(i, nullptr);
      if (i < channels_->Count()) channels_->Replace(i, nullptr);
    }
  }
  // The lists go with their contents: nobody can use a list whose entries are gone.
  delete values_;
  delete channels_;
  values_ = nullptr;
  channels_ = nullptr;
  delete registration_;
  registration_ = nullptr;
}

void TZMAbstractDevice::IpSetRemoteControl(int) {}
void TZMAbstractDevice::MinuteTick() {}

void TZMAbstractDevice::SetDummyMode(bool on) {
  WriteScope hold(this);
  dummyMode_ = on;
}

bool TZMAbstractDevice::GetDummyMode() {
  ReadScope hold(this);
  return dummyMode_;
}

void TZMAbstractDevice::NotifyDeviceFileChanged() {
  if (DeviceFileChangedSignal) DeviceFileChangedSignal->Emit(true);
}

void TZMAbstractDevice::Run() {
  bool running, firstRun, dummy, registered;
  {
    // The flags are copied and the lock is released before anything is emitted or read, since
    // receivers may call methods such as SetDummyMode that take the write lock.
    ReadScope hold(this);
    running = Running;
    firstRun = FirstRun;
    dummy = dummyMode_;
    registered = registered_;
  }
  if (!running) return;
  // Happens once per object: registered_ is not reset, so switching off and on through CE does not
  // register again.
  if (!registered) {
    registration_->deviceName = GetName();
    // The record carries pointers to the device's own lists, not copies, so a receiver must not
    // use them after the device is destroyed.
    registration_->values = values_;
    registration_->channels = channels_;
    RegisterDeviceAcqSignal->Emit(registration_);
    WriteScope hold(this);
    registered_ = true;
  }
  // Tested before firstRun, so a simulated device reaches neither FirstRunInit nor ReadCycle.
  // FirstRun stays set, and initialization follows once dummy mode is switched off.
  if (dummy) {
    {
      // Under the list's lock, as every reader of the values (panel, editor) takes it.
      TZMRWSync::WriteScope hold(values_);
      for (int i = 0; i < values_->Count(); ++i) {
        int64_t* value = values_->Get(i);
        if (value) {
          // A whole number from 0 to 99, stored as the bit pattern of a double like any channel
          // value.
          double simulated = static_cast<double>(std::rand() % 100);
          *value = static_cast<int64_t>(TZMAbstractAcq20::ConvertDoubleTo__INT64(simulated));
        }
      }
    }
    // Emitted after the list's lock is released, so receivers can take it to read the values.
    MeasureDataListSignal->Emit(values_);
    // Bit 0 of 4 is clear, so GetStatusDevice treats the simulated device as communicating.
    StatusSignal->Emit(4);
    return;
  }
  // FirstRun is not cleared here: the concrete device must do that, or each pass initializes again
  // and ReadCycle is never reached.
  if (firstRun) {
    FirstRunInit();
    return;
  }
  ReadCycle();
  uint64_t now = platform::TickCount64();
  // More than 60000 ms must have passed: after a tick at 100000 the next comes at 160001 or later.
  // The check follows ReadCycle, so MinuteTick runs on the same thread and does not overlap a
  // read.
  if (now - lastMinuteTick_ > 60000) {
    MinuteTick();
    lastMinuteTick_ = platform::TickCount64();
  }
}

void TZMAbstractDevice::CE(bool on) {
  if (on) {
    {
      // Both flags are set before Resume, so the thread's first pass sees them; setting FirstRun
      // makes the device initialize again at every switch-on.
      WriteScope hold(this);
      Running = true;
      FirstRun = true;
    }
    // Receivers get the channel descriptions before the resumed thread delivers values for them.
    MeasureInfoListSignal->Emit(channels_);
    Resume();
  } else {
    {
      WriteScope hold(this);
      // Cleared before the wait, so a pass that still begins returns at once instead of starting
      // another read.
      Running = false;
    }
    Terminate();
    WaitFor(0xFFFFFFFFu);
  }
}

void TZMAbstractDevice::AdministrationMode(bool on) {
  if (SignalAdministrationModeSignal) SignalAdministrationModeSignal->Emit(on);
}

void TZMAbstractDevice::IpSetRemoteControlCallback(int request) { IpSetRemoteControl(request); }

void TZMAbstractDevice::GetStatusDevice(uint64_t status) {
  // Bit 0 set means no communication: status 4 gives true, status 5 gives false.
  bool communicating = (status & 1u) == 0;
  int64_t stored;
  {
    ReadScope hold(this);
    stored = communicationState_;
  }
  // Only a change is announced. The stored state starts at 0, so a first good status is emitted
  // but a first bad one is not.
  if (CommunicationStateSignal && communicating != (stored != 0)) CommunicationStateSignal->Emit(GetName(), communicating);
  WriteScope hold(this);
  communicationState_ = communicating ? 1 : 0;
}

void TZMAbstractDevice::SetName(AnsiString newName) {
  AnsiString oldName = GetName();
  if (channels_) {
    for (int i = 0; i < channels_->Count(); ++i) {
      TZMAcquisitor20ChannelsInfo* channel = channels_->Get(i);
      if (!channel) continue;
      AnsiString name = channel->GetName();
      // Only a leading "old name + blank" is the device's prefix.
      AnsiString prefix = oldName + " ";
      // Renaming "P1" to "P2" turns "P1 Flow" into "Flow" here, and the next line makes it "P2
      // Flow".
      if (!oldName.empty() && name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
      // A name that already begins with the new name is left alone, so setting the same name twice
      // does not stack prefixes.
      if (name.compare(0, newName.size(), newName) != 0) name = newName + " " + name;
      channel->SetName(name);
    }
  }
  TZMThread4::SetName(newName);
}

void TZMAbstractDevice::SaveParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (!ini) return;
  // Read through the virtual getter, which takes the lock and lets a device's override decide what
  // is saved.
  ini->WriteBool(section, "Driver_DummyMode", GetDummyMode());
  ini->WriteInteger(section, "Driver_RepeatTime", FGetRepeatTime());
}

void TZMAbstractDevice::LoadParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (!ini) return;
  SetDummyMode(ini->ReadBool(section, "Driver_DummyMode", false));
  // Through the setter, so a running device paces the new period from now.
  FSetRepeatTime(ini->ReadInteger(section, "Driver_RepeatTime", 1000));
}
