#pragma once
// "Calibration Axis": one calibration row per axis of the manipulator, stacked. Its owner (the
// main window, or the object interface) keeps it and shows it again; every showing, every new
// manipulator and every change of the axes builds the rows anew.
#include <memory>

#include "drivers/manipulator/ui/secondary_windows.h"
#include "framework/zelmar_list.h"
#include "platform/vcl_form.h"

class Manipulator;
class QLabel;
class QWidget;
class TAxisCalibrationForm;

class TManipulatorCalibrationForm : public platform::VclForm, public ManipulatorCalibrationWindow {
 public:
  explicit TManipulatorCalibrationForm(QWidget* owner = nullptr);
  ~TManipulatorCalibrationForm() override;

  // ManipulatorCalibrationWindow.
  platform::VclForm* Form() override { return this; }
  void SetManipulator(Manipulator* manipulator) override;
  void RebuildAxisPanels() override { Rebuild(); }

  void Rebuild();
  Zelmar::List<TAxisCalibrationForm*>* GetPanels() { return panels_.get(); }

  QWidget* FlowPanel = nullptr;
  QLabel* FlowPanelCaption = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void DeletePanels(bool now);

  Manipulator* manipulator_ = nullptr;
  std::unique_ptr<Zelmar::List<TAxisCalibrationForm*>> panels_;
};
