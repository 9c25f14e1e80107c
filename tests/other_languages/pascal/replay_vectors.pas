// Replays the shared vector table through the declarations of
// examples/quillfen.pas, in the floating-point environment the Free Pascal
// runtime starts with: like Delphi's, it unmasks the invalid, divide-by-zero
// and overflow traps, and nothing here masks them. Every result must have the
// table's bits, no call may raise an exception (a NaN level would trap if the
// library computed in the host's environment), and every call must leave the
// MXCSR, sticky flags included, the x87 control word and the x87 flags and
// stack as it found them.
//
// usage: replay_vectors VECTORS_TEXT   (libquillfen.so.1 on the loader's path)
program ReplayVectors;

{$MODE DELPHI}
{$ASMMODE INTEL}

uses
  SysUtils, Quillfen;

{$IF NOT (DEFINED(CPUX86_64) OR DEFINED(CPU386))}
{$ERROR The checks read the x86 floating-point registers}
{$IFEND}

const
  // The exception mask bits of the invalid, divide-by-zero and overflow traps.
  MxcsrTraps = $0680;
  X87Traps = $000D;
  // Of the x87 status word: the exception flags, stack fault and summary, and
  // the top of the stack. A flag left raised whose trap is unmasked traps at
  // the next x87 instruction, wherever that is; the condition codes are the
  // library's to change.
  X87StatusKept = $38FF;

type
  TStep = (stSeries, stClear, stAdd, stNull, stUnknown);

  // What a call could leave changed behind it.
  TFloatState = record
    Mxcsr: LongWord;
    X87Control: Word;
    X87Status: Word;
  end;

function Get8087SW: Word; assembler; nostackframe;
asm
  fnstsw ax
end;

function FloatState: TFloatState;
begin
  Result.Mxcsr := GetMXCSR;
  Result.X87Control := Get8087CW;
  Result.X87Status := Get8087SW and X87StatusKept;
end;

function Describe(const State: TFloatState): string;
begin
  Result := Format('MXCSR %.4x, x87 control word %.4x, x87 status word %.4x (flags and stack top)',
                   [State.Mxcsr, State.X87Control, State.X87Status]);
end;

// The table holds the 64 bits of each double as 16 lower-case hex digits, so
// no decimal conversion stands between it and the comparison.
function ParseBits(const Field: string; out Bits: QWord): Boolean;
var
  I: Integer;
begin
  Result := Length(Field) = 16;
  Bits := 0;
  for I := 1 to Length(Field) do
    case Field[I] of
      '0'..'9': Bits := (Bits shl 4) or QWord(Ord(Field[I]) - Ord('0'));
      'a'..'f': Bits := (Bits shl 4) or QWord(Ord(Field[I]) - Ord('a') + 10);
    else
      Result := False;
    end;
end;

// Into a variable, not a function result: on 32-bit x86 a Double result comes
// back in the x87 register st(0), and loading a signalling NaN there raises
// invalid, which the runtime unmasked, so the host would trap before the
// library is called. A variable passed by value is copied to the stack as it
// is.
procedure SetBits(out Value: Double; Bits: QWord);
begin
  Move(Bits, Value, SizeOf(Value));
end;

function Hex(Bits: QWord): string;
begin
  Result := LowerCase(IntToHex(Int64(Bits), 16));
end;

function BitsOf(Value: Double): string;
var
  Bits: QWord;
begin
  Move(Value, Bits, SizeOf(Bits));
  Result := Hex(Bits);
end;

function IsNaN(Bits: QWord): Boolean;
begin
  Result := (Bits and QWord($7FF0000000000000) = QWord($7FF0000000000000)) and
            (Bits and QWord($000FFFFFFFFFFFFF) <> 0);
end;

// The words of a line, split at single spaces.
function Words(const Text: string): TArray<string>;
var
  Start, I: Integer;
begin
  Result := nil;
  Start := 1;
  for I := 1 to Length(Text) + 1 do
    if (I > Length(Text)) or (Text[I] = ' ') then
    begin
      SetLength(Result, Length(Result) + 1);
      Result[High(Result)] := Copy(Text, Start, I - Start);
      Start := I + 1;
    end;
end;

// The step a line holds, with its doubles as bits.
function ParseStep(const Text: string; out X, Y, Expected: QWord): TStep;
var
  F: TArray<string>;
begin
  F := Words(Text);
  if Copy(Text, 1, 7) = 'series ' then
    Result := stSeries
  else if Text = 'clear' then
    Result := stClear
  else if (Length(F) = 4) and (F[0] = 'add') and ParseBits(F[1], X) and ParseBits(F[2], Y) and
          ParseBits(F[3], Expected) then
    Result := stAdd
  else if (Length(F) = 3) and (F[0] = 'null') and ParseBits(F[1], X) and ParseBits(F[2], Y) then
    Result := stNull
  else
    Result := stUnknown;
end;

var
  FileName, Text, Series, Where, Call: string;
  Table: TextFile;
  Line, Adds, NaNs, Failures: Integer;
  Step: TStep;
  X, Y, Expected: QWord;
  XValue, YValue, Interval: Double;
  Start, Before, After: TFloatState;

begin
  if ParamCount <> 1 then
  begin
    WriteLn(ErrOutput, 'usage: replay_vectors VECTORS_TEXT');
    Halt(2);
  end;
  FileName := ParamStr(1);

  Start := FloatState;
  if (Start.Mxcsr and MxcsrTraps <> 0) or (Start.X87Control and X87Traps <> 0) then
  begin
    WriteLn(ErrOutput, 'the runtime started with ', Describe(Start),
            ': some of the invalid, divide-by-zero and overflow traps are masked, so this replay would prove nothing');
    Halt(1);
  end;

  AssignFile(Table, FileName);
  try
    Reset(Table);
  except
    on E: Exception do
    begin
      WriteLn(ErrOutput, FileName, ': ', E.Message);
      Halt(1);
    end;
  end;

  Series := '';
  Line := 0;
  Adds := 0;
  NaNs := 0;
  Failures := 0;
  while not Eof(Table) do
  begin
    ReadLn(Table, Text);
    Inc(Line);
    Where := Format('%s:%d: ', [FileName, Line]);
    Step := ParseStep(Text, X, Y, Expected);
    case Step of
      stSeries:
        begin
          Series := Copy(Text, 8, MaxInt);
          Call := 'clear()';
        end;
      stClear: Call := 'clear()';
      stAdd: Call := Format('add(%s, %s, &r)', [Hex(X), Hex(Y)]);
      stNull: Call := Format('add(%s, %s, NULL)', [Hex(X), Hex(Y)]);
    else
      WriteLn(ErrOutput, Where, 'not a step of the table: "', Text, '"');
      Halt(1);
    end;
    if (Step in [stAdd, stNull]) and (IsNaN(X) or IsNaN(Y)) then
      Inc(NaNs);

    // A value the library must overwrite: no interval is negative.
    Interval := -1.0;
    SetBits(XValue, X);
    SetBits(YValue, Y);
    Before := FloatState;
    try
      case Step of
        stSeries, stClear: clear;
        stAdd: add(XValue, YValue, @Interval);
        stNull: add(XValue, YValue, nil);
      end;
    except
      // The library state after an exception is unknown: stop here.
      on E: Exception do
      begin
        WriteLn(ErrOutput, Where, Series, ': ', Call, ' raised ', E.ClassName, ': ', E.Message, ' (', Describe(Before),
                ' before the call)');
        Halt(1);
      end;
    end;
    After := FloatState;

    if (After.Mxcsr <> Before.Mxcsr) or (After.X87Control <> Before.X87Control) or
       (After.X87Status <> Before.X87Status) then
    begin
      Inc(Failures);
      WriteLn(ErrOutput, Where, Series, ': ', Call, ' left ', Describe(After), ', found ', Describe(Before));
    end;
    if Step = stAdd then
    begin
      Inc(Adds);
      if BitsOf(Interval) <> Hex(Expected) then
      begin
        Inc(Failures);
        WriteLn(ErrOutput, Where, Series, ': ', Call, ' wrote ', BitsOf(Interval), ', expected ', Hex(Expected));
      end;
    end;
  end;
  CloseFile(Table);

  if Adds = 0 then
  begin
    WriteLn(ErrOutput, FileName, ': no add step');
    Halt(1);
  end;
  if NaNs = 0 then
  begin
    WriteLn(ErrOutput, FileName, ': no step passes a NaN, so the unmasked invalid trap goes untried');
    Halt(1);
  end;
  if Failures > 0 then
  begin
    WriteLn(ErrOutput, Failures, ' failures in ', Line, ' steps');
    Halt(1);
  end;
  WriteLn(Line, ' steps, ', Adds, ' results bit for bit, ', NaNs, ' calls with a NaN argument; no exception, and ',
          'every call left the registers as it found them (the runtime''s ', Describe(Start), ')');
end.
