/*
 * Writes measurement updates to a text file: Start opens it and writes the header, WriteLine
 * appends while recording_ is set, and Stop closes it. One lock covers stream, flag and path; the
 * two Format methods are static and use none of them.
 */
#include "panels/tzmpanelrecorder.h"

#include <bit>

#include "platform/runtime_text.h"

namespace {
// The recording is read by spreadsheet programs on both platforms: lines end with CR LF.
constexpr const char* kLineEnd = "\r\n";
}  // namespace

AnsiString TZMPanelRecorder::FormatHeader(const std::vector<AnsiString>& channelNames) {
  AnsiString line = "Time;";
  for (const AnsiString& name : channelNames) line += name + ";";
  return line + kLineEnd;
}

AnsiString TZMPanelRecorder::FormatLine(double dateTime, TZMList<int64_t*>* values) {
  AnsiString line = platform::TimeToStr(dateTime) + ";";
  if (values != nullptr) {
    TZMRWSync::ReadScope hold(values);
    for (int i = 0; i < values->Count(); ++i) {
      const int64_t* cell = values->Get(i);
      // A missing cell is written as 0 rather than left out, so later values stay under their own
      // headers.
      const double value = cell != nullptr ? std::bit_cast<double>(*cell) : 0.0;
      line += platform::FloatToStr(value) + ";";
    }
  }
  return line + kLineEnd;
}

bool TZMPanelRecorder::Start(const AnsiString& path, const std::vector<AnsiString>& channelNames) {
  std::lock_guard hold(lock_);
  // Starting again ends the previous recording. If the new file cannot be opened, path_ still
  // names it.
  if (stream_.is_open()) stream_.close();
  recording_ = false;
  path_ = path;
  stream_.clear();
  // Binary mode keeps the line ends as written; text mode on Windows would turn CR LF into CR CR
  // LF.
  stream_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!stream_.is_open()) return false;
  stream_ << FormatHeader(channelNames);
  recording_ = true;
  return true;
}

void TZMPanelRecorder::Stop() {
  std::lock_guard hold(lock_);
  if (stream_.is_open()) stream_.close();
  recording_ = false;
}

bool TZMPanelRecorder::IsRecording() const {
  std::lock_guard hold(lock_);
  return recording_;
}

AnsiString TZMPanelRecorder::GetPath() const {
  std::lock_guard hold(lock_);
  return path_;
}

void TZMPanelRecorder::WriteLine(TZMList<int64_t*>* values) {
  std::lock_guard hold(lock_);
  if (!recording_ || !stream_.is_open()) return;
  stream_ << FormatLine(platform::Now(), values);
  stream_.flush();
}
