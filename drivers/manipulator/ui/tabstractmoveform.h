#pragma once
// The base of the move forms: one kind of move for one axis, embedded in the axis's move panel.
// Its parameters go to the axis before the move starts; while shown it refreshes every
// kRefreshMs and locks its edits while the axis moves.
#include <initializer_list>
#include <string>

#include "drivers/manipulator/core/axis/axis_codes.h"
#include "platform/vcl_form.h"
#include "platform/win_types.h"

class Axis;
class PanelMoveFramework;
class QLabel;
class QTimer;
class TZMAbstractIniFile;
class TZMDoubleEdit;

class TAbstractMoveForm : public platform::VclForm {
 public:
  // The move types (axis_codes.h) and their names as the configuration file stores them.
  static constexpr int kAbsolute = kMoveAbsolute;
  static constexpr int kRelative = kMoveRelative;
  static constexpr int kContinuous = kMoveContinuous;
  static const char* TypeNameOf(int type);

  explicit TAbstractMoveForm(QWidget* parent = nullptr);
  ~TAbstractMoveForm() override;

  virtual void SetAxis(Axis* axis) { axis_ = axis; }
  // Checks the move is allowed, applies this form's parameters (and those of the branch) and
  // starts the axis.
  virtual void Start();
  virtual void Stop();
  virtual void Pause();
  virtual void Resume();
  virtual void ApplyParameters() {}
  virtual void ApplyVelocity() = 0;
  virtual void UpdateLimits() = 0;
  virtual void LoadSettings(TZMAbstractIniFile* ini, const AnsiString& section) = 0;
  virtual void SaveSettings(TZMAbstractIniFile* ini, const AnsiString& section) = 0;

  const AnsiString& GetTypeName() const { return typeName_; }
  // 2 continuous, 1 relative, 0 anything else.
  virtual int TypeNumber() const { return kAbsolute; }
  Axis* GetAxis() const { return axis_; }
  void SetFramework(PanelMoveFramework* framework) { framework_ = framework; }

  // How often a shown form refreshes.
  static constexpr int kRefreshMs = 100;
  // One refresh (the timer's tick).
  virtual void TimerUpdateTimer() = 0;
  QTimer* TimerUpdate = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  virtual void FormShow() {}

  // The velocity edit's accepted value goes to the axis (as velocity and saved velocity).
  void SendVelocity(TZMDoubleEdit* velocity);
  // Shows the axis's velocity unless the edit is being typed in.
  void ShowAxisVelocity(TZMDoubleEdit* velocity);
  // Disables the edits (and shows the axis's velocity) once a move starts, enables them once it ends.
  void ApplyEditLock(std::initializer_list<QWidget*> edits, TZMDoubleEdit* velocity);
  // Velocity limits from the axis; the value is written back so it shows again.
  void SetVelocityLimits(TZMDoubleEdit* velocity);
  // The axis's units on the unit labels of positions and of velocities.
  void ShowUnits(std::initializer_list<QLabel*> positionUnits, std::initializer_list<QLabel*> velocityUnits);
  // A preset's "Distance" and "Velocity" keys, as the absolute and relative forms keep them; the
  // velocity loaded goes to the axis.
  void LoadDistanceAndVelocity(TZMAbstractIniFile* ini, const AnsiString& section, TZMDoubleEdit* distance,
                               TZMDoubleEdit* velocity);
  void SaveDistanceAndVelocity(TZMAbstractIniFile* ini, const AnsiString& section, TZMDoubleEdit* distance,
                               TZMDoubleEdit* velocity);
  // The velocity a preset brought goes to the axis.
  void UseLoadedVelocity(TZMDoubleEdit* velocity);

  AnsiString typeName_ = "AbstractMove";
  Axis* axis_ = nullptr;
  PanelMoveFramework* framework_ = nullptr;

 private:
  bool lockPending_ = true;
  bool unlockPending_ = true;
};
