#pragma once
// The Qt side of the comparison: one signal with an int, one slot that adds it up.
#include <QObject>

class QtEmitter : public QObject {
  Q_OBJECT
 signals:
  void valueChanged(int value);

 public:
  void Emit(int value) { emit valueChanged(value); }
};

class QtReceiver : public QObject {
  Q_OBJECT
 public slots:
  void OnValue(int value) { sum += value; }

 public:
  long long sum = 0;
};
