#pragma once
// The root of the motion model: the axes, a thread folding their states into one manipulator state
// (and stopping every axis when one fails during a move), the group operations, the
// manipulator-wide settings and the configuration file.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/config_check.h"
#include "drivers/manipulator/core/transport/frame.h"
#include "drivers/manipulator/core/manipulator/object_zalar.h"
#include "drivers/manipulator/core/kernel/podmiot.h"
#include "drivers/manipulator/core/server/ruvo_wrapper.h"
#include "drivers/manipulator/core/kernel/timer.h"
#include "drivers/manipulator/core/kernel/zelmar_thread.h"
#include "include/kinetra.h"

namespace platform {
class NamedMutex;
}

class Manipulator : public Zelmar::Thread, public Podmiot {
 public:
  // Manipulator states, as the object interface's GetState reports them.
  enum State : int {
    kMoving = KINETRA_STATE_MOVING,
    kAtRest = KINETRA_STATE_AT_REST,
    kError = KINETRA_STATE_AXIS_ERROR,
    kNoCommunication = KINETRA_STATE_NO_COMMUNICATION,
  };

  Manipulator();
  ~Manipulator() override;

  // --- observer subject ---
  void Attach(Observer* observer) override;
  void Detach(Observer* observer) override;
  void Notify(Parameters parameters) override;
  using Zelmar::Thread::Notify;  // the object's own notification stays callable beside the subject's
  void NotifyCaption();

  // --- threads and axes ---
  void StartThreads();
  void StopThreads();
  // Whether a load starts the axes' threads (the default). Off, a load builds the axes and their
  // drivers and leaves them quiet until StartThreads: nothing reaches a controller meanwhile.
  void SetPollingAfterLoad(bool on) { pollingAfterLoad_ = on; }
  int AxisCount();
  // Axis i in index order, null outside.
  Axis* GetAxis(int index);
  // Appends an axis (owned; index = the number of axes before).
  void AddAxis(Axis* axis);
  Axis* FindAxisByName(const AnsiString& name);
  // Held shared, for one call, by a thread that walks the axes and uses what it found (the exported
  // functions, the object interface). DeleteAxis waits until no call holds it, so no such thread is
  // ever left with an axis that went. A reader waits only while an axis is being deleted.
  std::shared_lock<std::shared_mutex> ShareAxes() { return std::shared_lock<std::shared_mutex>(axesGuard_); }
  // Deletes the axis (it leaves the manipulator and every relation) once no call shares the axes;
  // on the GUI thread the wait keeps serving events. False, with nothing deleted, when the axes
  // stay shared for the whole time-out or the axis is not one of ours.
  bool DeleteAxis(Axis* axis, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Makes the dependant follow the master, unless that would make an axis depend on itself,
  // directly or through others (false, the reason in *error).
  bool LinkAxes(Axis* master, Axis* dependant, AnsiString* error = nullptr);

  // --- configuration file ---
  int LoadConfiguration(const AnsiString& path);
  // Why LoadConfiguration would refuse the file (the loader's own check), empty when it loads. With
  // replacing, the file is judged as the manipulator's only configuration (its axes are to go
  // first), else as added to the axes it has. A missing file is refused too.
  AnsiString ConfigurationRefusal(const AnsiString& path, bool replacing);
  // Writes the whole configuration into the file at once: 0, or -1 with the file left as it was
  // and one message naming it and the reason. The windows' writer adds what they keep to the same
  // store before it is written (the caller's thread, under SectionCritical).
  using ConfigWriter = std::function<void(TZMIniFile& file)>;
  int SaveConfiguration(const AnsiString& path, const ConfigWriter& windows = nullptr);
  void ReadConfigFile(TZMIniFile& file);
  void WriteConfigFile(TZMIniFile& file);
  void LoadAxisDependence(TZMIniFile& file, const AnsiString& section);
  // The configuration file in use; config.ini is made to name it for the next start (a failure to
  // write config.ini is told, and the next save's confirmation says which file that start opens).
  void SetConfigPath(const AnsiString& path);
  AnsiString GetConfigPath();
  void SetApplicationName(const AnsiString& name);
  AnsiString GetApplicationName();
  AnsiString GetVersionText();
  bool GetFirmwareVersion();
  void ReleaseInstanceMutex();
  // The instance now works on path (saved under a new name): the mutex held before is released and
  // path's is taken; when another instance holds it, the user is warned as a load warns.
  void MoveInstanceMutex(const AnsiString& path);
  void StoreCompensationConfig(const AnsiString& name);
  void ApplyCompensationConfig(const AnsiString& name);
  void DeleteCompensationConfig(const AnsiString& name);
  // "Manip-" and the path without its backslashes.
  static AnsiString MutexNameOf(const AnsiString& path);
  // The folder whose config.ini names the configuration file; empty (the default) is the current
  // directory.
  static void SetConfigIniFolder(const AnsiString& folder);
  static AnsiString ConfigIniPath();

  // --- motion ---
  // Starts every axis at its prepared target, each start as `ask` admits it (stops_and_starts.h);
  // the form without an ask takes the run as asked now. Refused (false, nothing prepared, the
  // reasons shown) when an axis that has to move would leave its range or has a target or velocity
  // that is not a finite number.
  bool Run(const MoveAsk& ask);
  bool Run();
  // Targets and velocities of every axis in index order (a velocity of 0 moves at 1.0, others are
  // held to the axis's velocity range), then Run. Checked as Run checks, before anything is stored.
  // A rotary axis with the shorter road takes its target as a position reached the shorter way
  // round; other targets are raw positions.
  bool MoveAll(const double* targets, const double* velocities, const MoveAsk& ask);
  bool MoveAll(const double* targets, const double* velocities);
  // MoveAll's own check of the request alone (its refusals shown as MoveAll shows them); stores
  // nothing.
  bool AcceptsMoveAll(const double* targets, const double* velocities);
  void StopAll(bool pause);
  // A group stop or pause was numbered after `since` (stops_and_starts.h): a caller that let go of
  // the axes for a while sees whether one came.
  bool GroupStoppedSince(StopNumber since) const { return lastGroupStop_.load() > since; }
  void PauseAll();
  void ResumeAll();
  void AbortAll();
  // Some axis moves (state 1, 3 or 4), or a branch's dependants have their part of its move still
  // to make.
  bool IsMoving();
  bool IsPaused();
  // The state by the poll's rules over what the axes say at the call (the poll's last state
  // where no rule applies).
  int GetState();
  bool IsMoveEnded();
  bool IsPausedFlag();
  void SetPaused(bool paused);
  void SetSkipMoveConfirmation(bool skip);
  void SetMagneticSilence(bool on);
  // One axis: sends its target and velocity and starts it (false when the driver refused, or when
  // its target or velocity is refused as Run refuses them); stops it.
  bool StartAxis(Axis* axis);
  void StopAxis(Axis* axis, bool pause);

  // --- manipulator-wide settings ---
  AnsiString GetCompensationXName();
  void SetCompensationXName(const AnsiString& name);
  AnsiString GetCompensationYName();
  void SetCompensationYName(const AnsiString& name);
  AnsiString GetCompensationTetaName();
  void SetCompensationTetaName(const AnsiString& name);
  bool GetModeCompensation();
  void SetModeCompensation(bool on);
  bool GetMoveCompensation();
  void SetMoveCompensation(bool on);
  void SetCompensationX0(double v);
  void SetCompensationY0(double v);
  void SetCompensationTeta0(double v);
  double GetCompensationX0();
  double GetCompensationY0();
  double GetCompensationTeta0();
  // Stored, and given to the main compensation axis when there is one.
  void SetSimpleThiskness(double v);
  double GetSimpleThiskness();
  // The rotation axis that drives the compensation: the first axis named CompensationTetaName.
  Axis* GetCompensationMainAxis();
  // Empties the list of the current main axis, takes the name and links the X and Y axes anew.
  void SetCompensationMainAxis(const AnsiString& name);
  // The X (kind 0) or Y (kind 1) axis of the compensation; null removes it.
  void SetCompensationAxis(Axis* axis, int kind);
  // Rebuilds the main axis's list from the X and Y names and gives it the move flag and radius.
  void UpdateCompensationLinks();
  // Drops every compensation entry that holds the axis (before the axis is deleted).
  void RemoveCompensatedAxis(Axis* axis);
  bool IsCompensationComplete();
  // Complete: a main axis, and exactly two axes named by CompensationXName and CompensationYName.
  void CheckCompensationComplete();
  // Every axis's Zalar list: the axes whose role is X, Y or Z.
  void UpdateZalarAxes();
  bool GetZalarMove() const { return zalarMove_.load(); }
  // Stored, and passed to every axis (an axis switched on takes its R2 reference).
  void SetZalarMove(bool on);
  // Index 1, 2, 3 sets X, Y, Z of the pivot point; every axis gets the value.
  void SetZalarPoint(double value, int index);
  void GetZalarPoint(double* x, double* y, double* z) const;
  // Applies the Zalar compensation of every R2 axis once.
  void TryZalarMove();
  // Read by the windows' timers while a load may write them.
  double GetCenterSamplePosX() const { return centerSamplePosX_.load(); }
  void SetCenterSamplePosX(double v) { centerSamplePosX_.store(v); }
  double GetCenterSamplePosY() const { return centerSamplePosY_.load(); }
  void SetCenterSamplePosY(double v) { centerSamplePosY_.store(v); }

  // --- request server ---
  void SetPortTCP(int port) { server_.SetPort(port); }
  int GetPortTCP() { return server_.GetPort(); }
  bool StartServer() { return server_.Start(); }
  bool IsServerRunning() { return RuvoWrapper::IsAnyRunning(); }
  RuvoWrapper* GetServer() { return &server_; }

  Zelmar::Frame* GetFrame() { return frame_.get(); }
  ObjectZalar* GetObjectZalar() { return zalar_.get(); }

 protected:
  void Poll() override;
  void SetState(int state);

 private:
  template <typename T>
  T Read(const T& field) {
    Zelmar::ObjectGuard guard(this);
    return field;
  }
  template <typename T, typename U>
  void Write(T& field, U value) {
    Zelmar::ObjectGuard guard(this);
    field = value;
  }
  // What the axes say together, as the state's rules count it.
  struct Together {
    int axes = 0;
    int done = 0;  // at rest (state 2 or 5, and known to be) with the move completed
    bool moving = false, noCommunication = false, error = false;  // moving: or not known
    void Add(Axis* axis, int state);
  };
  Together AxesTogether();
  // Why each of these axes may not make the move prepared for it.
  static std::vector<AnsiString> Refusals(const std::vector<Axis*>& axes);
  // MoveAll's request for each axis (its target the shorter way round where the axis asks for it,
  // a velocity of 0 taken as 1.0), and why each part of it is refused.
  struct AxisRequest {
    Axis* axis;
    double target, velocity;
  };
  std::vector<AnsiString> MoveAllRequests(const double* targets, const double* velocities,
                                          std::vector<AxisRequest>* requests);
  // A controller that restarted (status 3), taken back by Run before anything is sent: its error
  // cleared (the driver's answer), Calibrated cleared; the poll's readings counted from then on.
  struct ResetTakenBack {
    Axis* axis;
    unsigned readsBefore;
    int cleared;
    // No sync is coming: the clear had no answer, or readings after it still say out of service.
    bool Hopeless() const;
    // Why the move is refused while the controller is not ready again.
    AnsiString Refusal() const;
  };
  std::vector<ResetTakenBack> TakeBackResets();
  // The axis count, kinds and links, as the configuration check needs them.
  ConfigCheck::Existing DescribeAxes();
  // Takes path's instance mutex unless some instance holds it (the user is warned then).
  void TakeInstanceMutex(const AnsiString& path);
  template <typename F>
  void ForEachAxis(F f) {
    const int n = AxisCount();
    for (int i = 0; i < n; ++i)
      if (Axis* axis = GetAxis(i)) f(axis);
  }
  RuvoWrapper server_;
  Timer startTimer_;
  bool firmwareVersion_ = false;
  std::unique_ptr<Zelmar::Frame> frame_;
  AnsiString configPath_;
  // What config.ini still names (as stored) when it could not be made to name configPath_; empty
  // when it names it.
  AnsiString configIniBehind_;
  int state_ = kAtRest;
  AnsiString compensationXName_, compensationYName_, compensationTetaName_;
  AnsiString version_ = KINETRA_VERSION_TEXT;  // the version the installed header describes
  AnsiString applicationName_ = "Manipulator";
  std::atomic<bool> zalarMove_{false};
  std::atomic<double> zalarX_{0.0}, zalarY_{0.0}, zalarZ_{0.0};
  std::atomic<double> centerSamplePosX_{0.0}, centerSamplePosY_{0.0};
  bool moveCompensation_ = false;
  double compensationX0_ = 0.0, compensationY0_ = 0.0, compensationTeta0_ = 0.0, simpleThiskness_ = 0.0;
  std::unique_ptr<ObjectZalar> zalar_ = std::make_unique<ObjectZalar>();
  bool isModeCompensation_ = false;
  bool compensationComplete_ = false;
  bool paused_ = false;
  bool moveEnded_ = false;
  bool pollingAfterLoad_ = true;
  std::unique_ptr<platform::NamedMutex> instanceMutex_;
  std::shared_mutex axesGuard_;
  std::atomic<StopNumber> lastGroupStop_{0};  // the number of the last group stop or pause
};
