/*
 * Turns the controller's raw channel values, channel descriptions and status word into display
 * state for two zones, and answers what to draw and what a click or a resting pointer means. The
 * Receive methods fill the zones and the copied descriptions; the text and hit-test methods read
 * them. A click changes nothing here: LeftClick returns a request for the window to carry out. No
 * method takes a lock, so the caller must hold its own around them.
 */
#include "drivers/kth9/tzmkthpanellogic.h"

#include "drivers/kth9/kth9_units.h"
#include "platform/runtime_text.h"

namespace {

// The units follow the number directly, so any gap between the two has to come from the units text
// itself.
AnsiString Formatted(const TZMAcquisitor20ChannelsInfo& info, double value) {
  return platform::FormatFloat(info.GetMask(), value) + info.GetUnits();
}

}  // namespace

TZMKTHPanelLogic::TZMKTHPanelLogic() {
  zones[0].name = "ZONE1";
  zones[1].name = "ZONE2";
}

// Zone 1 repeats zone 0's layout 89 pixels lower: its set-point field starts at y = 89 + 89 = 178
// and ends at 206.
TZMKTHPanelLogic::Rect TZMKTHPanelLogic::SpotRect(Spot spot, int zone) {
  const int dy = zone == 1 ? 89 : 0;
  switch (spot) {
    case Spot::RegulatorButton: return {15, 65 + dy, 45, 45};
    case Spot::ControlMode: return {131, 42 + dy, 67, 16};
    case Spot::Time: return {62, 61 + dy, 142, 26};
    case Spot::SetPoint: return {130, 89 + dy, 76, 29};
    case Spot::None: break;
  }
  // With no width or height, Contains is false for every point.
  return {0, 0, 0, 0};
}

// Values come in pairs, zone z at the pair's base plus z, so zone 1's set point is v[9]. Times are
// cut toward zero.
bool TZMKTHPanelLogic::ReceiveValues(const std::vector<double>& v) {
  if (v.size() < kChannels) return false;
  for (int z = 0; z < 2; ++z) {
    Zone& zone = zones[z];
    zone.currentTemperature = v[0 + z];
    zone.heatingTime = static_cast<int32_t>(v[2 + z]);
    zone.regulatorOn = v[4 + z] != 0.0;
    zone.manual = v[6 + z] != 0.0;
    zone.setPoint = v[8 + z];
    zone.targetTime = static_cast<int32_t>(v[10 + z]);
  }
  return true;
}

bool TZMKTHPanelLogic::ReceiveChannels(const std::vector<const TZMAcquisitor20ChannelsInfo*>& channels) {
  if (channels.size() < kChannels) return false;
  for (int z = 0; z < 2; ++z) {
    if (const TZMAcquisitor20ChannelsInfo* info = channels[kHeatingTime1 + z]) heatingTimeInfo[z] = *info;
    // The old units must be read before the copy below overwrites them. A null descriptor leaves
    // the copy alone, so before equals after and nothing is converted.
    const int32_t before = kth9::UnitsOfText(destinationInfo[z].GetUnits().c_str());
    if (const TZMAcquisitor20ChannelsInfo* info = channels[kDestination1 + z]) destinationInfo[z] = *info;
    const int32_t after = kth9::UnitsOfText(destinationInfo[z].GetUnits().c_str());
    // A negative code means a text without known units; the numbers then stay as they are.
    if (before < 0 || after < 0 || before == after) continue;
    // Both temperatures share the set point's units. Going from °C to °F, a shown 25 becomes 77.
    for (double* shown : {&zones[z].currentTemperature, &zones[z].setPoint})
      *shown = kth9::CelsiusToDisplay(kth9::DisplayToCelsius(*shown, before), after);
  }
  return true;
}

// A clear bit also ends an earlier fault. A status of 0x80000 marks zone 1 alone.
void TZMKTHPanelLogic::ReceiveStatus(uint64_t status) {
  zones[0].sensorFault = (status >> 17) & 1;
  zones[1].sensorFault = (status >> 19) & 1;
}

void TZMKTHPanelLogic::SetZoneName(int zone, const AnsiString& name) {
  if (kth9::ValidZone(zone)) zones[zone].name = name;
}

AnsiString TZMKTHPanelLogic::ModeText(int zone) const { return zones[zone].manual ? "MANUAL" : "TIMER"; }

// 135 minutes give "02:15".
AnsiString TZMKTHPanelLogic::TimeText(int zone) const {
  const Zone& z = zones[zone];
  const int32_t minutes = z.manual || z.regulatorOn ? z.heatingTime : z.targetTime;
  return platform::FormatFloat("00", minutes / 60) + ":" + platform::FormatFloat("00", minutes % 60);
}

AnsiString TZMKTHPanelLogic::TemperatureText(int zone) const {
  if (zones[zone].sensorFault) return "SBR";
  return Formatted(destinationInfo[zone], zones[zone].currentTemperature);
}

AnsiString TZMKTHPanelLogic::SetPointText(int zone) const {
  return Formatted(destinationInfo[zone], zones[zone].setPoint);
}

// A spot that is inactive in the present state answers with nothing at once. The rectangles do not
// overlap, so the test order does not change the result as they are laid out now.
TZMKTHPanelLogic::Click TZMKTHPanelLogic::LeftClick(int x, int y) const {
  for (int z = 0; z < 2; ++z)
    if (SpotRect(Spot::ControlMode, z).Contains(x, y))
      return zones[z].regulatorOn ? Click{} : Click{Click::kSwitchMode, z, !zones[z].manual};
  for (int z = 0; z < 2; ++z)
    if (SpotRect(Spot::RegulatorButton, z).Contains(x, y)) return Click{Click::kSwitchRegulator, z, !zones[z].regulatorOn};
  for (int z = 0; z < 2; ++z)
    if (SpotRect(Spot::Time, z).Contains(x, y)) return zones[z].manual ? Click{} : Click{Click::kEditTime, z, false};
  for (int z = 0; z < 2; ++z)
    if (SpotRect(Spot::SetPoint, z).Contains(x, y))
      return zones[z].regulatorOn ? Click{} : Click{Click::kEditSetPoint, z, false};
  return Click{};
}

// The mode hint shows even while the regulator is on, when a click there does nothing; the time
// and set-point hints follow the click rules.
TZMKTHPanelLogic::Hover TZMKTHPanelLogic::PointerAt(int x, int y) const {
  for (int z = 0; z < 2; ++z)
    if (SpotRect(Spot::RegulatorButton, z).Contains(x, y))
      return {true, zones[z].regulatorOn ? "Regulator On" : "Regulator Off", x - 30, y + 30};
  for (int z = 0; z < 2; ++z)
    if (SpotRect(Spot::ControlMode, z).Contains(x, y)) return {true, "Reg.Control", x - 30, y + 30};
  for (int z = 0; z < 2; ++z)
    if (SpotRect(Spot::Time, z).Contains(x, y) && !zones[z].manual) return {true, "Time", x - 15, y + 30};
  for (int z = 0; z < 2; ++z)
    if (SpotRect(Spot::SetPoint, z).Contains(x, y) && !zones[z].regulatorOn) return {true, "Setpoint", x - 20, y + 30};
  return {};
}
