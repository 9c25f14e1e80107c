// A host in Pascal: the declarations in quillfen.pas, then a few calls, and
// two tanks through quillfentanks.pas.
//
// usage: mkdir -p build/examples
//        fpc -Flbuild/default/bin -FEbuild/examples -FUbuild/examples examples/host.pas
//        LD_LIBRARY_PATH=build/default/bin build/examples/host
program Host;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}
{$IFDEF MSWINDOWS}{$APPTYPE CONSOLE}{$ENDIF}

uses
  SysUtils, Quillfen, QuillfenTanks;

var
  Invariant: TFormatSettings;
  Next: Double;
  Tanks: TTanks;

// Every interval lies from 60 to 7200, so 16 decimals hold at least the 17
// significant digits that read back to the same double. FloatToStrF would
// stop at 15 where Extended is no wider than Double, as on 64-bit Windows.
procedure Print(Value: Double);
begin
  WriteLn(FormatFloat('0.################', Value, Invariant));
end;

begin
  Invariant := FormatSettings;
  Invariant.DecimalSeparator := '.';
  clear;
  add(0.0, 0.9, @Next);
  Print(Next); // 7200
  add(100.0, 0.8, @Next);
  Print(Next); // 699.99999999999773
  add(200.0, 0.7, nil); // recorded; nothing is written
  add(300.0, 0.6, @Next);
  Print(Next); // 499.99999999999932

  // Two tanks, their samples interleaved: each gets its own series' results.
  Tanks := TTanks.Create;
  try
    Print(Tanks.Add('north', 0.0, 0.9)); // 7200
    Print(Tanks.Add('south', 0.0, 0.3)); // 1800
    Print(Tanks.Add('north', 100.0, 0.8)); // 699.99999999999773
    Print(Tanks.Add('south', 10.0, 0.29)); // 190.00000000000068
  finally
    Tanks.Free;
  end;
end.
