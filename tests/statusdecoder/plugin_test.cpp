// The plug-in as a driver loads it: dlopen of the built Maskora.so, CreateObject, the
// contained objects found by name, and a status word delivered through real connections.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "decoder_test_support.h"
#include "framework/tzminifile.h"

namespace {

const char* const kPlugin = ORVEX_RUN_DIR "/dll/objects/Maskora.so";

TEST(MaskoraPlugin, CreateObjectDecodesThroughConnectedSignals) {
  void* library = dlopen(kPlugin, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using CreateObjectFn = TZMObject* (*)();
  auto create = reinterpret_cast<CreateObjectFn>(dlsym(library, "CreateObject"));
  ASSERT_NE(create, nullptr) << dlerror();

  {
    TZMObject* decoder = create();
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->GetName(), "TZMAdvancedStatusDecoder");
    decoder->SetName("LX7Status");

    auto* root = dynamic_cast<TZMMaskObject*>(sdtest::FindContained(decoder, "MaskObject"));
    TZMObject* slot = sdtest::FindContained(decoder, "Status");
    TZMObject* tree = sdtest::FindContained(decoder, "Status Tree");
    ASSERT_NE(root, nullptr);
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(tree, nullptr);
    EXPECT_NE(dynamic_cast<TZMSignal1<bool>*>(sdtest::FindContained(decoder, "Error")), nullptr);

    // The masks file goes in as the driver puts it there: into the root found by name.
    {
      TZMIniFile ini("");
      ini.WriteString("Status", "Name", "KTH9 Status");
      ini.WriteString("Status", "Mask", "0xFF");
      ini.WriteInteger("Status", "MaskLenght", 8);
      ini.WriteInteger("Status", "ContainedCount", 2);
      ini.WriteString("Status0", "Name", "Heating");
      ini.WriteString("Status0", "Mask", "0x1");
      ini.WriteInteger("Status0", "StatusID", 1);
      ini.WriteString("Status1", "Name", "Alarm");
      ini.WriteString("Status1", "Mask", "0x80");
      ini.WriteInteger("Status1", "StatusID", 3);
      root->LoadParameters("Status", &ini);
    }

    TZMSignal1<uint64_t> device;
    device.SetName("Status");
    sdtest::TreeReceiver receiver;
    device.ConnectToObject(slot);
    tree->ConnectToObject(receiver.Slot());
    EXPECT_TRUE(device.GetConnectedToObjectList()->Contains(slot));
    EXPECT_TRUE(tree->GetConnectedToObjectList()->Contains(receiver.Slot()));

    device.Emit(0x81);
    device.Emit(0x100);
    ASSERT_EQ(receiver.Trees().size(), 2u);
    EXPECT_EQ(receiver.Trees()[0], "LX7Status(0)[Heating(1),Alarm(3)]");
    EXPECT_EQ(receiver.Trees()[1], "LX7Status(0)");

    delete decoder;
  }
  EXPECT_EQ(dlclose(library), 0);
}

// Everything the plug-in defines for the dynamic linker, apart from the C++ library's own
// template code and the linker's section markers, is the one entry point and the platform
// interface version its loader checks.
TEST(MaskoraPlugin, ExportsOnlyCreateObjectAndItsInterfaceVersion) {
  const std::string command = std::string("nm -D --defined-only -C '") + kPlugin + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string own;
  char line[4096];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    const size_t space = text.find(' ', text.find(' ') + 1);
    const std::string name = text.substr(space + 1, text.size() - space - 2);
    const char kind = text[text.find(' ') + 1];
    if (kind != 'T' && kind != 'D' && kind != 'B' && kind != 'R') continue;  // weak template code
    if (name == "__bss_start" || name == "_edata" || name == "_end") continue;  // the linker's markers
    own += name + ";";
  }
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(own, "CreateObject;orvex_plugin_abi_version;");
}

}  // namespace
