/*
 * Tests the list through which a subject passes a Parameters value to its observers. Each Recorder
 * appends to a log shared by the test's observers, so one vector shows who was told, in which
 * order and with what content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/manipulator/core/kernel/podmiot.h"

namespace {

class Recorder : public Observer {
 public:
  explicit Recorder(std::vector<std::string>* log, const char* name) : log_(log), name_(name) {}
  void Update(Parameters p) override {
    // Name a with code 1 and text X gives "a:1:X"; a set flag adds ":on".
    log_->push_back(name_ + ":" + std::to_string(p.Code) + ":" + p.Text + (p.Flag ? ":on" : ""));
    p.Text = "changed";  // each observer gets its own copy
    // Comes after the log entry, so an observer that leaves here has still recorded this update.
    if (detachFrom != nullptr) detachFrom->Detach(this);
  }
  Podmiot* detachFrom = nullptr;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

TEST(Podmiot, NotifiesEveryAttachedObserverInOrderWithItsOwnCopy) {
  std::vector<std::string> log;
  Podmiot subject;
  Recorder a(&log, "a");
  Recorder b(&log, "b");
  subject.Attach(&a);
  subject.Attach(&b);
  subject.Attach(&a);  // a second attach is a second entry
  // A null entry must be dropped, as the log shows three updates for four attaches.
  subject.Attach(nullptr);

  Parameters p;
  p.Code = Parameters::kCaption;
  p.Text = "Manip - /cfg/x.zcf";
  subject.Notify(p);
  EXPECT_EQ(log, (std::vector<std::string>{"a:1:Manip - /cfg/x.zcf", "b:1:Manip - /cfg/x.zcf",
                                           "a:1:Manip - /cfg/x.zcf"}));

  log.clear();
  subject.Detach(&a);  // the first entry only
  p.Code = Parameters::kAdvancedMode;
  p.Text.clear();
  p.Flag = true;
  subject.Notify(p);
  // The second entry of a stands behind b, so b is now told first.
  EXPECT_EQ(log, (std::vector<std::string>{"b:6::on", "a:6::on"}));
}

TEST(Podmiot, AnObserverMayDetachItselfWhileBeingNotified) {
  std::vector<std::string> log;
  Podmiot subject;
  Recorder a(&log, "a");
  Recorder b(&log, "b");
  a.detachFrom = &subject;
  subject.Attach(&a);
  subject.Attach(&b);
  // The first round still reaches b although a removes itself from the list halfway; the second
  // round reaches b alone.
  subject.Notify(Parameters{});
  subject.Notify(Parameters{});
  EXPECT_EQ(log, (std::vector<std::string>{"a:0:", "b:0:", "b:0:"}));
}

}  // namespace
