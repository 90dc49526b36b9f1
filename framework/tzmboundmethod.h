#pragma once
// A bound method: a target object and one of its member functions, stored without
// allocation so that slots can copy callbacks to each other and call them with values.
#include <cstring>
#include <utility>

template <typename... Args>
class TZMBoundMethod {
 public:
  TZMBoundMethod() = default;

  template <class C>
  TZMBoundMethod(void (C::*method)(Args...), C* target) : target_(target) {
    static_assert(sizeof(method) <= sizeof(method_), "member function pointer too large");
    if (method != nullptr) {
      std::memcpy(method_, &method, sizeof(method));
      invoke_ = &Invoke<C>;
    }
  }

  // Set when it has a member function to call.
  bool IsSet() const { return invoke_ != nullptr; }
  // Empty when both the member function and the target are missing.
  bool IsEmpty() const { return invoke_ == nullptr && target_ == nullptr; }
  void* Target() const { return target_; }
  void Clear() { *this = TZMBoundMethod(); }

  void operator()(Args... args) const {
    if (invoke_ != nullptr) invoke_(*this, std::forward<Args>(args)...);
  }

 private:
  template <class C>
  static void Invoke(const TZMBoundMethod& self, Args... args) {
    void (C::*method)(Args...);
    std::memcpy(&method, self.method_, sizeof(method));
    (static_cast<C*>(self.target_)->*method)(std::forward<Args>(args)...);
  }

  struct Probe {};
  void* target_ = nullptr;
  alignas(void*) unsigned char method_[sizeof(void (Probe::*)())] = {};
  void (*invoke_)(const TZMBoundMethod&, Args...) = nullptr;
};
