// The VCL-like form base over QWidget.
#include "platform/vcl_form.h"

#include <QCloseEvent>
#include <QColor>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "gui_internal.h"
#include "platform/win_window.h"

namespace platform {

// The nearest form upwards wins, so a widget in a form nested in another belongs to the inner
// form's module.
ModuleId gui_internal::WindowModule(const QWidget* widget) {
  // A popup's window is its own: its owner is found through its parents.
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
    if (auto* form = dynamic_cast<const VclForm*>(w)) return form->Module();
  return nullptr;
}

// Red sits in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255. Bits above the lower 24
// are ignored.
QColor ToQColor(TColor color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

// Qt::Window keeps the form a separate window even with a parent, which still deletes it along
// with its other children.
VclForm::VclForm(QWidget* parent, ModuleId module) : QWidget(parent, Qt::Window), module_(module) {}

VclForm::~VclForm() {
  if (handle_) {
    // No message reaches a half-destroyed form.
    SetWindowProcedure(handle_, {});
    DestroyWindow(handle_);
    handle_ = nullptr;
  }
  // ShowModal is still on the stack here. Ending its loop lets it return, and its QPointer then
  // tells it to touch no member.
  if (modalLoop_) modalLoop_->exit(mrCancel);
}

std::string VclForm::Caption() const { return windowTitle().toStdString(); }
void VclForm::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

void VclForm::SetVisible(bool visible) {
  if (visible)
    Show();
  else
    Hide();
}
void VclForm::Show() {
  show();
  if (gui_internal::WindowlessPlatform()) return;
  raise();
  // A modal dialog waiting for an answer (a worker's question) stays above the plain windows that
  // open meanwhile.
  if (isModal()) return;
  // The form just raised would otherwise cover the dialog that blocks it.
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != this) modal->raise();
}
void VclForm::Hide() { hide(); }

// The message handle is made on first request and made anew if it was destroyed meanwhile. Its
// procedure captures this, which is why the destructor detaches the procedure first.
HWND VclForm::Handle() {
  if (handle_ && !IsWindow(handle_)) handle_ = nullptr;  // destroyed through the message layer
  if (!handle_) {
    WindowProcedure p;
    p.handler = [this](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      TMessage m{msg, wp, lp, 0};
      Dispatch(m);
      return m.Result;
    };
    handle_ = AttachWindow(this, std::move(p));
  }
  return handle_;
}

// Unlike Handle, this never creates one.
bool VclForm::HandleAllocated() const { return handle_ != nullptr && IsWindow(handle_); }

void VclForm::Dispatch(TMessage& message) { DefaultHandler(message); }

// Messages without a case of their own are answered with 0. WM_CLOSE takes the same path as the
// window's close button.
void VclForm::DefaultHandler(TMessage& message) {
  switch (message.Msg) {
    case WM_CLOSE:
      Close();
      message.Result = 0;
      break;
    case WM_PAINT:
      update();
      message.Result = 0;
      break;
    default:
      message.Result = 0;
      break;
  }
}

bool VclForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void VclForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

// Outside a modal run this asks CloseQuery, then lets OnClose change the action, which starts as
// caHide.
void VclForm::Close() {
  if (closing_) return;
  if (modalLoop_) {
    // CloseQuery is not asked here, as SetModalResult asks it through CloseModal; doing both would
    // question the user twice.
    SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = TCloseAction::caHide;
  // An OnClose handler that calls Close again returns at once instead of recursing.
  closing_ = true;
  DoClose(action);
  closing_ = false;
  switch (action) {
    case TCloseAction::caNone: break;
    case TCloseAction::caHide: Hide(); break;
    case TCloseAction::caMinimize: showMinimized(); break;
    case TCloseAction::caFree:
      Hide();
      // Deletion waits for the event loop, since the close may come from one of the form's own
      // handlers still on the stack.
      deleteLater();
      break;
  }
}

void VclForm::SetModalResult(TModalResult result) {
  modalResult_ = result;
  // Checked at once, as the modal loop checks after each message: a refused close goes on running.
  if (result != mrNone && modalLoop_ && CloseModal()) modalLoop_->quit();
}

// Either OnCloseQuery or an OnClose action of caNone refuses, which resets the result so the loop
// keeps running. The other actions all just end the modal run: caFree does not delete the form
// here.
bool VclForm::CloseModal() {
  TCloseAction action = TCloseAction::caHide;
  if (!CloseQuery())
    action = TCloseAction::caNone;
  else
    DoClose(action);
  if (action == TCloseAction::caNone) {
    modalResult_ = mrNone;
    return false;
  }
  return true;
}

TModalResult VclForm::ShowModal() {
  if (modalLoop_) return mrNone;  // already running modally
  // Handlers run below may delete the form, so self is checked before members are used again.
  QPointer<VclForm> self(this);
  modalResult_ = mrNone;
  const Qt::WindowModality previous = windowModality();
  const bool wasVisible = isVisible();
  if (wasVisible) hide();  // modality changes only take effect on show
  setWindowModality(Qt::ApplicationModal);
  // Holds back this module's RunWhenUnwound work until the modal run is over.
  gui_internal::ModalRun running(module_);
  QEventLoop loop;
  // Set before Show, so a result chosen in OnShow already goes through CloseModal.
  modalLoop_ = &loop;
  Show();
  if (!self) return mrCancel;
  TModalResult result = mrCancel;
  for (;;) {
    // With a result already set by OnShow the loop must not start: a quit made before exec is
    // forgotten, and the form would wait on.
    if (modalResult_ == mrNone) loop.exec();
    if (!self) return mrCancel;  // destroyed while modal
    if (QCoreApplication::closingDown()) {
      modalResult_ = mrCancel;
      break;
    }
    if (modalResult_ != mrNone) break;
  }
  result = modalResult_;
  // Cleared before hiding, so a Close called from OnHide no longer counts as modal.
  modalLoop_ = nullptr;
  hide();
  // The form stays hidden even if it was visible before; the restored modality applies from the
  // next show.
  setWindowModality(previous);
  return result;
}

int32_t gui_internal::PlayModal(VclForm& form, const std::function<void(VclForm&)>& play) {
  QPointer<VclForm> self(&form);
  // Queued before ShowModal blocks, so play runs from inside its loop. With the form as context,
  // the call is dropped if the form dies first.
  QTimer::singleShot(0, &form, [self, play] {
    if (play) play(*self);
    // play may have destroyed the form or chosen a result, so both are checked before cancelling.
    if (self && self->Modal() && self->ModalResult() == mrNone) self->SetModalResult(mrCancel);
  });
  return form.ShowModal();
}

void VclForm::BringToFront() {
  if (gui_internal::WindowlessPlatform()) return;
  raise();
  activateWindow();
}

// Paints at once, whereas the update call for WM_PAINT only schedules it.
void VclForm::Update() { repaint(); }

void VclForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Spontaneous events come from the window system, such as restoring a minimised window, and do
  // not count as the form being shown.
  if (!e->spontaneous() && OnShow) OnShow(this);
}

void VclForm::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (!e->spontaneous() && OnHide) OnHide(this);
}

void VclForm::closeEvent(QCloseEvent* e) {
  // The window manager's close button goes the VCL way; Qt never closes the form by itself.
  e->ignore();
  Close();
}

}  // namespace platform
