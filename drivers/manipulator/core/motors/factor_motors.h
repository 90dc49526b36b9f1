#pragma once
// Makes motor drivers and their setup pages by driver type number (0 QSD, 1 Nanotec, 2 Servo).
// The drivers and the pages come from creators registered by the modules that build them, so the
// core depends on neither; without a registered page creator (headless) a driver gets no page.
#include <functional>

#include "drivers/manipulator/core/motors/motor_driver.h"
#include "framework/zelmar_list.h"

class FactorMotors : public Zelmar::List<AnsiString> {
 public:
  using DriverCreator = std::function<MotorDriver*()>;
  using SetupFormCreator = std::function<MotorSetupFormPtr(int type)>;

  static constexpr int kTypeCount = 3;

  FactorMotors();

  // The type names by type number.
  Zelmar::List<AnsiString>* GetTypeNames() { return this; }
  // A new driver of that type with its setup page attached; the caller owns it. Null for an unknown
  // type or one whose driver is not registered, with the reason in *error when error is not null.
  MotorDriver* CreateMotor(int type, AnsiString* error = nullptr);
  // The setup page for that type, or none (unknown type, or no page creator registered).
  MotorSetupFormPtr CreateSetupForm(int type);

  // Registers (or, with an empty creator, withdraws) the driver of one type, for the whole module.
  static void RegisterDriver(int type, DriverCreator creator);
  static void SetSetupFormCreator(SetupFormCreator creator);
  // "QSD", "Nanotec", "Servo", or empty for another number.
  static AnsiString TypeName(int type);
};
