object ViewerForm: TViewerForm
  Left = 120
  Top = 80
  Width = 480
  Height = 420
  Caption = 'Record viewer'
  object PeopleView: TVerrRecordView
    Left = 0
    Top = 0
    Width = 480
    Height = 392
    DataSource = PeopleSource
    Align = alClient
    DefaultColWidth = 72
    FixedColor = clSilver
    TabOrder = 0
    OnKeyDown = ViewKeyDown
  end
  object Buttons: TRecordButtons
    Left = 0
    Top = 392
    Width = 480
    Height = 28
    Align = alBottom
    DataSource = PeopleSource
    TabOrder = 1
  end
  object SampleDatabase: TSQLiteDatabase
    ReadOnly = True
  end
  object People: TSQLiteTable
    Database = SampleDatabase
    TableName = 'people'
  end
  object PeopleSource: TDataSource
    DataSet = People
    OnStateChange = PeopleStateChange
    OnDataChange = PeopleDataChange
  end
end
