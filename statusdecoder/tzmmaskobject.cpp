#include "statusdecoder/tzmmaskobject.h"

#include <charconv>
#include <string>
#include <unordered_map>

#include "framework/tzminifile.h"
#include "platform/dialog_service.h"
#include "statusdecoder/mask_bits.h"

namespace {

AnsiString Decimal(uint64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return AnsiString(buffer, result.ptr);
}

}  // namespace

// What one LoadParameters call may still create, and where its problems go: into the masks
// file's own message (the store tells the file's first problem once), or, for a store that is
// not a file, into one message of the load's own.
struct TZMMaskObject::LoadLimits {
  int32_t nodesLeft = kMaxNodes;
  bool reported = false;

  void Report(TZMAbstractIniFile* ini, const AnsiString& text) {
    if (auto* file = dynamic_cast<TZMIniFile*>(ini)) {
      file->NoteProblem(text);
      return;
    }
    if (reported) return;
    reported = true;
    platform::MessageBox(nullptr, "Masks file: " + text, "Error", platform::MB_OK | platform::MB_ICONERROR);
  }
};

TZMMaskObject::TZMMaskObject() { SetName("MaskObject"); }

TZMMaskObject::~TZMMaskObject() = default;

uint64_t TZMMaskObject::GetMask() {
  BeginRead();
  const uint64_t mask = mask_.load(std::memory_order_relaxed);
  EndRead();
  return mask;
}

void TZMMaskObject::SetMask(uint64_t mask) {
  BeginWrite();
  mask_.store(mask, std::memory_order_relaxed);
  EndWrite();
}

int32_t TZMMaskObject::GetState() {
  BeginRead();
  const int32_t state = state_.load(std::memory_order_relaxed);
  EndRead();
  return state;
}

void TZMMaskObject::SetState(int32_t state) {
  BeginWrite();
  state_.store(state % 4, std::memory_order_relaxed);
  EndWrite();
}

uint32_t TZMMaskObject::GetMaskLength() {
  BeginRead();
  const uint32_t length = maskLength_.load(std::memory_order_relaxed);
  EndRead();
  return length;
}

void TZMMaskObject::SetMaskLength(uint32_t length) {
  BeginWrite();
  maskLength_.store(length, std::memory_order_relaxed);
  EndWrite();
}

void TZMMaskObject::ParseMask(AnsiString text) { SetMask(maskbits::ParseMaskText(text)); }

AnsiString TZMMaskObject::MaskToBinaryText() {
  return maskbits::MaskToBinaryText(GetMask(), GetMaskLength());
}

AnsiString TZMMaskObject::MaskToHexText() { return maskbits::MaskToHexText(GetMask(), GetMaskLength()); }

int TZMMaskObject::HexDigitValue(char c) { return maskbits::HexDigitValue(c); }

TZMObject* TZMMaskObject::CreateCopy() {
  auto* copy = new TZMMaskObject;
  copy->SetName(GetName());
  // The decoder copies nodes by the thousand per status word: no lock taken on either side (the
  // fields are atomic, and the copy is not shared with anyone yet).
  copy->mask_.store(mask_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  copy->state_.store(state_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  copy->maskLength_.store(maskLength_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  return copy;
}

void TZMMaskObject::LoadParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (ini == nullptr) return;
  LoadLimits limits;
  LoadNode(section, ini, 0, limits);
}

void TZMMaskObject::LoadNode(const AnsiString& section, TZMAbstractIniFile* ini, int32_t depth,
                             LoadLimits& limits) {
  AnsiString name = ini->ReadString(section, "Name", "File not exist");
  if (name.size() > kMaxNameLength) {
    limits.Report(ini, "section [" + section + "]: the key Name is " + Decimal(name.size()) +
                           " bytes long; only the first " + Decimal(kMaxNameLength) + " are kept");
    size_t length = kMaxNameLength;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;  // whole characters
    name.resize(length);
  }
  SetName(name);
  SetState(ini->ReadInteger(section, "StatusID", 2));
  ParseMask(ini->ReadString(section, "Mask", "0xFFFFFFFFFFFFFFFF"));
  int32_t length = ini->ReadInteger(section, "MaskLenght", kMaxMaskLength);
  if (length < kMinMaskLength || length > kMaxMaskLength) {
    limits.Report(ini, "section [" + section + "]: the key MaskLenght is " + std::to_string(length) + "; from " +
                           Decimal(kMinMaskLength) + " to " + Decimal(kMaxMaskLength) + " is accepted, " +
                           Decimal(kMaxMaskLength) + " is used");
    length = kMaxMaskLength;
  }
  SetMaskLength(static_cast<uint32_t>(length));
  const int32_t count = ini->ReadInteger(section, "ContainedCount", 0);
  if (count <= 0) return;
  if (count > kMaxChildren) {
    limits.Report(ini, "section [" + section + "] lists " + Decimal(static_cast<uint64_t>(count)) +
                           " children (ContainedCount), more than " + Decimal(kMaxChildren) +
                           "; no masks are loaded below it");
    return;
  }
  if (depth >= kMaxDepth) {
    limits.Report(ini, "section [" + section + "] is nested more than " + Decimal(kMaxDepth) +
                           " levels deep; no masks are loaded below it");
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (limits.nodesLeft <= 0) {
      limits.Report(ini, "more than " + Decimal(kMaxNodes) + " masks in one tree (at section [" + section +
                             "]); the remaining masks are not loaded");
      return;
    }
    --limits.nodesLeft;
    auto* child = new TZMMaskObject;
    ContainObject(child);
    child->LoadNode(section + Decimal(static_cast<uint64_t>(i)), ini, depth + 1, limits);
  }
}

// The sections one SaveParameters call has written, with the children count each holds. Child i
// of a section is saved under the section's name and i, so two nodes may fall on one section
// ("Status1" with "1", "Status" with "11"), and loading reads that section for both. As in
// loading, the first node's values stand; the count is the larger one, so that a node the load's
// bounds cut short does not cut the other one's children when the file is read back.
struct TZMMaskObject::SaveRecord {
  std::unordered_map<std::string, int32_t> counts;
};

void TZMMaskObject::SaveParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (ini == nullptr) return;
  SaveRecord record;
  SaveNode(section, ini, record);
}

void TZMMaskObject::SaveNode(const AnsiString& section, TZMAbstractIniFile* ini, SaveRecord& record) {
  TZMSet<TZMObject*>* children = GetContainedObjectList();
  const int32_t count = children->Count();
  const auto [written, first] = record.counts.try_emplace(section, count);
  if (first) {
    ini->WriteString(section, "Name", GetName());
    ini->WriteInteger(section, "StatusID", GetState());
    ini->WriteString(section, "Mask", MaskToHexText());
    ini->WriteString(section, "MaskLenght", Decimal(GetMaskLength()));
    ini->WriteInteger(section, "ContainedCount", count);
  } else if (count > written->second) {
    written->second = count;
    ini->WriteInteger(section, "ContainedCount", count);
  }
  uint64_t i = 0;
  for (auto it = children->Begin(); it != it.End(); ++it, ++i) {
    TZMObject* child = *it;
    if (auto* mask = dynamic_cast<TZMMaskObject*>(child)) mask->SaveNode(section + Decimal(i), ini, record);
    else if (child != nullptr) child->SaveParameters(section + Decimal(i), ini);
  }
}
