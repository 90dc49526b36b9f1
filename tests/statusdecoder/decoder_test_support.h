#pragma once
// Helpers shared by the decoder tests: find contained objects by name, render a result tree
// as text, and collect the trees a decoder emits through a real signal connection.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/tzmobject.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"
#include "statusdecoder/tzmmaskobject.h"
#include "tests/support/file_text.h"

namespace sdtest {

inline TZMObject* FindContained(TZMObject* owner, const std::string& name) {
  TZMSet<TZMObject*>* list = owner->GetContainedObjectList();
  for (int i = 0; i < list->Count(); ++i) {
    TZMObject* child = list->Get(i);
    if (child != nullptr && child->GetName() == name) return child;
  }
  return nullptr;
}

// "Name(state)[child,child]"; a node that is no mask object shows as "?".
inline std::string Render(TZMObject* node) {
  auto* mask = dynamic_cast<TZMMaskObject*>(node);
  if (mask == nullptr) return "?";
  std::string text = mask->GetName() + "(" + std::to_string(mask->GetState()) + ")";
  TZMSet<TZMObject*>* children = mask->GetContainedObjectList();
  if (children->Count() > 0) {
    text += "[";
    for (int i = 0; i < children->Count(); ++i) {
      if (i > 0) text += ",";
      text += Render(children->Get(i));
    }
    text += "]";
  }
  return text;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  return test_files::ReadWholeFile(path);
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A fresh folder under the build tree for one test's files.
inline std::filesystem::path ScratchDir(const std::string& name) {
  auto dir = std::filesystem::path(ORVEX_BINARY_DIR) / "tests" / "scratch" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace sdtest

namespace sdtest {

// A receiver of "Status Tree" without an owner form, so delivery is synchronous: it renders
// each tree while the decoder still owns it, as a status-tree view copies what it shows.
class TreeReceiver {
 public:
  // keep false: count the trees and render only the newest, so memory stays flat.
  explicit TreeReceiver(bool keep = true) : keep_(keep) {
    slot_.SetName("Status");
    slot_.SetCallback(&TreeReceiver::OnTree, this);
  }
  TZMSlot1<TZMObject*>* Slot() { return &slot_; }
  const std::vector<std::string>& Trees() const { return trees_; }
  const std::vector<TZMObject*>& Roots() const { return roots_; }
  long Count() const { return count_; }
  const std::string& Last() const { return last_; }

 private:
  void OnTree(TZMObject* tree) {
    ++count_;
    last_ = Render(tree);
    if (!keep_) return;
    roots_.push_back(tree);
    trees_.push_back(last_);
  }

  bool keep_;
  long count_ = 0;
  std::string last_;
  std::vector<std::string> trees_;
  std::vector<TZMObject*> roots_;
  TZMSlot1<TZMObject*> slot_;
};

}  // namespace sdtest
