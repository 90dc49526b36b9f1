#include "drivers/manipulator/ui/setup/compensation_parameters.h"

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"

namespace CompensationParameters {

namespace {

struct Parameter {
  void (Manipulator::*setOnManipulator)(double);
  void (Axis::*setOnMain)(double);
  double (Axis::*storedOnMain)();
  AnsiString (Manipulator::*axisName)();  // null: no axis gives it
};

const Parameter kParameters[kRowCount] = {
    {&Manipulator::SetCompensationX0, &Axis::SetCompensationX0, &Axis::GetCompensationX0,
     &Manipulator::GetCompensationXName},
    {&Manipulator::SetCompensationY0, &Axis::SetCompensationY0, &Axis::GetCompensationY0,
     &Manipulator::GetCompensationYName},
    {&Manipulator::SetCompensationTeta0, &Axis::SetCompensationTeta0, &Axis::GetCompensationTeta0,
     &Manipulator::GetCompensationTetaName},
    {&Manipulator::SetSimpleThiskness, &Axis::SetSimpleThiskness, &Axis::GetSimpleThiskness, nullptr},
};

}  // namespace

double Stored(Axis* main, Row row) { return (main->*kParameters[row].storedOnMain)(); }

void Set(Manipulator* manipulator, Axis* main, Row row, double value) {
  (manipulator->*kParameters[row].setOnManipulator)(value);
  (main->*kParameters[row].setOnMain)(value);
}

std::string AxisName(Manipulator* manipulator, Row row) {
  const auto name = kParameters[row].axisName;
  return name != nullptr ? (manipulator->*name)() : std::string();
}

}  // namespace CompensationParameters
