#pragma once
// The dialogs of a program the session is ending: nobody is there to answer any more. Each message
// goes to standard error, as without a display, and is answered as closed: Cancel, No or Abort
// where the box has one, else its only button; an input keeps its default, a file dialog and a
// form are cancelled.
#include "platform/dialog_service.h"

platform::DialogBackend UnattendedDialogs();
