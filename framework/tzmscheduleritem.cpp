/*
 * Runs a small state machine behind a row of widgets: idle, waiting, then finished or executed.
 * Ticking the check box validates the moment and file name and starts a one-second timer; each
 * tick compares the chosen moment with the clock and clicks the hidden button when it is reached.
 * The check box itself holds the waiting state, so code that ends a wait clears it with signals
 * blocked to avoid re-entering the click handler. The clock can be replaced for tests by an anchor
 * shared by all items under a mutex.
 */
#include "framework/tzmscheduleritem.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/clock.h"
#include "platform/dialog_service.h"
#include "platform/runtime_text.h"

namespace {

const QDate kEpoch(1899, 12, 30);
constexpr int64_t kMsPerDay = 86400000;

// Guards the three values below, which must be read and written as one set.
std::mutex testClockMutex;
bool testClockSet = false;
double testClockAnchor = 0;
uint64_t testClockAnchorMs = 0;

// Floor, not truncation, keeps the fraction non-negative: -0.25 is day -1 at 18:00, where a plain
// cast would give day 0.
int64_t WholeDay(double dateTime) { return static_cast<int64_t>(std::floor(dateTime)); }
// Seconds since midnight, whole.
int64_t WholeSecond(double dateTime) {
  const double fraction = dateTime - std::floor(dateTime);
  // The small addend absorbs rounding: a stored second that comes back as 28800.9999999 counts as
  // 28801 instead of falling one second short.
  return static_cast<int64_t>(std::floor(fraction * 86400.0 + 1e-6));
}

}  // namespace

TZMSchedulerItem::TDateTime TZMSchedulerItem::CurrentDateTime() {
  std::lock_guard lock(testClockMutex);
  if (!testClockSet) return platform::Now();
  // An anchor of 100.5 and 43,200,000 ms elapsed give 101.0.
  return testClockAnchor + static_cast<double>(platform::TickCount64() - testClockAnchorMs) / kMsPerDay;
}

void TZMSchedulerItem::SetWallClockForTesting(TDateTime now) {
  std::lock_guard lock(testClockMutex);
  testClockSet = true;
  testClockAnchor = now;
  testClockAnchorMs = platform::TickCount64();
}

void TZMSchedulerItem::ClearWallClockForTesting() {
  std::lock_guard lock(testClockMutex);
  testClockSet = false;
}

TZMSchedulerItem::TZMSchedulerItem(QWidget* parent) : QFrame(parent) {
  resize(881, 37);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  DateTimePicker1 = new QDateEdit(this);
  DateTimePicker1->setGeometry(16, 8, 89, 21);
  DateTimePicker1->setCalendarPopup(true);
  DateTimePicker2 = new QTimeEdit(this);
  DateTimePicker2->setGeometry(111, 8, 89, 21);
  DateTimePicker2->setDisplayFormat("HH:mm:ss");
  // One clock reading feeds both editors, so date and time cannot come from different sides of
  // midnight.
  const double now = CurrentDateTime();
  SetDate(now);
  SetTime(now);

  EditFileName = new QLineEdit(this);
  EditFileName->setGeometry(214, 8, 296, 21);
  QObject::connect(EditFileName, &QLineEdit::textChanged, this, [this] { EditFileNameChange(EditFileName); });

  ButtonSelect = new QPushButton("Select...", this);
  ButtonSelect->setGeometry(512, 8, 66, 21);
  QObject::connect(ButtonSelect, &QPushButton::clicked, this, [this] { ButtonSelectClick(ButtonSelect); });

  // As a VCL check box, setting it from code runs its click handler too.
  CheckBox1 = new QCheckBox(this);
  CheckBox1->setGeometry(587, 10, 17, 17);
  QObject::connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(CheckBox1); });

  StaticText1 = new QLabel("Off", this);
  StaticText1->setGeometry(611, 12, 137, 17);
  StaticText1->setAlignment(Qt::AlignCenter);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setGeometry(755, 10, 118, 17);
  ProgressBar1->setTextVisible(false);
  SetMarquee(false);

  ButtonExecute = new QPushButton(this);
  ButtonExecute->setGeometry(0, 0, 0, 0);
  ButtonExecute->setVisible(false);
  QObject::connect(ButtonExecute, &QPushButton::clicked, this, [this] {
    // The handler is looked up at click time, so the owner may set it after construction; an empty
    // one is skipped.
    if (executeHandler_) executeHandler_(ButtonExecute);
  });

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  QObject::connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
}

TZMSchedulerItem::TDateTime TZMSchedulerItem::GetDate() const {
  return static_cast<double>(kEpoch.daysTo(DateTimePicker1->date()));
}

void TZMSchedulerItem::SetDate(TDateTime date) {
  DateTimePicker1->setDate(kEpoch.addDays(WholeDay(date)));
}

TZMSchedulerItem::TDateTime TZMSchedulerItem::GetTime() const {
  // Noon is 43,200,000 ms, which gives 0.5.
  return static_cast<double>(DateTimePicker2->time().msecsSinceStartOfDay()) / kMsPerDay;
}

void TZMSchedulerItem::SetTime(TDateTime time) {
  // Rounded down to whole seconds, so the editor holds no milliseconds that its format would hide.
  DateTimePicker2->setTime(QTime::fromMSecsSinceStartOfDay(static_cast<int>(WholeSecond(time) * 1000)));
}

AnsiString TZMSchedulerItem::GetFileName() const { return EditFileName->toolTip().toStdString(); }

void TZMSchedulerItem::SetFileName(const AnsiString& path) {
  // For "C:\jobs\run.lua" the cut is at 7 and "run.lua" is shown; a path without a separator is
  // shown whole.
  const size_t cut = path.find_last_of("\\/");
  const AnsiString name = cut == AnsiString::npos ? path : path.substr(cut + 1);
  EditFileName->setText(QString::fromStdString(name));
  EditFileName->setToolTip(QString::fromStdString(path));
}

void TZMSchedulerItem::SetStatus(const AnsiString& status) { StaticText1->setText(QString::fromStdString(status)); }

void TZMSchedulerItem::SetActive(bool active) { CheckBox1->setChecked(active); }
bool TZMSchedulerItem::isActive() const { return CheckBox1->isChecked(); }

void TZMSchedulerItem::UncheckSilently() {
  // Without the blocker, toggled would run CheckBox1Click, which would replace the final status
  // with "Off".
  const QSignalBlocker block(CheckBox1);
  CheckBox1->setChecked(false);
}

void TZMSchedulerItem::EnableInputs(bool enabled) {
  DateTimePicker1->setEnabled(enabled);
  DateTimePicker2->setEnabled(enabled);
  EditFileName->setEnabled(enabled);
  ButtonSelect->setEnabled(enabled);
}

void TZMSchedulerItem::SetMarquee(bool on) {
  if (on) {
    // An empty range makes QProgressBar show its busy animation.
    ProgressBar1->setRange(0, 0);
  } else {
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
  }
}

// Days are compared first, and the time matters only today. With now at 100.5, day 99 has passed
// and day 101 is ahead at any time, while day 100 at 12:00:00 is reached. Using <= lets a late
// timer tick still count.
TZMSchedulerItem::Moment TZMSchedulerItem::ScheduledMoment() const {
  const double now = CurrentDateTime();
  const int64_t today = WholeDay(now);
  const int64_t date = WholeDay(GetDate());
  if (date < today) return Moment::DayPassed;
  if (date > today) return Moment::Ahead;
  return WholeSecond(GetTime()) <= WholeSecond(now) ? Moment::Reached : Moment::Ahead;
}

// Leaves Timer1 running; the next tick finds the box cleared and stops it.
void TZMSchedulerItem::Finish(const AnsiString& status) {
  SetStatus(status);
  UncheckSilently();
  EnableInputs(true);
}

void TZMSchedulerItem::CheckBox1Click(QObject*) {
  if (!CheckBox1->isChecked()) {
    SetStatus("Off");
    EnableInputs(true);
    SetMarquee(false);
    Timer1->stop();
    return;
  }
  switch (ScheduledMoment()) {
    case Moment::DayPassed:
      Finish("Date is from the past");
      return;
    // A moment that already counts as reached is refused here, whereas during a wait the same
    // result triggers the run.
    case Moment::Reached:
      Finish("Time is from the past");
      return;
    case Moment::Ahead:
      break;
  }
  const QString name = EditFileName->text();
  // Only these two spellings match, so ".Lua" is refused. The text is tested, not whether the file
  // exists.
  if (name.contains(".lua") || name.contains(".LUA")) {
    SetStatus("Waiting");
    Timer1->start();
    SetMarquee(true);
    // The check box is not among the disabled inputs, so the user can still cancel the wait.
    EnableInputs(false);
  } else {
    Finish("Wrong or missing LUA file");
  }
}

void TZMSchedulerItem::Timer1Timer(QObject*) {
  if (!CheckBox1->isChecked()) {
    Timer1->stop();
    return;
  }
  switch (ScheduledMoment()) {
    // The day changed before a tick found the time reached, so the wait ends without running the
    // script.
    case Moment::DayPassed:
      SetMarquee(false);
      Finish("Time is past");
      return;
    case Moment::Ahead:
      return;
    case Moment::Reached:
      SetMarquee(false);
      Finish("Executed");
      // Clicked last, because click runs the handler synchronously. The handler finds the item
      // idle and may set a new time and activate it again; calling Finish afterwards would undo
      // that.
      ButtonExecute->click();
      return;
  }
}

void TZMSchedulerItem::ButtonSelectClick(QObject*) {
  auto picked = platform::OpenFileDialog("", "LUA files (*.lua)|*.LUA", "");
  if (picked && !picked->empty()) {
    // Set explicitly because textChanged stays silent when the same file name is picked from
    // another folder.
    changed_ = true;
    SetFileName(*picked);
  }
}

void TZMSchedulerItem::EditFileNameChange(QObject*) { changed_ = true; }
