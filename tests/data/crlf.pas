unit Layout;

{ A unit with CR LF line ends, written the way the original tool
  expects: one quoted run per literal, no blanks before line ends. }

interface

uses
	SysUtils, Classes;

type
  TPoint2 = record
    X, Y: Integer;   // the two coordinates
  end;

function Describe(const P: TPoint2): string;

implementation

(* Joins the parts;
   a multi-line comment of the other kind. *)
function Describe(const P: TPoint2): string;
const
  Sep = ', ';
  Tab = #9;
begin
  if (P.X < 0) and (P.Y >= 10) then
    Result := 'Left of ' + IntToStr(P.Y) + '!'#13#10
  else
    Result := 'It''s ' + IntToStr(P.X) + Sep + IntToStr(P.Y);
  {$IFDEF DEBUG} WriteLn(Result); {$ENDIF}
  case P.X of
    1..10: Result := Result + #9;
  end;
end;

end.