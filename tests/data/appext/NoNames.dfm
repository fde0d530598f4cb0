object MainForm: TForm
  Caption = 'Read by class names alone'
  object AppExt: TVerrAppExt
    Title = 'No names'
    TrayHint = 'Found by name'
    TrayPopup = TrayMenu
  end
  object TrayMenu: TPopupMenu
    object ShowItem: TMenuItem
      Caption = 'Show'
    end
    object QuitItem: TMenuItem
      Caption = 'Quit'
    end
  end
end
