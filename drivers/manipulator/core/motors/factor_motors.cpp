/*
 * One table of creators, guarded by a mutex, serves every FactorMotors object. CreateMotor looks
 * up the creator for a type, runs it and attaches the page from CreateSetupForm. Registration has
 * to come first, since an empty driver slot yields null and a reason.
 */
#include "drivers/manipulator/core/motors/factor_motors.h"

#include <array>
#include <mutex>
#include <string>

namespace {

struct Registry {
  std::mutex mutex;
  std::array<FactorMotors::DriverCreator, FactorMotors::kTypeCount> drivers;
  FactorMotors::SetupFormCreator setupForms;
};

Registry& TheRegistry() {
  // Built on first use, so a registration made during static initialisation already finds it
  // ready.
  static Registry registry;
  return registry;
}

bool KnownType(int type) { return type >= 0 && type < FactorMotors::kTypeCount; }

}  // namespace

FactorMotors::FactorMotors() {
  // Added in type order, so a name's list index is its type number.
  for (int type = 0; type < kTypeCount; ++type) PushBack(TypeName(type));
}

AnsiString FactorMotors::TypeName(int type) {
  switch (type) {
    case MotorDriver::kQSD:
      return "QSD";
    case MotorDriver::kNanotec:
      return "Nanotec";
    case MotorDriver::kServo:
      return "Servo";
    default:
      return AnsiString();
  }
}

void FactorMotors::RegisterDriver(int type, DriverCreator creator) {
  if (!KnownType(type)) return;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.drivers[type] = std::move(creator);
}

void FactorMotors::SetSetupFormCreator(SetupFormCreator creator) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.setupForms = std::move(creator);
}

MotorDriver* FactorMotors::CreateMotor(int type, AnsiString* error) {
  auto fail = [&](const AnsiString& reason) -> MotorDriver* {
    if (error != nullptr) *error = reason;
    return nullptr;
  };
  if (!KnownType(type)) return fail("Unknown motor driver type " + std::to_string(type));
  DriverCreator creator;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Copied so that it runs after the lock is released; a creator that came back to this registry
    // would otherwise lock the same mutex twice.
    creator = registry.drivers[type];
  }
  if (!creator) {
    return fail("Motor driver " + TypeName(type) + " (type " + std::to_string(type) +
                ") is not available in this build");
  }
  MotorDriver* driver = creator();
  if (driver == nullptr) return fail("Motor driver " + TypeName(type) + " could not be created");
  driver->SetSetupForm(CreateSetupForm(type));
  // Removes a reason left by an earlier failure when the caller reuses the string.
  if (error != nullptr) error->clear();
  return driver;
}

MotorSetupFormPtr FactorMotors::CreateSetupForm(int type) {
  if (!KnownType(type)) return NoMotorSetupForm();
  SetupFormCreator creator;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    creator = registry.setupForms;
  }
  if (!creator) return NoMotorSetupForm();
  // One creator serves all types and is told which page to make, unlike the drivers with a slot
  // each.
  return creator(type);
}
