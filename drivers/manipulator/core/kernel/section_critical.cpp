#include "drivers/manipulator/core/kernel/section_critical.h"

SectionCritical* SectionCritical::GetInstance() {
  static SectionCritical* const instance = new SectionCritical;  // never deleted: used until exit
  return instance;
}
