object VerrdbConnectForm: TVerrdbConnectForm
  Left = 200
  Top = 140
  Width = 560
  Height = 380
  AutoScroll = False
  Caption = 'Open a database - verrdb'
  object RecentLabel: TLabel
    Left = 12
    Top = 10
    Width = 200
    Height = 16
    Caption = '&Recent databases:'
    FocusControl = RecentList
  end
  object RecentList: TListBox
    Left = 12
    Top = 30
    Width = 528
    Height = 150
    TabOrder = 0
    OnClick = RecentListClick
    OnDblClick = OpenButtonClick
  end
  object TargetLabel: TLabel
    Left = 12
    Top = 192
    Width = 520
    Height = 16
    Caption = '&File, or PostgreSQL connection (host=... dbname=..., service=..., postgresql://...):'
    FocusControl = TargetEdit
  end
  object TargetEdit: TEdit
    Left = 12
    Top = 212
    Width = 528
    Height = 24
    TabOrder = 1
  end
  object PasswordLabel: TLabel
    Left = 12
    Top = 246
    Width = 520
    Height = 16
    Caption = '&Password (PostgreSQL; kept in memory only, never written):'
    FocusControl = PasswordEdit
  end
  object PasswordEdit: TEdit
    Left = 12
    Top = 266
    Width = 260
    Height = 24
    TabOrder = 2
  end
  object BrowseButton: TButton
    Left = 12
    Top = 306
    Width = 120
    Height = 28
    Caption = 'Open &File...'
    TabOrder = 3
    OnClick = BrowseButtonClick
  end
  object OpenButton: TButton
    Left = 330
    Top = 306
    Width = 100
    Height = 28
    Caption = '&Open'
    Default = True
    TabOrder = 4
    OnClick = OpenButtonClick
  end
  object CancelButton: TButton
    Left = 440
    Top = 306
    Width = 100
    Height = 28
    Cancel = True
    Caption = 'Cancel'
    TabOrder = 5
    OnClick = CancelButtonClick
  end
end
