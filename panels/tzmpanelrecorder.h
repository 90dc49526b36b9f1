#pragma once
// The panel's semicolon-separated recording: a header of channel names, then one line per
// measurement update with the time of day and every value. Opened and closed on the GUI
// thread, written on the device thread; one lock keeps a line from meeting a close.
#include <cstdint>
#include <fstream>
#include <mutex>
#include <vector>

#include "framework/tzmlist.h"
#include "platform/win_types.h"

class TZMPanelRecorder {
 public:
  // Opens (truncating) the file and writes the header "Time;" + each name + ";". False when the
  // file cannot be created; nothing is recording then.
  bool Start(const AnsiString& path, const std::vector<AnsiString>& channelNames);
  void Stop();
  bool IsRecording() const;
  AnsiString GetPath() const;
  // One line: time of day, then each value (64-bit pattern of a double); flushed at once.
  void WriteLine(TZMList<int64_t*>* values);

  // The line for an update at dateTime (days since 1899-12-30, local time), line end included.
  static AnsiString FormatLine(double dateTime, TZMList<int64_t*>* values);
  static AnsiString FormatHeader(const std::vector<AnsiString>& channelNames);

 private:
  mutable std::mutex lock_;
  std::ofstream stream_;
  bool recording_ = false;
  AnsiString path_;
};
