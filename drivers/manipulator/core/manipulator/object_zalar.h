#pragma once
// The shared 4 x 4 homogeneous transform of the Zalar rotation: a "current" matrix that accumulates
// the turns of the R1 and R3 axes and a "work" matrix for temporary rotations. Each operation is
// one step under the object's own lock, so rotations from several axis threads never interleave.
#include <mutex>

class ObjectZalar {
 public:
  ObjectZalar();

  static double ToRadians(double degrees) { return degrees * 3.14159265359 / 180.0; }

  // current = current x R, work = work x R, R the rotation by degrees about the requested axes.
  void RotateCurrent(double degrees, bool aboutX, bool aboutY, bool aboutZ);
  void RotateWork(double degrees, bool aboutX, bool aboutY, bool aboutZ);
  // Copy the first count elements (at most 16) in row-major order.
  void GetCurrent(double* out, int count);
  void GetWork(double* out, int count);
  void ResetWork();
  void ResetCurrent();
  // Rotates current by degrees, copies it out and rotates it back, in one step.
  void RotatedCurrent(double degrees, bool aboutX, bool aboutY, bool aboutZ, double* out16);

  static void Rotation(double degrees, bool aboutX, bool aboutY, bool aboutZ, double* out16);
  static void Multiply(const double* a16, const double* b16, double* out16);

 private:
  std::mutex mutex_;
  double current_[16];
  double work_[16];
};
