#pragma once
// What the heating controller's panel shows and where the user can act on it, without its
// window: the display values of both zones, the copies of the channel descriptions that format
// them and limit the editors, the texts of each field, the eight hot rectangles, and what a
// click or a pointer resting on them means. The window keeps one under its drawing lock.
#include <cstdint>
#include <vector>

#include "device/tzmacquisitor20channelsinfo.h"
#include "platform/win_types.h"

class TZMKTHPanelLogic {
 public:
  struct Zone {
    double currentTemperature = 0.0;
    double setPoint = 0.0;
    int32_t heatingTime = 0;  // minutes
    int32_t targetTime = 0;   // minutes
    bool regulatorOn = false;
    bool manual = false;  // regulator mode: true manual, false timer
    bool sensorFault = false;
    AnsiString name;
  };

  struct Rect {
    int x, y, width, height;
    bool Contains(int px, int py) const { return x <= px && px < x + width && y <= py && py < y + height; }
  };
  enum class Spot { None, RegulatorButton, ControlMode, Time, SetPoint };

  // What a left click asks for.
  struct Click {
    enum Kind { kNothing, kSwitchMode, kSwitchRegulator, kEditTime, kEditSetPoint };
    Kind kind = kNothing;
    int zone = -1;       // 0 or 1
    bool value = false;  // the new mode (true manual) or regulator state
  };
  // What a pointer at rest asks for: a hint (text, position) with the hand cursor, or none.
  struct Hover {
    bool hint = false;
    AnsiString text;
    int x = 0;
    int y = 0;
  };

  static constexpr int kChannels = 12;
  // Channels of the device's list.
  enum Channel { kHeatingTime1 = 2, kHeatingTime2 = 3, kDestination1 = 8, kDestination2 = 9, kTarget1 = 10, kTarget2 = 11 };

  TZMKTHPanelLogic();

  static Rect SpotRect(Spot spot, int zone);

  // The channel values (device order); fewer than twelve leave everything as it was.
  bool ReceiveValues(const std::vector<double>& values);
  // Copies descriptors 2, 3, 8 and 9 whole; fewer than twelve leave the copies as they were. A
  // zone whose temperature units change has its shown temperatures converted at once, so no
  // number is shown under the other units' text until the next values come.
  bool ReceiveChannels(const std::vector<const TZMAcquisitor20ChannelsInfo*>& channels);
  // Sensor faults from bits 17 and 19 of the status word.
  void ReceiveStatus(uint64_t status);
  // Zone 0 names zone 1, zone 1 zone 2; others are ignored.
  void SetZoneName(int zone, const AnsiString& name);

  AnsiString ModeText(int zone) const;
  // "HH:MM" of the heating time while the zone is manual or on, else of the target time.
  AnsiString TimeText(int zone) const;
  // "SBR" for a broken sensor, else the temperature by the set-point's mask and units.
  AnsiString TemperatureText(int zone) const;
  AnsiString SetPointText(int zone) const;

  // The first hot rectangle hit, in the order a click tests them, and what it asks for.
  Click LeftClick(int x, int y) const;
  Hover PointerAt(int x, int y) const;

  Zone zones[2];
  TZMAcquisitor20ChannelsInfo heatingTimeInfo[2];
  TZMAcquisitor20ChannelsInfo destinationInfo[2];
};
