object GridDemoForm: TGridDemoForm
  Left = 120
  Top = 80
  Width = 640
  Height = 420
  Caption = 'Grid demo'
  object PeopleGrid: TVerrDbGrid
    Left = 0
    Top = 0
    Width = 640
    Height = 420
    Align = alClient
    DataSource = PeopleSource
    TabOrder = 0
    OnKeyDown = GridKeyDown
    Columns = <
      item
        FieldName = 'id'
        Title.Caption = 'No.'
        Width = 36
      end
      item
        FieldName = 'name'
        Title.Caption = 'Name'
        Width = 130
      end
      item
        FieldName = 'notes'
        Title.Caption = 'Notes'
        Width = 220
      end
      item
        FieldName = 'picture'
        Title.Caption = 'Picture'
        Width = 70
      end
      item
        FieldName = 'score'
        Title.Alignment = taRightJustify
        Title.Caption = 'Score'
        Width = 60
      end
      item
        FieldName = 'born'
        Title.Caption = 'Born'
        Width = 80
      end>
  end
  object SampleDatabase: TSQLiteDatabase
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
