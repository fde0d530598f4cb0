unit Unit1;

interface

{ Greets <everyone> & all }
procedure Hello;

implementation

procedure Hello;
begin
  WriteLn('Hello, world');
end;

end.
