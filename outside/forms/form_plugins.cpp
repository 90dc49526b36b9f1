// The entry points of the four form plug-ins; FORM_PLUGIN_KIND picks the form each one makes.
// Forms are widgets, so they are made on the GUI thread whichever thread asks.
#include <new>

#include "platform/dynamic_library.h"
#include "platform/gui_thread.h"
#include "tconnectionsettingsform.h"
#include "tstatustreeform.h"

PLATFORM_PLUGIN_ABI();

extern "C" __attribute__((visibility("default"))) TAbstractForm* CreateForm() {
  if (!platform::EnsureGuiThread()) return nullptr;
  TAbstractForm* form = nullptr;
  platform::RunOnGuiAndWait([&form] {
#if FORM_PLUGIN_KIND == 0
    form = new (std::nothrow) TStatusTreeForm();
#elif FORM_PLUGIN_KIND == 1
    form = new (std::nothrow) TConnectionSettingsForm(TConnectionSettingsForm::Kind::Com);
#elif FORM_PLUGIN_KIND == 2
    form = new (std::nothrow) TConnectionSettingsForm(TConnectionSettingsForm::Kind::Tcp);
#else
    form = new (std::nothrow) TConnectionSettingsForm(TConnectionSettingsForm::Kind::ComAndTcp);
#endif
  });
  return form;
}
