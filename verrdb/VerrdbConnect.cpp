/*
 * Tells a file from a PostgreSQL database by its text, and runs the window in which the user names
 * one. The recent list and the file dialog both fill the target box, and opening reads that box,
 * so OpenButtonClick is the one way to OnOpen. The window hides once OnOpen returns; an exception
 * from it leaves the window up with the target still there.
 */
#include "VerrdbConnect.h"

#include <cstdlib>

#include "Dialogs.h"
#include "StdCtrls.h"
#include "SysUtils.h"

namespace VerrdbConnect {

// An existing file wins, so a file called a=b.db is opened as a file, while host=db1, where no
// such file exists, counts as a connection string.
bool IsConnectionString(const std::string& Text) {
  if (SysUtils::FileExists(Text)) return false;
  return Text.starts_with("postgresql://") || Text.starts_with("postgres://") || Text.find('=') != std::string::npos;
}

const TypInfo::TClassInfo& TVerrdbConnectForm::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TVerrdbConnectForm>("TVerrdbConnectForm", &Forms::TForm::StaticClassInfo())
          .Method<&TVerrdbConnectForm::RecentListClick>("RecentListClick")
          .Method<&TVerrdbConnectForm::BrowseButtonClick>("BrowseButtonClick")
          .Method<&TVerrdbConnectForm::OpenButtonClick>("OpenButtonClick")
          .Method<&TVerrdbConnectForm::CancelButtonClick>("CancelButtonClick");
  return info;
}

TVerrdbConnectForm::TVerrdbConnectForm(Classes::TComponent* AOwner) : TForm(AOwner) {
  InitForm();
  // A missing component and one of another class both come out of the cast as null.
  RecentList = dynamic_cast<StdCtrls::TListBox*>(FindComponent("RecentList"));
  TargetEdit = dynamic_cast<StdCtrls::TEdit*>(FindComponent("TargetEdit"));
  PasswordEdit = dynamic_cast<StdCtrls::TEdit*>(FindComponent("PasswordEdit"));
  if (!RecentList || !TargetEdit || !PasswordEdit) throw SysUtils::Exception("The connect window's form file is damaged");
  PasswordEdit->SetPasswordChar('*');
}

void TVerrdbConnectForm::ShowRecent(const std::vector<VerrdbSettings::TRecentEntry>& Recent) {
  // The copy keeps each list index matched to its entry when a line is clicked later.
  FRecent = Recent;
  RecentList->Items()->Clear();
  for (const auto& e : FRecent) RecentList->Items()->Add((e.Kind == VerrdbSettings::rkFile ? "file: " : "pg: ") + e.Target);
  if (!FRecent.empty()) {
    RecentList->SetItemIndex(0);
    TargetEdit->SetText(FRecent[0].Target);
  }
  Show();
  TargetEdit->SetFocus();
}

void TVerrdbConnectForm::RecentListClick(System::TObject*) {
  int index = RecentList->ItemIndex();
  if (index >= 0 && index < static_cast<int>(FRecent.size())) TargetEdit->SetText(FRecent[index].Target);
}

void TVerrdbConnectForm::BrowseButtonClick(System::TObject*) {
  Dialogs::TOpenDialog dialog(nullptr);
  dialog.SetFilter("SQLite databases (*.db;*.sqlite;*.sqlite3;*.db3)|*.db;*.sqlite;*.sqlite3;*.db3|All files|*");
  if (!dialog.Execute()) return;
  TargetEdit->SetText(dialog.FileName());
  // An existing file counts as a file in IsConnectionString, whatever its name holds.
  OpenButtonClick(nullptr);
}

void TVerrdbConnectForm::OpenButtonClick(System::TObject*) {
  std::string target = TargetEdit->Text();
  while (!target.empty() && target.back() == ' ') target.pop_back();
  if (target.empty()) throw SysUtils::Exception("Give a database file or a connection string");
  bool postgres = IsConnectionString(target);
  std::string password = PasswordEdit->Text();
  // The box is emptied before the open is tried, so the password does not stay in it when OnOpen
  // raises.
  PasswordEdit->SetText("");
  // libpq reads the password from its variable when it connects, and again when it connects
  // anew after a lost connection; the variable lives in this process's memory only.
  if (postgres && !password.empty()) ::setenv("PGPASSWORD", password.c_str(), 1);
  if (OnOpen) OnOpen({postgres ? VerrdbSettings::rkPostgres : VerrdbSettings::rkFile, target});
  Hide();
}

void TVerrdbConnectForm::CancelButtonClick(System::TObject*) { Hide(); }

void Initialization() { Classes::RegisterClass(TVerrdbConnectForm::StaticClassInfo()); }

}  // namespace VerrdbConnect
