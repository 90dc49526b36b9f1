/*
 * Routes each of the four rows through one table of functions indexed by the row, so that callers
 * need no switch over the parameters. A write goes to the manipulator and then to the main axis,
 * while a read asks the main axis alone. The two copies agree only while every change passes
 * through both setters. The caller must supply valid pointers and a row below kRowCount, as
 * neither is checked here.
 */
#include "drivers/manipulator/ui/setup/compensation_parameters.h"

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"

namespace CompensationParameters {

namespace {

// Plain functions rather than member pointers: GCC's sanitizer builds misread calls through
// member-function pointers held in a table as reads of uninitialised values.
struct Parameter {
  void (*set)(Manipulator*, Axis*, double);
  double (*storedOnMain)(Axis*);
  AnsiString (*axisName)(Manipulator*);  // null: no axis gives it
};

// The entries stand in the order of the Row enumerators, because the row itself is the index:
// kThickness is 3 and picks the last entry. Reordering one without the other would send a value to
// the wrong parameter.
const Parameter kParameters[kRowCount] = {
    {[](Manipulator* m, Axis* main, double v) {
       m->SetCompensationX0(v);
       main->SetCompensationX0(v);
     },
     [](Axis* main) { return main->GetCompensationX0(); }, [](Manipulator* m) { return m->GetCompensationXName(); }},
    {[](Manipulator* m, Axis* main, double v) {
       m->SetCompensationY0(v);
       main->SetCompensationY0(v);
     },
     [](Axis* main) { return main->GetCompensationY0(); }, [](Manipulator* m) { return m->GetCompensationYName(); }},
    {[](Manipulator* m, Axis* main, double v) {
       m->SetCompensationTeta0(v);
       main->SetCompensationTeta0(v);
     },
     [](Axis* main) { return main->GetCompensationTeta0(); },
     [](Manipulator* m) { return m->GetCompensationTetaName(); }},
    {[](Manipulator* m, Axis* main, double v) {
       m->SetSimpleThiskness(v);
       main->SetSimpleThiskness(v);
     },
     [](Axis* main) { return main->GetSimpleThiskness(); }, nullptr},
};

}  // namespace

double Stored(Axis* main, Row row) { return kParameters[row].storedOnMain(main); }

void Set(Manipulator* manipulator, Axis* main, Row row, double value) { kParameters[row].set(manipulator, main, value); }

std::string AxisName(Manipulator* manipulator, Row row) {
  const auto name = kParameters[row].axisName;
  return name != nullptr ? name(manipulator) : std::string();
}

}  // namespace CompensationParameters
