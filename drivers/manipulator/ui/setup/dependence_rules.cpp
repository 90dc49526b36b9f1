/*
 * Answers questions about the links between axes by walking their connected and connected-to sets
 * afresh on each call, keeping no state in between. An axis may have several masters, so the links
 * form a graph rather than a strict tree, and each walk carries its own guard against loops: the
 * current path in Grow, a set of seen axes in TopMaster and Reaches.
 */
#include "drivers/manipulator/ui/setup/dependence_rules.h"

#include <algorithm>
#include <unordered_set>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/kernel/zelmar_set.h"

namespace {

std::vector<Axis*> AxesIn(Zelmar::Set<Zelmar::Object*>* set) {
  std::vector<Axis*> axes;
  if (set == nullptr) return axes;
  set->ForEach([&axes](Zelmar::Object* member) {
    if (auto* axis = dynamic_cast<Axis*>(member)) axes.push_back(axis);
  });
  return axes;
}

bool Contains(const std::vector<Axis*>& axes, Axis* axis) {
  return std::find(axes.begin(), axes.end(), axis) != axes.end();
}

void Grow(DependenceRules::Node& node, Axis* parent, std::vector<Axis*>& path) {
  // Returning before the push keeps pushes and pops paired. The node still appears, as a leaf,
  // because the caller adds it afterwards.
  if (parent != nullptr && Contains(DependenceRules::Masters(parent), node.axis)) return;
  path.push_back(node.axis);
  for (Axis* dependant : DependenceRules::Dependants(node.axis)) {
    if (Contains(path, dependant)) continue;
    DependenceRules::Node child;
    child.axis = dependant;
    Grow(child, node.axis, path);
    node.children.push_back(std::move(child));
  }
  // Taking the axis off again lets it appear on another branch: if B and C depend on A, and D on
  // both, D is listed under each of them.
  path.pop_back();
}

}  // namespace

std::vector<Axis*> DependenceRules::AxesOf(Zelmar::Set<Zelmar::Object*>* objects) { return AxesIn(objects); }

std::vector<Axis*> DependenceRules::Dependants(Axis* axis) {
  return axis != nullptr ? AxesIn(axis->GetConnectedObjectList()) : std::vector<Axis*>{};
}

std::vector<Axis*> DependenceRules::Masters(Axis* axis) {
  return axis != nullptr ? AxesIn(axis->GetConnectedToObjectList()) : std::vector<Axis*>{};
}

std::vector<DependenceRules::Node> DependenceRules::Tree(const std::vector<Axis*>& axes) {
  std::vector<Node> nodes;
  for (Axis* axis : axes) {
    Node node;
    node.axis = axis;
    std::vector<Axis*> path;
    Grow(node, nullptr, path);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

Axis* DependenceRules::TopMaster(Axis* axis) {
  std::unordered_set<Axis*> seen{axis};
  for (;;) {
    const std::vector<Axis*> masters = Masters(axis);
    // A failed insert means the chain has come round. If A and B are each other's only master,
    // starting at A ends at B.
    if (masters.empty() || !seen.insert(masters.back()).second) return axis;
    axis = masters.back();
  }
}

bool DependenceRules::Reaches(Axis* axis, Axis* shown) {
  std::vector<Axis*> open{axis};
  std::unordered_set<Axis*> seen{axis};
  while (!open.empty()) {
    Axis* a = open.back();
    open.pop_back();
    if (a == shown) return true;
    for (Axis* d : Dependants(a))
      if (seen.insert(d).second) open.push_back(d);
  }
  return false;
}

std::vector<Axis*> DependenceRules::AccessCandidates(Axis* shown, const std::vector<Axis*>& axes) {
  std::vector<Axis*> candidates;
  if (shown == nullptr) return candidates;
  Axis* top = TopMaster(shown);
  for (Axis* axis : axes) {
    if (!Masters(axis).empty()) continue;
    // The shown axis itself falls to the second test, since Reaches counts its starting point.
    if (Reaches(top, axis) || Reaches(axis, shown)) continue;
    candidates.push_back(axis);
  }
  return candidates;
}
