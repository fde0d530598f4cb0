unit Hello;

{ A small unit to show the highlighting: keywords, comments, strings. }

interface

function Greeting(const Name: string): string;

implementation

// Joins a fixed text and the name; #13#10 ends the line.
function Greeting(const Name: string): string;
begin
  if Name = '' then
    Result := 'Hello, world'
  else
    Result := 'Hello, ' + Name + '!'#13#10;
  (* Result <> nil & x > 0 *)
end;

end.
