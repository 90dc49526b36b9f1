/*
 * Keeps the programs of a panel, starts one by emitting its stored parameters through registered
 * signals, and then checks each measurement update against that program's ranges. RunProgram finds
 * the program by name and arms the deadline and sample window under lock_, then emits with the
 * lock released; Supervise feeds the window and moves state_, which goes out as a trigger value.
 * The selection activeConfig_ and the running program current_ both refer into configs_, so
 * whatever removes programs must bring both up to date. Signals have to be registered before a
 * run, because a parameter finds its signal by position in that list.
 */
#include "panels/tzmpanelprograms.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "device/tzmabstractacq20.h"
#include "framework/double_compare.h"
#include "platform/clock.h"
#include "platform/dialog_service.h"

namespace {

// Holds a Zelmar list's lock for a scope.
struct ZelmarHold {
  explicit ZelmarHold(Zelmar::RWSync& sync) : sync_(sync) { sync_.BeginWrite(0); }
  ~ZelmarHold() { sync_.EndWrite(); }
  // A copy would end the same write a second time.
  ZelmarHold(const ZelmarHold&) = delete;
  ZelmarHold& operator=(const ZelmarHold&) = delete;
  Zelmar::RWSync& sync_;
};

// Integer parameters are truncated toward zero; values an int cannot hold are not emitted.
bool ToInt(double value, int& out) {
  // Written as a negated test so that NaN, which fails both comparisons, is refused too. The upper
  // bound is 2147483648.0, exactly representable, so 2147483647.9 still passes and becomes
  // 2147483647. On refusal out keeps its old value.
  if (!(value >= static_cast<double>(INT_MIN) && value < static_cast<double>(INT_MAX) + 1.0)) return false;
  out = static_cast<int>(value);
  return true;
}

}  // namespace

TZMPanelPrograms::TZMPanelPrograms() { window_.SetWindowLength(1000); }

TZMPanelPrograms::~TZMPanelPrograms() {
  // The list holds plain pointers, so the programs have to be released explicitly; ClearLocked
  // expects lock_ to be held.
  std::lock_guard hold(lock_);
  ClearLocked();
}

void TZMPanelPrograms::SetPanelName(const AnsiString& name) {
  std::lock_guard hold(lock_);
  panelName_ = name;
}

AnsiString TZMPanelPrograms::GetPanelName() {
  std::lock_guard hold(lock_);
  return panelName_;
}

unsigned char TZMPanelPrograms::TriggerValue(int state) {
  switch (state) {
    case kError:
      return 0;
    case kWaiting:
      return 2;
    // Covers in range and stopped, and also any state added later that gets no case of its own.
    default:
      return 1;
  }
}

// The two lists run in parallel: entry i of valueNames_ describes entry i of programSignals_. That
// position is also what a program stores as a parameter's ID, so changing the order of
// registration would point saved programs at different signals. A null signal is ignored, and null
// names are kept as an empty text.
void TZMPanelPrograms::AddConfigSignal(TZMSignal* signal, const char* valueNames) {
  if (signal == nullptr) return;
  const AnsiString names = valueNames ? valueNames : "";
  ZelmarHold hold(programSignals_);
  int index = 0;
  for (auto it = *programSignals_.Begin(); ++it != *programSignals_.End(); ++index) {
    if (*it == signal) {
      valueNames_.Set(index, names);
      return;
    }
  }
  programSignals_.PushBack(signal);
  valueNames_.PushBack(names);
}

void TZMPanelPrograms::Log(const AnsiString& text) {
  if (out_.logMessage != nullptr) out_.logMessage->Emit(text, 0);
}

// SignalType picks the argument list, and the dynamic_cast checks that the signal really has it; a
// mismatch yields null and nothing is emitted.
void TZMPanelPrograms::EmitParameter(TZMSignal* signal, const TZMConfigSignal& p) {
  // Everything but zero counts as on: 0.5 and -1 give true, and so does NaN, since it equals
  // nothing.
  const bool on = !(p.Value == 0.0);
  int whole = 0;
  switch (p.SignalType) {
    case 0:
      if (auto* s = dynamic_cast<TZMSignal1<double>*>(signal)) s->Emit(p.Value);
      break;
    case 1:
      if (auto* s = dynamic_cast<TZMSignal1<bool>*>(signal)) s->Emit(on);
      break;
    case 2:
      if (auto* s = dynamic_cast<TZMSignal2<int, bool>*>(signal)) s->Emit(p.ChannelID, on);
      break;
    case 3:
      if (auto* s = dynamic_cast<TZMSignal2<int, double>*>(signal)) s->Emit(p.ChannelID, p.Value);
      break;
    case 4:
      // No cast is needed here, as the signal is emitted without arguments.
      signal->Emit();
      break;
    case 5:
      if (auto* s = dynamic_cast<TZMSignal1<AnsiString>*>(signal)) s->Emit(p.StringValue);
      break;
    case 6:
      // A Value of 2.9 is emitted as 2 and -2.9 as -2; one that ToInt refuses emits nothing.
      if (auto* s = dynamic_cast<TZMSignal1<int>*>(signal); s && ToInt(p.Value, whole)) s->Emit(whole);
      break;
    case 7:
      if (auto* s = dynamic_cast<TZMSignal2<int, int>*>(signal); s && ToInt(p.Value, whole))
        s->Emit(p.ChannelID, whole);
      break;
    default:
      break;
  }
}

// Works in three steps: look up and arm the program under lock_, resolve the signals under their
// list's lock, then emit with neither held. A request carrying another panel's name returns before
// anything changes.
void TZMPanelPrograms::RunProgram(AnsiString panelName, AnsiString programName) {
  std::vector<TZMConfigSignal> parameters;
  enum class Outcome { NoCommunication, NotFound, Started } outcome = Outcome::NoCommunication;
  {
    std::lock_guard hold(lock_);
    if (panelName != panelName_) return;
    // Cleared before the lookup, so Supervise returns early while the program is exchanged and its
    // parameters go out. If the start fails, the panel is left not running.
    running_ = false;
    if (!noCommunication_) {
      outcome = Outcome::NotFound;
      TZMConfig* found = nullptr;
      // An unknown name leaves no selection and no current program. Among programs of equal name,
      // the first in the list is taken.
      activeConfig_ = -1;
      for (int i = 0; i < configs_.Count(); ++i) {
        TZMConfig* config = configs_.Get(i);
        if (config != nullptr && config->Name == programName) {
          found = config;
          activeConfig_ = i;
          break;
        }
      }
      current_ = found;
      if (found != nullptr) {
        outcome = Outcome::Started;
        for (int j = 0; j < found->Parameters.Count(); ++j)
          if (TZMConfigSignal* p = found->Parameters.Get(j); p != nullptr && p->Checked) parameters.push_back(*p);
        // Read before the parameters are emitted, so the time the receivers take counts against
        // the timeout.
        const uint32_t now = platform::TickCount();
        // The sum may wrap round 32 bits: at tick 4294967000 a Timeout of 1000 gives 704, which
        // Supervise compares correctly. A Timeout of 296 would give exactly 0, hence the step to 1
        // below.
        uint32_t deadline = found->Timeout != 0 ? now + static_cast<uint32_t>(found->Timeout) : 0;
        if (found->Timeout != 0 && deadline == 0) deadline = 1;  // 0 means "none"
        deadline_ = deadline;
        // Loading accepts a range time of 0; it is treated as 1 here and in ReplacePrograms.
        window_.SetChannels(found->Ranges.Count(), found->CorrectRangeTime != 0 ? found->CorrectRangeTime : 1);
        state_ = kWaiting;
      }
    }
  }
  if (outcome == Outcome::NoCommunication) {
    // Nothing starts, the state stays.
    if (out_.configTrigger != nullptr && out_.configTrigger->GetValue2() != 0) out_.configTrigger->Emit(panelName, 0);
    Log(panelName + ": " + programName + ": NoCommunication");
    return;
  }
  // Unlike the case above, 0 is emitted whatever value the trigger already holds, and nothing is
  // logged.
  if (outcome == Outcome::NotFound) {
    if (out_.configTrigger != nullptr) out_.configTrigger->Emit(panelName, 0);
    return;
  }
  // The signal list is taken after the program lock (the open editor holds it), and the device's
  // slots, called synchronously, run under neither. A parameter naming no registered signal, or
  // one of another class, is skipped.
  std::vector<Emission> emissions;
  {
    ZelmarHold signalsHold(programSignals_);
    // IDs are positions in the list: with 3 signals registered, only 0 to 2 can be emitted.
    // Parameters keep the order they have in the program.
    const int registered = programSignals_.Count();
    for (const TZMConfigSignal& p : parameters)
      if (p.ID >= 0 && p.ID < registered)
        if (TZMSignal* signal = programSignals_.Get(p.ID)) emissions.push_back({signal, p});
  }
  for (const Emission& e : emissions) EmitParameter(e.signal, e.parameter);
  if (out_.configTrigger != nullptr) out_.configTrigger->Emit(panelName, 2);
  // Set only after the parameters and the waiting trigger have gone out, so an update arriving in
  // between is not yet supervised.
  running_ = true;
  if (out_.processRun != nullptr) out_.processRun->Emit(true);
}

// Stopping leaves current_ and the selection alone, so the next call starts the selected program
// again. Receivers learn of the stop through processRun only; the trigger is not emitted here.
void TZMPanelPrograms::StartStopProgram() {
  if (running_) {
    running_ = false;
    state_ = kStopped;
    if (out_.processRun != nullptr) out_.processRun->Emit(false);
    return;
  }
  AnsiString name;
  {
    std::lock_guard hold(lock_);
    if (activeConfig_ < 0 || activeConfig_ >= configs_.Count()) return;
    TZMConfig* config = configs_.Get(activeConfig_);
    if (config == nullptr) return;
    // The name is copied so that RunProgram can be called outside this scope. The mutex is
    // recursive, so calling it inside would not block, but the signals would then be emitted with
    // lock_ still held.
    name = config->Name;
  }
  RunProgram(GetPanelName(), name);
}

// The caller must hold lock_. The list's own write lock is taken as well, for readers who reach
// the list through GetConfigList.
void TZMPanelPrograms::ClearLocked() {
  TZMRWSync::WriteScope hold(&configs_);
  while (configs_.Count() > 0) {
    DiscardConfig(configs_.Get(0));
    configs_.Delete(0);
  }
  // Without this reset current_ would point at a discarded program. If one was running, running_
  // stays set and the next Supervise, finding no current program, goes to the error state.
  activeConfig_ = -1;
  current_ = nullptr;
}

void TZMPanelPrograms::ClearPrograms() {
  std::lock_guard hold(lock_);
  ClearLocked();
}

void TZMPanelPrograms::PublishNames() { PublishNames(GetPanelName()); }

// Rebuilds names_ under both locks but emits after releasing them. Receivers get a pointer to the
// member list, not a copy, and a later call refills that same list.
void TZMPanelPrograms::PublishNames(const AnsiString& name) {
  {
    std::lock_guard hold(lock_);
    TZMRWSync::WriteScope namesHold(&names_);
    names_.Clear();
    for (int i = 0; i < configs_.Count(); ++i)
      if (TZMConfig* config = configs_.Get(i)) names_.Add(config->Name);
  }
  if (out_.configList != nullptr) out_.configList->Emit(name, &names_);
}

// The old programs go first, so a null ini ends with an empty list and publishes nothing. With
// section "P" the first program is read from "PConfig0", where its first parameter uses keys such
// as "Signal0ID" and "Signal0Value".
void TZMPanelPrograms::LoadParameters(const AnsiString& section, TZMAbstractIniFile* ini) {
  std::vector<AnsiString> refusals;
  {
    std::lock_guard hold(lock_);
    ClearLocked();
    if (ini == nullptr) return;
    // Counts of a damaged file below 0 read as no entries.
    const int count = ini->ReadInteger(section, "ConfigCount", 0);
    for (int i = 0; i < count; ++i) {
      const AnsiString s = section + "Config" + std::to_string(i);
      auto* config = new TZMConfig;
      config->Name = ini->ReadString(s, "Name", "");
      config->Timeout = ini->ReadInteger(s, "Timeout", 0);
      config->CorrectRangeTime = ini->ReadInteger(s, "CorrectRangeTime", 1);
      // The upper limit is 4298399 s, so 4298400 and -1 are both replaced by 1, while 0 passes.
      // The program itself is kept.
      if (config->CorrectRangeTime < 0 || config->CorrectRangeTime > kMaxCorrectRangeTime) {
        refusals.push_back("Program \"" + config->Name + "\": the correct range time of " +
                           std::to_string(config->CorrectRangeTime) + " s in [" + s +
                           "] is refused (it must lie between 0 and " + std::to_string(kMaxCorrectRangeTime) +
                           " s); 1 s is used.");
        config->CorrectRangeTime = 1;
      }
      const int signalCount = ini->ReadInteger(s, "SignalCount", 0);
      for (int j = 0; j < signalCount; ++j) {
        const AnsiString k = "Signal" + std::to_string(j);
        auto* p = new TZMConfigSignal;
        p->ID = ini->ReadInteger(s, k + "ID", 0);
        p->Name = ini->ReadString(s, k + "Name", "");
        p->SignalType = ini->ReadInteger(s, k + "SignalType", 0);
        p->ChannelID = ini->ReadInteger(s, k + "ChannelID", -1);
        p->Value = ini->ReadFloat(s, k + "Value", 0.0);
        p->StringValue = ini->ReadString(s, k + "StringValue", "");
        p->Checked = ini->ReadBool(s, k + "Checked", false);
        p->DescriptionSignal = ini->ReadString(s, k + "DescriptionSignal", "");
        config->Parameters.Add(p);
      }
      // The key must keep this spelling, which SaveParameters writes too; changed on one side
      // only, saved ranges would read as none.
      const int ranges = ini->ReadInteger(s, "RagesCount", 0);
      for (int k = 0; k < ranges; ++k) {
        const AnsiString r = "Range" + std::to_string(k);
        auto* range = new TZMConfigRange;
        range->ID = ini->ReadInteger(s, r + "ID", 0);
        range->Name = ini->ReadString(s, r + "Name", "0");
        range->MIN = ini->ReadFloat(s, r + "MIN", 0.0);
        range->MAX = ini->ReadFloat(s, r + "MAX", 0.0);
        range->Checked = ini->ReadBool(s, r + "Checked", false);
        config->Ranges.Add(range);
      }
      configs_.Add(config);
    }
    // An index beyond the programs selects none.
    const int active = ini->ReadInteger(section, "ActiveConfig", -1);
    activeConfig_ = active >= 0 && active < configs_.Count() ? active : -1;
  }
  // Shown after lock_ is released, so an open message does not hold up Supervise on the device
  // thread.
  for (const AnsiString& text : refusals) platform::ShowMessage(text);
  PublishNames();
}

// Mirrors LoadParameters key by key, so a change to either needs the same change in the other.
// Sections left from an earlier, longer list are not removed here; ConfigCount keeps loading from
// reaching them.
void TZMPanelPrograms::SaveParameters(const AnsiString& section, TZMAbstractIniFile* ini) {
  if (ini == nullptr) return;
  std::lock_guard hold(lock_);
  TZMRWSync::ReadScope listHold(&configs_);
  ini->WriteInteger(section, "ConfigCount", configs_.Count());
  ini->WriteInteger(section, "ActiveConfig", activeConfig_);
  for (int i = 0; i < configs_.Count(); ++i) {
    TZMConfig* config = configs_.Get(i);
    const AnsiString s = section + "Config" + std::to_string(i);
    ini->WriteString(s, "Name", config->Name);
    ini->WriteInteger(s, "Timeout", config->Timeout);
    ini->WriteInteger(s, "CorrectRangeTime", config->CorrectRangeTime);
    ini->WriteInteger(s, "SignalCount", config->Parameters.Count());
    for (int j = 0; j < config->Parameters.Count(); ++j) {
      const TZMConfigSignal* p = config->Parameters.Get(j);
      const AnsiString k = "Signal" + std::to_string(j);
      ini->WriteInteger(s, k + "ID", p->ID);
      ini->WriteString(s, k + "Name", p->Name);
      ini->WriteInteger(s, k + "SignalType", p->SignalType);
      ini->WriteInteger(s, k + "ChannelID", p->ChannelID);
      ini->WriteFloat(s, k + "Value", p->Value);
      ini->WriteString(s, k + "StringValue", p->StringValue);
      ini->WriteBool(s, k + "Checked", p->Checked);
      ini->WriteString(s, k + "DescriptionSignal", p->DescriptionSignal);
    }
    ini->WriteInteger(s, "RagesCount", config->Ranges.Count());
    for (int k = 0; k < config->Ranges.Count(); ++k) {
      const TZMConfigRange* range = config->Ranges.Get(k);
      const AnsiString r = "Range" + std::to_string(k);
      ini->WriteInteger(s, r + "ID", range->ID);
      ini->WriteString(s, r + "Name", range->Name);
      ini->WriteFloat(s, r + "MIN", range->MIN);
      ini->WriteFloat(s, r + "MAX", range->MAX);
      ini->WriteBool(s, r + "Checked", range->Checked);
    }
  }
}

void TZMPanelPrograms::PublishTrigger(const AnsiString& panelName, int state) {
  if (out_.configTrigger == nullptr) return;
  const unsigned char value = TriggerValue(state);
  // Emits on a change of value, not of state: in range and stopped both map to 1, so passing from
  // one to the other is silent.
  if (out_.configTrigger->GetValue2() != value) out_.configTrigger->Emit(panelName, value);
}

// Takes one update through the state machine. From waiting, the program comes into range once
// every checked range is satisfied. With checked ranges an error lasts: later updates skip the
// evaluation until RunProgram sets the waiting state again.
void TZMPanelPrograms::Supervise(TZMList<int64_t*>* values) {
  if (!running_) return;
  std::vector<AnsiString> logs;
  AnsiString panelName;
  {
    std::lock_guard hold(lock_);
    panelName = panelName_;
    if (current_ == nullptr) {
      state_ = kError;
    } else {
      TZMConfig* config = current_;
      bool anyChecked = false;
      for (int k = 0; k < config->Ranges.Count(); ++k)
        if (TZMConfigRange* r = config->Ranges.Get(k); r && r->Checked) anyChecked = true;
      // A program with no checked range has nothing to violate, so it counts as in range at once,
      // without using the window.
      if (!anyChecked) {
        state_ = kInRange;
      } else if (state_ != kError) {
        const uint32_t deadline = deadline_;
        // The signed difference survives a wrap of the tick counter. With a deadline of 704, tick
        // 4294967200 gives -800, not yet due; 704 gives 0, still in time; 705 gives 1, expired.
        // Once in range, a program can no longer time out.
        if (deadline != 0 && static_cast<int32_t>(platform::TickCount() - deadline) > 0 && state_ != kInRange) {
          state_ = kError;
          logs.push_back(panelName_ + ": " + config->Name + ": TimeoutError");
        }
        bool ok = true;
        // Numbers the checked ranges without gaps: if ranges 0 and 2 are checked, they use window
        // channels 0 and 1. It is advanced before the cell is looked up, so a missing channel does
        // not shift those after it.
        int b = -1;
        for (int k = 0; k < config->Ranges.Count(); ++k) {
          TZMConfigRange* r = config->Ranges.Get(k);
          if (r == nullptr || !r->Checked) continue;
          ++b;
          // A channel the update does not carry cannot be in range.
          bool found = false;
          // The range's ID is the channel's index in the update. A failure leads to continue, not
          // break, so the remaining channels still get their sample from this update.
          int64_t* cell = values != nullptr && r->ID >= 0 ? values->TryGet(r->ID, found) : nullptr;
          if (!found || cell == nullptr) {
            ok = false;
            continue;
          }
          window_.AddValue(static_cast<unsigned>(b),
                           TZMAbstractAcq20::Convert__INT64ToDouble(static_cast<uint64_t>(*cell)));
          // Too few samples prove nothing yet, so the program cannot count as in range before the
          // window is full.
          if (!window_.IsFull()) {
            ok = false;
            continue;
          }
          double min = 0.0;
          double max = 0.0;
          if (!window_.GetMin(static_cast<unsigned>(b), &min) || !window_.GetMax(static_cast<unsigned>(b), &max)) {
            ok = false;
            continue;
          }
          // If the smallest and largest sample lie within the bounds, all of them do. With MIN 10
          // and MAX 20, samples 12, 19 and 21 give min 12, which passes, and max 21, which is
          // above. NaN is tested separately because ordinary comparisons with it are false.
          const auto below = [](double v, double bound) { return IsLessDouble(v, bound, 1e-15, false); };
          const auto above = [](double v, double bound) { return IsGreaterDouble(v, bound, 1e-15, false); };
          if (below(min, r->MIN) || above(min, r->MAX) || below(max, r->MIN) || above(max, r->MAX) || std::isnan(min) ||
              std::isnan(max))
            ok = false;
        }
        if (ok) {
          state_ = kInRange;
        } else if (state_ == kInRange || deadline == 0) {
          state_ = kError;
          logs.push_back(panelName_ + ": " + config->Name + ": RangeError");
        }
      }
    }
  }
  for (const AnsiString& line : logs) Log(line);
  PublishTrigger(panelName, state_);
}

// The flag is set even when nothing runs, so RunProgram refuses to start until it is cleared.
// Repeated calls do not repeat the trigger once it stands at 0.
void TZMPanelPrograms::CommunicationFailed() {
  noCommunication_ = true;
  if (!running_) return;
  state_ = kError;
  if (out_.configTrigger != nullptr && out_.configTrigger->GetValue2() != 0)
    out_.configTrigger->Emit(GetPanelName(), 0);
}

void TZMPanelPrograms::SelectFromMenu(int index) {
  AnsiString name;
  {
    std::lock_guard hold(lock_);
    if (index < 0 || index >= configs_.Count()) return;
    // With no program running, choosing an entry only moves the selection.
    activeConfig_ = index;
    if (!running_) return;
    // If RunProgram then finds no communication it leaves the state alone, and the panel stays at
    // stopped.
    state_ = kStopped;
    name = configs_.Get(index)->Name;
  }
  RunProgram(GetPanelName(), name);
}

// The order matters: successors are worked out while the old list and its objects still exist,
// then the list is exchanged, and the dropped programs are discarded last.
void TZMPanelPrograms::ReplacePrograms(TZMList<TZMConfig*>* programs) {
  {
    std::lock_guard hold(lock_);
    TZMRWSync::WriteScope listHold(&configs_);
    std::vector<TZMConfig*> fresh;
    if (programs != nullptr) {
      TZMRWSync::ReadScope newHold(programs);
      for (int i = 0; i < programs->Count(); ++i)
        if (TZMConfig* config = programs->Get(i)) fresh.push_back(config);
    }
    // A program stays itself when it is in the new list, else its edited copy takes its place.
    auto successor = [&fresh](const TZMConfig* old) -> TZMConfig* {
      if (old == nullptr) return nullptr;
      // Identity is checked before EditedFrom, so a program handed back itself wins over a copy
      // made from it.
      for (TZMConfig* config : fresh)
        if (config == old) return config;
      for (TZMConfig* config : fresh)
        if (config->EditedFrom == old) return config;
      return nullptr;
    };
    TZMConfig* active = activeConfig_ >= 0 && activeConfig_ < configs_.Count() ? configs_.Get(activeConfig_) : nullptr;
    TZMConfig* nextActive = successor(active);
    TZMConfig* nextCurrent = successor(current_);
    if (current_ != nullptr && nextCurrent != nullptr && nextCurrent != current_) {
      // The supervision goes on; only a changed set of ranges or sample count starts its window anew.
      if (nextCurrent->Ranges.Count() != current_->Ranges.Count() ||
          nextCurrent->CorrectRangeTime != current_->CorrectRangeTime)
        window_.SetChannels(nextCurrent->Ranges.Count(),
                            nextCurrent->CorrectRangeTime != 0 ? nextCurrent->CorrectRangeTime : 1);
    }
    // Includes originals whose edited copy takes over, since the comparison is by pointer.
    std::vector<TZMConfig*> gone;
    for (int i = 0; i < configs_.Count(); ++i) {
      TZMConfig* old = configs_.Get(i);
      if (std::find(fresh.begin(), fresh.end(), old) == fresh.end()) gone.push_back(old);
    }
    configs_.Clear();
    for (TZMConfig* config : fresh) {
      // The original may be discarded below, and a pointer kept to it could later match an
      // unrelated program at the same address.
      config->EditedFrom = nullptr;
      configs_.Add(config);
    }
    // Null when the running program has no successor; running_ is not touched, so the next update
    // reports an error.
    current_ = nextCurrent;
    activeConfig_ = nextActive != nullptr ? configs_.IndexOf(nextActive) : -1;
    // Freed under the lock: the supervision holds it while it reads a program.
    for (TZMConfig* config : gone) DiscardConfig(config);
  }
}

int TZMPanelPrograms::GetActiveConfig() {
  std::lock_guard hold(lock_);
  return activeConfig_;
}

// Moves only the selection; a running program goes on as current_. An index outside the list
// selects none.
void TZMPanelPrograms::SetActiveConfig(int index) {
  std::lock_guard hold(lock_);
  activeConfig_ = index >= 0 && index < configs_.Count() ? index : -1;
}

AnsiString TZMPanelPrograms::GetActiveName() {
  std::lock_guard hold(lock_);
  if (activeConfig_ < 0 || activeConfig_ >= configs_.Count()) return {};
  TZMConfig* config = configs_.Get(activeConfig_);
  return config ? config->Name : AnsiString{};
}

std::vector<AnsiString> TZMPanelPrograms::GetProgramNames() {
  std::lock_guard hold(lock_);
  std::vector<AnsiString> names;
  for (int i = 0; i < configs_.Count(); ++i)
    if (TZMConfig* c = configs_.Get(i)) names.push_back(c->Name);
  return names;
}

void TZMPanelPrograms::DeletePrograms(const std::vector<int>& indices) {
  std::lock_guard hold(lock_);
  TZMRWSync::WriteScope listHold(&configs_);
  TZMConfig* active = activeConfig_ >= 0 && activeConfig_ < configs_.Count() ? configs_.Get(activeConfig_) : nullptr;
  // Indices are turned into pointers before anything is removed, because each removal shifts the
  // rest: for A, B, C and indices 0 and 1, removing A first would make 1 mean C.
  std::vector<TZMConfig*> doomed;
  for (int index : indices)
    if (index >= 0 && index < configs_.Count()) doomed.push_back(configs_.Get(index));
  for (TZMConfig* config : doomed) {
    // Skipping a program already removed keeps it from being discarded twice.
    if (configs_.Remove(config) != 0) continue;  // chosen twice
    if (current_ == config) current_ = nullptr;
    if (active == config) active = nullptr;
    DiscardConfig(config);
  }
  // The selected program may have moved up: selected at 2 with entry 0 deleted, it is now at 1. If
  // it was deleted itself, nothing is selected.
  activeConfig_ = active != nullptr ? configs_.IndexOf(active) : -1;
}
