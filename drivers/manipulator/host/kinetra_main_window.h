#pragma once
// What the exported functions need of the manipulator main window, and the hook through which the
// window module makes it. Without a registered factory no main window can be made, and every
// function that needs one reports that.
#include <functional>

#include "platform/win_types.h"

class Manipulator;

class KinetraMainWindow {
 public:
  virtual ~KinetraMainWindow() = default;
  // The window's manipulator (owned by the window).
  virtual Manipulator* GetManipulator() = 0;
  virtual bool HasSetupForm() = 0;
  // Gives the setup window the manipulator, refreshes it and shows it (deferred to the GUI thread
  // when deferred is set). False without a setup window.
  virtual bool ShowSetup(bool deferred) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  // The window given to QLN_MA_InitializeServer: the remote close posts WM_CLOSE to it.
  virtual void SetHostWindow(HWND host) = 0;
  // Asks the window's timer to shut the driver down and close.
  virtual void RequestClose() = 0;
  // What serving that request does, on the GUI thread once the timer's call is over (the handler
  // may delete the window): the owner decides. serverWindow: the host window told of the close.
  using RemoteClose = std::function<void(HWND serverWindow)>;
  virtual void SetRemoteClose(RemoteClose handler) = 0;
  // What File > Exit tells beyond hiding the window (so does a close where no tray icon could bring
  // the window back), on the GUI thread: the owner tells whom it chooses, and answers true when the
  // host ends on it (the window hides rather than minimises). serverWindow: the window given to
  // QLN_MA_InitializeServer, if any. Without a handler nobody is told but the window the main
  // window was made for (by WM_CLOSE, from the window itself).
  using ExitHandler = std::function<bool(HWND serverWindow)>;
  virtual void SetExitHandler(ExitHandler handler) = 0;
  // At process exit: stops the manipulator with its threads and server and leaves the window
  // itself alone (the toolkit may be partly torn down by then). The object is not deleted.
  virtual void LeaveAtExit() = 0;

  // host: the owner window (null for none); show: show it at once.
  using Factory = std::function<KinetraMainWindow*(HWND host, bool show)>;
  static void SetFactory(Factory factory);
  static KinetraMainWindow* Create(HWND host, bool show);
};
