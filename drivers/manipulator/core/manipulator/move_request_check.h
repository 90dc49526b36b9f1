#pragma once
// What a move must keep before anything of it starts: a finite target that, on a linear axis, lies
// within [MinPosition, MaxPosition], and a finite velocity, which is brought into [MinVelocity,
// MaxVelocity]. These are the axis's own bounds, the ones its move forms clamp their edits to, so
// an outside caller (exported functions, request server, object interface) is held to what a user
// at the window is held to. Rotary axes fold every target into their range and take any finite one.
#include <vector>

#include "platform/win_types.h"

class Axis;

namespace MoveRequestCheck {

// A target this close beyond a range end still counts as on it: the rounding of a raw target worked
// out from a folded one, or of a single-precision target from the request server.
inline constexpr double kRangeTolerance = 0.001;
// A target this close to the position leaves the axis where it is.
inline constexpr double kSamePosition = 0.001;

// Empty when the axis may be sent to the raw target; otherwise why not, naming the axis, the target
// and the range.
AnsiString TargetRefusal(Axis* axis, double rawTarget);
// Empty for a finite velocity; otherwise why not.
AnsiString VelocityRefusal(Axis* axis, double velocity);
// The stored target (unless the axis runs continuously) and velocity of the axis's next move.
AnsiString MoveRefusal(Axis* axis);
// A finite velocity raised to MinVelocity, then lowered to MaxVelocity.
double ClampVelocity(Axis* axis, double velocity);
// Shows the refusals, one a line, in one error box on the calling thread; false when there were any.
bool Accept(const std::vector<AnsiString>& refusals);

}  // namespace MoveRequestCheck
