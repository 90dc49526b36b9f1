/*
 * Creates one system window per object, turns its messages into virtual hook calls and brings a
 * back buffer to the screen. A message enters WindowProc, which serves its own handle and
 * otherwise asks the children; for a paint it first fits the buffer to the stored size, then calls
 * Paint. Position and size set while the window is hidden wait for Show. An owner lists its
 * children without owning them, and the destructor cuts the links on both sides before it destroys
 * the window. The skin loader searches the registered resource prefixes first, then the library's
 * own folder.
 */
#include "panels/tzmlayeredwindow.h"

#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QWidget>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "panels/tzmlayeredapplication.h"
#include "platform/dialog_service.h"
#include "platform/gui_thread.h"

using namespace platform;

namespace {

// Back buffers are 96 dpi, so text drawn at a pixel size keeps that size.
constexpr int kDotsPerMeter = 3780;

// Window classes of this module: the first registration of a name keeps its icon.
std::mutex& ClassMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::string>& ClassIcons() {
  static std::map<std::string, std::string> icons;
  return icons;
}

// The result is a bit set: Shift gives 1, Control gives 4, both together give 5.
int ShiftFrom(WPARAM wParam) {
  int shift = 0;
  if (wParam & MK_SHIFT) shift |= 1;
  if (wParam & MK_CONTROL) shift |= 4;
  return shift;
}

}  // namespace

TZMLayeredWindow::TZMLayeredWindow(HINSTANCE instance, const char* name, const char* iconFile, HWND parent,
                                   bool layered)
    : parent_(parent), layered_(layered) {
  uint32_t exStyle = 0;
  uint32_t style = WS_POPUP | WS_MINIMIZEBOX;
  // Layered wins over a parent: such a window stays a popup, and only an unlayered one with a
  // parent becomes a child window.
  if (layered) {
    exStyle = WS_EX_LAYERED;
  } else if (parent != nullptr) {
    style = WS_CHILD | WS_MINIMIZEBOX;
  }
  Create(instance, name, iconFile, exStyle, style, parent);
}

// The window is a popup even when it is not layered. The owner's handle serves as the system
// parent, and SetOwnerWindow then adds the object to the owner's children and takes over the
// owner's procedure.
TZMLayeredWindow::TZMLayeredWindow(HINSTANCE instance, const char* name, const char* iconFile,
                                   TZMLayeredWindow* owner, bool layered)
    : parent_(owner ? owner->GetHandle() : nullptr), layered_(layered) {
  Create(instance, name, iconFile, layered ? uint32_t{WS_EX_LAYERED} : uint32_t{0}, WS_POPUP | WS_MINIMIZEBOX, parent_);
  SetOwnerWindow(owner);
}

// The name serves as both class name and title, but name_ is not filled here, so GetName stays
// empty until SetName is called.
void TZMLayeredWindow::Create(HINSTANCE, const char* name, const char* iconFile, uint32_t exStyle, uint32_t style,
                              HWND parent) {
  const std::string className = name ? name : "";
  std::string icon;
  {
    std::lock_guard lock(ClassMutex());
    auto [it, added] = ClassIcons().emplace(className, iconFile ? iconFile : "");
    icon = it->second;
  }
  handle_ = CreateWindowEx(exStyle, className, className, style, 10, 10, 1000, 1000, parent);
  if (handle_ == nullptr) return;
  // The lambda borrows the local icon by reference, which holds only because the call waits until
  // the GUI thread has run it.
  if (!icon.empty()) {
    // A missing icon file leaves the window without an icon, as the class would have none.
    RunOnGuiAndWait([this, &icon] {
      QIcon qicon(QString::fromStdString(icon));
      if (QWidget* w = WindowWidget(handle_); w && !qicon.isNull() && QFile::exists(QString::fromStdString(icon)))
        w->setWindowIcon(qicon);
    });
  }
  TrackMouseEvent(handle_, TME_LEAVE);
  // Brings the window to the size that width_ and height_ start with.
  MoveWindow(handle_, 0, 0, 100, 100, true);
}

TZMLayeredWindow::~TZMLayeredWindow() {
  // No list keeps a pointer to a deleted window: children forget their owner, the owner and
  // the application forget this window.
  {
    auto it = *children_.Begin();
    ++it;
    while (it != *children_.End()) {
      TZMLayeredWindow* child = *it;
      ++it;
      // The child objects stay alive; they only lose the pointer back to this window.
      if (child != nullptr && child->owner_ == this) child->owner_ = nullptr;
    }
  }
  if (owner_ != nullptr) {
    while (auto* node = owner_->children_.Find(this)) owner_->children_.Erase(node);
    owner_ = nullptr;
  }
  TZMLayeredApplication::ForgetWindow(this);
  if (handle_ != nullptr) {
    KillTimer(handle_, 1);
    // The window goes with its object, so no message can reach the deleted object.
    SetWindowProcedure(handle_, {});
    DestroyWindow(handle_);
    handle_ = nullptr;
  }
}

// The image must be a new heap object, not the buffer already held: reset deletes the old picture,
// and pointers taken from GetBackBuffer earlier end with it.
void TZMLayeredWindow::SetBackBuffer(QImage* image) {
  if (image != nullptr && image->format() != QImage::Format_ARGB32_Premultiplied)
    *image = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (image != nullptr) {
    image->setDotsPerMeterX(kDotsPerMeter);
    image->setDotsPerMeterY(kDotsPerMeter);
  }
  backBuffer_.reset(image);
}

void TZMLayeredWindow::ServeOwnMessages() {
  if (handle_ == nullptr) return;
  WindowProcedure procedure;
  procedure.handler = [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    const int answer = WindowProc(hwnd, message, wParam, lParam);
    // Outside this window and its children there is nobody left to ask, so an answer of 1 ends in
    // default processing just as 0 does.
    if (answer == 0 || answer == 1) return DefWindowProc(hwnd, message, wParam, lParam);
    return 0;
  };
  SetWindowProcedure(handle_, procedure);
}

bool TZMLayeredWindow::WindowVisible() const { return handle_ != nullptr && IsWindowVisible(handle_); }

void TZMLayeredWindow::Paint() {
  if (handle_ == nullptr || !backBuffer_) return;
  if (layered_) {
    // Position and alpha travel with each layered paint, so a value given to SetAlpha shows only
    // after the next one.
    UpdateLayeredWindow(handle_, *backBuffer_, position_, alpha_);
    return;
  }
  QPainter* painter = BeginPaint(handle_);
  if (painter == nullptr) {
    // Outside WM_PAINT the picture reaches the window through the next paint.
    InvalidateRect(handle_, false);
    return;
  }
  QImage clone(backBuffer_->size(), QImage::Format_ARGB32_Premultiplied);
  // The picture is flattened onto opaque white, so a fully transparent pixel comes out white
  // instead of showing what was there before.
  clone.fill(0xFFFFFFFF);
  {
    QPainter onClone(&clone);
    onClone.drawImage(0, 0, *backBuffer_);
  }
  painter->drawImage(0, 0, clone);
}

void TZMLayeredWindow::Show() {
  if (handle_ == nullptr) return;
  ShowWindow(handle_, SW_SHOWNORMAL);
  // SetPosition, SetWidth and SetHeight only store their values while the window is hidden; this
  // call puts them into effect.
  SetWindowPos(handle_, nullptr, position_.x, position_.y, width_, height_, SWP_SHOWWINDOW | SWP_NOZORDER);
  RedrawWindow(handle_, RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_UPDATENOW);
}

void TZMLayeredWindow::Hide() {
  if (handle_ != nullptr) ShowWindow(handle_, SW_HIDE);
}

void TZMLayeredWindow::SetName(AnsiString name) {
  std::lock_guard hold(nameLock_);
  name_ = std::move(name);
}

// Messages for this handle go to the hooks. Those for another handle, and those the switch does
// not know, are offered to the children; the answer stays 1 when nobody takes them.
int TZMLayeredWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd != nullptr && hwnd == handle_) {
    // Computed for every message, but used only by the mouse cases, where wParam carries these
    // flags.
    const int shift = ShiftFrom(wParam);
    // Button messages carry unsigned coordinates (a captured release left of the window reads
    // 32768 or more); moves carry signed ones.
    const int ux = LOWORD(static_cast<uintptr_t>(lParam));
    const int uy = HIWORD(static_cast<uintptr_t>(lParam));
    switch (message) {
      case WM_PAINT:
        if (!layered_) {
          BeginPaint(handle_);
          // The size is settled before Paint, because a buffer of the wrong size is replaced by an
          // empty one and has to be drawn afterwards.
          ResizeBuffer();
          Paint();
          EndPaint(handle_);
        } else {
          ResizeBuffer();
          Paint();
        }
        return 0;
      case WM_MOVE:
      case WM_MOUSEACTIVATE:
      case WM_MOUSEHOVER:
        return 0;
      case WM_CLOSE:
        // The hook's answer goes back unchanged: the base's 1 lets the close travel on to default
        // processing, while an answer other than 0 or 1, such as -1, stops it.
        return CloseQuery();
      case WM_KEYDOWN:
        // Where char is signed, codes above 127 arrive negative: 190 becomes -66. Overrides have
        // to compare with the same cast.
        KeyDown(static_cast<char>(LOBYTE(wParam)));
        return 0;
      case WM_CHAR:
        KeyPress(static_cast<char>(LOBYTE(wParam)));
        return 0;
      case WM_TIMER:
        Timer(static_cast<int>(wParam));
        return 0;
      case WM_MOUSEMOVE: {
        // A move reports a single button, left before middle before right: with left and right
        // both held, the hook gets 1.
        int button = 0;
        if (wParam & MK_LBUTTON) {
          button = 1;
        } else if (wParam & MK_MBUTTON) {
          button = 2;
        } else if (wParam & MK_RBUTTON) {
          button = 4;
        }
        // A pointer one pixel left of the window gives x = -1 here, while a button message would
        // give 65535.
        MouseMove(button, shift, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // Windows ends the tracking once it has reported a hover or a leave, so each move asks for
        // it again.
        TrackMouseEvent(handle_, TME_HOVER | TME_LEAVE);
        return 0;
      }
      case WM_LBUTTONDOWN:
        // With the capture held, the release reaches this window even when the pointer has left
        // it.
        SetCapture(handle_);
        MouseDown(1, shift, ux, uy);
        return 0;
      case WM_LBUTTONUP:
        // The capture is given back before the hook runs, so a hook that hides this window or
        // opens another does not do so with the mouse still captured.
        ReleaseCapture();
        MouseUp(1, shift, ux, uy);
        return 0;
      case WM_LBUTTONDBLCLK:
        DblClick(1, shift, ux, uy);
        return 0;
      case WM_RBUTTONDOWN:
        MouseDown(4, shift, ux, uy);
        return 0;
      case WM_RBUTTONUP:
        MouseUp(4, shift, ux, uy);
        return 0;
      case WM_RBUTTONDBLCLK:
        DblClick(4, shift, ux, uy);
        return 0;
      case WM_MBUTTONDOWN:
        MouseDown(2, shift, ux, uy);
        return 0;
      case WM_MBUTTONUP:
        MouseUp(2, shift, ux, uy);
        return 0;
      case WM_MBUTTONDBLCLK:
        DblClick(2, shift, ux, uy);
        return 0;
      case WM_MOUSELEAVE:
        MouseLeave();
        return 0;
      default:
        break;
    }
  }
  // Offered to the children in order; the first that handles it (any answer but 1) answers, so
  // a child that refuses a close is not overruled by the siblings after it.
  int answer = 1;
  auto it = *children_.Begin();
  ++it;
  while (it != *children_.End()) {
    TZMLayeredWindow* child = *it;
    // Moving on first keeps the iterator valid when the child leaves this list while it handles
    // the message, as a change of owner makes it do.
    ++it;
    if (child == nullptr) continue;
    answer = child->WindowProc(hwnd, message, wParam, lParam);
    if (answer != 1) return answer;
  }
  return answer;
}

void TZMLayeredWindow::MouseUp(int, int, int, int) {}
void TZMLayeredWindow::MouseDown(int, int, int, int) {}
void TZMLayeredWindow::DblClick(int, int, int, int) {}
void TZMLayeredWindow::MouseMove(int, int, int, int) {}
void TZMLayeredWindow::MouseLeave() {}
int TZMLayeredWindow::CloseQuery() { return 1; }
void TZMLayeredWindow::KeyPress(char) {}
void TZMLayeredWindow::KeyDown(char) {}
void TZMLayeredWindow::Timer(int) {}

void TZMLayeredWindow::LoadParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (ini == nullptr) return;
  // The current values are passed as fallbacks. The position is only stored; the window itself is
  // not moved here.
  position_.x = ini->ReadInteger(section, "FormPosX", position_.x);
  position_.y = ini->ReadInteger(section, "FormPosY", position_.y);
  description_ = ini->ReadString(section, "Description", description_);
}

void TZMLayeredWindow::SaveParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (ini == nullptr) return;
  ini->WriteInteger(section, "FormPosX", position_.x);
  ini->WriteInteger(section, "FormPosY", position_.y);
  ini->WriteString(section, "Description", description_);
}

void TZMLayeredWindow::SetPosition(int x, int y) {
  position_ = {x, y};
  if (WindowVisible()) SetWindowPos(handle_, nullptr, x, y, width_, height_, SWP_SHOWWINDOW | SWP_NOSIZE);
}

void TZMLayeredWindow::SetWidth(int width) {
  width_ = width;
  if (WindowVisible())
    SetWindowPos(handle_, nullptr, position_.x, position_.y, width_, height_, SWP_SHOWWINDOW | SWP_NOMOVE);
}

void TZMLayeredWindow::SetHeight(int height) {
  height_ = height;
  if (WindowVisible())
    SetWindowPos(handle_, nullptr, position_.x, position_.y, width_, height_, SWP_SHOWWINDOW | SWP_NOMOVE);
}

// Takes the window's size from the picture, the reverse of ResizeBuffer. It does not check for
// visibility, and SWP_SHOWWINDOW brings up a hidden window.
void TZMLayeredWindow::FitToImage() {
  if (!backBuffer_) return;
  width_ = backBuffer_->width();
  height_ = backBuffer_->height();
  if (handle_ != nullptr) SetWindowPos(handle_, nullptr, position_.x, position_.y, width_, height_, SWP_SHOWWINDOW);
}

// A picture of another size is dropped, not scaled: after SetWidth the next WM_PAINT starts from a
// transparent buffer, and an override of Paint has to draw everything again. The minimum of 1
// avoids a null QImage.
void TZMLayeredWindow::ResizeBuffer() {
  if (backBuffer_ && backBuffer_->width() == width_ && backBuffer_->height() == height_) return;
  auto* image = new QImage(std::max(width_, 1), std::max(height_, 1), QImage::Format_ARGB32_Premultiplied);
  image->fill(Qt::transparent);
  SetBackBuffer(image);
  if (handle_ != nullptr) SetWindowPos(handle_, nullptr, 0, 0, width_, height_, SWP_NOMOVE | SWP_NOZORDER);
}

void TZMLayeredWindow::Invalidate() {
  if (handle_ != nullptr) RedrawWindow(handle_, RDW_INVALIDATE);
}

void TZMLayeredWindow::RedrawNow() {
  if (handle_ == nullptr) return;
  if (!IsGuiThread()) {
    // The posted job gets a copy of the handle, not this object, which may be deleted before the
    // job runs.
    HWND h = handle_;
    RunOnGui([h] { RedrawWindow(h, RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_UPDATENOW); });
    return;
  }
  if (!layered_) {
    RedrawWindow(handle_, RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_UPDATENOW);
    return;
  }
  if (!IsWindowVisible(handle_)) return;
  // WM_PAINT at once, as Win32 sends it, so the frame is presented even before the desktop has
  // exposed the window; then the screen catches up without waiting for the event loop.
  SendMessage(handle_, WM_PAINT, 0, 0);
  if (QWidget* widget = WindowWidget(handle_)) widget->repaint();
}

void TZMLayeredWindow::StartTimer(int milliseconds) {
  // Each window has one timer with the id 1, which StopTimer and the destructor also use; starting
  // again replaces the interval. A negative time becomes 0 instead of wrapping to a huge unsigned
  // value.
  if (handle_ != nullptr) SetTimer(handle_, 1, static_cast<UINT>(std::max(milliseconds, 0)));
}

void TZMLayeredWindow::StopTimer() {
  if (handle_ != nullptr) KillTimer(handle_, 1);
}

void TZMLayeredWindow::SetParent(HWND parent) {
  // The qualifier is needed because the member function hides the platform function of the same
  // name.
  if (handle_ != nullptr) platform::SetParent(handle_, parent);
}

void TZMLayeredWindow::SetOwnerWindow(TZMLayeredWindow* owner) {
  // Null leaves the present owner in place. A window that owned itself would make WindowProc call
  // itself without end.
  if (owner == nullptr || owner == this) return;
  if (owner_ != nullptr) {
    if (auto* node = owner_->children_.Find(this)) owner_->children_.Erase(node);
  }
  // The procedure is copied as it is now, so a later change of the owner's does not follow by
  // itself. Messages for this window then enter at the owner's level and come back down through
  // its child list.
  if (handle_ != nullptr && owner->GetHandle() != nullptr)
    SetWindowProcedure(handle_, GetWindowProcedure(owner->GetHandle()));
  owner_ = owner;
  owner->children_.PushBack(this);
}

// ---- skins ----

static void EnsurePanelSkins() {
  // Q_INIT_RESOURCE cannot be used inside a namespace, so this function stands outside the unnamed
  // ones. It registers resources that a static library does not reliably register by itself.
  static std::once_flag once;
  std::call_once(once, [] { Q_INIT_RESOURCE(panels_skins); });
}

namespace {
std::mutex& PrefixMutex() {
  static std::mutex m;
  return m;
}
std::vector<std::string>& Prefixes() {
  static std::vector<std::string> prefixes;
  return prefixes;
}
}  // namespace

void AddSkinResourcePrefix(const AnsiString& prefix) {
  std::lock_guard lock(PrefixMutex());
  Prefixes().push_back(prefix);
}

QImage* LoadImageFromResource(const char* resourceName, const char* caption, HMODULE) {
  EnsurePanelSkins();
  const std::string name = resourceName ? resourceName : "";
  const std::string title = caption ? caption : "";
  std::vector<std::string> search;
  {
    // The list is copied so that the lock is not held while files are read.
    std::lock_guard lock(PrefixMutex());
    search = Prefixes();
  }
  // The library's folder comes last, so a module can replace a skin by registering a prefix that
  // holds a file of the same name.
  search.emplace_back(":/orvex-panels/skins");
  QByteArray bytes;
  bool found = false;
  // A name with a slash is not looked up at all and ends as not found.
  if (!name.empty() && name.find('/') == std::string::npos) {
    for (const std::string& prefix : search) {
      QFile file(QString::fromStdString(prefix + "/" + name));
      if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        found = true;
        break;
      }
    }
  }
  // A skin that is not found brings up two messages, this one and the one at the end; a file that
  // is found but cannot be decoded brings up only the latter.
  if (!found) {
    MessageBox(nullptr, "Cannot find recource" + name + ". Check if resource is RT_RCDATA type.", "", MB_OK);
  }
  QImage* image = nullptr;
  if (found) {
    // The unique_ptr frees the image when decoding fails; release hands it to the caller only
    // after success.
    auto decoded = std::make_unique<QImage>();
    if (decoded->loadFromData(bytes, "PNG") && !decoded->isNull()) {
      *decoded = decoded->convertToFormat(QImage::Format_ARGB32_Premultiplied);
      decoded->setDotsPerMeterX(kDotsPerMeter);
      decoded->setDotsPerMeterY(kDotsPerMeter);
      image = decoded.release();
    }
  }
  if (image == nullptr) MessageBox(nullptr, "Resource file missing: " + name, title, MB_ICONERROR);
  return image;
}
