// The declarations of add and clear for Free Pascal and Delphi.
//
// Nothing else is needed: the library computes in its own floating-point
// environment and hands the host's back as it found it, so the traps that
// the Pascal runtimes unmask may stay unmasked.
unit Quillfen;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

interface

const
{$IFDEF MSWINDOWS}
  QuillfenLibrary = 'Quillfen.dll';
{$ELSE}
  QuillfenLibrary = 'libquillfen.so.1';
{$ENDIF}

{$IF DEFINED(MSWINDOWS) AND DEFINED(CPU386)}
// 32-bit Windows: standard call, under the names it decorates.
procedure add(x, y: Double; interval: PDouble); stdcall; external QuillfenLibrary name '_add@20';
procedure clear; stdcall; external QuillfenLibrary name '_clear@0';
{$ELSE}
// 64-bit Windows and Linux have one C convention and the plain names.
procedure add(x, y: Double; interval: PDouble); cdecl; external QuillfenLibrary name 'add';
procedure clear; cdecl; external QuillfenLibrary name 'clear';
{$IFEND}

implementation

end.
