// Many tanks, each with a window of its own, on the library's one window,
// for Free Pascal and Delphi.
//
// Each tank keeps its last nine samples; when the next sample is another
// tank's, the library's window is cleared and that tank's nine are added
// again with a nil interval, so every result has the bits of the tank's
// series alone. A change of tank costs one clear and up to nine adds.
//
// Keys are strings compared by their characters exactly: 'North' and
// 'north' are two tanks (a TStringList would otherwise ignore case, and
// compare by the locale's rules).
//
// The process has one window: calls of a TTanks, and of add and clear, must
// not overlap. A program calling from several threads holds one lock (a
// TCriticalSection) around them; nothing else may call add or clear while
// tanks are in use. Every TTanks shares the record of what the window
// holds, so several may be used side by side.
unit QuillfenTanks;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

interface

uses
  Classes, Quillfen;

type
  TTanks = class
  private
    FTanks: TStringList;
    procedure Forget(Index: Integer);
  public
    constructor Create;
    destructor Destroy; override;
    // Adds the sample to the tank and returns the interval.
    function Add(const Tank: string; X, Y: Double): Double;
    // Forgets the tank; its next sample starts a new series.
    procedure Clear(const Tank: string);
  end;

implementation

const
  Kept = 9;

type
  TKept = class
    X, Y: array[0..Kept - 1] of Double;
    Held, Oldest: Integer;
  end;

var
  // The samples the library's window holds, of whichever TTanks, or nil.
  Current: TKept = nil;

constructor TTanks.Create;
begin
  inherited Create;
  FTanks := TStringList.Create;
  FTanks.CaseSensitive := True;
  FTanks.UseLocale := False;
  FTanks.Sorted := True;
  FTanks.Duplicates := dupError;
  FTanks.OwnsObjects := True;
end;

destructor TTanks.Destroy;
begin
  if FTanks <> nil then
    while FTanks.Count > 0 do
      Forget(FTanks.Count - 1);
  FTanks.Free;
  inherited Destroy;
end;

procedure TTanks.Forget(Index: Integer);
begin
  // New samples may be given the freed ones' address.
  if FTanks.Objects[Index] = Current then
    Current := nil;
  FTanks.Delete(Index);
end;

function TTanks.Add(const Tank: string; X, Y: Double): Double;
var
  Index, I, Slot: Integer;
  Samples: TKept;
begin
  if not FTanks.Find(Tank, Index) then
    Index := FTanks.AddObject(Tank, TKept.Create);
  Samples := TKept(FTanks.Objects[Index]);
  if Samples <> Current then
  begin
    Quillfen.clear;
    for I := 0 to Samples.Held - 1 do
    begin
      Slot := (Samples.Oldest + I) mod Kept;
      Quillfen.add(Samples.X[Slot], Samples.Y[Slot], nil);
    end;
    Current := Samples;
  end;
  Quillfen.add(X, Y, @Result);
  if Samples.Held < Kept then
  begin
    Slot := Samples.Held;
    Inc(Samples.Held);
  end
  else
  begin
    Slot := Samples.Oldest;
    Samples.Oldest := (Samples.Oldest + 1) mod Kept;
  end;
  // Copied as bytes: a 32-bit compiler may copy a Double through the x87,
  // where a signalling NaN raises the invalid trap the runtime unmasks.
  Move(X, Samples.X[Slot], SizeOf(Double));
  Move(Y, Samples.Y[Slot], SizeOf(Double));
end;

procedure TTanks.Clear(const Tank: string);
var
  Index: Integer;
begin
  if FTanks.Find(Tank, Index) then
    Forget(Index);
end;

end.
