/*
 * Checks how a word of status flags turns into a lamp state, an enabled button and explanatory
 * text, and what a click then requests. Each test feeds flags through SetRemoteControlState and
 * reads the result back, or records the request signal.
 */
#include <gtest/gtest.h>

#include "device_panel_test_support.h"
#include "panels/tzmremotecontrolstate.h"

namespace {

TEST(RemoteControl, FlagWordsGiveLampStates) {
  struct Case {
    int flags;
    bool enabled;
    int lamp;  // -1: unchanged from the state before
  };
  // Bit 0 gives lamp 1, and without it bit 4 gives lamp 0. Words with bits 2 and 3 set but none of
  // bits 0, 1 and 4 disable the button and leave the lamp alone: 0x0C, and also 44, which is 0x2C.
  const Case cases[] = {
      {0x1D, true, 1},  // bit 0 wins over bit 4
      {0x1C, true, 0}, {0x0E, true, 2}, {0x00, true, 2}, {0x08, true, 2}, {0x0C, false, -1}, {44, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    TZMRemoteControlState state;
    state.SetRemoteControlState(0x0E);  // lamp 2 before
    state.SetRemoteControlState(c.flags);
    EXPECT_EQ(state.IsButtonEnabled(), c.enabled);
    EXPECT_EQ(state.GetLampState(), c.lamp < 0 ? 2 : c.lamp);
    // The flags are kept even when the word disables the button.
    EXPECT_EQ(state.GetLastFlags(), c.flags);
  }
}

TEST(RemoteControl, ClicksRequestAndExplain) {
  TZMSignal1<int> request;
  Recorder1<int> requests(&request);
  TZMRemoteControlState state;
  state.SetRequestSignal(&request);

  // Bit 1 gives the first line and the clear bit 3 the second; bit 2 is set, so the line about
  // another master is absent.
  state.SetRemoteControlState(0x06);
  EXPECT_EQ(state.Click(), "Host can be a master\nHost cannot be a master because, has not been registered yet\n");
  state.SetRemoteControlState(0x01);
  EXPECT_EQ(state.Click(), "");
  state.SetRemoteControlState(0x10 | 0x0C);  // lamp 0: nothing
  EXPECT_EQ(state.Click(), "");
  state.SetRemoteControlState(0x0C);  // disabled: nothing
  EXPECT_EQ(state.Click(), "");
  EXPECT_EQ(requests.Seen(), (std::vector<int>{2, 1}));

  state.SetRemoteControlState(0x01);
  // The lamp is at 1, so a request for 2 is dropped and the count stays at 2.
  state.RequestRemoteControl(2);  // only the lamp's own state is requested
  EXPECT_EQ(requests.Seen().size(), 2u);
}

TEST(RemoteControl, RefusalTexts) {
  EXPECT_EQ(TZMRemoteControlState::MasterRefusalText(0), "");
  EXPECT_EQ(TZMRemoteControlState::MasterRefusalText(-5), "");
  // Bit 0 settles the answer alone, although bit 4 is set as well.
  EXPECT_EQ(TZMRemoteControlState::MasterRefusalText(0x1F), "Host is a master\n");
  EXPECT_EQ(TZMRemoteControlState::MasterRefusalText(0x10),
            "Host cannot be a master because, remote control is turned off\n"
            "Host cannot be a master because, has not been registered yet\n"
            "Host cannot be a master because, there is another master in the device\n");
}

}  // namespace
