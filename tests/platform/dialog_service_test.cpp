// The dialog service without a display: scripted answers, records, and the headless defaults.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/dialog_service.h"

using namespace platform;

// Each row checks the pure function and then MessageBox itself with no script installed, so the
// headless answer has to agree with the computed default. The button position decides:
// MB_ABORTRETRYIGNORE with MB_DEFBUTTON2 gives the second button, IDRETRY.
TEST(DialogService, DefaultAnswersFollowTheDefaultButton) {
  struct Row { uint32_t flags; int32_t answer; };
  const Row rows[] = {
      {MB_OK, IDOK}, {MB_OKCANCEL, IDOK}, {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES}, {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL}, {MB_ABORTRETRYIGNORE, IDABORT},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY}, {MB_RETRYCANCEL, IDRETRY},
      {MB_OK | MB_DEFBUTTON3, IDOK},  // no third button: the first one
  };
  for (const Row& r : rows) {
    EXPECT_EQ(DefaultMessageBoxAnswer(r.flags), r.answer) << std::hex << r.flags;
    // Capturing anew for each row lets the comparison below demand exactly one line of output per
    // box.
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "text", "Question", r.flags), r.answer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[MessageBox] Question: text\n");
  }
}

TEST(DialogService, HeadlessFallbacksWriteToStderr) {
  testing::internal::CaptureStderr();
  ShowMessage("Data not saved");
  // With nobody to type, the input box hands back its default text, while the file dialogs below
  // report no choice, just as a cancelled dialog does.
  EXPECT_EQ(InputBox("Name", "Enter a name", "abc"), "abc");
  EXPECT_FALSE(OpenFileDialog("Open", "All|*", "/tmp").has_value());
  EXPECT_FALSE(SaveFileDialog("Save", "All|*", "/tmp").has_value());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[ShowMessage] Data not saved"), std::string::npos) << err;
  EXPECT_NE(err.find("[InputBox] Name: Enter a name"), std::string::npos) << err;
}

TEST(DialogService, ScriptAnswersInOrderAndRecordsEverything) {
  {
    ScriptedDialogs script;
    // Answers for message boxes and texts for input and file dialogs are queued separately: both
    // message boxes below run before the first InputBox, which still receives "typed".
    script.QueueAnswer(IDNO);
    script.QueueText("typed");
    script.QueueText("/data/a.ini");
    script.QueueText("");
    EXPECT_EQ(MessageBox(nullptr, "Save?", "Question", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Again?", "Question", MB_YESNO | MB_DEFBUTTON2), IDNO);  // dry: default
    ShowMessage("hello");
    EXPECT_EQ(InputBox("Cap", "Prompt", "def"), "typed");
    EXPECT_EQ(OpenFileDialog("Open", "INI|*.ini", "").value_or("-"), "/data/a.ini");
    EXPECT_FALSE(SaveFileDialog("Save", "INI|*.ini", "").has_value());  // "" cancels
    // The three queued texts are used up by now, the empty one by the save dialog, so this box
    // falls back to its default.
    EXPECT_EQ(InputBox("Cap", "Prompt", "def"), "def");
    auto shown = script.Shown();
    // Seven records: two message boxes, one ShowMessage, two input boxes and two file dialogs. The
    // assertion stops the test here if the count is off, because the lines below index into the
    // list.
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[0].kind, "MessageBox");
    EXPECT_EQ(shown[0].text, "Save?");
    EXPECT_EQ(shown[0].caption, "Question");
    EXPECT_EQ(shown[0].flags, MB_YESNO);
    EXPECT_EQ(shown[2].kind, "ShowMessage");
    EXPECT_EQ(shown[2].text, "hello");
    EXPECT_EQ(shown[3].kind, "InputBox");
    // The text field holds the prompt for an input box but the filter for a file dialog.
    EXPECT_EQ(shown[3].text, "Prompt");
    EXPECT_EQ(shown[4].kind, "OpenFile");
    EXPECT_EQ(shown[4].text, "INI|*.ini");
    EXPECT_EQ(shown[5].kind, "SaveFile");
    script.Clear();
    EXPECT_TRUE(script.Shown().empty());
  }
  // The script is gone: back to the headless answers.
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox(nullptr, "x", "y", MB_YESNO), IDYES);
  testing::internal::GetCapturedStderr();
}

// What code has to tell while it holds locks comes once the outermost scope is left; what it asks
// is asked at once, and other threads are not held back.
TEST(DialogService, HeldNoticesComeAfterTheScope) {
  ScriptedDialogs script;
  // Meant for the Yes/No question. The MB_OK box asked before it returns IDOK and leaves this
  // answer in the queue, so holding back a notice uses up no scripted answer.
  script.QueueAnswer(IDNO);
  {
    HeldNotices outer;
    EXPECT_EQ(MessageBox(nullptr, "File damaged", "Error", MB_OK | MB_ICONERROR), IDOK);
    {
      // Leaving this inner scope must not release its notice, which waits for the outer scope
      // together with the earlier one.
      HeldNotices inner;
      ShowMessage("Library missing");
    }
    EXPECT_TRUE(script.Shown().empty()) << "held until the outermost scope ends";
    EXPECT_EQ(MessageBox(nullptr, "Move?", "Question", MB_YESNO), IDNO);
    // Holding applies to the thread that opened the scope, so this message is shown at once. The
    // join makes sure it is recorded before the count, which is then two: the question and this
    // message.
    std::thread([] { ShowMessage("another thread"); }).join();
    EXPECT_EQ(script.Shown().size(), 2u);
  }
  // The two immediate entries come first, then the held ones in the order they were raised, with
  // caption and flags intact.
  const auto shown = script.Shown();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].text, "Move?");
  EXPECT_EQ(shown[1].text, "another thread");
  EXPECT_EQ(shown[2].text, "File damaged");
  EXPECT_EQ(shown[2].caption, "Error");
  EXPECT_EQ(shown[2].flags, MB_OK | MB_ICONERROR);
  EXPECT_EQ(shown[3].kind, "ShowMessage");
  EXPECT_EQ(shown[3].text, "Library missing");
}

TEST(DialogService, WorkerThreadsAskThroughTheScript) {
  ScriptedDialogs script;
  constexpr int kThreads = 4, kEach = 50;
  // One answer for each box: 4 threads times 50 boxes is 200. An answer lost between threads would
  // leave a box with its default, IDCANCEL because of MB_DEFBUTTON2, and the retry count would
  // fall short.
  for (int i = 0; i < kThreads * kEach; ++i) script.QueueAnswer(IDRETRY);
  std::vector<std::thread> threads;
  std::atomic<int> retries{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i)
        if (MessageBox(nullptr, "Port lost", "Error", MB_RETRYCANCEL | MB_DEFBUTTON2) == IDRETRY) ++retries;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(retries.load(), kThreads * kEach);
  EXPECT_EQ(script.Shown().size(), static_cast<size_t>(kThreads * kEach));
  // The queue is now empty, so box 201 gets the default second button.
  EXPECT_EQ(MessageBox(nullptr, "Port lost", "Error", MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);
}

// Once an ending has begun, no box waits for a person: whatever is asked, on any thread, is
// answered at once as closed without reaching the backend, and its text goes to standard error.
// The backend here never answers: a box that reached it would hang the test.
TEST(DialogService, BoxesAskedWhileEndingAreAnsweredAtOnceAsClosed) {
  std::atomic<int> reached{0};
  DialogBackend stuck;
  // The return after the endless loop is never reached; it only gives the lambda its return type.
  stuck.messageBox = [&](HWND, const std::string&, const std::string&, uint32_t) {
    ++reached;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    return IDOK;
  };
  // The previous backend is kept and put back at the end, because this one captures a local
  // counter by reference and would block later tests.
  const DialogBackend previous = SetDialogBackend(stuck);
  struct Row {
    uint32_t flags;
    int32_t answer;
  };
  // Closing is not the same as taking the default button: Cancel is given where the box has one,
  // No for Yes/No, Abort for Abort/Retry/Ignore, and OK when it is the only button.
  const Row rows[] = {
      {MB_OK | MB_ICONERROR, IDOK},
      {MB_YESNO | MB_ICONQUESTION, IDNO},  // even where Yes is the default button
      {MB_OKCANCEL, IDCANCEL},
      {MB_YESNOCANCEL, IDCANCEL},
      {MB_RETRYCANCEL, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDABORT},
      {MB_OK | MB_SYSTEMMODAL, IDOK},
  };
  {
    EXPECT_FALSE(Ending());
    EndingScope ending;
    EXPECT_TRUE(Ending());
    testing::internal::CaptureStderr();
    for (const Row& r : rows) {
      EXPECT_EQ(ClosedMessageBoxAnswer(r.flags), r.answer) << std::hex << r.flags;
      int32_t answer = 0;
      // Asking from a fresh thread shows that the ending covers threads other than the one that
      // opened the scope. The join comes before the plain variable is read.
      std::thread([&] { answer = MessageBox(nullptr, "Calibration failed", "Calibration: X", r.flags); }).join();
      EXPECT_EQ(answer, r.answer) << std::hex << r.flags;
    }
    {
      HeldNotices held;  // a notice held back comes out as closed as well
      // Locals are destroyed in reverse order, so this object is gone before the held notice comes
      // out, still inside the ending scope.
      NoticesWithoutWaiting noWait;
      EXPECT_EQ(MessageBox(nullptr, "Held", "Error", MB_OK), IDOK);
    }
    ShowMessage("Saved");
    EXPECT_EQ(InputBox("Name", "Enter a name", "kept"), "kept");
    EXPECT_FALSE(OpenFileDialog("Open", "All|*", "/tmp").has_value());
    EXPECT_TRUE(OpenFilesDialog("Open", "All|*", "/tmp").empty());
    EXPECT_FALSE(SaveFileDialog("Save", "All|*", "/tmp").has_value());
    // Read only after the block above has closed, otherwise the held notice would not be in the
    // captured text yet.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[MessageBox] Calibration: X: Calibration failed"), std::string::npos) << err;
    EXPECT_NE(err.find("[MessageBox] Error: Held"), std::string::npos) << err;
    EXPECT_NE(err.find("[ShowMessage] Saved"), std::string::npos) << err;
  }
  EXPECT_EQ(reached.load(), 0);
  EXPECT_FALSE(Ending()) << "the scope has ended";
  SetDialogBackend(previous);
}

// A program's end: from BeginEnding on, for the rest of the process.
TEST(DialogServiceDeathTest, BeginEndingHoldsForTheRestOfTheProcess) {
  // In this style the child process runs the test binary afresh instead of continuing from a plain
  // fork. BeginEnding takes effect only in that child, so the other tests in this process keep
  // their normal answers.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 7 needs both that the ending outlasts the overlapping EndingScope and that the
  // question is answered IDNO; its default would be IDYES. The pattern also checks that the text
  // reached standard error.
  EXPECT_EXIT(
      {
        BeginEnding();
        { EndingScope overlapping; }
        const bool closed = Ending() && MessageBox(nullptr, "Move?", "Question", MB_YESNO) == IDNO;
        std::exit(closed ? 7 : 1);
      },
      testing::ExitedWithCode(7), "\\[MessageBox\\] Question: Move\\?");
}
