#pragma once
// A panel that schedules one run of a ".lua" script at a chosen date and time: once its check box
// is ticked it waits, showing its state, and at the moment clicks its hidden execute button, whose
// handler the owner supplies.
#include <QFrame>

#include "platform/vcl_types.h"
#include "platform/win_types.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimeEdit;
class QTimer;

class TZMSchedulerItem : public QFrame {
 public:
  using TDateTime = double;  // days since 1899-12-30, the fraction is the time of day

  explicit TZMSchedulerItem(QWidget* parent = nullptr);

  TDateTime GetDate() const;
  void SetDate(TDateTime date);
  TDateTime GetTime() const;
  void SetTime(TDateTime time);
  // The full path (kept as the file name edit's hint).
  AnsiString GetFileName() const;
  // Shows the part after the last backslash or slash; keeps the whole path as the hint.
  void SetFileName(const AnsiString& path);
  void SetStatus(const AnsiString& status);
  // Sets the check box, which runs CheckBox1Click as a click would.
  void SetActive(bool active);
  bool isActive() const;
  bool isChanged() const { return changed_; }
  void SetButtonExecuteOnClick(platform::TNotifyEvent handler) { executeHandler_ = std::move(handler); }

  void CheckBox1Click(QObject* sender);
  void ButtonSelectClick(QObject* sender);
  void Timer1Timer(QObject* sender);
  void EditFileNameChange(QObject* sender);

  // The date and time the item compares with: the system's local time, or, after
  // SetWallClockForTesting, that time moved on by the process clock (platform/clock.h).
  static TDateTime CurrentDateTime();
  static void SetWallClockForTesting(TDateTime now);
  static void ClearWallClockForTesting();

  QDateEdit* DateTimePicker1;
  QTimeEdit* DateTimePicker2;
  QLineEdit* EditFileName;
  QPushButton* ButtonSelect;
  QCheckBox* CheckBox1;
  QLabel* StaticText1;
  QProgressBar* ProgressBar1;
  QPushButton* ButtonExecute;
  QTimer* Timer1;

 private:
  // Where the chosen date and time stand against now, to the second.
  enum class Moment { DayPassed, Reached, Ahead };
  Moment ScheduledMoment() const;
  // Ends a try or a wait: the status shown, the box cleared without running the checks again,
  // the inputs enabled.
  void Finish(const AnsiString& status);
  void UncheckSilently();
  void EnableInputs(bool enabled);
  void SetMarquee(bool on);

  bool changed_ = false;
  platform::TNotifyEvent executeHandler_;
};
