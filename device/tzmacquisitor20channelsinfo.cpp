/*
 * Guards nine plain values with the lock inherited from TZMRWSync, so one thread can edit a
 * channel while another reads it. The constructor fills in placeholder texts, the macro generates
 * the locked accessors, and assignment carries the whole set from one object to another.
 */
#include "device/tzmacquisitor20channelsinfo.h"

TZMAcquisitor20ChannelsInfo::TZMAcquisitor20ChannelsInfo() {
  Name = "Channel";
  Description = "Channel has no Description";
  Units = "N/A";
  Color = 0;
  DataType = "double";
  ChartLineSize = 1;
}

TZMAcquisitor20ChannelsInfo::~TZMAcquisitor20ChannelsInfo() = default;

TZMAcquisitor20ChannelsInfo::TZMAcquisitor20ChannelsInfo(const TZMAcquisitor20ChannelsInfo& other) : TZMRWSync() {
  *this = other;
}

// The values pass through locals so that the two locks are never held together: a = b on one
// thread and b = a on another cannot block each other. A concurrent copy of this object gets the
// old set or the new one, not a mix.
TZMAcquisitor20ChannelsInfo& TZMAcquisitor20ChannelsInfo::operator=(const TZMAcquisitor20ChannelsInfo& other) {
  if (&other == this) return *this;
  AnsiString name, units, description, dataType, mask;
  int32_t color, lineSize;
  double minimum, maximum;
  {
    ReadScope hold(&other);
    name = other.Name;
    units = other.Units;
    description = other.Description;
    dataType = other.DataType;
    color = other.Color;
    lineSize = other.ChartLineSize;
    mask = other.Mask;
    minimum = other.Minimum;
    maximum = other.Maximum;
  }
  WriteScope hold(this);
  Name = std::move(name);
  Units = std::move(units);
  Description = std::move(description);
  DataType = std::move(dataType);
  Color = color;
  ChartLineSize = lineSize;
  Mask = std::move(mask);
  Minimum = minimum;
  Maximum = maximum;
  return *this;
}

// Each accessor locks for one field only, so values that must match, such as both bounds, are
// better taken by copying the object.
#define ZM_FIELD(Field, Type)                                   \
  void TZMAcquisitor20ChannelsInfo::Set##Field(Type value) {    \
    WriteScope hold(this);                                      \
    Field = std::move(value);                                   \
  }                                                             \
  Type TZMAcquisitor20ChannelsInfo::Get##Field() const {        \
    ReadScope hold(this);                                       \
    return Field;                                               \
  }

ZM_FIELD(Name, AnsiString)
ZM_FIELD(Units, AnsiString)
ZM_FIELD(Description, AnsiString)
ZM_FIELD(DataType, AnsiString)
ZM_FIELD(Color, int)
ZM_FIELD(ChartLineSize, int)
ZM_FIELD(Mask, AnsiString)
ZM_FIELD(Minimum, double)
ZM_FIELD(Maximum, double)

#undef ZM_FIELD
