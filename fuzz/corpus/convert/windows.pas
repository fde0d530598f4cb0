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
  it's line 120 of it
  it's line 121 of it
  it's line 122 of it
  it's line 123 of it
  it's line 124 of it
  it's line 125 of it
  it's line 126 of it
  it's line 127 of it
  it's line 128 of it
  it's line 129 of it
  it's line 130 of it
  it's line 131 of it
  it's line 132 of it
  it's line 133 of it
  it's line 134 of it
  it's line 135 of it
  it's line 136 of it
  it's line 137 of it
  it's line 138 of it
  it's line 139 of it
  it's line 140 of it
  it's line 141 of it
  it's line 142 of it
  it's line 143 of it
  it's line 144 of it
  it's line 145 of it
  it's line 146 of it
  it's line 147 of it
  it's line 148 of it
  it's line 149 of it
  it's line 150 of it
  it's line 151 of it
  it's line 152 of it
  it's line 153 of it
  it's line 154 of it
  it's line 155 of it
  it's line 156 of it
  it's line 157 of it
  it's line 158 of it
  it's line 159 of it
  it's line 160 of it
  it's line 161 of it
  it's line 162 of it
  it's line 163 of it
  it's line 164 of it
  it's line 165 of it
  it's line 166 of it
  it's line 167 of it
  it's line 168 of it
  it's line 169 of it
  it's line 170 of it
  it's line 171 of it
  it's line 172 of it
  it's line 173 of it
  it's line 174 of it
  it's line 175 of it
  it's line 176 of it
  it's line 177 of it
  it's line 178 of it
  it's line 179 of it
  it's line 180 of it
  it's line 181 of it
  it's line 182 of it
  it's line 183 of it
  it's line 184 of it
  it's line 185 of it
  it's line 186 of it
  it's line 187 of it
  it's line 188 of it
  it's line 189 of it
  it's line 190 of it
  it's line 191 of it
  it's line 192 of it
  it's line 193 of it
  it's line 194 of it
  it's line 195 of it
  it's line 196 of it
  it's line 197 of it
  it's line 198 of it
  it's line 199 of it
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
  line 120
  line 121
  line 122
  line 123
  line 124
  line 125
  line 126
  line 127
  line 128
  line 129
  line 130
  line 131
  line 132
  line 133
  line 134
  line 135
  line 136
  line 137
  line 138
  line 139
  line 140
  line 141
  line 142
  line 143
  line 144
  line 145
  line 146
  line 147
  line 148
  line 149
  line 150
  line 151
  line 152
  line 153
  line 154
  line 155
  line 156
  line 157
  line 158
  line 159
  line 160
  line 161
  line 162
  line 163
  line 164
  line 165
  line 166
  line 167
  line 168
  line 169
  line 170
  line 171
  line 172
  line 173
  line 174
  line 175
  line 176
  line 177
  line 178
  line 179
  line 180
  line 181
  line 182
  line 183
  line 184
  line 185
  line 186
  line 187
  line 188
  line 189
  line 190
  line 191
  line 192
  line 193
  line 194
  line 195
  line 196
  line 197
  line 198
  line 199
  line 200
  line 201
  line 202
  line 203
  line 204
  line 205
  line 206
  line 207
  line 208
  line 209
  line 210
  line 211
  line 212
  line 213
  line 214
  line 215
  line 216
  line 217
  line 218
  line 219
  line 220
  line 221
  line 222
  line 223
  line 224
  line 225
  line 226
  line 227
  line 228
  line 229
  line 230
  line 231
  line 232
  line 233
  line 234
  line 235
  line 236
  line 237
  line 238
  line 239
  line 240
  line 241
  line 242
  line 243
  line 244
  line 245
  line 246
  line 247
  line 248
  line 249
  *) x := 'a'#13#10; // done
end.
