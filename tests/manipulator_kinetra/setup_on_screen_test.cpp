// The setup window as a user drives it on a real X screen, in an outside host: Kinetra.so loaded
// with dlopen and driven through its object interface (CreateObject, LoadConfiguration,
// GetSetupForm), its window clicked and typed at through the X server (XTest), and the file
// dialogs and message boxes the library shows there answered the same way, with the QSD simulator
// behind. A velocity is entered (text that is no number refused, a number beyond the range taken as
// its end), saved under a new name, the file read back by Python's configparser; a file the loader
// refuses is opened (the axes and config.ini stay); a file of values beyond the pages' ranges opens
// with one message for its axis that cannot move; the saved file is opened again, and a fresh
// CreateObject loads it as well. An Open whose file is chosen once a move has started is refused;
// an address typed on the Motor page while a stop is owed to the axis's controller is refused, and
// so are Remove Axis, New and Open then; the stop reaches that controller first when it answers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "drivers/manipulator/host/abstract_manipulator.h"
#include "platform/gui_dialogs.h"
#include "platform/gui_thread.h"
#include "platform/vcl_form.h"
#include "sim/qsd/qsd_simulator.h"
#include "tests/manipulator_kinetra/owed_stop.h"
#include "tests/support/wait_for.h"
#include "ui_test_support.h"
#include "x_screen.h"

namespace {

using namespace std::chrono_literals;

constexpr int kCom = 7;

template <typename F>
auto OnGui(F f) {
  decltype(f()) result{};
  platform::RunOnGuiAndWait([&] { result = f(); });
  return result;
}

// The centre of a widget, or of a part of it, in its window's coordinates (a bare Xvfb draws no
// frames: the window's origin is its client area's).
QPoint InWindow(QWidget* widget, QPoint at) { return widget->mapTo(widget->window(), at); }

// The visible widget of that kind whose text is `text`, in the window.
template <typename W>
W* Named(QWidget* window, const QString& text) {
  for (W* w : window->findChildren<W*>())
    if (w->isVisible() && w->text() == text) return w;
  return nullptr;
}

// The visible one-line edit beside a label, on the label's row.
QLineEdit* EditBeside(QWidget* window, const QString& label) {
  QLabel* caption = Named<QLabel>(window, label);
  if (caption == nullptr) return nullptr;
  const int row = caption->mapTo(window, caption->rect().center()).y();
  QLineEdit* best = nullptr;
  for (QLineEdit* e : window->findChildren<QLineEdit*>()) {
    if (!e->isVisible()) continue;
    const QPoint c = e->mapTo(window, e->rect().center());
    if (c.x() > caption->mapTo(window, QPoint(0, 0)).x() && std::abs(c.y() - row) < e->height() &&
        (best == nullptr || c.x() < best->mapTo(window, best->rect().center()).x()))
      best = e;
  }
  return best;
}

// A place in a window once it is laid out: the same place twice running; (-1, -1) when the widget
// never showed.
QPoint Settled(const std::function<QPoint()>& where) {
  QPoint last(-1, -1), now(-2, -2);
  const bool settled = WaitFor([&] {
    last = now;
    now = OnGui(where);
    return now.x() >= 0 && now == last;
  });
  return settled ? now : QPoint(-1, -1);
}

// The text of the message box showing now, if any.
std::optional<std::string> MessageShown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) return box->text().toStdString();
  return std::nullopt;
}

class SetupOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.PathOf("com"));
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());  // config.ini is the current directory's
    ::setenv("ORVEX_COM_DIR", dir_.PathOf("com").c_str(), 1);
    sim_ = std::make_unique<qsdsim::QsdSimulator>(qsdsim::QsdSimulator::Options{dir_.PathOf("com"), kCom});
    sim_->AddController(1, 1);
    sim_->AddController(2, 1);
    sim_->Start();
    kinetra_ = dlopen(ORVEX_RUN_DIR "/Kinetra.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(kinetra_, nullptr) << dlerror();
    // The host shows the library's dialogs on the screen, as kinetra_host does.
    ASSERT_TRUE(platform::InstallGuiDialogs());
  }
  void TearDown() override {
    Release();
    sim_.reset();
    std::filesystem::current_path(previous_);
    ::unsetenv("ORVEX_COM_DIR");
    // The library stays loaded: its GUI thread ends with the program.
  }

  AbstractManipulator* Create() {
    object_ = static_cast<AbstractManipulator*>(reinterpret_cast<void* (*)()>(dlsym(kinetra_, "CreateObject"))());
    return object_;
  }
  void Release() {
    if (object_ == nullptr) return;
    auto gone = std::async(std::launch::async, [o = object_] { delete o; });
    ASSERT_EQ(gone.wait_for(60s), std::future_status::ready) << "deleting the manipulator hangs";
    object_ = nullptr;
  }
  int32_t Load(const std::string& path) {
    std::string text = path;
    return object_->LoadConfiguration(text.data());
  }
  int32_t AxesCount() {
    int32_t count = -1;
    object_->GetAxesCount(&count);
    return count;
  }
  bool AtRest(int axes) {
    return WaitFor([&] {
      AxisStatusRecord records[4] = {};
      object_->GetAxesStatus(records, axes);
      for (int i = 0; i < axes; ++i)
        if (records[i].code != 0) return false;
      return true;
    });
  }
  double Velocity(int axis) {
    double p[4] = {}, t[4] = {}, v[4] = {};
    object_->ReadPositions(p, t, v, axis + 1);
    return v[axis];
  }
  std::string Configuration() {
    std::string text = "[Manipulator]\r\nAxesCount=2\r\nIsRotatoric1=1\r\n";
    for (int i = 0; i < 2; ++i) {
      text += "[Axis" + std::to_string(i) + "]\r\nName=" + (i == 0 ? "X" : "R") +
              "\r\nMotorDeviceAddress=" + std::to_string(i + 1) + "\r\nMotorLogicalGroup=1\r\nAxisPortNo=" +
              std::to_string(kCom) +
              "\r\nProtocolTimeOut=250\r\nMotorStepsPerRev=400\r\nGear=1\r\nMinVelocity=0.1\r\nMaxVelocity=20\r\n"
              "Velocity=10\r\nAcceleration=50\r\nDeceleration=50\r\nEnableControlRange=0\r\nCalibrated=1\r\n" +
              (i == 0 ? "MinPosition=-100\r\nMaxPosition=100\r\n" : "MinPosition=0\r\nMaxPosition=360\r\n");
    }
    return text;
  }
  // A picture of the screen for a person to look at.
  void Picture(xscreen::Screen& screen, const char* name) { EXPECT_TRUE(xscreen::KeepPicture(screen, name)); }
  // Answers the file dialog titled `title` with a path typed into it.
  void AnswerFileDialog(xscreen::Screen& screen, const char* title, const std::string& path) {
    const auto dialog = screen.WaitFor(title, 60s);
    ASSERT_TRUE(dialog.has_value()) << "no dialog " << title;
    screen.Keys(*dialog, {"ctrl+a"});
    screen.Type(*dialog, path);
    screen.Keys(*dialog, {"Return"});
    ASSERT_TRUE(screen.WaitGone(title, 60s));
  }
  // Waits for a message box of that caption, returns its text and presses Return on it.
  std::string AnswerMessage(xscreen::Screen& screen, const char* caption, const char* picture = nullptr) {
    const auto box = screen.WaitFor(caption, 60s);
    EXPECT_TRUE(box.has_value()) << "no message titled " << caption;
    if (!box) return "";
    std::optional<std::string> text;
    EXPECT_TRUE(WaitFor([&] { return (text = OnGui([] { return MessageShown(); })).has_value(); }));
    if (picture != nullptr) Picture(screen, picture);
    screen.Keys(*box, {"Return"});
    EXPECT_TRUE(WaitFor([] { return !OnGui([] { return MessageShown(); }).has_value(); }));
    return text.value_or("");
  }

  // The axis's status code as GetAxesStatus gives it (1 moving, 0 at rest, 4 no communication).
  int32_t StatusCode(int axis) {
    AxisStatusRecord records[4] = {};
    object_->GetAxesStatus(records, axis + 1);
    return records[axis].code;
  }
  // Clicks the place where() finds in the window once it is laid out.
  void ClickAt(xscreen::Screen& screen, const xscreen::Window& window, const std::function<QPoint()>& where,
               const char* what) {
    const QPoint at = Settled(where);
    ASSERT_GE(at.x(), 0) << what << " did not show";
    screen.Click(window, at.x(), at.y());
  }
  // A button of the setup window's tool bar, pressed by a click.
  void Press(xscreen::Screen& screen, const xscreen::Window& window, QWidget* form, const QString& caption) {
    const std::string what = "the " + caption.toStdString() + " button";
    ClickAt(screen, window, [form, caption] {
      QToolButton* b = Named<QToolButton>(form, caption);
      return b != nullptr ? InWindow(b, b->rect().center()) : QPoint(-1, -1);
    }, what.c_str());
  }
  // The setup window's advanced mode, its question answered Yes by a click on the button.
  void ChooseAdvancedMode(xscreen::Screen& screen, const xscreen::Window& window, QWidget* form) {
    Press(screen, window, form, "Advanced");
    std::optional<xscreen::Window> box;
    QPoint yes(-1, -1);
    ASSERT_TRUE(WaitFor([&] {
      return OnGui([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          auto* question = qobject_cast<QMessageBox*>(w);
          if (question == nullptr || !question->isVisible()) continue;
          QAbstractButton* b = question->button(QMessageBox::Yes);
          if (b == nullptr) return false;
          box = xscreen::Window();
          box->id = question->winId();
          yes = InWindow(b, b->rect().center());
          return true;
        }
        return false;
      });
    })) << "no advanced-mode question";
    screen.Click(*box, yes.x(), yes.y());
    ASSERT_TRUE(WaitFor([] { return !OnGui([] { return MessageShown(); }).has_value(); }));
  }
  // The axis of that place in the tree chosen by a click.
  void ChooseAxis(xscreen::Screen& screen, const xscreen::Window& window, QWidget* form, int index) {
    ClickAt(screen, window, [form, index] {
      auto* tree = form->findChild<QTreeWidget*>();
      QTreeWidgetItem* root = tree->topLevelItem(0);
      QTreeWidgetItem* item = root != nullptr && root->childCount() > index ? root->child(index) : nullptr;
      return item != nullptr ? tree->viewport()->mapTo(form, tree->visualItemRect(item).center()) : QPoint(-1, -1);
    }, "the axis in the tree");
  }
  // A page of the axis setup window chosen by a click on its tab.
  void ChoosePage(xscreen::Screen& screen, const xscreen::Window& window, QWidget* form, const char* caption) {
    ClickAt(screen, window, [form, caption] {
      for (QTabBar* bar : form->findChildren<QTabBar*>()) {
        if (!bar->isVisible()) continue;
        for (int i = 0; i < bar->count(); ++i)
          if (bar->tabText(i) == caption) return InWindow(bar, bar->tabRect(i).center());
      }
      return QPoint(-1, -1);
    }, caption);
  }
  // X on a long, slow way; its controller goes silent and hears none of the stop that follows.
  // Once the stop's re-sends are over, the poll sends it, and only it, again and again: it is owed.
  void OweXAStop() {
    ASSERT_EQ(object_->SetAxisVelocity(1, 0), 1);
    ASSERT_EQ(object_->SetAxisTarget(90, 0), 1);
    ASSERT_EQ(object_->MoveAxis("X"), 1);
    ASSERT_TRUE(WaitFor([&] { return sim_->State(1).moving; }));
    sim_->SetSilent(1, true);
    EXPECT_EQ(object_->StopAll(), 1);
    owed_stop::ExpectOwed(*sim_, 1, "X");
  }
  // The line a refusal adds while X's stop is owed: the stop, X's controller and the ways out when
  // that controller stays silent.
  static std::string OwedLine() {
    return "\nA stop is still owed to the controller of axis X (address 1 in group 1 on COM" + std::to_string(kCom) +
           "): it goes out again as soon as that controller answers. If it stays silent, restore its power or its "
           "cable, or end the program: the end names axis X as one that did not confirm it stopped.";
  }
  // The setup window of the configuration at `path`, opened as a user comes to it: the object
  // created, the file loaded and the axes at rest, then `meanwhile` (a stop owed, say), the window
  // shown on the screen (form_, window_); with an axis, advanced mode and that axis chosen in the tree.
  void OpenSetup(xscreen::Screen& screen, const std::string& path, std::optional<int> axis = std::nullopt,
                 const std::function<void()>& meanwhile = nullptr) {
    ASSERT_NE(Create(), nullptr);
    ASSERT_EQ(Load(path), 1);
    ASSERT_TRUE(AtRest(2));
    if (meanwhile) {
      meanwhile();
      if (HasFatalFailure()) return;
    }
    form_ = static_cast<platform::VclForm*>(object_->GetSetupForm());
    ASSERT_NE(form_, nullptr);
    OnGui([this] {
      form_->Show();
      return true;
    });
    window_ = screen.WaitFor("Manipulator Setup", 60s);
    ASSERT_TRUE(window_.has_value());
    if (!axis) return;
    ASSERT_NO_FATAL_FAILURE(ChooseAdvancedMode(screen, *window_, form_));
    ChooseAxis(screen, *window_, form_, *axis);
  }
  void HideSetup() {
    OnGui([this] {
      form_->Hide();
      return true;
    });
  }
  // X's controller answers again: the stop is the first thing it hears, and it stands where it was.
  void XAnswersAndStops() {
    sim_->With(1, [](qsdsim::QsdController& c) { c.State().heard.clear(); });
    const double travelled = sim_->State(1).travelled;
    sim_->SetSilent(1, false);
    ASSERT_TRUE(WaitFor([&] { return !sim_->State(1).moving; }));
    const auto x = sim_->State(1);
    ASSERT_FALSE(x.heard.empty());
    EXPECT_EQ(x.heard.front(), 'H') << "X's controller heard "
                                     << std::string(x.heard.begin(), x.heard.begin() + std::min<size_t>(x.heard.size(), 40));
    EXPECT_LT(x.travelled - travelled, 2 * 400.0);  // it stopped where it was: 1 mm/s, not 90 mm on
  }
  // A command of the tree's context menu, chosen as a user does: a right click on the axis's node,
  // then a click on the command in the menu that opens.
  void ChooseFromAxisMenu(xscreen::Screen& screen, const xscreen::Window& window, QWidget* form, int index,
                          const char* command) {
    const QPoint node = Settled([form, index] {
      auto* tree = form->findChild<QTreeWidget*>();
      QTreeWidgetItem* root = tree->topLevelItem(0);
      QTreeWidgetItem* item = root != nullptr && root->childCount() > index ? root->child(index) : nullptr;
      return item != nullptr ? tree->viewport()->mapTo(form, tree->visualItemRect(item).center()) : QPoint(-1, -1);
    });
    ASSERT_GE(node.x(), 0) << "the axis is not in the tree";
    screen.RightClick(window, node.x(), node.y());
    std::optional<xscreen::Window> menu;
    QPoint at(-1, -1);
    ASSERT_TRUE(WaitFor([&] {
      return OnGui([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          auto* popup = qobject_cast<QMenu*>(w);
          if (popup == nullptr || !popup->isVisible()) continue;
          for (QAction* action : popup->actions()) {
            if (action->text() != command || !action->isVisible() || popup->actionGeometry(action).isEmpty()) continue;
            menu = xscreen::Window();
            menu->id = popup->winId();
            at = popup->actionGeometry(action).center();
            return true;
          }
        }
        return false;
      });
    })) << "no context menu with " << command;
    screen.Click(*menu, at.x(), at.y());
  }

  ui_test::ScratchDir dir_;
  std::filesystem::path previous_;
  std::unique_ptr<qsdsim::QsdSimulator> sim_;
  void* kinetra_ = nullptr;
  AbstractManipulator* object_ = nullptr;
  platform::VclForm* form_ = nullptr;      // the setup window OpenSetup showed
  std::optional<xscreen::Window> window_;  // and where it stands on the screen
};

TEST_F(SetupOnScreen, AValueEnteredIsSavedRefusedFilesChangeNothingAndTheSavedFileLoadsAgain) {
  const std::string first = dir_.Write("rig.zcf", Configuration());  // says nothing of the limit switches
  xscreen::Screen screen;
  ASSERT_NO_FATAL_FAILURE(OpenSetup(screen, first));

  // Axis X in the tree, then its velocity on the User page: 7.5, Enter.
  ASSERT_NO_FATAL_FAILURE(ChooseAxis(screen, *window_, form_, 0));
  ASSERT_TRUE(WaitFor([this] {
    return OnGui([this] {
      QTreeWidgetItem* item = form_->findChild<QTreeWidget*>()->currentItem();
      return item != nullptr && item->text(0) == "X";
    });
  })) << "the click did not choose X";
  auto enterVelocity = [&](const char* text, const char* end = "Return") {
    const QPoint at = Settled([this] {
      QLineEdit* edit = EditBeside(form_, "Velocity:");
      return edit != nullptr ? InWindow(edit, edit->rect().center()) : QPoint(-1, -1);
    });
    ASSERT_GE(at.x(), 0) << "the User page of X did not show";
    screen.Click(*window_, at.x(), at.y());
    // As a user does, type once the cursor stands in the field.
    ASSERT_TRUE(WaitFor([this] {
      return OnGui([this] { return QApplication::focusWidget() == EditBeside(form_, "Velocity:"); });
    })) << "the click did not put the cursor in the velocity";
    screen.Keys(*window_, {"ctrl+a"});
    screen.Type(*window_, text);
    screen.Keys(*window_, {end});
  };
  enterVelocity("7.5");
  ASSERT_TRUE(WaitFor([&] { return Velocity(0) == 7.5; })) << Velocity(0);
  Picture(screen, "setup_on_screen_velocity");
  // Text that is no number, left with Tab: refused in one message naming the field, the text and
  // the range; the velocity stays, and the file saved below keeps it.
  enterVelocity("abc", "Tab");
  EXPECT_EQ(AnswerMessage(screen, "Error", "setup_on_screen_refused_entry"),
            "Velocity \"abc\" is not accepted: enter a number from 0.1 to 20 [mm/s]");
  EXPECT_EQ(Velocity(0), 7.5);
  // A number beyond the axis's velocity limits is taken as the nearest, with no message.
  enterVelocity("25", "Tab");
  ASSERT_TRUE(WaitFor([&] { return Velocity(0) == 20.0; })) << Velocity(0);
  EXPECT_FALSE(OnGui([] { return MessageShown(); }).has_value());
  EXPECT_EQ(OnGui([this] { return EditBeside(form_, "Velocity:")->text().toStdString(); }), "20.000");
  Picture(screen, "setup_on_screen_clamped_entry");
  enterVelocity("7.5");
  ASSERT_TRUE(WaitFor([&] { return Velocity(0) == 7.5; })) << Velocity(0);

  // Save as: the file dialog, then the confirmation.
  const std::string saved = dir_.PathOf("saved.zcf");
  ASSERT_NO_FATAL_FAILURE(Press(screen, *window_, form_, "Save as"));
  AnswerFileDialog(screen, "Save As", saved);
  EXPECT_EQ(AnswerMessage(screen, "Information"), "Settings are correctly saved in file: " + saved);
  std::string error;
  ui_test::IniView file = ui_test::ReadWithConfigParser(saved, &error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(file["Axis0"]["Velocity"], "7.5");
  // The file said nothing of the limit switches: the save writes them as the controllers have them.
  EXPECT_EQ(file["Axis0"]["LSEnabled"], "1");
  EXPECT_EQ(file["Axis1"]["LSEnabled"], "1");
  EXPECT_EQ(ui_test::ReadWithConfigParser(dir_.PathOf("config.ini"))["Manipulator"]["Path"], saved);
  // Changed again, not saved: what the next Open brings back tells that it has run.
  enterVelocity("3");
  ASSERT_TRUE(WaitFor([&] { return Velocity(0) == 3.0; }, 5)) << Velocity(0);

  // Open (Ctrl+O) of a file the loader refuses: it says why and nothing changes.
  const std::string refused =
      dir_.Write("address.zcf", "[Manipulator]\r\nAxesCount=1\r\n[Axis0]\r\nName=G\r\nMotorDeviceAddress=256\r\n");
  screen.Keys(*window_, {"ctrl+o"});
  AnswerFileDialog(screen, "Open", refused);
  EXPECT_EQ(AnswerMessage(screen, "Error", "setup_on_screen_refused"),
            "The configuration file " + refused +
                " is not opened: key MotorDeviceAddress in section Axis0 is 256; a value from 0 to 255 is needed. "
                "The configuration in use (" +
                saved + ") is kept.");
  EXPECT_EQ(AxesCount(), 2);
  EXPECT_EQ(Velocity(0), 3.0);  // the same axes
  EXPECT_EQ(object_->GetConfigPath(), saved);
  EXPECT_EQ(ui_test::ReadWithConfigParser(dir_.PathOf("config.ini"))["Manipulator"]["Path"], saved);

  // Open of a file of values beyond the pages' ranges (a gear of 0 among them): it opens, and one
  // message names the axis that cannot move and why.
  const std::string beyond = dir_.Write(
      "beyond.zcf", "[Manipulator]\r\nAxesCount=1\r\nPortTCP=1024\r\n[Axis0]\r\nName=G\r\nMotorDriverType=-1\r\n"
                    "Gear=0\r\nFactorDependency=200\r\nBLSCalibration=-5\r\n[GForward backlash elimination]\r\n"
                    "Backlash=150\r\n");
  screen.Keys(*window_, {"ctrl+o"});
  AnswerFileDialog(screen, "Open", beyond);
  EXPECT_EQ(AnswerMessage(screen, "Error", "setup_on_screen_cannot_move"),
            "Axis G: key Gear is 0: the axis cannot move (every move would run at 0 steps per second)");
  ASSERT_TRUE(WaitFor([&] { return AxesCount() == 1; }));
  EXPECT_EQ(object_->GetConfigPath(), beyond);

  // Open of the saved file brings the velocity back (the Open has run when it reads 7.5 again: the
  // axes are new); the controllers' switches stay on.
  screen.Keys(*window_, {"ctrl+o"});
  AnswerFileDialog(screen, "Open", saved);
  ASSERT_TRUE(WaitFor([&] { return AxesCount() == 2 && Velocity(0) == 7.5; }));
  ASSERT_TRUE(AtRest(2));
  EXPECT_EQ(sim_->State(1).lockedLS, 'N');
  EXPECT_EQ(sim_->State(2).lockedLS, 'N');
  HideSetup();
  Release();

  // A fresh object interface loads the saved file as well.
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Load(saved), 1);
  EXPECT_EQ(AxesCount(), 2);
  ASSERT_TRUE(AtRest(2));
  EXPECT_EQ(Velocity(0), 7.5);
  EXPECT_EQ(sim_->State(1).lockedLS, 'N');
}

// R at gear 1, its ramps 50 degrees/s^2: the controller holds the ramp word 1e7 x 360 / 50 / (400 x
// gear). A user enters gear 36 on R's Axis page (advanced mode): the controller gets the words of
// the new gear at once, and a decelerating stop from 30 degrees/s takes the 9 degrees configured.
TEST_F(SetupOnScreen, AGearEnteredSendsTheControllerItsRampWordsAgain) {
  std::string text = Configuration();
  text.replace(text.rfind("MaxVelocity=20"), 14, "MaxVelocity=40");  // R's
  const std::string path = dir_.Write("gear.zcf", text);
  xscreen::Screen screen;
  // R in the tree (advanced mode), its Axis page, then Gear: 36, Enter.
  ASSERT_NO_FATAL_FAILURE(OpenSetup(screen, path, 1, [this] {
    ASSERT_TRUE(WaitFor([&] { return sim_->State(2).decelWord == 180000; })) << sim_->State(2).decelWord;
  }));
  auto click = [&](const std::function<QPoint()>& where, const char* what) { ClickAt(screen, *window_, where, what); };
  ChoosePage(screen, *window_, form_, "Axis");
  click([this] {
    QLineEdit* edit = EditBeside(form_, "Gear:");
    return edit != nullptr ? InWindow(edit, edit->rect().center()) : QPoint(-1, -1);
  }, "the Gear field");
  ASSERT_TRUE(WaitFor([this] {
    return OnGui([this] { return QApplication::focusWidget() == EditBeside(form_, "Gear:"); });
  })) << "the click did not put the cursor in the gear";
  screen.Keys(*window_, {"ctrl+a"});
  screen.Type(*window_, "36");
  screen.Keys(*window_, {"Return"});
  EXPECT_TRUE(WaitFor([&] {
    const auto r = sim_->State(2);
    return r.accelWord == 5000 && r.decelWord == 5000;
  })) << "the controller holds the ramp words " << sim_->State(2).accelWord << " and " << sim_->State(2).decelWord;
  EXPECT_TRUE(WaitFor([this] { return OnGui([this] { return EditBeside(form_, "Gear:")->text() == "36.000"; }); }));
  Picture(screen, "setup_on_screen_gear");
  HideSetup();

  // A continuous move at 30 degrees/s (40 steps a degree now), stopped: it decelerates as configured.
  constexpr double kStepsPerDegree = 40;
  ASSERT_EQ(object_->SetAxisVelocity(30, 1), 1);
  ASSERT_EQ(object_->SetAxisContinuous(1, 1), 1);
  ASSERT_EQ(object_->MoveAxis("R"), 1);
  ASSERT_TRUE(WaitFor([&] { return sim_->State(2).velocity >= 30 * kStepsPerDegree; }));
  const double from = sim_->State(2).travelled;  // the counter is set back into range once R stands
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_EQ(object_->StopAxis("R"), 1);
  ASSERT_TRUE(WaitFor([&] { return !sim_->State(2).moving; }));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  const double degrees = (sim_->State(2).travelled - from) / kStepsPerDegree;
  std::printf("stop from 30 degrees/s after the gear change: %.1f degrees, %.2f s\n", degrees, seconds);
  EXPECT_LT(degrees, 20.0);  // 9 as configured; the old words gave about 320
}


// An Open chosen while the axes stand, whose file is chosen once a move has started (a host's
// call while the file dialog is open): the file is not loaded under the move, with the message of
// an Open chosen while an axis moves.
TEST_F(SetupOnScreen, AnOpenWhoseFileIsChosenDuringAMoveIsRefused) {
  const std::string first = dir_.Write("rig.zcf", Configuration());
  const std::string other = dir_.Write("other.zcf", "[Manipulator]\r\nAxesCount=0\r\n");
  xscreen::Screen screen;
  ASSERT_NO_FATAL_FAILURE(OpenSetup(screen, first));
  screen.Keys(*window_, {"ctrl+o"});
  const auto dialog = screen.WaitFor("Open", 60s);
  ASSERT_TRUE(dialog.has_value()) << "no file dialog";
  // X on a long, slow way meanwhile.
  ASSERT_EQ(object_->SetAxisVelocity(1, 0), 1);
  ASSERT_EQ(object_->SetAxisTarget(90, 0), 1);
  ASSERT_EQ(object_->MoveAxis("X"), 1);
  ASSERT_TRUE(WaitFor([&] { return StatusCode(0) == 1; }));
  screen.Keys(*dialog, {"ctrl+a"});
  screen.Type(*dialog, other);
  screen.Keys(*dialog, {"Return"});
  EXPECT_EQ(AnswerMessage(screen, "Error", "setup_on_screen_open_during_move"),
            "Manipulator in motion. You can't load configuration file");
  EXPECT_EQ(AxesCount(), 2);
  EXPECT_EQ(object_->GetConfigPath(), first);
  EXPECT_TRUE(sim_->State(1).moving);
  EXPECT_EQ(object_->StopAll(), 1);
  EXPECT_TRUE(WaitFor([&] { return !sim_->State(1).moving; }));
}

// X's controller goes silent while X moves and hears none of the stop that follows: the stop is
// owed to it. The user opens X's Motor page and types another address, as one does when a row says
// "No Communication", and leaves the field by Tab: refused with the moving axis's text and the owed
// stop named, the field shows X's address again, and nothing is said to the controller at the
// address typed. When X's controller answers again, the stop is the first thing it hears.
TEST_F(SetupOnScreen, AnAddressTypedWhileAStopIsOwedIsRefusedAndTheStopReachesItsController) {
  const std::string path = dir_.Write("rig.zcf", Configuration());
  sim_->AddController(3, 1);  // a live controller at the address the user will type
  xscreen::Screen screen;
  ASSERT_NO_FATAL_FAILURE(OpenSetup(screen, path, 0, [this] { OweXAStop(); }));
  ChoosePage(screen, *window_, form_, "Motor");
  auto addressField = [this] { return EditBeside(form_, "Address:"); };
  ClickAt(screen, *window_, [&] {
    QLineEdit* edit = addressField();
    return edit != nullptr && edit->isEnabled() ? InWindow(edit, edit->rect().center()) : QPoint(-1, -1);
  }, "X's address field");
  ASSERT_TRUE(WaitFor([&] { return OnGui([&] { return QApplication::focusWidget() == addressField(); }); }))
      << "the click did not put the cursor in the address";
  sim_->With(3, [](qsdsim::QsdController& c) { c.State().heard.clear(); });
  screen.Keys(*window_, {"ctrl+a"});
  screen.Type(*window_, "3");
  screen.Keys(*window_, {"Tab"});
  EXPECT_EQ(AnswerMessage(screen, "Error", "setup_on_screen_owed_stop_address"),
            "Axis in motion. You can't change the device address" + OwedLine());
  EXPECT_EQ(OnGui([&] { return addressField()->text().toStdString(); }), "1");
  Picture(screen, "setup_on_screen_owed_stop_page");
  HideSetup();

  // X's controller answers again: the stop first, and it stands; the other controller heard nothing.
  XAnswersAndStops();
  EXPECT_TRUE(sim_->State(3).heard.empty()) << "the controller at the address typed was spoken to";
  EXPECT_TRUE(WaitFor([&] { return StatusCode(0) == 0; }));
}

// X owes its silent controller a stop. In the setup window the user removes X (its node's context
// menu), presses New and opens another file (Ctrl+O): each is refused with the window's text for a
// moving axis and a line naming the stop owed and X's controller, and nothing goes (no file dialog
// either). When X's controller answers again, the stop is the first thing it hears; X can go then.
TEST_F(SetupOnScreen, RemoveNewAndOpenWaitWhileAStopIsOwedAndTheStopReachesItsController) {
  const std::string path = dir_.Write("rig.zcf", Configuration());
  xscreen::Screen screen;
  ASSERT_NO_FATAL_FAILURE(OpenSetup(screen, path, 0, [this] { OweXAStop(); }));
  const std::string owed = OwedLine();

  ChooseFromAxisMenu(screen, *window_, form_, 0, "Remove Axis");
  EXPECT_EQ(AnswerMessage(screen, "Error", "setup_on_screen_owed_stop_remove"),
            "Axis in motion. You can not remove axis" + owed);
  EXPECT_EQ(AxesCount(), 2);
  Press(screen, *window_, form_, "New");
  EXPECT_EQ(AnswerMessage(screen, "Error", "setup_on_screen_owed_stop_new"),
            "Axis in motion. You can not remove axis" + owed);
  EXPECT_EQ(AxesCount(), 2);
  screen.Keys(*window_, {"ctrl+o"});
  EXPECT_EQ(AnswerMessage(screen, "Error", "setup_on_screen_owed_stop_open"),
            "Manipulator in motion. You can't load configuration file" + owed);
  EXPECT_FALSE(screen.Find("Open").has_value()) << "the file dialog opened";
  EXPECT_EQ(AxesCount(), 2);
  EXPECT_EQ(object_->GetConfigPath(), path);

  XAnswersAndStops();
  ASSERT_TRUE(WaitFor([&] { return StatusCode(0) == 0; }));
  // Confirmed and at rest: X goes now.
  ChooseFromAxisMenu(screen, *window_, form_, 0, "Remove Axis");
  EXPECT_TRUE(WaitFor([&] { return AxesCount() == 1; }));
  EXPECT_TRUE(WaitFor([this] {
    return OnGui([this] {
      auto* tree = form_->findChild<QTreeWidget*>();
      QTreeWidgetItem* root = tree->topLevelItem(0);
      return root != nullptr && root->childCount() == 1 && root->child(0)->text(0) == "R" &&
             tree->currentItem() == root;
    });
  })) << "the tree still shows X";
  EXPECT_FALSE(OnGui([] { return MessageShown(); }).has_value());
  Picture(screen, "setup_on_screen_owed_stop_removed");
  HideSetup();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  platform::ShutdownGui();  // the library's GUI thread, with the X connection, ends before the program
  return result;
}
