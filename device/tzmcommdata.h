#pragma once
// The transaction record of a COM-port device: a frame record that owns its COM settings.
#include "device/tzmcommsettings.h"
#include "device/tzmframedata.h"

class TZMCommData : public TZMFrameData {
 public:
  TZMCommData();
  TZMCommData(TZMCommData& source);
  ~TZMCommData() override;
  // Assigns only the COM settings; skipped when either record holds none.
  TZMCommData& operator=(TZMCommData& source);

  TZMCommSettings* GetCommSettings();
  // The record owns and deletes the new object; the one it held before is not deleted here.
  void SetCommSettings(TZMCommSettings* settings);
};
