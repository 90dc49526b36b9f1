/*
 * Converts channel values between doubles and their 64-bit patterns, parses typed numbers, and
 * writes a table of values as a description file and a data file. WriteDataImmediately first
 * probes the data file, then creates both files, describes the channels, and writes the rows while
 * tracking their extremes, which go into the description last. Everything but the constructor and
 * destructor is static, so no state is kept between calls.
 */
#include "device/tzmabstractacq20.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/tzminifile.h"
#include "platform/dialog_service.h"
#include "platform/runtime_text.h"

namespace {
constexpr uint32_t kSystemModal = 0x1000;  // MB_SYSTEMMODAL

bool WriteAllBytes(int fd, const uint8_t* data, size_t size) {
  // One write may take only part of the buffer, so the loop advances by what was taken and repeats
  // an interrupted call.
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The data file is "busy" when another holder keeps it locked or it cannot be written.
bool DataFileFree(const std::string& path) {
  struct stat st {};
  // A path that stat cannot reach counts as free; creating the file then shows whether it can be
  // written.
  if (::stat(path.c_str(), &st) != 0) return true;
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The non-blocking request fails at once if another holder has the lock. Closing fd gives the
  // lock back, so the writer has to take its own.
  bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  uint8_t zero = 0;
  // The probe overwrites the file's first byte, so it suits only a file that is about to be
  // rewritten, as the caller does with O_TRUNC.
  if (free) free = ::pwrite(fd, &zero, 1, 0) == 1;
  ::close(fd);
  return free;
}
}  // namespace

TZMAbstractAcq20::TZMAbstractAcq20() {
  FSetTerminateDelay(1);
  newDataSaved_ = new TZMSignal();
  newDataSaved_->SetName("New Data Saved");
  newDataSaved_->AddOwnerObject(this);
}

TZMAbstractAcq20::~TZMAbstractAcq20() {
  delete newDataSaved_;
  newDataSaved_ = nullptr;
}

// The bits are reinterpreted, not converted numerically: 0x3FF0000000000000 becomes 1.0.
double TZMAbstractAcq20::Convert__INT64ToDouble(uint64_t bits) { return std::bit_cast<double>(bits); }

uint64_t TZMAbstractAcq20::ConvertDoubleTo__INT64(double value) { return std::bit_cast<uint64_t>(value); }

void TZMAbstractAcq20::CheckDecimalSeparator(AnsiString* text) {
  if (!text || text->empty()) return;
  char separator = platform::DecimalSeparator();
  if (text->find(separator) != std::string::npos) return;
  char other = separator == '.' ? ',' : separator == ',' ? '.' : 0;
  if (!other) return;
  // Only the first foreign separator is replaced: where the comma is the separator, "2.5" becomes
  // "2,5".
  size_t at = text->find(other);
  if (at != std::string::npos) (*text)[at] = separator;
}

// The text comes by value, so the separator is corrected in a copy. A failed parse sets *value to
// 0, while empty text leaves it untouched.
bool TZMAbstractAcq20::ConvertAnsiStringToDouble(AnsiString text, double* value) {
  if (!value || text.empty()) return false;
  CheckDecimalSeparator(&text);
  try {
    *value = platform::StrToFloat(text);
    return true;
  } catch (const std::exception&) {
    *value = 0.0;
    return false;
  }
}

bool TZMAbstractAcq20::WriteDataImmediately(Zelmar::List<Zelmar::List<uint64_t>*>* rows,
                                            Zelmar::List<TZMAcquisitor20ChannelsInfo*>* channels,
                                            AnsiString fileName) {
  if (!rows || !channels) return false;
  const int32_t rowCount = rows->Count();
  const int32_t channelCount = channels->Count();
  // More than four characters are required so that cutting off an extension below still leaves a
  // base name.
  if (rowCount == 0 || channelCount == 0 || fileName.size() <= 4) return false;

  std::string ext = fileName.substr(fileName.size() - 4);
  std::string descriptionPath, dataPath;
  // "run.ZCI" gives run.zci and run.zcd, whereas "run01" simply gets both extensions appended.
  if (ext == ".zci" || ext == ".ZCI") {
    descriptionPath = fileName.substr(0, fileName.size() - 4) + ".zci";
    dataPath = descriptionPath.substr(0, descriptionPath.size() - 3) + "zcd";
  } else {
    descriptionPath = fileName + ".zci";
    dataPath = fileName + ".zcd";
  }

  if (!DataFileFree(dataPath)) {
    platform::MessageBox(nullptr, "This file is actual open - write is not possible.", "Warning",
                         kSystemModal | platform::MB_ICONWARNING);
    return false;
  }
  int data = ::open(dataPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Opened and closed at once, only to prove that the description can be created; TZMIniFile works
  // on it by path afterwards.
  int description = ::open(descriptionPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (description >= 0) ::close(description);
  if (data < 0 || description < 0) {
    if (data >= 0) ::close(data);
    platform::MessageBox(nullptr, "File create error.", "Information", kSystemModal | platform::MB_ICONWARNING);
    return false;
  }
  ::flock(data, LOCK_EX | LOCK_NB);

  auto* ini = new TZMIniFile(descriptionPath);
  ini->WriteString("File Info", "Start acquisition time", platform::DateTimeToStr(platform::Now()));
  ini->WriteInteger("File Info", "ChannelsNo", channelCount);
  ini->WriteInteger("File Info", "LastMeasureIndex", rowCount);
  ini->WriteInteger("File Info", "AcquisitionFrequency", 1000);
  for (int32_t i = 0; i < channelCount; ++i) {
    TZMAcquisitor20ChannelsInfo* channel = channels->Get(i);
    std::string section = "Channel" + std::to_string(i);
    // A null channel gets no section, but the later channels keep their numbers, which match their
    // columns in the data.
    if (!channel) continue;
    ini->WriteString(section, "Name", channel->GetName());
    ini->WriteString(section, "Units", channel->GetUnits());
    ini->WriteString(section, "Description", channel->GetDescription());
    ini->WriteString(section, "DataType", channel->GetDataType());
    ini->WriteInteger(section, "Color", channel->GetColor());
    ini->WriteInteger(section, "ChartLineSize", channel->GetChartLineSize());
  }

  double maxValue = -1.7e308, minValue = 1.7e308;
  bool ok = true;
  std::vector<uint8_t> row(static_cast<size_t>(channelCount) * 8);
  for (int32_t r = 0; r < rowCount && ok; ++r) {
    // Cleared for each row, so a short or null row leaves zeros instead of the previous row's
    // values.
    std::fill(row.begin(), row.end(), 0);
    Zelmar::List<uint64_t>* values = rows->Get(r);
    int32_t n = values ? std::min(values->Count(), channelCount) : 0;
    for (int32_t k = 0; k < n; ++k) {
      uint64_t bits = values->Get(k);
      // Low byte first whatever the host's byte order: 1.0 is stored as six zero bytes, then F0
      // 3F.
      for (int b = 0; b < 8; ++b) row[static_cast<size_t>(k) * 8 + b] = static_cast<uint8_t>(bits >> (8 * b));
      double v = Convert__INT64ToDouble(bits);
      // NaN and infinities are still stored in the row, but must not distort the global extremes.
      if (std::isfinite(v)) {
        maxValue = std::max(maxValue, v);
        minValue = std::min(minValue, v);
      }
    }
    if (!WriteAllBytes(data, row.data(), row.size())) {
      platform::ShowMessage("Error writing to file");
      ok = false;
    }
  }
  // The extremes are known only after the row loop, and they are written even when a row failed.
  ini->WriteFloat("File Info", "GlobalMaxValue", maxValue);
  ini->WriteFloat("File Info", "GlobalMinValue", minValue);
  // Delayed write errors may surface only here or in close, so both count. EINVAL means that the
  // target does not support syncing and is no failure.
  if (::fsync(data) != 0 && errno != EINVAL) ok = false;
  if (::close(data) != 0) ok = false;
  delete ini;
  return ok;
}
