#pragma once
// One entry of the tray menu: caption, group number, click handler and sub-entries. An entry
// frees the entries it owns; taking an entry out of its parent does not free it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TMenuItem {
 public:
  using ClickHandler = std::function<void(TMenuItem*)>;

  explicit TMenuItem(TMenuItem* owner = nullptr, std::string caption = "");
  ~TMenuItem();
  TMenuItem(const TMenuItem&) = delete;
  TMenuItem& operator=(const TMenuItem&) = delete;

  std::string Caption;
  int GroupIndex = 0;
  ClickHandler OnClick;

  TMenuItem* Parent() const { return parent_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const;
  int IndexOf(const TMenuItem* item) const;
  // Takes the entry out of its previous parent first.
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  // Takes the entry out of this menu; it stays alive (its owner frees it).
  void Remove(TMenuItem* item);
  bool IsLine() const { return Caption == "-"; }
  void Click();

 private:
  TMenuItem* parent_ = nullptr;
  std::vector<TMenuItem*> items_;
  std::vector<std::unique_ptr<TMenuItem>> owned_;
};
