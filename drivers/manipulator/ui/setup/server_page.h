#pragma once
// The TCP page of the axis setup window (advanced mode, while the request server runs): the port the
// manipulator's request server listens on.
#include "drivers/manipulator/ui/setup/axis_setup_page.h"

class TZMIntegerEdit;

class ServerPage : public AxisSetupPage {
 public:
  ServerPage(const AxisSetupContext& context, QWidget* parent);

  void Fill() override;

 private:
  TZMIntegerEdit* ivPortSocket = nullptr;
};
