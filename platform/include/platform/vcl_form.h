#pragma once
// The form base: a top-level Qt widget with the VCL form's properties, events and modal loop, and
// a window handle of the message layer so that other threads and modules can post to it.
#include <QWidget>

#include <string>

#include "platform/api.h"
#include "platform/module_identity.h"
#include "platform/vcl_types.h"
#include "platform/win_messages.h"
#include "platform/win_types.h"

class QEventLoop;

namespace platform {

// A message as a form's Dispatch receives it (VCL TMessage).
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

class PLATFORM_API VclForm : public QWidget {
 public:
  // The form belongs to the module whose code makes it (module_identity.h): the default is taken
  // where the constructor is called (a derived form's constructor).
  explicit VclForm(QWidget* parent = nullptr, ModuleId module = ThisModule());
  ~VclForm() override;
  VclForm(const VclForm&) = delete;
  VclForm& operator=(const VclForm&) = delete;

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  void SetLeft(int left) { move(left, y()); }
  void SetTop(int top) { move(x(), top); }
  void SetWidth(int w) { resize(w, height()); }
  void SetHeight(int h) { resize(width(), h); }
  void SetBounds(int left, int top, int w, int h) { setGeometry(left, top, w, h); }
  int ClientWidth() const { return width(); }
  int ClientHeight() const { return height(); }

  bool Visible() const { return isVisible(); }
  void SetVisible(bool visible);
  void Show();
  void Hide();
  // Asks OnCloseQuery, then OnClose decides (hide by default; free deletes the form later). In a
  // modal run it only sets the modal result to mrCancel, which ends the run.
  void Close();
  // Shows the form application-modal and serves events until a modal result is set; returns it.
  TModalResult ShowModal();
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult result);
  bool Modal() const { return modalLoop_ != nullptr; }
  // The module the form belongs to.
  ModuleId Module() const { return module_; }
  void BringToFront();
  // Paints what is pending now.
  void Update();

  // The window handle of the message layer, created on first use (GUI thread).
  HWND Handle();
  bool HandleAllocated() const;

  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  // Messages sent or posted to Handle() arrive here on the GUI thread. Overrides handle their own
  // ids and pass the rest to the inherited Dispatch.
  virtual void Dispatch(TMessage& message);

 protected:
  // What a message nobody handled does: WM_CLOSE closes the form, WM_PAINT repaints it.
  virtual void DefaultHandler(TMessage& message);
  virtual bool CloseQuery();
  virtual void DoClose(TCloseAction& action);

  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  bool CloseModal();

  const ModuleId module_;
  HWND handle_ = nullptr;
  TModalResult modalResult_ = mrNone;
  QEventLoop* modalLoop_ = nullptr;
  bool closing_ = false;
};

}  // namespace platform
