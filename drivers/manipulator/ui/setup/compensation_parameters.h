#pragma once
// The rotation compensation's four parameters by row, kept apart from the window: each is kept
// twice, by the manipulator (which the configuration file stores) and by its main axis (which the
// moves use), and the first three are read from, and bounded by, an axis the manipulator names.
#include <string>

class Axis;
class Manipulator;

namespace CompensationParameters {

enum Row { kX0, kY0, kTheta0, kThickness };
constexpr int kRowCount = 4;
// The rows an axis's position gives: X0, Y0 and Theta0.
constexpr int kAxisRowCount = 3;

// The value the main axis keeps for the row.
double Stored(Axis* main, Row row);
// The row's new value goes to the manipulator and to its main axis.
void Set(Manipulator* manipulator, Axis* main, Row row, double value);
// The name of the axis that gives the row's value (empty for the thickness).
std::string AxisName(Manipulator* manipulator, Row row);

}  // namespace CompensationParameters
