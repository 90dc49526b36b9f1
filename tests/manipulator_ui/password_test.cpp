// The parameter password dialog and the gate it keeps on check boxes and radio buttons, driven by
// mouse and keyboard in Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/ui/password_gate.h"
#include "drivers/manipulator/ui/tpassworddlg.h"
#include "platform/dialog_service.h"
#include "ui_test_support.h"

namespace {

class Password : public ::testing::Test {
 protected:
  Password() { Manipulator::SetConfigIniFolder(dir_.Path()); }
  ~Password() override { Manipulator::SetConfigIniFolder(""); }

  // The next password dialog gets this typed in and then OK (by Enter when byKeyboard) or Cancel.
  void Answer(const QString& typed, bool ok, bool byKeyboard = false) {
    dialogs_.QueueForm([typed, ok, byKeyboard](platform::VclForm& form) {
      auto& dialog = dynamic_cast<TPasswordDlg&>(form);
      EXPECT_TRUE(dialog.Password->text().isEmpty());  // every show starts empty
      QTest::keyClicks(dialog.Password, typed);
      if (!ok)
        QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
      else if (byKeyboard)
        QTest::keyClick(dialog.Password, Qt::Key_Return);
      else
        QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    });
  }
  int WrongPasswordMessages() {
    int n = 0;
    for (const auto& d : dialogs_.Shown())
      if (d.text == "Wrong password. I can't set parameters" && d.caption == "Error") ++n;
    return n;
  }

  ui_test::ScratchDir dir_;
  platform::ScriptedDialogs dialogs_;
};

TEST_F(Password, OnlyTheExactCodeIsAccepted) {
  TPasswordDlg dialog;
  Answer("3827", true);
  EXPECT_TRUE(dialog.Ask());
  Answer("3827 ", true);  // a trailing blank
  EXPECT_FALSE(dialog.Ask());
  Answer("", true);
  EXPECT_FALSE(dialog.Ask());
  EXPECT_EQ(WrongPasswordMessages(), 2);
  Answer("3827", true, true);  // Enter confirms
  EXPECT_TRUE(dialog.Ask());
  Answer("3827", false);  // Cancel after an acceptance still refuses
  EXPECT_FALSE(dialog.Ask());
  EXPECT_FALSE(dialog.IsAccepted());
  EXPECT_EQ(WrongPasswordMessages(), 2);
}

TEST_F(Password, TheGateAsksWhetherTheMouseOrTheKeyboardChangesAButton) {
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  auto* informNoLs = new QCheckBox("Inform no LS", &page);
  auto* lsOn = new QRadioButton("Limit Switch ON", &page);
  auto* lsOff = new QRadioButton("Limit Switch OFF", &page);
  layout->addWidget(informNoLs);
  layout->addWidget(lsOn);
  layout->addWidget(lsOff);
  lsOn->setChecked(true);
  page.show();
  page.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page));  // keys move the focus only in the active window
  TPasswordDlg dialog;
  std::vector<std::pair<QAbstractButton*, bool>> changes;
  PasswordGate gate(&dialog, {informNoLs, lsOn, lsOff},
                    [&](QAbstractButton* b, bool on) { changes.emplace_back(b, on); });

  // Mouse, right code: the change stands and is reported.
  Answer("3827", true);
  QTest::mouseClick(informNoLs, Qt::LeftButton);
  EXPECT_TRUE(informNoLs->isChecked());
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], std::make_pair(static_cast<QAbstractButton*>(informNoLs), true));

  // Keyboard, wrong code: the box goes back.
  informNoLs->setFocus();
  Answer("1111", true);
  QTest::keyClick(informNoLs, Qt::Key_Space);
  EXPECT_TRUE(informNoLs->isChecked());
  EXPECT_EQ(changes.size(), 1u);
  EXPECT_EQ(WrongPasswordMessages(), 1);

  // A radio group: the arrow key moves the choice, Cancel puts it back. (The dialog took the
  // activation: the page gets it back, as a person's next key press would find it.)
  page.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
  lsOn->setFocus();
  Answer("3827", false);
  const size_t before = dialogs_.Shown().size();
  QTest::keyClick(lsOn, Qt::Key_Down);
  EXPECT_EQ(dialogs_.Shown().size(), before + 1);  // asked
  EXPECT_TRUE(lsOn->isChecked());
  EXPECT_FALSE(lsOff->isChecked());
  // By mouse with the code, the other one is chosen.
  Answer("3827", true);
  QTest::mouseClick(lsOff, Qt::LeftButton);
  EXPECT_TRUE(lsOff->isChecked());
  EXPECT_FALSE(lsOn->isChecked());
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].first, lsOff);

  // Set by code (values loaded into the page): no question.
  const size_t asked = dialogs_.Shown().size();
  informNoLs->setChecked(false);
  gate.Sync();
  EXPECT_EQ(dialogs_.Shown().size(), asked);
}

}  // namespace
