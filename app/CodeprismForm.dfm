object Form1: TForm1
  Left = 193
  Top = 108
  Width = 574
  Height = 244
  AutoScroll = False
  Caption = 'Codeprism'
  Font.Charset = ANSI_CHARSET
  Font.Color = clBlack
  Font.Height = -13
  Font.Name = 'Arial'
  Font.Style = []
  OnDropFiles = FormDropFiles
  object Label1: TLabel
    Left = 16
    Top = 56
    Width = 45
    Height = 16
    Caption = 'Source:'
    FocusControl = EditSource
  end
  object Label2: TLabel
    Left = 16
    Top = 112
    Width = 69
    Height = 16
    Caption = '&Destination:'
    FocusControl = EditDest
  end
  object Label3: TLabel
    Left = 16
    Top = 168
    Width = 100
    Height = 16
    Caption = '&Copyright Notice:'
    FocusControl = EditCopyr
  end
  object BtnInput: TButton
    Left = 16
    Top = 16
    Width = 145
    Height = 25
    Caption = 'Choose &Input File...'
    Default = True
    TabOrder = 0
    OnClick = BtnInputClick
  end
  object EditDest: TEdit
    Left = 16
    Top = 131
    Width = 537
    Height = 24
    TabOrder = 1
    OnChange = EditDestChange
  end
  object EditSource: TEdit
    Left = 16
    Top = 80
    Width = 537
    Height = 24
    ReadOnly = True
    TabOrder = 2
    TabStop = False
  end
  object BtnHTML: TButton
    Left = 168
    Top = 16
    Width = 145
    Height = 25
    Caption = 'Convert to &HTML'
    Enabled = False
    TabOrder = 3
    OnClick = BtnHTMLClick
  end
  object EditCopyr: TEdit
    Left = 16
    Top = 192
    Width = 537
    Height = 24
    TabOrder = 4
    Text = 'Copyright 1997 ...'
  end
  object BtnOpen: TButton
    Left = 320
    Top = 16
    Width = 145
    Height = 25
    Caption = '&Open in Browser'
    TabOrder = 5
    OnClick = BtnOpenClick
  end
  object BtnInfo: TButton
    Left = 472
    Top = 16
    Width = 81
    Height = 25
    Caption = 'Info...'
    TabOrder = 6
    OnClick = BtnInfoClick
  end
  object OpenDialog1: TOpenDialog
    DefaultExt = '*.pas'
    Filter = 'Pascal unit (*.pas)|*.pas|Delphi project file (*.dpr)|*.dpr|Delphi form file (*.dfm)|*.dfm|Delphi package source file (*.dpk)|*.dpk'
  end
end
