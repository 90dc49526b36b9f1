/*
 * Keeps two independent row-major matrices, both starting as the identity, and turns them by
 * multiplying in a rotation on the right, so the order of calls matters. The rotation is built in
 * a local array before the lock is taken; mutex_ is then held only while a stored matrix is read
 * or changed.
 */
#include "drivers/manipulator/core/manipulator/object_zalar.h"

#include <algorithm>
#include <cmath>

namespace {

void Identity(double* m) {
  std::fill(m, m + 16, 0.0);
  m[0] = m[5] = m[10] = m[15] = 1.0;
}

void Copy(const double* from, double* to, int count) {
  // A negative count copies nothing, and one above 16 is cut to the size of a matrix.
  std::copy(from, from + std::clamp(count, 0, 16), to);
}

}  // namespace

ObjectZalar::ObjectZalar() {
  Identity(current_);
  Identity(work_);
}

void ObjectZalar::Rotation(double degrees, bool aboutX, bool aboutY, bool aboutZ, double* r) {
  // Without a flag the result stays the identity. For 90 degrees about Z, row 0 begins 0, -1 and
  // row 1 begins 1, 0, up to rounding.
  Identity(r);
  const double a = ToRadians(degrees);
  const double c = std::cos(a);
  const double s = std::sin(a);
  if (aboutX) {
    r[1 * 4 + 1] = c;
    r[1 * 4 + 2] = -s;
    r[2 * 4 + 1] = s;
    r[2 * 4 + 2] = c;
  }
  if (aboutY) {
    r[0 * 4 + 0] = c;
    r[0 * 4 + 2] = s;
    r[2 * 4 + 0] = -s;
    r[2 * 4 + 2] = c;
  }
  if (aboutZ) {
    r[0 * 4 + 0] = c;
    r[0 * 4 + 1] = -s;
    r[1 * 4 + 0] = s;
    r[1 * 4 + 1] = c;
  }
}

void ObjectZalar::Multiply(const double* a, const double* b, double* out) {
  // The product is gathered here because out may be one of the factors, as when RotateCurrent
  // passes current_ for both.
  double t[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[i * 4 + k] * b[k * 4 + j];
      t[i * 4 + j] = sum;
    }
  }
  Copy(t, out, 16);
}

void ObjectZalar::RotateCurrent(double degrees, bool aboutX, bool aboutY, bool aboutZ) {
  double r[16];
  Rotation(degrees, aboutX, aboutY, aboutZ, r);
  std::lock_guard<std::mutex> lk(mutex_);
  Multiply(current_, r, current_);
}

void ObjectZalar::RotateWork(double degrees, bool aboutX, bool aboutY, bool aboutZ) {
  double r[16];
  Rotation(degrees, aboutX, aboutY, aboutZ, r);
  std::lock_guard<std::mutex> lk(mutex_);
  Multiply(work_, r, work_);
}

void ObjectZalar::RotatedCurrent(double degrees, bool aboutX, bool aboutY, bool aboutZ, double* out16) {
  double r[16];
  Rotation(degrees, aboutX, aboutY, aboutZ, r);
  std::lock_guard<std::mutex> lk(mutex_);
  // current_ is only read, and out16 must have room for 16 doubles.
  Multiply(current_, r, out16);  // the same as rotating current, reading it and rotating it back
}

void ObjectZalar::GetCurrent(double* out, int count) {
  if (out == nullptr) return;
  std::lock_guard<std::mutex> lk(mutex_);
  Copy(current_, out, count);
}

void ObjectZalar::GetWork(double* out, int count) {
  if (out == nullptr) return;
  std::lock_guard<std::mutex> lk(mutex_);
  Copy(work_, out, count);
}

void ObjectZalar::ResetWork() {
  std::lock_guard<std::mutex> lk(mutex_);
  Identity(work_);
}

void ObjectZalar::ResetCurrent() {
  std::lock_guard<std::mutex> lk(mutex_);
  Identity(current_);
}
