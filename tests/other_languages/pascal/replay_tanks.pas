// The shared vector table's series interleaved through TTanks of
// examples/quillfentanks.pas, each series a tank: every result must have
// the bits the table gives for its series alone. One step of each series in
// turn changes the tank on every call; runs of three leave the window in
// place between a tank's samples. Then the cases particular to the class:
// keys that differ only in case, a tank cleared or freed while the
// library's window holds its samples, and two TTanks side by side.
//
// usage: replay_tanks VECTORS_TEXT   (libquillfen.so.1 on the loader's path)
program ReplayTanks;

{$MODE DELPHI}

uses
  SysUtils, Quillfen, QuillfenTanks;

type
  TStep = record
    Where, Op, Expected: string;
    X, Y: Double;
  end;

  TSeries = record
    Name: string;
    Steps: TArray<TStep>;
  end;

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

function ReadTable(const FileName: string): TArray<TSeries>;
var
  Table: TextFile;
  Text: string;
  Line, Space: Integer;
  Step: TStep;
  F: TArray<string>;
  Valid: Boolean;
begin
  Result := nil;
  AssignFile(Table, FileName);
  Reset(Table);
  Line := 0;
  while not Eof(Table) do
  begin
    ReadLn(Table, Text);
    Inc(Line);
    Step := Default(TStep);
    Step.Where := Format('%s:%d: ', [FileName, Line]);
    Space := Pos(' ', Text);
    if (Space > 0) and (Copy(Text, 1, Space - 1) = 'series') then
    begin
      SetLength(Result, Length(Result) + 1);
      Result[High(Result)].Name := Copy(Text, Space + 1, MaxInt);
      Continue;
    end;
    F := Words(Text);
    Step.Op := F[0];
    if Step.Op = 'clear' then
      Valid := Length(F) = 1
    else if Step.Op = 'null' then
      Valid := (Length(F) = 3) and FromBits(F[1], Step.X) and FromBits(F[2], Step.Y)
    else if Step.Op = 'add' then
    begin
      Valid := (Length(F) = 4) and FromBits(F[1], Step.X) and FromBits(F[2], Step.Y);
      Step.Expected := F[3];
    end
    else
      Valid := False;
    if not Valid or (Length(Result) = 0) then
    begin
      WriteLn(ErrOutput, Step.Where, 'not a step of the table: "', Text, '"');
      Halt(1);
    end;
    with Result[High(Result)] do
    begin
      SetLength(Steps, Length(Steps) + 1);
      Steps[High(Steps)] := Step;
    end;
  end;
  CloseFile(Table);
end;

procedure Expect(const Where: string; Got: Double; const Expected: string);
begin
  if BitsOf(Got) <> Expected then
  begin
    Inc(Failures);
    WriteLn(ErrOutput, Where, BitsOf(Got), ' (', FloatToStr(Got), '), expected ', Expected);
  end;
end;

procedure ReplayInterleaved(const Table: TArray<TSeries>; Run: Integer);
var
  Tanks: TTanks;
  Next: TArray<Integer>;
  Open, S, N: Integer;
  Step: TStep;
  Got: Double;
begin
  quillfen.add(0.0, 0.9, nil); // belongs to no tank
  SetLength(Next, Length(Table));
  Open := Length(Table);
  Tanks := TTanks.Create;
  try
    while Open > 0 do
      for S := 0 to High(Table) do
      begin
        if Next[S] = Length(Table[S].Steps) then
          Continue;
        for N := 1 to Run do
        begin
          if Next[S] = Length(Table[S].Steps) then
            Break;
          Step := Table[S].Steps[Next[S]];
          Inc(Next[S]);
          if Step.Op = 'clear' then
            Tanks.Clear(Table[S].Name)
          else
          begin
            Got := Tanks.Add(Table[S].Name, Step.X, Step.Y);
            if Step.Op = 'add' then
              Expect(Format('%s%s, runs of %d: ', [Step.Where, Table[S].Name, Run]), Got, Step.Expected);
          end;
        end;
        if Next[S] = Length(Table[S].Steps) then
          Dec(Open);
      end;
  finally
    Tanks.Free;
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

// Three tanks of forty samples each, interleaved one by one and in runs, so
// each tank's nine-sample ring wraps several times; each against its series
// alone.
procedure LongSeries;
const
  Samples = 40;
var
  Tanks: TTanks;
  Count: array[0..2] of Integer;
  Got: array[0..2, 0..Samples - 1] of Double;
  K, Tank, I: Integer;
  Alone: Double;
  function X(Tank, I: Integer): Double;
  begin
    Result := 10.0 * I + Tank;
  end;
  function Y(Tank, I: Integer): Double;
  begin
    Result := ((I * 37 + Tank * 11) mod 50) / 50.0 + 0.05;
  end;
begin
  FillChar(Count, SizeOf(Count), 0);
  Tanks := TTanks.Create;
  try
    K := 0;
    while (Count[0] < Samples) or (Count[1] < Samples) or (Count[2] < Samples) do
    begin
      Tank := (K mod 7) mod 3;
      Inc(K);
      if Count[Tank] = Samples then
        Continue;
      I := Count[Tank];
      Got[Tank, I] := Tanks.Add(IntToStr(Tank), X(Tank, I), Y(Tank, I));
      Inc(Count[Tank]);
    end;
  finally
    Tanks.Free;
  end;
  for Tank := 0 to 2 do
  begin
    quillfen.clear;
    for I := 0 to Samples - 1 do
    begin
      quillfen.add(X(Tank, I), Y(Tank, I), @Alone);
      Expect(Format('long series, tank %d, sample %d, through TTanks: ', [Tank, I]), Got[Tank, I], BitsOf(Alone));
    end;
  end;
end;

var
  Table: TArray<TSeries>;

begin
  if ParamCount <> 1 then
  begin
    WriteLn(ErrOutput, 'usage: replay_tanks VECTORS_TEXT');
    Halt(2);
  end;
  Table := ReadTable(ParamStr(1));
  if Length(Table) = 0 then
  begin
    WriteLn(ErrOutput, ParamStr(1), ': no series');
    Halt(1);
  end;
  ReplayInterleaved(Table, 1);
  ReplayInterleaved(Table, 3);
  KeysDifferingInCase;
  ClearedWhileItsSamplesAreInTheWindow;
  TwoTanksObjects;
  LongSeries;
  if Failures > 0 then
  begin
    WriteLn(ErrOutput, Failures, ' results with the wrong bits');
    Halt(1);
  end;
  WriteLn(Length(Table), ' series interleaved through TTanks, every result bit for bit');
end.
