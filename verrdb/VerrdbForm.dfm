object VerrdbForm: TVerrdbForm
  Left = 80
  Top = 60
  Width = 1000
  Height = 680
  AutoScroll = False
  Caption = 'verrdb'
  Menu = MainMenu
  OnClose = FormClose
  OnCloseQuery = FormCloseQuery
  OnDropFiles = FormDropFiles
  object QueryPanel: TPanel
    Left = 0
    Top = 0
    Width = 1000
    Height = 92
    Align = alTop
    BevelOuter = bvNone
    object SQLMemo: TMemo
      Left = 0
      Top = 0
      Width = 870
      Height = 92
      Align = alClient
      ScrollBars = ssVertical
      TabOrder = 0
      WantTabs = True
      OnKeyDown = AnyKeyDown
    end
    object QueryButtons: TPanel
      Left = 870
      Top = 0
      Width = 130
      Height = 92
      Align = alRight
      BevelOuter = bvNone
      object RunButton: TButton
        Left = 8
        Top = 4
        Width = 114
        Height = 25
        Hint = 'Run the statement (Ctrl+Enter)'
        Caption = '&Run'
        ParentShowHint = False
        ShowHint = True
        TabOrder = 0
        OnClick = RunItemClick
      end
      object CancelButton: TButton
        Left = 8
        Top = 33
        Width = 114
        Height = 25
        Hint = 'Stop the statement that runs (Esc)'
        Caption = 'Cancel (Esc)'
        Enabled = False
        ParentShowHint = False
        ShowHint = True
        TabOrder = 1
        OnClick = CancelButtonClick
      end
      object LinesCombo: TComboBox
        Left = 8
        Top = 62
        Width = 114
        Height = 24
        Style = csDropDownList
        TabOrder = 2
        Items.Strings = (
          '1 line a row'
          '2 lines a row'
          '3 lines a row'
          'Fitted rows')
        OnChange = LinesComboChange
      end
    end
  end
  object FilterPanel: TPanel
    Left = 0
    Top = 92
    Width = 1000
    Height = 32
    Align = alTop
    BevelOuter = bvNone
    object FilterLabel: TLabel
      Left = 8
      Top = 8
      Width = 48
      Height = 16
      Caption = 'W&HERE'
      FocusControl = FilterEdit
    end
    object FilterEdit: TEdit
      Left = 64
      Top = 4
      Width = 420
      Height = 24
      TabOrder = 0
      OnKeyDown = FilterEditKeyDown
    end
    object FilterButton: TButton
      Left = 492
      Top = 4
      Width = 80
      Height = 25
      Caption = '&Filter'
      TabOrder = 1
      OnClick = FilterButtonClick
    end
    object CellFilterButton: TButton
      Left = 578
      Top = 4
      Width = 110
      Height = 25
      Hint = 'Show the records whose value in this column is the current one'
      Caption = 'By &Cell Value'
      ParentShowHint = False
      ShowHint = True
      TabOrder = 2
      OnClick = CellFilterItemClick
    end
    object ClearFilterButton: TButton
      Left = 694
      Top = 4
      Width = 80
      Height = 25
      Caption = 'Clea&r'
      TabOrder = 3
      OnClick = ClearFilterItemClick
    end
  end
  object StatusPanel: TPanel
    Left = 0
    Top = 654
    Width = 1000
    Height = 26
    Align = alBottom
    BevelOuter = bvLowered
    object StatusLabel: TLabel
      Left = 8
      Top = 5
      Width = 600
      Height = 16
      Caption = 'No database open'
    end
    object ProgressFrame: TPanel
      Left = 760
      Top = 3
      Width = 232
      Height = 20
      BevelOuter = bvLowered
      Color = clWindow
      Visible = False
      object ProgressFill: TPanel
        Left = 1
        Top = 1
        Width = 0
        Height = 18
        BevelOuter = bvNone
        Color = clHighlight
      end
    end
  end
  object LeftPanel: TPanel
    Left = 0
    Top = 124
    Width = 240
    Height = 530
    Align = alLeft
    BevelOuter = bvNone
    object TablesList: TListBox
      Left = 0
      Top = 0
      Width = 240
      Height = 310
      Align = alClient
      TabOrder = 0
      OnClick = TablesListClick
      OnKeyDown = AnyKeyDown
    end
    object SchemaMemo: TMemo
      Left = 0
      Top = 310
      Width = 240
      Height = 220
      Align = alBottom
      ReadOnly = True
      ScrollBars = ssBoth
      TabOrder = 1
      WordWrap = False
    end
  end
  object RecordView: TVerrRecordView
    Left = 690
    Top = 124
    Width = 310
    Height = 530
    DataSource = DataSource
    Align = alRight
    TabOrder = 4
    OnKeyDown = AnyKeyDown
  end
  object Grid: TVerrDbGrid
    Left = 240
    Top = 124
    Width = 450
    Height = 530
    Align = alClient
    DataSource = DataSource
    ExtraOptions = [dgxMemoCells, dgxBlobViewer, dgxClipboard, dgxColumnChooser, dgxTitleSort]
    TabOrder = 5
    OnKeyDown = GridKeyDown
  end
  object MainMenu: TMainMenu
    Left = 300
    Top = 200
    object FileMenu: TMenuItem
      Caption = '&File'
      object OpenItem: TMenuItem
        Caption = '&Open...'
        ShortCut = 16463
        OnClick = OpenItemClick
      end
      object ConnectItem: TMenuItem
        Caption = '&Connect...'
        OnClick = ConnectItemClick
      end
      object CloseItem: TMenuItem
        Caption = '&Close'
        ShortCut = 16471
        OnClick = CloseItemClick
      end
      object N1: TMenuItem
        Caption = '-'
      end
      object ExportCsvItem: TMenuItem
        Caption = '&Export as CSV...'
        OnClick = ExportCsvItemClick
      end
      object ExportTsvItem: TMenuItem
        Caption = 'Export as &Tab-separated Text...'
        OnClick = ExportTsvItemClick
      end
      object ImportCsvItem: TMenuItem
        Caption = '&Import CSV into Table...'
        OnClick = ImportCsvItemClick
      end
      object N2: TMenuItem
        Caption = '-'
      end
      object QuitItem: TMenuItem
        Caption = '&Quit'
        ShortCut = 16465
        OnClick = QuitItemClick
      end
    end
    object EditMenu: TMenuItem
      Caption = '&Edit'
      object InsertItem: TMenuItem
        Caption = '&Insert Record'
        OnClick = InsertItemClick
      end
      object DeleteItem: TMenuItem
        Caption = '&Delete Record...'
        OnClick = DeleteItemClick
      end
      object PostItem: TMenuItem
        Caption = '&Post'
        OnClick = PostItemClick
      end
      object CancelEditItem: TMenuItem
        Caption = 'Cance&l Edit'
        OnClick = CancelEditItemClick
      end
      object N3: TMenuItem
        Caption = '-'
      end
      object FindItem: TMenuItem
        Caption = '&Find (Filter)...'
        ShortCut = 16454
        OnClick = FindItemClick
      end
      object CellFilterItem: TMenuItem
        Caption = 'Filter by &Cell Value'
        OnClick = CellFilterItemClick
      end
      object ClearFilterItem: TMenuItem
        Caption = 'Clea&r Filter'
        OnClick = ClearFilterItemClick
      end
    end
    object ViewMenu: TMenuItem
      Caption = '&View'
      object RefreshItem: TMenuItem
        Caption = '&Refresh'
        ShortCut = 116
        OnClick = RefreshItemClick
      end
      object N4: TMenuItem
        Caption = '-'
      end
      object Lines1Item: TMenuItem
        Caption = '&1 Line a Row'
        ShortCut = 16433
        OnClick = LinesItemClick
      end
      object Lines2Item: TMenuItem
        Caption = '&2 Lines a Row'
        ShortCut = 16434
        OnClick = LinesItemClick
      end
      object Lines3Item: TMenuItem
        Caption = '&3 Lines a Row'
        ShortCut = 16435
        OnClick = LinesItemClick
      end
      object LinesFitItem: TMenuItem
        Caption = '&Fitted Rows'
        ShortCut = 16436
        OnClick = LinesItemClick
      end
    end
    object QueryMenu: TMenuItem
      Caption = '&Query'
      object RunItem: TMenuItem
        Caption = '&Run Statement'
        ShortCut = 16397
        OnClick = RunItemClick
      end
    end
    object TransactionMenu: TMenuItem
      Caption = '&Transaction'
      object BeginItem: TMenuItem
        Caption = '&Begin'
        OnClick = BeginItemClick
      end
      object CommitItem: TMenuItem
        Caption = '&Commit'
        Enabled = False
        OnClick = CommitItemClick
      end
      object RollbackItem: TMenuItem
        Caption = '&Rollback'
        Enabled = False
        OnClick = RollbackItemClick
      end
    end
  end
  object DataSource: TDataSource
    Left = 340
    Top = 200
    OnStateChange = DataSourceStateChange
    OnDataChange = DataSourceDataChange
  end
  object OpenDialog: TOpenDialog
    Filter = 
      'SQLite databases (*.db;*.sqlite;*.sqlite3;*.db3)|*.db;*.sqlite;*' +
      '.sqlite3;*.db3|All files|*'
    Title = 'Open Database'
    Left = 380
    Top = 200
  end
  object SaveDialog: TSaveDialog
    Left = 420
    Top = 200
  end
end
