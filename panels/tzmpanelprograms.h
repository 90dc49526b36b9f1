#pragma once
// The programs of one device panel: the program list with its INI form, the signals programs
// may set, starting and stopping, and the supervision of each measurement update against the
// running program's ranges. No window involved: the panel owns one and forwards to it.
//
// Supervision and communication loss run on the device thread; starting, stopping, editing and
// loading on the GUI thread or a requester's thread. One lock guards the program objects and
// the state machine; signals are emitted after it is released, so a receiver may call back.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "framework/tzmabstractinifile.h"
#include "framework/tzmlist.h"
#include "framework/tzmsignal.h"
#include "framework/zelmar_list.h"
#include "panels/tzmanalizewindow.h"
#include "panels/tzmconfig.h"

class TZMPanelPrograms {
 public:
  // Program states.
  enum : int { kInRange = 0, kWaiting = 1, kError = 2, kStopped = 3 };
  // The longest correct-range time the program editor can enter (1193:59:59). A file holding a
  // negative or a longer one is refused at load: such a program could never come into range.
  static constexpr int kMaxCorrectRangeTime = 1193 * 3600 + 59 * 60 + 59;

  struct Outputs {
    TZMSignal2<AnsiString, unsigned char>* configTrigger = nullptr;
    TZMSignal2<AnsiString, int>* logMessage = nullptr;
    TZMSignal2<AnsiString, TZMList<AnsiString>*>* configList = nullptr;
    TZMSignal1<bool>* processRun = nullptr;
  };

  TZMPanelPrograms();
  ~TZMPanelPrograms();
  TZMPanelPrograms(const TZMPanelPrograms&) = delete;
  TZMPanelPrograms& operator=(const TZMPanelPrograms&) = delete;

  void SetOutputs(const Outputs& outputs) { out_ = outputs; }
  void SetPanelName(const AnsiString& name);
  AnsiString GetPanelName();

  // Registers a signal programs may emit; value names separated by "\n". A signal registered
  // again keeps its position and only gets the new names.
  void AddConfigSignal(TZMSignal* signal, const char* valueNames);
  void RunProgram(AnsiString panelName, AnsiString programName);
  // Stops a running program, or starts the selected one.
  void StartStopProgram();
  // Discards every program; the running flag, the state and the name list stay as they are.
  void ClearPrograms();
  // The program part of the panel's parameters; a null ini only discards the programs.
  void LoadParameters(const AnsiString& section, TZMAbstractIniFile* ini);
  void SaveParameters(const AnsiString& section, TZMAbstractIniFile* ini);
  // One measurement update (64-bit patterns of doubles, channel n at index n).
  void Supervise(TZMList<int64_t*>* values);
  // A status word with the no-communication bit: a running program goes to the error state.
  void CommunicationFailed();
  void SetNoCommunication(bool on) { noCommunication_ = on; }
  bool GetNoCommunication() const { return noCommunication_; }
  // Choosing program index from the popup menu: restarts with it while a program runs.
  void SelectFromMenu(int index);
  // Takes the programs the editor hands back, in order. A program that is the edited copy of the
  // running or the selected one takes its place, so supervision goes on with it; programs of the
  // old list that are not in the new one are freed. Emits nothing (see PublishNames).
  void ReplacePrograms(TZMList<TZMConfig*>* programs);
  // Removes and frees the programs at these indices of the list as it stands; a deleted program
  // is no longer the current one.
  void DeletePrograms(const std::vector<int>& indices);
  // Rebuilds the program-name list and emits "ConfigList" (panel name, names); with a name given,
  // that name is sent instead of the panel's.
  void PublishNames();
  void PublishNames(const AnsiString& name);

  int GetState() const { return state_; }
  bool IsRunning() const { return running_; }
  int GetActiveConfig();
  void SetActiveConfig(int index);
  // The name of the selected program, empty when none.
  AnsiString GetActiveName();
  // Names in list order (a copy).
  std::vector<AnsiString> GetProgramNames();
  uint32_t GetDeadline() const { return deadline_; }

  TZMList<TZMConfig*>* GetConfigList() { return &configs_; }
  TZMList<AnsiString>* GetNameList() { return &names_; }
  Zelmar::List<TZMSignal*>* GetProgramSignalList() { return &programSignals_; }
  Zelmar::List<AnsiString>* GetValueNameList() { return &valueNames_; }
  TZMAnalizeWindow* GetAnalizeWindow() { return &window_; }

  // ConfigTrigger values of the states: error 0, in range and stopped 1, waiting 2.
  static unsigned char TriggerValue(int state);

 private:
  // A parameter to emit, copied out of its program under the lock.
  struct Emission {
    TZMSignal* signal;
    TZMConfigSignal parameter;
  };
  void ClearLocked();
  static void EmitParameter(TZMSignal* signal, const TZMConfigSignal& parameter);
  void Log(const AnsiString& text);
  void PublishTrigger(const AnsiString& panelName, int state);

  std::recursive_mutex lock_;
  Outputs out_;
  AnsiString panelName_;
  TZMList<TZMConfig*> configs_;
  TZMList<AnsiString> names_;
  Zelmar::List<TZMSignal*> programSignals_;
  Zelmar::List<AnsiString> valueNames_;
  int activeConfig_ = -1;
  TZMConfig* current_ = nullptr;
  std::atomic<int> state_{kStopped};
  std::atomic<bool> running_{false};
  std::atomic<bool> noCommunication_{true};
  std::atomic<uint32_t> deadline_{0};
  TZMAnalizeWindow window_;
};
