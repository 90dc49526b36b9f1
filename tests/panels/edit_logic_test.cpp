// The editors' rules without their windows: typing, caret and selection, stepping, limits,
// apply and cancel.
#include <gtest/gtest.h>

#include <string>

#include "panels/tzmeditsupport.h"
#include "panels/tzmtimeeditlogic.h"
#include "panels/tzmvalueeditlogic.h"
#include "platform/win_messages.h"

using namespace platform;

namespace {
// Keys as a script: printable characters are typed, the words are virtual keys.
void Type(TZMValueEditLogic& e, const std::string& script, std::vector<double>* emitted = nullptr) {
  for (size_t i = 0; i < script.size(); ++i) {
    TZMEditOutcome out;
    const char c = script[i];
    if (c == '<') {
      out = e.KeyDown(VK_LEFT);
    } else if (c == '>') {
      out = e.KeyDown(VK_RIGHT);
    } else if (c == '^') {
      out = e.KeyDown(VK_UP);
    } else if (c == 'v') {
      out = e.KeyDown(VK_DOWN);
    } else if (c == '#') {
      out = e.KeyDown(VK_BACK);
    } else if (c == '~') {
      out = e.KeyDown(VK_DELETE);
    } else if (c == '!') {
      out = e.KeyDown(VK_RETURN);
    } else {
      out = e.KeyPress(c);
    }
    if (out.emits && emitted) emitted->push_back(out.value);
  }
}

TZMValueEditLogic Shown(const std::string& format, double value) {
  TZMValueEditLogic e;
  e.format = format;
  e.value = value;
  e.ShowValue(value);
  e.caret = 0;
  e.anchor = e.Length();  // as the popup opens: the whole text selected
  return e;
}
}  // namespace

TEST(EditSupport, DeleteSelectionRemovesExactlyTheSelectedCharacters) {
  struct Case {
    const char* text;
    int caret, anchor;
    bool removed;
    const char* result;
    int caretAfter;
  };
  const Case cases[] = {
      {"abcdef", 2, 2, false, "abcdef", 2},
      {"abcdef", 1, 4, true, "abf", 1},  // anchor before the caret (counted from the end)
      {"abcdef", 4, 1, true, "abf", 1},  // anchor after: the caret ends at the anchor
      {"abcdef", 6, 0, true, "", 0},
      {"abcdef", 0, 6, true, "", 0},
      {"ab", 5, 0, true, "", 0},  // positions beyond the text are held to it, never -1
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    int caret = c.caret, anchor = c.anchor;
    EXPECT_EQ(TZMEditSupport::DeleteSelection(text, caret, anchor), c.removed) << c.text << c.caret << c.anchor;
    EXPECT_EQ(text, c.result) << c.caret << c.anchor;
    EXPECT_EQ(caret, c.caretAfter) << c.caret << c.anchor;
    EXPECT_GE(caret, 0);
  }
}

TEST(EditSupport, ParsesTheLeadingNumberAndClamps) {
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {{"12.5", 12.5}, {"1.00E-05", 1e-5}, {"-3.", -3.0}, {".5", 0.5}, {"7abc", 7.0},
                        {"abc", 0.0},   {"", 0.0},          {"-", 0.0},   {"E5", 0.0}, {"1e999", 42.0},
                        {"nan", 0.0},   {" 4", 4.0}};
  for (const Case& c : cases) EXPECT_EQ(TZMEditSupport::ParseNumber(c.text, 42.0), c.expected) << c.text;
  EXPECT_EQ(TZMEditSupport::Clamp(250, 0, 200), 200);
  EXPECT_EQ(TZMEditSupport::Clamp(-1, 0, 200), 0);
  EXPECT_EQ(TZMEditSupport::Clamp(250, 5, 5), 250);  // equal limits: no clamping
}

TEST(ValueEditLogic, TypingCaretAndSelection) {
  struct Case {
    const char* script;
    const char* text;
    int caret;
  };
  const Case cases[] = {
      {"5", "5", 0},              // the first key replaces the shown value
      {"1,5", "1.5", 0},          // a comma is stored as a point
      {"12x3", "123", 0},         // other characters are refused
      {"123<<9", "1923", 2},      // typed in front of the two trailing characters
      {"123<<<<9", "9123", 3},    // the caret stops at the start
      {"123>>9", "1239", 0},      // and at the end
      {"1234<#", "124", 1},       // backspace deletes before the caret
      {"1234<<~", "124", 1},      // delete removes the character after the caret
      {"1234~", "1234", 0},       // with the caret at the end delete removes nothing
      {"123456789012345", "123456789012", 0},  // a 13th character is refused
      {"12qq3", "312", 2},        // q moves left, bounded
      {"12qqqqw3", "132", 1},
  };
  for (const Case& c : cases) {
    TZMValueEditLogic e = Shown("0.00", 12.0);
    Type(e, c.script);
    EXPECT_EQ(e.text, c.text) << c.script;
    EXPECT_EQ(e.caret, c.caret) << c.script;
    EXPECT_EQ(e.anchor, e.caret) << c.script;
    EXPECT_TRUE(e.edited) << c.script;
  }
  // Backspace and delete with the whole shown text selected remove it all.
  TZMValueEditLogic e = Shown("0.00", 12.0);
  e.KeyDown(VK_BACK);
  EXPECT_EQ(e.text, "");
}

TEST(ValueEditLogic, SteppingApplyAndCancel) {
  struct Case {
    const char* format;
    double shown;
    const char* script;
    std::vector<double> emitted;
    const char* text;
  };
  const Case cases[] = {
      {"0.00", 12.0, "^", {13.0}, "13.00"},
      {"0.00", 12.0, "5^", {17.0}, "17.00"},       // the typed number becomes the step
      {"0.00", 12.0, "5^^v", {17.0, 22.0, 17.0}, "17.00"},
      {"0.00", 12.0, "250!", {200.0}, "200.00"},  // clamped to the maximum
      {"0.00", 12.0, "-4!", {0.0}, "0.00"},       // and the minimum
      {"0.00", 12.0, "!", {}, "12.00"},           // Enter with nothing changed emits nothing
      {"0.00", 12.0, "7,25!", {7.25}, "7.25"},
      {"0.00", 12.0, "abc!", {}, "12.00"},        // refused characters change nothing
      {"0.00E+00", 1e-5, "v", {9e-6}, "9.00E-06"},  // mantissa 0 goes to 9 of the lower decade
      {"0.00E+00", 9e-6, "^", {1e-5}, "1.00E-05"},
  };
  for (const Case& c : cases) {
    TZMValueEditLogic e = Shown(c.format, c.shown);
    e.minimum = 0;
    e.maximum = 200;
    std::vector<double> emitted;
    Type(e, c.script, &emitted);
    ASSERT_EQ(emitted.size(), c.emitted.size()) << c.script;
    for (size_t i = 0; i < emitted.size(); ++i) EXPECT_NEAR(emitted[i], c.emitted[i], 1e-12) << c.script;
    EXPECT_EQ(e.text, c.text) << c.script;
    EXPECT_FALSE(e.edited);
  }
  // A mantissa below zero is lifted by tens, one decade each, until it reaches 10:
  // 2.00E-05 down by 5 gives -3, 7 (E-06), 17 (E-07).
  TZMValueEditLogic e = Shown("0.00E+00", 2e-5);
  e.step = 5;
  TZMEditOutcome stepped = e.StepDown();
  EXPECT_NEAR(stepped.value, 1.7e-6, 1e-18);
  // A step so large that adding 10 changes nothing still ends.
  e = Shown("0.00E+00", 1e-5);
  e.step = 1e308;
  stepped = e.StepDown();
  EXPECT_TRUE(stepped.emits);
  EXPECT_TRUE(e.stepped);

  // Cancel shows the value again and asks to hide; equal limits do not clamp.
  e = Shown("0.00", 12.0);
  Type(e, "99");
  TZMEditOutcome out = e.Cancel();
  EXPECT_TRUE(out.hide);
  EXPECT_FALSE(out.emits);
  EXPECT_EQ(e.text, "12.00");
  e = Shown("0.00", 12.0);
  e.minimum = e.maximum = 5;
  Type(e, "1000!");
  EXPECT_EQ(e.value, 1000.0);
}

TEST(ValueEditLogic, LiveValuesWaitWhileTheUserEdits) {
  TZMValueEditLogic e = Shown("0.0", 12.0);
  EXPECT_TRUE(e.LiveValue(20.0));
  EXPECT_EQ(e.text, "20.0");
  EXPECT_FALSE(e.LiveValue(20.0));  // unchanged
  Type(e, "3");
  EXPECT_FALSE(e.LiveValue(25.0));
  EXPECT_EQ(e.text, "3");
  e.Apply();
  EXPECT_TRUE(e.LiveValue(25.0));
}

namespace {
// Caret keys, Backspace and Delete as a script, for either editor.
template <class Editor>
void Press(Editor& e, const std::string& keys) {
  for (char c : keys) {
    if (c == '<') {
      e.KeyDown(VK_LEFT);
    } else if (c == '>') {
      e.KeyDown(VK_RIGHT);
    } else if (c == '#') {
      e.KeyDown(VK_BACK);
    } else if (c == '~') {
      e.KeyDown(VK_DELETE);
    } else {
      e.KeyPress(c);
    }
  }
}
}  // namespace

TEST(EditLogic, BothEditorsMoveTheCaretAndEraseAlike) {
  struct Case {
    const char* keys;
    int caretBefore;
    const char* text;
    int caret, anchor;
  };
  const Case cases[] = {
      {"<", 0, "12", 1, 1},  {"<<<", 0, "12", 2, 2}, {">", 1, "12", 0, 0}, {">", 0, "12", 0, 0},
      {"q", 0, "12", 1, 1},  {"qqq", 0, "12", 2, 2}, {"w", 0, "12", 0, 0}, {"#", 0, "1", 0, 0},
      {"#", 2, "12", 2, 2},  // at the start Backspace removes nothing
      {"#", 5, "12", 2, 5},  // a caret beyond the text is held to it
      {"~", 1, "1", 0, 0},   {"~", 0, "12", 0, 0},   {"~", 5, "2", 1, 1},
  };
  for (const Case& c : cases) {
    TZMValueEditLogic v = Shown("0", 12.0);
    v.caret = v.anchor = c.caretBefore;
    Press(v, c.keys);
    EXPECT_EQ(v.text, c.text) << "value " << c.keys << " " << c.caretBefore;
    EXPECT_EQ(v.caret, c.caret) << "value " << c.keys << " " << c.caretBefore;
    EXPECT_EQ(v.anchor, c.anchor) << "value " << c.keys << " " << c.caretBefore;

    TZMTimeEditLogic t;
    t.Open(12);  // minutes "12", the active field
    t.minutesEdited = true;
    t.caret = t.anchor = c.caretBefore;
    Press(t, c.keys);
    EXPECT_EQ(t.minutesText, c.text) << "time " << c.keys << " " << c.caretBefore;
    EXPECT_EQ(t.hoursText, "00") << "time " << c.keys << " " << c.caretBefore;
    EXPECT_EQ(t.caret, c.caret) << "time " << c.keys << " " << c.caretBefore;
    EXPECT_EQ(t.anchor, c.anchor) << "time " << c.keys << " " << c.caretBefore;
  }
}

TEST(TimeEditLogic, FieldsApplyStepsAndCancel) {
  struct Shown {
    double minutes;
    const char* hours;
    const char* mins;
  };
  for (Shown s : {Shown{90, "01", "30"}, Shown{119.9, "01", "59"}, Shown{0, "00", "00"}, Shown{-1, "00", "-01"},
                  Shown{1500, "25", "00"}}) {
    TZMTimeEditLogic t;
    t.ShowValue(s.minutes);
    EXPECT_EQ(t.hoursText, s.hours) << s.minutes;
    EXPECT_EQ(t.minutesText, s.mins) << s.minutes;
  }

  // Hours 01 and minutes 75 give 119 minutes.
  TZMTimeEditLogic t;
  t.Open(60);
  t.hoursText = "01";
  t.minutesText = "75";
  t.minutesEdited = true;
  TZMEditOutcome out = t.Apply();
  EXPECT_TRUE(out.emits);
  EXPECT_EQ(out.value, 119.0);
  EXPECT_EQ(t.hoursText + ":" + t.minutesText, "01:59");

  // Typing into the minutes field (the popup opens there), a third digit refused.
  t.Open(60);
  t.minutesEdited = true;
  t.caret = 0;
  t.anchor = 2;  // both digits selected
  for (char c : std::string("457")) t.KeyPress(c);
  EXPECT_EQ(t.minutesText, "45");
  EXPECT_EQ(t.Apply().value, 105.0);

  // Hours typed and then a step: the digits are dropped and one minute is added.
  t.Open(150);
  t.hoursActive = true;
  t.KeyDown(VK_LEFT);  // edits the hours field
  t.KeyPress('5');
  out = t.StepUp();
  EXPECT_EQ(out.value, 151.0);
  EXPECT_EQ(t.hoursText + ":" + t.minutesText, "02:31");
  // Cancel shows the value the popup opened with, although the step was emitted.
  out = t.Cancel();
  EXPECT_TRUE(out.hide);
  EXPECT_EQ(t.hoursText + ":" + t.minutesText, "02:30");

  // Down from 0 without limits gives -1; with limits it is clamped.
  t.Open(0);
  EXPECT_EQ(t.StepDown().value, -1.0);
  EXPECT_EQ(t.minutesText, "-01");
  t.Open(0);
  t.minimum = 0;
  t.maximum = 600;
  EXPECT_EQ(t.StepDown().value, 0.0);

  // Nothing edited: Enter hides without emitting.
  TZMTimeEditLogic idle;
  out = idle.Apply();
  EXPECT_TRUE(out.hide);
  EXPECT_FALSE(out.emits);
  // Digits are refused while the active field is not being edited.
  idle.KeyPress('3');
  EXPECT_EQ(idle.minutesText, "01");
}

TEST(TimeEditLogic, BackspaceDeleteAndLiveValues) {
  TZMTimeEditLogic t;
  t.Open(75);  // 01:15
  t.minutesEdited = true;
  t.KeyDown(VK_BACK);
  EXPECT_EQ(t.minutesText, "1");
  t.KeyPress('9');
  EXPECT_EQ(t.minutesText, "19");
  t.KeyDown(VK_LEFT);
  t.KeyDown(VK_DELETE);
  EXPECT_EQ(t.minutesText, "1");
  EXPECT_EQ(t.caret, 0);
  EXPECT_FALSE(t.LiveValue(30));  // held off while editing
  t.Apply();
  EXPECT_EQ(t.value, 61.0);
  EXPECT_TRUE(t.LiveValue(30));
  EXPECT_EQ(t.hoursText + ":" + t.minutesText, "00:30");
}
