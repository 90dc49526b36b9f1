#pragma once
// Dependence between axes as the setup windows offer it, kept apart from the windows: the tree of
// the manipulator's axes, the axes a dependence may be added from, and the shown axis's own
// dependants. An axis is only ever offered where linking it cannot close a loop.
#include <vector>

class Axis;
namespace Zelmar {
class Object;
template <typename T>
class Set;
}  // namespace Zelmar

class DependenceRules {
 public:
  // One node of the axes tree: an axis and, below it, its dependants.
  struct Node {
    Axis* axis = nullptr;
    std::vector<Node> children;
  };

  // The axes of a set of objects, in set order (members that are no axis are left out).
  static std::vector<Axis*> AxesOf(Zelmar::Set<Zelmar::Object*>* objects);
  // An axis's dependants (its connected axes) and masters (connected-to axes), in set order.
  static std::vector<Axis*> Dependants(Axis* axis);
  static std::vector<Axis*> Masters(Axis* axis);

  // One first-level node per axis; below each node its dependants, recursively. The recursion
  // stops below an axis that is a master of its node's parent axis, and never repeats an axis on
  // one path.
  static std::vector<Node> Tree(const std::vector<Axis*>& axes);

  // The top of the shown axis's chain: masters followed upward, the last master in set order where
  // there are several.
  static Axis* TopMaster(Axis* axis);
  // The axes that may become dependants of the shown axis, in order: axes without a master that
  // are not in the tree of the shown axis's top master, and from which the shown axis cannot be
  // reached (so the link never closes a loop). None without a shown axis.
  static std::vector<Axis*> AccessCandidates(Axis* shown, const std::vector<Axis*>& axes);
  // The shown axis is reachable from axis through dependants (axis itself included).
  static bool Reaches(Axis* axis, Axis* shown);
};
