{ Reference answers of Free Pascal's SysUtils for the run-time text functions.
  Reads tab-separated requests from standard input, writes one answer per line. }
program runtime_text_reference;
{$mode objfpc}{$H+}
uses SysUtils;

function HexToDouble(const s: string): Double;
var bits: QWord; d: Double absolute bits;
begin
  bits := QWord(StrToInt64('$' + s));
  Result := d;
end;

function DoubleToHex(x: Double): string;
var d: Double; bits: QWord absolute d;
begin
  d := x;
  Result := IntToHex(Int64(bits), 16);
end;

var
  line, kind, a, b: string;
  p: Integer;
  fs: TFormatSettings;
  i: LongInt;
  e: Extended;
  code: Integer;
begin
  fs := DefaultFormatSettings;
  fs.DecimalSeparator := '.';
  fs.ThousandSeparator := ',';
  fs.ShortDateFormat := 'yyyy-mm-dd';
  fs.DateSeparator := '-';
  fs.LongTimeFormat := 'hh:nn:ss';
  fs.TimeSeparator := ':';
  while not EOF(Input) do
  begin
    ReadLn(line);
    p := Pos(#9, line);
    if p = 0 then begin kind := line; a := ''; end
    else begin kind := Copy(line, 1, p - 1); a := Copy(line, p + 1, MaxInt); end;
    b := '';
    p := Pos(#9, a);
    if p > 0 then begin b := Copy(a, p + 1, MaxInt); a := Copy(a, 1, p - 1); end;
    try
      if kind = 'sep' then begin fs.DecimalSeparator := a[1]; fs.ThousandSeparator := b[1]; WriteLn('ok'); end
      else if kind = 'fmt' then
      begin
        { The value as decimal text in extended precision: the run-time rounds the decimal value. }
        Val(b, e, code);
        if code <> 0 then WriteLn('BADVALUE') else WriteLn(FormatFloat(a, e, fs));
      end
      else if kind = 'str' then WriteLn(FloatToStr(HexToDouble(a), fs))
      else if kind = 'int' then WriteLn(IntToStr(StrToInt(a)))
      else if kind = 'flt' then WriteLn(DoubleToHex(StrToFloat(a, fs)))
      else if kind = 'hex' then WriteLn(IntToHex(StrToInt64(a), StrToInt(b)))
      else if kind = 'time' then WriteLn(TimeToStr(HexToDouble(a), fs))
      else if kind = 'datetime' then WriteLn(DateTimeToStr(HexToDouble(a), fs))
      else WriteLn('?');
    except
      on E: Exception do WriteLn('ERR');
    end;
  end;
end.
