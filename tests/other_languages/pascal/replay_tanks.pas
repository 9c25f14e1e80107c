// The shared orders of interleaved.txt through TTanks of
// examples/quillfentanks.pas, each order on a new TTanks and each series a
// tank: the table's series and the long series interleaved one by one and
// in runs, every result with the bits its series gives alone. Then the
// cases particular to the class: keys that differ only in case, a tank
// cleared or freed while the library's window holds its samples, and two
// TTanks side by side.
//
// usage: replay_tanks INTERLEAVED_TEXT   (libquillfen.so.1 on the loader's path)
program ReplayTanks;

{$MODE DELPHI}

uses
  SysUtils, Quillfen, QuillfenTanks;

var
  Failures: Integer = 0;

// The table holds the 64 bits of each double as 16 lower-case hex digits.
function FromBits(const Field: string; out Value: Double): Boolean;
var
  Bits: QWord;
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
  Move(Bits, Value, SizeOf(Value));
end;

function BitsOf(Value: Double): string;
var
  Bits: QWord;
begin
  Move(Value, Bits, SizeOf(Bits));
  Result := LowerCase(IntToHex(Int64(Bits), 16));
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

procedure Expect(const Where: string; Got: Double; const Expected: string);
begin
  if BitsOf(Got) <> Expected then
  begin
    Inc(Failures);
    WriteLn(ErrOutput, Where, BitsOf(Got), ' (', FloatToStr(Got), '), expected ', Expected);
  end;
end;

// Each line as it is read; the number of results compared.
function ReplayOrders(const FileName: string): Integer;
var
  Orders: TextFile;
  Text, Where, Order: string;
  Line: Integer;
  F: TArray<string>;
  X, Y: Double;
  Valid: Boolean;
  Tanks: TTanks;
begin
  Result := 0;
  Tanks := nil;
  Order := '';
  AssignFile(Orders, FileName);
  Reset(Orders);
  Line := 0;
  try
    while not Eof(Orders) do
    begin
      ReadLn(Orders, Text);
      Inc(Line);
      Where := Format('%s:%d: ', [FileName, Line]);
      F := Words(Text);
      if (F[0] = 'order') and (Length(F) = 3) then
      begin
        Tanks.Free;
        Tanks := TTanks.Create;
        Order := F[1];
        Continue;
      end;
      if F[0] = 'stray' then
        Valid := (Length(F) = 3) and FromBits(F[1], X) and FromBits(F[2], Y)
      else if F[0] = 'clear' then
        Valid := Length(F) = 2
      else if F[0] = 'null' then
        Valid := (Length(F) = 4) and FromBits(F[2], X) and FromBits(F[3], Y)
      else if F[0] = 'add' then
        Valid := (Length(F) = 5) and FromBits(F[2], X) and FromBits(F[3], Y) and (Length(F[4]) = 16)
      else
        Valid := False;
      if not Valid or (Tanks = nil) then
      begin
        WriteLn(ErrOutput, Where, 'not a line of the orders: "', Text, '"');
        Halt(1);
      end;
      if F[0] = 'stray' then
        quillfen.add(X, Y, nil) // belongs to no tank
      else if F[0] = 'clear' then
        Tanks.Clear(F[1])
      else if F[0] = 'null' then
        Tanks.Add(F[1], X, Y)
      else
      begin
        Expect(Format('%sorder %s, key %s, through TTanks: ', [Where, Order, F[1]]), Tanks.Add(F[1], X, Y), F[4]);
        Inc(Result);
      end;
    end;
  finally
    Tanks.Free;
    CloseFile(Orders);
  end;
end;

procedure KeysDifferingInCase;
var
  Tanks: TTanks;
begin
  Tanks := TTanks.Create;
  try
    Expect('north: ', Tanks.Add('north', 0.0, 0.9), BitsOf(7200.0));
    Expect('North, a tank of its own: ', Tanks.Add('North', 0.0, 0.3), BitsOf(1800.0));
    Expect('north: ', Tanks.Add('north', 100.0, 0.8), BitsOf(699.9999999999977));
  finally
    Tanks.Free;
  end;
end;

procedure ClearedWhileItsSamplesAreInTheWindow;
var
  Tanks: TTanks;
begin
  Tanks := TTanks.Create;
  try
    Tanks.Add('north', 0.0, 0.9);
    Tanks.Add('north', 100.0, 0.8);
    Tanks.Clear('north');
    // Its new samples may well be given the freed ones' address.
    Expect('north cleared, then a first sample: ', Tanks.Add('north', 0.0, 0.3), BitsOf(1800.0));
    Expect('north cleared, then a second sample: ', Tanks.Add('north', 10.0, 0.29), BitsOf(190.00000000000068));
  finally
    Tanks.Free;
  end;
end;

// Two TTanks on the one window, and one freed while the window holds its
// samples: none may take the window to hold what it left there.
procedure TwoTanksObjects;
var
  First, Second: TTanks;
begin
  First := TTanks.Create;
  Second := TTanks.Create;
  try
    Expect('two TTanks, north: ', First.Add('north', 0.0, 0.9), BitsOf(7200.0));
    Expect('two TTanks, south: ', Second.Add('south', 0.0, 0.3), BitsOf(1800.0));
    Expect('two TTanks, north: ', First.Add('north', 100.0, 0.8), BitsOf(699.9999999999977));
    Expect('two TTanks, south: ', Second.Add('south', 10.0, 0.29), BitsOf(190.00000000000068));
  finally
    Second.Free;
    First.Free;
  end;
  First := TTanks.Create;
  try
    First.Add('north', 0.0, 0.9);
  finally
    First.Free;
  end;
  First := TTanks.Create;
  try
    Expect('a TTanks after one freed: ', First.Add('north', 0.0, 0.3), BitsOf(1800.0));
  finally
    First.Free;
  end;
end;

var
  Results: Integer;

begin
  if ParamCount <> 1 then
  begin
    WriteLn(ErrOutput, 'usage: replay_tanks INTERLEAVED_TEXT');
    Halt(2);
  end;
  Results := ReplayOrders(ParamStr(1));
  if Results = 0 then
  begin
    WriteLn(ErrOutput, ParamStr(1), ': no add');
    Halt(1);
  end;
  KeysDifferingInCase;
  ClearedWhileItsSamplesAreInTheWindow;
  TwoTanksObjects;
  if Failures > 0 then
  begin
    WriteLn(ErrOutput, Failures, ' results with the wrong bits');
    Halt(1);
  end;
  WriteLn(Results, ' results of the shared orders through TTanks, every one bit for bit');
end.
