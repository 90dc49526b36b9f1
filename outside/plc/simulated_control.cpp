/*
 * Gives each control its own properties and open flag, and passes device reads and writes on to a
 * PLC it shares with other controls. Device calls first check that the control is open and
 * otherwise return kErrorNotOpen without reaching the PLC. The 16-bit variants convert their
 * values and go through the 32-bit ones, so the check stands in one place. The mutex guards the
 * control's own fields and is not held during a PLC call.
 */
#include "outside/plc/simulated_control.h"

#include <vector>

namespace plcsim {

SimulatedControl::SimulatedControl(std::string controlClass, std::shared_ptr<SimulatedPlc> plc)
    : class_(std::move(controlClass)), plc_(std::move(plc)) {}

void SimulatedControl::SetProperty(const std::string& name, int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  properties_[name] = value;
}

int32_t SimulatedControl::GetProperty(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = properties_.find(name);
  return it == properties_.end() ? 0 : it->second;
}

void SimulatedControl::SetTextProperty(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  texts_[name] = value;
}

std::string SimulatedControl::GetTextProperty(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = texts_.find(name);
  return it == texts_.end() ? std::string() : it->second;
}

int32_t SimulatedControl::Open() {
  const int32_t result = plc_->OpenResult();
  std::lock_guard<std::mutex> lock(mutex_);
  // A failed open leaves the flag as it was, so a control that was already open stays open.
  if (result == 0) open_ = true;
  return result;
}

int32_t SimulatedControl::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = false;
  return 0;
}

bool SimulatedControl::IsOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

int32_t SimulatedControl::ReadDeviceBlock(const std::string& device, int32_t count, int32_t* words) {
  // IsOpen releases the lock before the transfer, so a Close on another thread does not stop one
  // that has passed this check.
  if (!IsOpen()) return SimulatedPlc::kErrorNotOpen;
  return plc_->ReadBlock(device, count, words);
}

int32_t SimulatedControl::WriteDeviceBlock(const std::string& device, int32_t count, const int32_t* words) {
  if (!IsOpen()) return SimulatedPlc::kErrorNotOpen;
  return plc_->WriteBlock(device, count, words);
}

int32_t SimulatedControl::ReadDeviceBlock2(const std::string& device, int32_t count, int16_t* words) {
  // Must precede the vector, whose size a negative count would turn into a huge number.
  if (count <= 0 || words == nullptr) return SimulatedPlc::kErrorDevice;
  std::vector<int32_t> wide(count);
  const int32_t result = ReadDeviceBlock(device, count, wide.data());
  // Keeps the low 16 bits as a signed value: 65535 becomes -1.
  for (int32_t i = 0; i < count; ++i) words[i] = static_cast<int16_t>(wide[i] & 0xFFFF);
  return result;
}

int32_t SimulatedControl::WriteDeviceBlock2(const std::string& device, int32_t count, const int16_t* words) {
  if (count <= 0 || words == nullptr) return SimulatedPlc::kErrorDevice;
  std::vector<int32_t> wide(words, words + count);
  // Undoes the sign extension: -1 is sent as 65535.
  for (int32_t& w : wide) w &= 0xFFFF;
  return WriteDeviceBlock(device, count, wide.data());
}

int32_t SimulatedControl::SetDevice2(const std::string& device, int16_t value) {
  // Going through uint16_t keeps a negative value from being widened with its sign: -1 arrives as
  // 65535.
  return SetDevice(device, static_cast<uint16_t>(value));
}

int32_t SimulatedControl::GetDevice2(const std::string& device, int16_t* value) {
  int32_t wide = 0;
  const int32_t result = GetDevice(device, &wide);
  // On failure the caller's value stays untouched.
  if (value && result == 0) *value = static_cast<int16_t>(wide & 0xFFFF);
  return result;
}

int32_t SimulatedControl::SetDevice(const std::string& device, int32_t value) {
  if (!IsOpen()) return SimulatedPlc::kErrorNotOpen;
  return plc_->SetDevice(device, value);
}

int32_t SimulatedControl::GetDevice(const std::string& device, int32_t* value) {
  if (!IsOpen()) return SimulatedPlc::kErrorNotOpen;
  return plc_->GetDevice(device, value);
}

}  // namespace plcsim
