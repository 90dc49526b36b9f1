// Window handles, procedures, posted messages and timers of the message layer.
#include "platform/win_window.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "gui_internal.h"
#include "native_window.h"
#include "platform/gui_thread.h"

namespace platform {
namespace gui_internal {

// One record per handle. Callers hold it through shared_ptr, so code that found a record can keep
// using it after DestroyWindow has taken it out of the registry.
struct WindowRecord {
  HWND hwnd = nullptr;
  std::string className;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  WindowProcedure procedure;  // guarded by the registry's mutex
  LONG_PTR userData = 0;      // guarded by the registry's mutex
  HWND parent = nullptr;  // guarded by the registry's mutex
  QPointer<QWidget> widget;  // GUI thread only
  NativeWindow* native = nullptr;  // the widget when it is ours
  // True only for widgets made by CreateWindowEx; DestroyWindow leaves an attached widget alive.
  bool ownsWidget = false;
  // Set once by DestroyWindow, so a procedure that calls it again from WM_DESTROY gets 0 instead
  // of recursing.
  bool destroying = false;
  std::map<uintptr_t, QTimer*> timers;  // GUI thread only
  // Atomic because InvalidateRect and ValidateRect write it from the calling thread without the
  // mutex.
  std::atomic<bool> invalid{false};
  QPainter* painter = nullptr;  // GUI thread only, during WM_PAINT
};

struct PostedMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// The one mutex covers these members and the record fields marked as guarded. It is not recursive,
// so no procedure, and no function here that locks, may be called while it is held.
struct Registry {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<WindowRecord>> windows;
  std::unordered_map<const QWidget*, HWND> byWidget;
  // Only ever counts up: the first handle is 0x10000, the next 0x10001. A stale handle therefore
  // finds nothing rather than a newer window.
  uintptr_t nextHandle = 0x10000;
  std::deque<PostedMessage> posted;
  HWND capture = nullptr;
};

Registry& Reg() {
  static Registry* r = new Registry;  // reachable from late static destructors
  return *r;
}

std::shared_ptr<WindowRecord> Find(HWND hwnd) {
  Registry& r = Reg();
  std::lock_guard lock(r.mutex);
  auto it = r.windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == r.windows.end() ? nullptr : it->second;
}

// The procedure is copied under the lock and called without it, because it may call back into
// functions that lock. The copy also keeps a running handler alive if the call replaces the
// window's procedure.
LRESULT DispatchToWindow(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto rec = Find(hwnd);
  if (!rec) return 0;
  WindowProcedure p;
  {
    std::lock_guard lock(Reg().mutex);
    p = rec->procedure;
  }
  return CallWindowProc(p, hwnd, msg, wp, lp);
}

// Stores the pointer without owning it. BeginPaint hands it out, so it must be reset to null
// before the painter dies.
void SetPaintPainter(HWND hwnd, QPainter* painter) {
  if (auto rec = Find(hwnd)) rec->painter = painter;
}

// Runs fn on the GUI thread and returns its answer; fallback when no GUI thread can run it.
template <class R, class F>
R OnGui(F&& fn, R fallback) {
  R result = fallback;
  // The lambda, and usually fn as well, refers to the caller's locals, so this must not return
  // while fn can still run.
  RunOnGuiAndWait([&] { result = fn(); });
  return result;
}

// Takes the oldest entry, not necessarily the one whose post scheduled this run. If A and B are
// posted and A is purged, the first run delivers B and the second finds the queue empty.
void DeliverOnePosted() {
  Registry& r = Reg();
  PostedMessage m;
  {
    std::lock_guard lock(r.mutex);
    if (r.posted.empty()) return;  // purged meanwhile
    m = r.posted.front();
    // Removed before the dispatch, so a nested event loop inside the procedure cannot deliver the
    // same message twice.
    r.posted.pop_front();
  }
  DispatchToWindow(m.hwnd, m.msg, m.wp, m.lp);
}

void DeleteWidgetLater(QWidget* w, bool inEvent) {
  if (!w || ApplicationGone()) return;  // after the application no widget may be deleted
  // Inside one of the widget's own events a plain delete would return into a freed object. Hiding
  // makes it vanish now, and the event loop deletes it later.
  if (inEvent) {
    w->hide();
    w->deleteLater();
  } else {
    delete w;
  }
}

void DestroyAllWindows() {
  std::vector<HWND> all;
  {
    // Handles are gathered first because DestroyWindow takes this lock and erases from the map
    // being walked.
    std::lock_guard lock(Reg().mutex);
    for (auto& [id, rec] : Reg().windows)
      if (!rec->parent) all.push_back(rec->hwnd);
    // Windows with a parent come second; those already destroyed along with their parent just
    // answer 0.
    for (auto& [id, rec] : Reg().windows)
      if (rec->parent) all.push_back(rec->hwnd);
  }
  for (HWND h : all) DestroyWindow(h);
}

}  // namespace gui_internal

using namespace gui_internal;

namespace {

Qt::WindowFlags FlagsFor(uint32_t style, uint32_t exStyle) {
  if ((style & WS_CHILD) != 0) return Qt::Widget;
  Qt::WindowFlags f = (exStyle & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window;
  // In Win32 WS_CAPTION is made of two bits, so the whole mask is compared: a popup with only
  // WS_BORDER still becomes frameless.
  if ((style & WS_POPUP) != 0 && (style & WS_CAPTION) != WS_CAPTION) f |= Qt::FramelessWindowHint;
  if (exStyle & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
  return f;
}

// Fills both maps under one lock, so a handle and its widget become findable together.
HWND Register(std::shared_ptr<WindowRecord> rec, QWidget* widget) {
  Registry& r = Reg();
  std::lock_guard lock(r.mutex);
  rec->hwnd = reinterpret_cast<HWND>(r.nextHandle++);
  rec->widget = widget;
  r.windows[reinterpret_cast<uintptr_t>(rec->hwnd)] = rec;
  r.byWidget[widget] = rec->hwnd;
  return rec->hwnd;
}

// A widget deleted behind our back (its Qt parent went) leaves no live handle.
void ForgetWhenDeleted(QWidget* widget, HWND hwnd) {
  // By the time destroyed fires the QWidget part is already gone, so the captured pointer serves
  // only as a map key and is not dereferenced.
  QObject::connect(widget, &QObject::destroyed, [hwnd, widget] {
    Registry& r = Reg();
    std::shared_ptr<WindowRecord> rec;
    {
      std::lock_guard lock(r.mutex);
      r.byWidget.erase(widget);
      auto it = r.windows.find(reinterpret_cast<uintptr_t>(hwnd));
      // The usual case after DestroyWindow, which has already removed the record.
      if (it == r.windows.end()) return;
      rec = it->second;
      r.windows.erase(it);
      if (r.capture == hwnd) r.capture = nullptr;
    }
    rec->timers.clear();  // children of the widget, deleted with it
    rec->widget = nullptr;
    rec->native = nullptr;
  });
}

}  // namespace

HWND CreateWindowEx(uint32_t exStyle, const std::string& className, const std::string& title, uint32_t style,
                    int x, int y, int width, int height, HWND parent, WindowProcedure procedure) {
  return OnGui<HWND>(
      [&]() -> HWND {
        auto rec = std::make_shared<WindowRecord>();
        rec->className = className;
        rec->style = style;
        rec->exStyle = exStyle;
        rec->procedure = std::move(procedure);
        auto parentRec = parent ? Find(parent) : nullptr;
        if (parent && !parentRec) return nullptr;  // a dead parent, as Win32 refuses it
        rec->parent = parent;
        QWidget* parentWidget = parentRec ? parentRec->widget.data() : nullptr;
        if ((style & WS_CHILD) && !parentWidget) return nullptr;
        auto* w = new NativeWindow(nullptr, (exStyle & WS_EX_LAYERED) != 0, parentWidget, FlagsFor(style, exStyle));
        rec->native = w;
        rec->ownsWidget = true;
        // The handle is registered before WM_CREATE is sent, so the procedure can already use it
        // for text, timers or user data.
        HWND h = Register(rec, w);
        w->SetHandle(h);
        ForgetWhenDeleted(w, h);
        w->setWindowTitle(QString::fromStdString(title));
        w->move(x, y);
        w->resize(std::max(width, 0), std::max(height, 0));
        // As in Win32, an answer of -1 refuses the window; it still receives WM_DESTROY on the way
        // out.
        if (DispatchToWindow(h, WM_CREATE, 0, 0) == -1) {
          DestroyWindow(h);
          return nullptr;
        }
        // The procedure may have destroyed its window during WM_CREATE, which can delete w, so the
        // handle is checked before w is touched.
        if ((style & WS_VISIBLE) && IsWindow(h)) w->show();
        return h;
      },
      HWND(nullptr));
}

// Gives a handle to a widget made elsewhere. No WM_CREATE is sent, and native stays null, so
// UpdateLayeredWindow answers 0 for it. If the widget already has a handle, that one is returned
// and the given procedure is ignored.
HWND AttachWindow(QWidget* widget, WindowProcedure procedure) {
  if (!widget) return nullptr;
  return OnGui<HWND>(
      [&]() -> HWND {
        if (HWND existing = WindowFromWidget(widget)) return existing;
        auto rec = std::make_shared<WindowRecord>();
        rec->className = widget->metaObject()->className();
        rec->procedure = std::move(procedure);
        rec->ownsWidget = false;
        HWND h = Register(rec, widget);
        ForgetWhenDeleted(widget, h);
        return h;
      },
      HWND(nullptr));
}

// Works from the outside in: WM_DESTROY, then the children, then the registry entries, the timers
// and last the widget. A second call on the same handle returns 0.
BOOL DestroyWindow(HWND hwnd) {
  if (!Find(hwnd)) return 0;
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto rec = Find(hwnd);
        if (!rec || rec->destroying) return 0;
        rec->destroying = true;
        // Sent while the handle is still registered, so the procedure can still query its window
        // and user data.
        DispatchToWindow(hwnd, WM_DESTROY, 0, 0);
        std::vector<HWND> children;
        {
          std::lock_guard lock(Reg().mutex);
          for (auto& [id, other] : Reg().windows)
            if (other->parent == hwnd) children.push_back(other->hwnd);
        }
        // Children go before the parent's widget. Otherwise Qt would delete their widgets with it,
        // and ForgetWhenDeleted would drop their handles without a WM_DESTROY.
        for (HWND c : children) DestroyWindow(c);
        Registry& r = Reg();
        {
          std::lock_guard lock(r.mutex);
          r.windows.erase(reinterpret_cast<uintptr_t>(hwnd));
          if (rec->widget) r.byWidget.erase(rec->widget.data());
          // Deliveries already scheduled for these messages stay scheduled; DeliverOnePosted copes
          // with the shorter queue.
          std::erase_if(r.posted, [&](const PostedMessage& m) { return m.hwnd == hwnd; });
          if (r.capture == hwnd) r.capture = nullptr;
        }
        for (auto& [id, t] : rec->timers) {
          // Stopped at once but deleted later, because this may be running inside the timer's own
          // timeout.
          t->stop();
          if (!ApplicationGone()) t->deleteLater();
        }
        rec->timers.clear();
        QWidget* w = rec->widget.data();
        if (w) {
          if (QWidget::mouseGrabber() == w) w->releaseMouse();
          if (rec->ownsWidget) {
            const bool inEvent = rec->native && rec->native->InEvent();
            DeleteWidgetLater(w, inEvent);
          }
        }
        rec->widget = nullptr;
        rec->native = nullptr;
        return 1;
      },
      BOOL(0));
}

BOOL IsWindow(HWND hwnd) { return hwnd && Find(hwnd) ? 1 : 0; }

// Reads a field that belongs to the GUI thread, so call it there. Null means a dead handle or a
// widget that has gone.
QWidget* WindowWidget(HWND hwnd) {
  auto rec = Find(hwnd);
  return rec ? rec->widget.data() : nullptr;
}

HWND WindowFromWidget(const QWidget* widget) {
  Registry& r = Reg();
  std::lock_guard lock(r.mutex);
  auto it = r.byWidget.find(widget);
  return it == r.byWidget.end() ? nullptr : it->second;
}

WindowProcedure GetWindowProcedure(HWND hwnd) {
  auto rec = Find(hwnd);
  if (!rec) return {};
  std::lock_guard lock(Reg().mutex);
  return rec->procedure;
}

WindowProcedure SetWindowProcedure(HWND hwnd, WindowProcedure procedure) {
  auto rec = Find(hwnd);
  if (!rec) return {};
  std::lock_guard lock(Reg().mutex);
  // After the swap the parameter holds the old procedure, which the caller can keep and chain to
  // through CallWindowProc.
  std::swap(rec->procedure, procedure);
  return procedure;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  auto rec = Find(hwnd);
  if (!rec) return 0;
  std::lock_guard lock(Reg().mutex);
  LONG_PTR previous = 0;
  if (index == GWLP_WNDPROC) {
    previous = reinterpret_cast<LONG_PTR>(rec->procedure.proc);
    rec->procedure.proc = reinterpret_cast<WNDPROC>(value);
    // CallWindowProc prefers handler over proc, so a handler left in place would hide the new
    // proc.
    rec->procedure.handler = nullptr;
  } else if (index == GWLP_USERDATA) {
    previous = rec->userData;
    rec->userData = value;
  }
  return previous;
}

// Zero can mean a dead handle, an unsupported index or a stored value of zero.
LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  auto rec = Find(hwnd);
  if (!rec) return 0;
  std::lock_guard lock(Reg().mutex);
  if (index == GWLP_WNDPROC) return reinterpret_cast<LONG_PTR>(rec->procedure.proc);
  if (index == GWLP_USERDATA) return rec->userData;
  return 0;
}

// A handler wins over a plain proc; with neither set, the message gets the default treatment.
LRESULT CallWindowProc(const WindowProcedure& procedure, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (procedure.handler) return procedure.handler(hwnd, msg, wp, lp);
  if (procedure.proc) return procedure.proc(hwnd, msg, wp, lp);
  return DefWindowProc(hwnd, msg, wp, lp);
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  switch (msg) {
    case WM_CLOSE:
      // A procedure that wants to refuse closing must handle WM_CLOSE itself and not pass it on to
      // here.
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT:
      // Without this, a window whose procedure ignores WM_PAINT would stay invalid, and every
      // UpdateWindow would repaint it.
      ValidateRect(hwnd);
      return 0;
    default:
      return 0;
  }
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!Find(hwnd)) return 0;
  {
    std::lock_guard lock(Reg().mutex);
    // Queued before the delivery is scheduled; the other way round, the GUI thread could run the
    // delivery first and find nothing.
    Reg().posted.push_back({hwnd, msg, wp, lp});
  }
  // One delivery per posted message; each takes the oldest, so order is kept across threads.
  if (!RunOnGui(&DeliverOnePosted)) {
    std::lock_guard lock(Reg().mutex);
    auto& q = Reg().posted;
    // Searches from the back, since the newest equal entry is the one to withdraw; older equal
    // ones have deliveries of their own.
    for (auto it = q.end(); it != q.begin();) {
      --it;
      if (it->hwnd == hwnd && it->msg == msg && it->wp == wp && it->lp == lp) {
        q.erase(it);
        break;
      }
    }
    return 0;
  }
  return 1;
}

// Waits for the procedure's answer, so the caller must not hold a lock that the procedure takes. A
// dead handle also gives 0, which looks the same as a procedure answering 0.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!Find(hwnd)) return 0;
  return OnGui<LRESULT>([&] { return DispatchToWindow(hwnd, msg, wp, lp); }, LRESULT(0));
}

int PurgePostedMessages(HWND hwnd, UINT msg) {
  std::lock_guard lock(Reg().mutex);
  return static_cast<int>(
      std::erase_if(Reg().posted, [&](const PostedMessage& m) { return m.hwnd == hwnd && m.msg == msg; }));
}

// Here msg 0 matches any message, unlike in PurgePostedMessages. With messages 5, 5 and 7 queued
// for a window, msg 5 gives 2 and msg 0 gives 3.
int CountPostedMessages(HWND hwnd, UINT msg) {
  std::lock_guard lock(Reg().mutex);
  int n = 0;
  for (const auto& m : Reg().posted)
    if (m.hwnd == hwnd && (msg == 0 || m.msg == msg)) ++n;
  return n;
}

uintptr_t SetTimer(HWND hwnd, uintptr_t id, UINT elapseMs) {
  // An id of 0 is refused because 0 is the failure result.
  if (id == 0 || !Find(hwnd)) return 0;
  return OnGui<uintptr_t>(
      [&]() -> uintptr_t {
        auto rec = Find(hwnd);
        if (!rec || !rec->widget) return 0;
        // A new id creates a null entry, filled in below. A known id reuses its QTimer, so setting
        // it again only restarts it and adds no second connection.
        QTimer*& t = rec->timers[id];
        if (!t) {
          t = new QTimer(rec->widget.data());
          // Captures the handle, not the record: a tick for a destroyed window finds nothing, and
          // the lambda does not keep the record alive.
          QObject::connect(t, &QTimer::timeout, [hwnd, id] { DispatchToWindow(hwnd, WM_TIMER, id, 0); });
        }
        // QTimer takes an int, so 0xFFFFFFFF is cut to 0x7FFFFFFF instead of turning negative.
        t->start(static_cast<int>(std::min<UINT>(elapseMs, 0x7FFFFFFF)));
        return id;
      },
      uintptr_t(0));
}

BOOL KillTimer(HWND hwnd, uintptr_t id) {
  if (!Find(hwnd)) return 0;
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto rec = Find(hwnd);
        if (!rec) return 0;
        auto it = rec->timers.find(id);
        if (it == rec->timers.end()) return 0;
        it->second->stop();
        if (!ApplicationGone()) it->second->deleteLater();  // may be inside its own timeout
        // Erased so that a later SetTimer with this id builds a new QTimer rather than restarting
        // one that is about to be deleted.
        rec->timers.erase(it);
        return 1;
      },
      BOOL(0));
}

// The capture is recorded even when no Qt grab is taken. A dead handle changes nothing and returns
// the current holder.
HWND SetCapture(HWND hwnd) {
  if (!Find(hwnd)) return GetCapture();
  return OnGui<HWND>(
      [&]() -> HWND {
        HWND previous;
        {
          std::lock_guard lock(Reg().mutex);
          previous = Reg().capture;
          Reg().capture = hwnd;
        }
        QWidget* w = WindowWidget(hwnd);
        // Qt lets only visible widgets grab the mouse.
        if (w && w->isVisible() && !WindowlessPlatform()) w->grabMouse();
        return previous;
      },
      HWND(nullptr));
}

BOOL ReleaseCapture() {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        HWND previous;
        {
          std::lock_guard lock(Reg().mutex);
          previous = Reg().capture;
          Reg().capture = nullptr;
        }
        // Outside the lock, because WindowWidget takes it again. The Qt grab is released only if
        // this widget holds it.
        QWidget* w = WindowWidget(previous);
        if (w && QWidget::mouseGrabber() == w) w->releaseMouse();
        return 1;
      },
      BOOL(1));
}

HWND GetCapture() {
  std::lock_guard lock(Reg().mutex);
  return Reg().capture;
}

BOOL TrackMouseEvent(HWND hwnd, uint32_t flags) {
  if (!Find(hwnd)) return 0;
  // Runs later on the GUI thread, so the record is looked up again there; the window may be gone
  // by then.
  RunOnGui([hwnd, flags] {
    if (auto rec = Find(hwnd); rec && rec->native) rec->native->SetTrackLeave((flags & TME_LEAVE) != 0);
  });
  return 1;
}

BOOL InvalidateRect(HWND hwnd, bool) {
  auto rec = Find(hwnd);
  if (!rec) return 0;
  // Set on the calling thread at once, so IsWindowInvalid is true before the widget has been asked
  // to update.
  rec->invalid = true;
  auto update = [hwnd] {
    if (QWidget* w = WindowWidget(hwnd)) w->update();
  };
  if (IsGuiThread())
    update();
  else
    RunOnGui(update);
  return 1;
}

BOOL UpdateWindow(HWND hwnd) {
  auto rec = Find(hwnd);
  if (!rec) return 0;
  auto paint = [hwnd] {
    auto r = Find(hwnd);
    if (!r || !r->invalid || !r->widget || !r->widget->isVisible()) return;
    // Calling repaint from within a paint event would recurse.
    if (r->native && r->native->InPaint()) return;
    r->widget->repaint();
  };
  if (IsGuiThread())
    paint();
  else
    RunOnGui(paint);
  return 1;
}

BOOL RedrawWindow(HWND hwnd, UINT flags) {
  auto rec = Find(hwnd);
  if (!rec) return 0;
  // Must come before the update, since UpdateWindow paints only windows flagged invalid.
  if (flags & (RDW_INVALIDATE | RDW_INTERNALPAINT)) InvalidateRect(hwnd, (flags & RDW_ERASE) != 0);
  if (flags & RDW_UPDATENOW) UpdateWindow(hwnd);
  return 1;
}

bool IsWindowInvalid(HWND hwnd) {
  auto rec = Find(hwnd);
  return rec && rec->invalid;
}

// Leaves the invalid flag alone; EndPaint clears it. Off the GUI thread the answer is null.
QPainter* BeginPaint(HWND hwnd) {
  auto rec = Find(hwnd);
  return rec && IsGuiThread() ? rec->painter : nullptr;
}

BOOL EndPaint(HWND hwnd) { return ValidateRect(hwnd); }

BOOL ValidateRect(HWND hwnd) {
  auto rec = Find(hwnd);
  if (!rec) return 0;
  rec->invalid = false;
  return 1;
}

BOOL UpdateLayeredWindow(HWND hwnd, const QImage& image, POINT position, uint8_t alpha) {
  if (!Find(hwnd)) return 0;
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto rec = Find(hwnd);
        if (!rec || !rec->native) return 0;
        NativeWindow* w = rec->native;
        w->SetFrame(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), alpha);
        if (w->pos() != QPoint(position.x, position.y)) w->move(position.x, position.y);
        if (w->size() != image.size()) w->resize(image.size());
        // During a paint, update would schedule another paint, and a procedure that calls this
        // each time would never stop painting.
        if (!w->InPaint()) w->update();
        return 1;
      },
      BOOL(0));
}

QImage LayeredWindowFrame(HWND hwnd, uint8_t* alpha) {
  QImage frame;
  uint8_t a = 0;
  if (Find(hwnd)) {
    RunOnGuiAndWait([&] {
      auto rec = Find(hwnd);
      if (!rec || !rec->native) return;
      frame = rec->native->Frame();
      a = rec->native->Alpha();
    });
  }
  // Written even on failure, when alpha is 0 and the returned image is null.
  if (alpha) *alpha = a;
  return frame;
}

// Returns whether the window was visible before the call, not whether the call worked.
BOOL ShowWindow(HWND hwnd, int command) {
  if (!Find(hwnd)) return 0;
  return OnGui<BOOL>(
      [&]() -> BOOL {
        QWidget* w = WindowWidget(hwnd);
        if (!w) return 0;
        const BOOL wasVisible = w->isVisible() ? 1 : 0;
        switch (command) {
          case SW_HIDE: w->hide(); break;
          case SW_MINIMIZE: w->showMinimized(); break;
          case SW_SHOWNA:
          case SW_SHOWNOACTIVATE:
            // Must be set before show, as Qt looks at it while showing.
            w->setAttribute(Qt::WA_ShowWithoutActivating);
            w->show();
            break;
          case SW_RESTORE:
          case SW_SHOWNORMAL:
            // Window states concern top-level widgets, so a child is simply shown.
            if (w->isWindow()) w->showNormal(); else w->show();
            break;
          default: w->show(); break;
        }
        return wasVisible;
      },
      BOOL(0));
}

BOOL IsWindowVisible(HWND hwnd) {
  if (!Find(hwnd)) return 0;
  return OnGui<BOOL>([&]() -> BOOL { QWidget* w = WindowWidget(hwnd); return w && w->isVisible() ? 1 : 0; },
                     BOOL(0));
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
  if (!Find(hwnd)) return 0;
  return OnGui<BOOL>(
      [&]() -> BOOL {
        QWidget* w = WindowWidget(hwnd);
        if (!w) return 0;
        if (!(flags & SWP_NOMOVE)) w->move(x, y);
        if (!(flags & SWP_NOSIZE)) w->resize(std::max(cx, 0), std::max(cy, 0));
        // Hide comes before show, so with both flags set the window ends up visible.
        if (flags & SWP_HIDEWINDOW) w->hide();
        if (flags & SWP_SHOWWINDOW) {
          if (flags & SWP_NOACTIVATE) w->setAttribute(Qt::WA_ShowWithoutActivating);
          w->show();
        }
        return 1;
      },
      BOOL(0));
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint) {
  if (!SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER)) return 0;
  if (repaint) InvalidateRect(hwnd, true);
  return 1;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect || !Find(hwnd)) return 0;
  return OnGui<BOOL>(
      [&]() -> BOOL {
        QWidget* w = WindowWidget(hwnd);
        if (!w) return 0;
        // A child's pos is relative to its parent and has to be mapped to the screen. A top left
        // of (10, 20) with width 100 and height 50 gives 10, 20, 110, 70, so right and bottom are
        // exclusive.
        const QPoint topLeft = w->isWindow() ? w->pos() : w->mapToGlobal(QPoint(0, 0));
        *rect = RECT{topLeft.x(), topLeft.y(), topLeft.x() + w->width(), topLeft.y() + w->height()};
        return 1;
      },
      BOOL(0));
}

HWND SetParent(HWND hwnd, HWND newParent) {
  auto rec = Find(hwnd);
  if (!rec) return nullptr;
  if (newParent && !Find(newParent)) return nullptr;
  return OnGui<HWND>(
      [&]() -> HWND {
        HWND previous = GetParent(hwnd);
        QWidget* w = rec->widget.data();
        if (!w) return nullptr;
        QWidget* p = WindowWidget(newParent);
        const bool wasVisible = w->isVisible();
        Qt::WindowFlags flags = w->windowFlags();
        // A child-style window without a parent has to become a top-level one; it gets no frame.
        if ((rec->style & WS_CHILD) && !p) flags = Qt::Window | Qt::FramelessWindowHint;
        w->setParent(p, flags);
        // QWidget::setParent hides the widget, so the earlier visibility is restored here.
        if (wasVisible) w->show();
        {
          std::lock_guard lock(Reg().mutex);
          // DestroyWindow finds children through this field, so it must follow the widget's move.
          rec->parent = newParent;
        }
        return previous;
      },
      HWND(nullptr));
}

// Null stands for a dead handle as well as for a window without a parent.
HWND GetParent(HWND hwnd) {
  auto rec = Find(hwnd);
  if (!rec) return nullptr;
  std::lock_guard lock(Reg().mutex);
  return rec->parent;
}

BOOL SetWindowText(HWND hwnd, const std::string& text) {
  if (!Find(hwnd)) return 0;
  return OnGui<BOOL>(
      [&]() -> BOOL {
        QWidget* w = WindowWidget(hwnd);
        if (!w) return 0;
        w->setWindowTitle(QString::fromStdString(text));
        return 1;
      },
      BOOL(0));
}

std::string GetWindowText(HWND hwnd) {
  if (!Find(hwnd)) return {};
  return OnGui<std::string>(
      [&]() -> std::string {
        QWidget* w = WindowWidget(hwnd);
        return w ? w->windowTitle().toStdString() : std::string();
      },
      std::string());
}

// The class name and both styles are set before the record is registered and not changed
// afterwards, so they are read without the lock.
std::string GetClassName(HWND hwnd) {
  auto rec = Find(hwnd);
  return rec ? rec->className : std::string();
}
uint32_t GetWindowStyle(HWND hwnd) {
  auto rec = Find(hwnd);
  return rec ? rec->style : 0;
}
uint32_t GetWindowExStyle(HWND hwnd) {
  auto rec = Find(hwnd);
  return rec ? rec->exStyle : 0;
}

}  // namespace platform
