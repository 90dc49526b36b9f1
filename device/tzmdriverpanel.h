#pragma once
// What the driver container needs of a device panel. The layered device panel implements it;
// tests use a plain object. The panel's named signals and slots live in its form object.
#include "platform/win_types.h"

class TZMObject;
class TAbstractForm;

class TZMDriverPanel {
 public:
  virtual ~TZMDriverPanel() = default;
  virtual AnsiString GetPanelName() = 0;
  virtual void SetPanelName(AnsiString name) = 0;
  // The panel's object that owns its named signals and slots.
  virtual TZMObject* GetFormObject() = 0;
  // Adds a form to the panel's menu; null gives a separator.
  virtual void AddForm(TAbstractForm* form) = 0;
  // Hides the window when it is visible and destroys it; called before the panel is deleted.
  virtual void ClosePanelWindow() = 0;
};
