// The value edits driven as a user would: clicks, typing, Enter, Escape and focus moves.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "framework/tzmdoubleedit.h"
#include "framework/tzmhexedit.h"
#include "framework/tzmintegeredit.h"
#include "framework/tzmtimeedit.h"
#include "platform/runtime_text.h"

using namespace platform;

namespace {

// A window holding the edit under test and a plain edit to move the focus to.
class EditFixture : public ::testing::Test {
 protected:
  template <class Edit>
  Edit* Make() {
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    auto* edit = new Edit(window_.get());
    other_ = new QLineEdit(window_.get());
    layout->addWidget(edit);
    layout->addWidget(other_);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    other_->setFocus(Qt::OtherFocusReason);
    return edit;
  }
  // Clicks into the edit and replaces its text.
  static void Type(QLineEdit* edit, const QString& text) {
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  void Leave() { other_->setFocus(Qt::TabFocusReason); }

  std::unique_ptr<QWidget> window_;
  QLineEdit* other_ = nullptr;
};

std::string Shown(const QLineEdit* e) { return e->text().toStdString(); }

}  // namespace

TEST_F(EditFixture, ReadModeUntilClickedThenCommitOnLeave) {
  auto* e = Make<TZMIntegerEdit>();
  EXPECT_TRUE(e->isReadOnly());
  EXPECT_EQ(e->Color(), clSilver);
  int access = 0;
  e->OnAccess = [&](QObject* sender) {
    EXPECT_EQ(sender, e);
    ++access;
  };
  QTest::mouseClick(e, Qt::LeftButton);
  EXPECT_FALSE(e->isReadOnly());
  EXPECT_EQ(e->Color(), clWhite);
  QTest::keyClicks(e, "42");
  Leave();
  EXPECT_TRUE(e->isReadOnly());
  EXPECT_EQ(e->GetValue(), 42);
  EXPECT_EQ(access, 1);
  // A control already in read mode ignores losing the focus.
  e->setFocus(Qt::OtherFocusReason);
  e->SetReadMode();
  access = 0;
  Leave();
  EXPECT_EQ(access, 0);
}

TEST_F(EditFixture, IntegerLimitsAndRefusedText) {
  auto* e = Make<TZMIntegerEdit>();
  e->SetMinimum(1);
  e->SetMaximum(150);
  e->SetValue(5);
  const struct {
    const char* typed;
    const char* shown;
    int value;
  } cases[] = {{"200", "150", 150}, {"x", "150", 150}, {"-3", "1", 1}, {"77", "77", 77}, {"", "77", 77}};
  for (const auto& c : cases) {
    Type(e, c.typed);
    Leave();
    EXPECT_EQ(Shown(e), c.shown) << c.typed;
    EXPECT_EQ(e->GetValue(), c.value) << c.typed;
  }
}

TEST_F(EditFixture, DoubleMaskLimitsAndUnreadableText) {
  auto* e = Make<TZMDoubleEdit>();
  EXPECT_EQ(e->GetMask(), "0.0");
  e->SetValue(50);
  const struct {
    const char* typed;
    const char* shown;
    double value;
  } cases[] = {
      {"0.001", "1.00E-03", 0.001}, {"0", "0.0", 0.0},       {"150", "100.0", 100.0}, {"word", "0.0", 0.0},
      {"12.5abc", "12.5", 12.5},    {"inf", "0.0", 0.0},     {"nan", "0.0", 0.0},     {"0x1A", "0.0", 0.0},
      {"1e1", "10.0", 10.0},        {"1e999", "100.0", 100.0}, {"-5", "0.0", 0.0},
  };
  for (const auto& c : cases) {
    Type(e, c.typed);
    Leave();
    EXPECT_EQ(Shown(e), c.shown) << c.typed;
    EXPECT_DOUBLE_EQ(e->GetValue(), c.value) << c.typed;
  }
}

// With "," as the decimal separator an edit reads both 1,5 and 1.5 as 1.5; a checked edit too.
TEST_F(EditFixture, DoubleReadsCommaWhereThatIsTheSeparator) {
  auto* e = Make<TZMDoubleEdit>();
  SetDecimalSeparator(',');
  for (bool checked : {false, true}) {
    int refused = 0;
    if (checked) e->OnRefuse = [&](TZMCustomEdit*, const AnsiString&) { ++refused; };
    for (const char* typed : {"1,5", "1.5"}) {
      e->SetValue(0);
      Type(e, typed);
      Leave();
      EXPECT_DOUBLE_EQ(e->GetValue(), 1.5) << typed;
      EXPECT_EQ(Shown(e), "1,5") << typed;
    }
    EXPECT_EQ(refused, 0);
  }
  SetDecimalSeparator('.');
}

TEST_F(EditFixture, EnterAndEscapeCommitUnlessStrict) {
  auto* e = Make<TZMIntegerEdit>();
  int access = 0;
  e->OnAccess = [&](QObject*) { ++access; };
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    access = 0;
    Type(e, "12");
    QTest::keyClick(e, key);
    EXPECT_EQ(e->GetValue(), 12);
    EXPECT_TRUE(e->isReadOnly());
    EXPECT_EQ(access, 1);
    e->SetValue(0);
    Leave();
  }
  e->SetStrictMode(true);
  Type(e, "33");
  QTest::keyClick(e, Qt::Key_Return);
  EXPECT_FALSE(e->isReadOnly());
  EXPECT_EQ(e->GetValue(), 0);
  EXPECT_EQ(Shown(e), "33");
  Leave();
  EXPECT_EQ(e->GetValue(), 33);
  EXPECT_TRUE(e->isReadOnly());
}

TEST_F(EditFixture, WindowDeactivationIsNoExit) {
  auto* e = Make<TZMIntegerEdit>();
  Type(e, "9");
  QWidget elsewhere;
  elsewhere.show();
  QApplication::setActiveWindow(&elsewhere);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  EXPECT_FALSE(e->isReadOnly());  // still editing, nothing committed
  EXPECT_EQ(e->GetValue(), 0);
  QApplication::setActiveWindow(window_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  Leave();
  EXPECT_EQ(e->GetValue(), 9);
}

// A button that takes no focus, a shortcut or a click in another window acts on what the edit
// shows: the typing is committed before the action runs.
TEST_F(EditFixture, AnActionElsewhereCommitsTheTypingFirst) {
  auto* e = Make<TZMIntegerEdit>();
  auto* button = new QToolButton(window_.get());  // toolbar-style: clicks leave the focus alone
  window_->layout()->addWidget(button);
  auto* action = new QAction(window_.get());
  action->setShortcut(QKeySequence("Ctrl+G"));
  window_->addAction(action);
  int seen = -1;
  QObject::connect(button, &QToolButton::clicked, [&] { seen = e->GetValue(); });
  QObject::connect(action, &QAction::triggered, [&] { seen = e->GetValue(); });
  QWidget elsewhere;
  auto* otherButton = new QToolButton(&elsewhere);
  QObject::connect(otherButton, &QToolButton::clicked, [&] { seen = e->GetValue(); });
  elsewhere.show();

  const std::vector<std::pair<const char*, std::function<void()>>> actions = {
      {"toolbar button", [&] { QTest::mouseClick(button, Qt::LeftButton); }},
      {"shortcut", [&] { QTest::keyClick(e, Qt::Key_G, Qt::ControlModifier); }},
      {"button of another window", [&] { QTest::mouseClick(otherButton, Qt::LeftButton); }},
  };
  int typed = 10;
  for (const auto& [what, act] : actions) {
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    Type(e, QString::number(++typed));
    ASSERT_FALSE(e->isReadOnly()) << what;
    seen = -1;
    act();
    EXPECT_EQ(seen, typed) << what;
    EXPECT_TRUE(e->isReadOnly()) << what;
  }
  // Clicks and keys inside the edit are the typing itself.
  Type(e, "77");
  QTest::mouseClick(e, Qt::LeftButton);
  QTest::keyClick(e, Qt::Key_Left);
  EXPECT_FALSE(e->isReadOnly());
  EXPECT_EQ(e->GetValue(), typed);
}

// A checked edit (OnRefuse set) takes only a number as the run-time reads one (StrToFloat,
// StrToInt), and clamps it to its bounds as every edit does; any other text is refused whole: the
// value and its text stay, OnAccess is not raised and OnRefuse is told the text as typed. Typed,
// then Tab, as a user does.
TEST_F(EditFixture, ACheckedEditRefusesTextThatIsNoNumberAndClampsANumber) {
  struct Case {
    const char* typed;
    const char* shown;  // afterwards; the previous text when refused
    bool taken;
  };
  auto run = [](TZMCustomEdit* e, const std::vector<Case>& cases, const std::function<double()>& value) {
    int access = 0;
    std::vector<std::string> refused;
    e->OnAccess = [&](QObject*) { ++access; };
    e->OnRefuse = [&](TZMCustomEdit* sender, const AnsiString& typed) {
      EXPECT_EQ(sender, e);
      refused.push_back(typed);
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      access = 0;
      refused.clear();
      const double before = value();
      Type(e, c.typed);
      if (*c.typed == '\0') QTest::keyClick(e, Qt::Key_Backspace);  // the selected text goes
      QTest::keyClick(e, Qt::Key_Tab);
      EXPECT_TRUE(e->isReadOnly());
      EXPECT_EQ(Shown(e), c.shown);
      EXPECT_EQ(access, c.taken ? 1 : 0);
      if (c.taken) {
        EXPECT_TRUE(refused.empty());
      } else {
        EXPECT_EQ(refused, std::vector<std::string>{c.typed});
        EXPECT_EQ(value(), before);
      }
    }
  };
  auto* d = Make<TZMDoubleEdit>();
  d->SetMask("0.000");
  d->SetMinimum(-5);
  d->SetMaximum(100);
  d->SetValue(50);
  run(d,
      {{"abc", "50.000", false}, {"", "50.000", false}, {"12.5abc", "50.000", false}, {"1e", "50.000", false},
       {"inf", "50.000", false}, {"nan", "50.000", false}, {"0x1A", "50.000", false}, {"1,5", "50.000", false},
       {"150", "100.000", true}, {"-5.1", "-5.000", true}, {"-5", "-5.000", true}, {"100", "100.000", true},
       {" 1e1 ", "10.000", true}, {"2.5", "2.500", true}, {"1e999", "100.000", true}, {"-1e999", "-5.000", true}},
      [d] { return d->GetValue(); });

  auto* i = Make<TZMIntegerEdit>();
  i->SetMinimum(1025);
  i->SetMaximum(65535);
  i->SetValue(5555);
  run(i,
      {{"abc", "5555", false}, {"", "5555", false}, {"1.5", "5555", false}, {"99999999999", "5555", false},
       {"-5", "1025", true}, {"65536", "65535", true}, {"$FF", "1025", true}, {"2000", "2000", true}},
      [i] { return i->GetValue(); });

  // A click elsewhere that ends a refused entry does not act: the button acts on no value the
  // user did not mean.
  auto* button = new QToolButton(window_.get());
  window_->layout()->addWidget(button);
  int clicks = 0;
  QObject::connect(button, &QToolButton::clicked, [&] { ++clicks; });
  int told = 0;
  i->OnRefuse = [&](TZMCustomEdit*, const AnsiString&) { ++told; };
  Type(i, "-x");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(i->GetValue(), 2000);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  // Enter on a refused entry goes no further either.
  Type(i, "x");
  QTest::keyClick(i, Qt::Key_Return);
  EXPECT_EQ(told, 2);
  EXPECT_TRUE(i->isReadOnly());
}

TEST_F(EditFixture, HexShowsUpperCaseAndKeepsValueOnUnreadableText) {
  auto* e = Make<TZMHexEdit>();
  Type(e, "255");
  Leave();
  EXPECT_EQ(Shown(e), "0xFF");
  Type(e, "zz");
  Leave();
  EXPECT_EQ(Shown(e), "0xFF");
  Type(e, "0x10");
  Leave();
  EXPECT_EQ(Shown(e), "0x10");
}

TEST(TimeEdit, PartsLimitsAndResolution) {
  TZMTimeEdit t;
  t.SetTime(3725);
  EXPECT_EQ(Shown(t.FpHourEdit), "1");
  EXPECT_EQ(Shown(t.FpMinEdit), "2");
  EXPECT_EQ(Shown(t.FpSecEdit), "5");
  EXPECT_EQ(t.GetTime(), 3725u);
  t.SetTime(5000000);
  EXPECT_EQ(Shown(t.FpHourEdit), "1193");
  EXPECT_EQ(TZMTimeEdit::ConvertTimeToSec(1194, 0, 0), 0u);
  EXPECT_EQ(TZMTimeEdit::ConvertTimeToSec(1193, 2, 47), 4294967u);

  t.SetResolution(300);
  EXPECT_EQ(t.FpMinEdit->GetResolution(), 5);
  EXPECT_TRUE(t.FpMinEdit->isEnabled());
  EXPECT_FALSE(t.FpSecEdit->isEnabled());
  t.SetResolution(7200);
  EXPECT_EQ(t.FpHourEdit->GetResolution(), 2);
  EXPECT_FALSE(t.FpMinEdit->isEnabled());
  t.SetResolution(0);  // changes nothing
  EXPECT_FALSE(t.FpMinEdit->isEnabled());

  QObject* sender = nullptr;
  t.OnAccess = [&](QObject* s) { sender = s; };
  t.FpSecEdit->SetReadMode();
  EXPECT_EQ(sender, &t);
}

// A checked edit whose value sits on a bound with more decimals than its mask shows: the shown text
// lies past the bound, yet leaving it as it was refuses nothing and keeps the value as it is.
TEST_F(EditFixture, ACheckedEditLeftAsShownKeepsItsValueOnABound) {
  struct Case {
    double minimum, maximum, value;
    const char* shown;
  } cases[] = {{0.1, 12.3456, 12.3456, "12.346"}, {0.0004, 5, 0.0004, "4.00E-04"}, {1.2344, 5, 1.2344, "1.234"},
               {-7.0006, 0, -7.0006, "-7.001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    auto* d = Make<TZMDoubleEdit>();
    d->SetMask("0.000");
    d->SetMinimum(c.minimum);
    d->SetMaximum(c.maximum);
    d->SetValue(c.value);
    ASSERT_EQ(Shown(d), c.shown);
    int refused = 0, access = 0;
    d->OnRefuse = [&](TZMCustomEdit*, const AnsiString&) { ++refused; };
    d->OnAccess = [&](QObject*) { ++access; };
    QTest::mouseClick(d, Qt::LeftButton);
    ASSERT_FALSE(d->isReadOnly());
    QTest::keyClick(d, Qt::Key_Tab);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(access, 1);
    EXPECT_TRUE(d->isReadOnly());
    EXPECT_EQ(d->GetValue(), c.value);
    EXPECT_EQ(Shown(d), c.shown);
    // Enter as well.
    QTest::mouseClick(d, Qt::LeftButton);
    QTest::keyClick(d, Qt::Key_Return);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(access, 2);
    EXPECT_EQ(d->GetValue(), c.value);
  }
}
