unit Windows;
{ a comment that crosses the end of the first window,
  it's line 0 of it
  it's line 1 of it
  it's line 2 of it
  it's line 3 of it
  it's line 4 of it
  it's line 5 of it
  it's line 6 of it
  it's line 7 of it
  it's line 8 of it
  it's line 9 of it
  it's line 10 of it
  it's line 11 of it
  it's line 12 of it
  it's line 13 of it
  it's line 14 of it
  it's line 15 of it
  it's line 16 of it
  it's line 17 of it
  it's line 18 of it
  it's line 19 of it
  it's line 20 of it
  it's line 21 of it
  it's line 22 of it
  it's line 23 of it
  it's line 24 of it
  it's line 25 of it
  it's line 26 of it
  it's line 27 of it
  it's line 28 of it
  it's line 29 of it
  it's line 30 of it
  it's line 31 of it
  it's line 32 of it
  it's line 33 of it
  it's line 34 of it
  it's line 35 of it
  it's line 36 of it
  it's line 37 of it
  it's line 38 of it
  it's line 39 of it
  it's line 40 of it
  it's line 41 of it
  it's line 42 of it
  it's line 43 of it
  it's line 44 of it
  it's line 45 of it
  it's line 46 of it
  it's line 47 of it
  it's line 48 of it
  it's line 49 of it
  it's line 50 of it
  it's line 51 of it
  it's line 52 of it
  it's line 53 of it
  it's line 54 of it
  it's line 55 of it
  it's line 56 of it
  it's line 57 of it
  it's line 58 of it
  it's line 59 of it
  it's line 60 of it
  it's line 61 of it
  it's line 62 of it
  it's line 63 of it
  it's line 64 of it
  it's line 65 of it
  it's line 66 of it
  it's line 67 of it
  it's line 68 of it
  it's line 69 of it
  it's line 70 of it
  it's line 71 of it
  it's line 72 of it
  it's line 73 of it
  it's line 74 of it
  it's line 75 of it
  it's line 76 of it
  it's line 77 of it
  it's line 78 of it
  it's line 79 of it
  it's line 80 of it
  it's line 81 of it
  it's line 82 of it
  it's line 83 of it
  it's line 84 of it
  it's line 85 of it
  it's line 86 of it
  it's line 87 of it
  it's line 88 of it
  it's line 89 of it
  it's line 90 of it
  it's line 91 of it
  it's line 92 of it
  it's line 93 of it
  it's line 94 of it
  it's line 95 of it
  it's line 96 of it
  it's line 97 of it
  it's line 98 of it
  it's line 99 of it
  it's line 100 of it
  it's line 101 of it
  it's line 102 of it
  it's line 103 of it
  it's line 104 of it
  it's line 105 of it
  it's line 106 of it
  it's line 107 of it
  it's line 108 of it
  it's line 109 of it
  it's line 110 of it
  it's line 111 of it
  it's line 112 of it
  it's line 113 of it
  it's line 114 of it
  it's line 115 of it
  it's line 116 of it
  it's line 117 of it
  it's line 118 of it
  it's line 119 of it
}
begin
  (* and one more, it's long too
  line 0
  line 1
  line 2
  line 3
  line 4
  line 5
  line 6
  line 7
  line 8
  line 9
  line 10
  line 11
  line 12
  line 13
  line 14
  line 15
  line 16
  line 17
  line 18
  line 19
  line 20
  line 21
  line 22
  line 23
  line 24
  line 25
  line 26
  line 27
  line 28
  line 29
  line 30
  line 31
  line 32
  line 33
  line 34
  line 35
  line 36
  line 37
  line 38
  line 39
  line 40
  line 41
  line 42
  line 43
  line 44
  line 45
  line 46
  line 47
  line 48
  line 49
  line 50
  line 51
  line 52
  line 53
  line 54
  line 55
  line 56
  line 57
  line 58
  line 59
  line 60
  line 61
  line 62
  line 63
  line 64
  line 65
  line 66
  line 67
  line 68
  line 69
  line 70
  line 71
  line 72
  line 73
  line 74
  line 75
  line 76
  line 77
  line 78
  line 79
  line 80
  line 81
  line 82
  line 83
  line 84
  line 85
  line 86
  line 87
  line 88
  line 89
  line 90
  line 91
  line 92
  line 93
  line 94
  line 95
  line 96
  line 97
  line 98
  line 99
  line 100
  line 101
  line 102
  line 103
  line 104
  line 105
  line 106
  line 107
  line 108
  line 109
  line 110
  line 111
  line 112
  line 113
  line 114
  line 115
  line 116
  line 117
  line 118
  line 119
  *) x := 'a'#13#10; // done
end.
