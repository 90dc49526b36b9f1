#pragma once
// The heating controller's command interface as its callers see it (the device, the setup
// form through the device), and the record of one zone's controller values.
#include <cstdint>

#include "platform/win_types.h"

class TZMKTH9ProtocolInterface {
 public:
  // One zone's controller values; temperatures and ramp rates in °C, times in minutes.
  struct TZMKTH9Zone {
    double CurrentTemperature = 0.0;
    double DestinationTemperature = 0.0;
    double FanStartTemperature = 0.0;
    int32_t TargetTime = 0;
    int32_t HeatingTime = 0;
    int32_t ContinuousTime = 0;
    double RampRate = 0.0;
    int32_t RampUnits = 0;  // 0 per second, 1 per minute, 2 per hour
    uint8_t Fans = 0;
    uint8_t ContinueHeating = 0;
    uint8_t AutoStartAfterPowerFailure = 0;
    uint8_t AutoStartAfterNoInterlock = 0;
    uint8_t RegulatorMode = 0;  // 0 timer, 1 manual
    AnsiString Name;
    uint8_t StatusByte = 0;
    uint8_t SensorOk = 0;
    uint8_t Interlock = 0;
    uint8_t RegulatorOn = 0;
    int32_t TempUnits = 0;  // display units: 0 °C, 1 K, 2 °F (kept by the device, never sent)
  };

  virtual ~TZMKTH9ProtocolInterface() = default;

  // Every command returns 0 on success and 1 on failure; zone 0 is zone 1, zone 1 is zone 2.
  virtual int SetRegulatorOn(int zone, bool on) = 0;
  virtual int SetDestinationTemperature(int zone, double celsius) = 0;
  virtual int SetTargetTimes(int32_t zone1Minutes, int32_t zone2Minutes) = 0;
  virtual int SetZoneFlags(uint8_t zone1PowerFailure, uint8_t zone2PowerFailure, uint8_t zone1NoInterlock,
                           uint8_t zone2NoInterlock, uint8_t zone1Manual, uint8_t zone2Manual) = 0;
  virtual int SetFanStartTemperatures(double zone1Celsius, double zone2Celsius) = 0;
  virtual int SetContinuousTimes(int32_t zone1Minutes, int32_t zone2Minutes) = 0;
  virtual int SetRampRates(double zone1Rate, int32_t zone1Units, double zone2Rate, int32_t zone2Units) = 0;
  virtual int SetZoneNames(AnsiString zone1Name, AnsiString zone2Name) = 0;
  virtual int SaveSettingsToEEPROM() = 0;
  virtual int LoadSettingsFromEEPROM() = 0;
  virtual int SendCommand27() = 0;
  virtual int SendCommand75() = 0;
  virtual int SendCommand72() = 0;
  virtual int ReadZoneStatus(TZMKTH9Zone* zone1, TZMKTH9Zone* zone2, uint8_t* powerOk, uint8_t* regulationOk,
                             uint8_t* masterInterlock) = 0;
  virtual int ReadDestinationTemperatures(double* zone1, double* zone2) = 0;
  virtual int ReadTimes(int32_t* zone1Target, int32_t* zone2Target, int32_t* zone1Heating, int32_t* zone2Heating) = 0;
  virtual int ReadZoneFlags(TZMKTH9Zone* zone1, TZMKTH9Zone* zone2) = 0;
  virtual int ReadFanStartTemperatures(double* zone1, double* zone2) = 0;
  virtual int ReadContinuousTimes(int32_t* zone1, int32_t* zone2) = 0;
  virtual int ReadRampRates(double* zone1Rate, int32_t* zone1Units, double* zone2Rate, int32_t* zone2Units) = 0;
  virtual int ReadZoneNames(AnsiString* zone1, AnsiString* zone2) = 0;
  virtual int ReadText253(AnsiString* text) = 0;
  virtual int ReadText254(AnsiString* text) = 0;
  virtual int ReadBytes253(int32_t* b0, int32_t* b1, int32_t* b2, int32_t* b3) = 0;
  virtual uint8_t GetDeviceAddress() = 0;
  virtual void SetDeviceAddress(uint8_t address) = 0;
};
