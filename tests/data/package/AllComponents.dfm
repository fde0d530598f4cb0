object MainForm: TForm
  Caption = 'Every component of the package, read by class names alone'
  object View: TVerrRecordView
    Width = 300
    Height = 200
    DataSource = Source
  end
  object Grid: TVerrDbGrid
    Top = 200
    Width = 300
    Height = 200
    DataSource = Source
    LinesPerRow = 2
  end
  object AppExt: TVerrAppExt
    Title = 'All of them'
  end
  object Source: TDataSource
  end
end
