#pragma once
// The process-wide first-come-first-served lock around every configuration-file access.
#include "drivers/manipulator/core/kernel/ticket_lock.h"

class SectionCritical {
 public:
  // Created on first use and kept until the process ends.
  static SectionCritical* GetInstance();

  // Not re-entrant: a thread enters once, before any axis lock, and leaves before entering again.
  void Enter() { lock_.Lock(); }
  void Leave() { lock_.Unlock(); }
  uint32_t Owner() const { return lock_.Owner(); }
  uint32_t Queued() const { return lock_.Queued(); }

  // Holds the section for one scope.
  class Scope {
   public:
    Scope() { SectionCritical::GetInstance()->Enter(); }
    ~Scope() { SectionCritical::GetInstance()->Leave(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };

 private:
  SectionCritical() = default;
  Zelmar::TicketLock lock_;
};
