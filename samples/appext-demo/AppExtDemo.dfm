object DemoForm: TDemoForm
  Left = 240
  Top = 160
  Width = 420
  Height = 180
  Caption = 'VerR400 application extension'
  Hint = 'Close me: the icon stays in the notification area|Double-click the icon to bring the window back'
  object VerrAppExt1: TVerrAppExt
    Title = 'AppExt Demo'
    HintColor = clYellow
    HintPause = 300
    HintHidePause = 6000
    ShowHint = True
    TrayIconActive = True
    TrayHint = 'AppExt demo: right-click for the menu, double-click to show'
    TrayPopup = TrayMenu
    OnTrayDefault = TrayDefault
    OnMinimize = AppMinimize
  end
  object TrayMenu: TPopupMenu
    OnPopup = TrayMenuPopup
    object ShowItem: TMenuItem
      Caption = '&Show window'
      Default = True
      OnClick = ShowItemClick
    end
    object HideItem: TMenuItem
      Caption = '&Hide window'
      OnClick = HideItemClick
    end
    object N1: TMenuItem
      Caption = '-'
    end
    object QuitItem: TMenuItem
      Caption = '&Quit'
      OnClick = QuitItemClick
    end
  end
end
