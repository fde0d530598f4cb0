// The database browser's connect window: the recent databases, a box for a file or a
// PostgreSQL connection string and one for a password, which goes to libpq in memory only.
// Its form is VerrdbConnect.dfm, the program's resource.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Forms.h"
#include "VerrdbSettings.h"

namespace StdCtrls { class TEdit; class TListBox; }

namespace VerrdbConnect {

// Whether the text names a PostgreSQL database (a connection string or URI) rather than a file.
bool IsConnectionString(const std::string& Text);

class TVerrdbConnectForm : public Forms::TForm {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TVerrdbConnectForm(Classes::TComponent* AOwner);

  // What opens the database chosen; it raises where it cannot, and the window stays.
  std::function<void(const VerrdbSettings::TRecentEntry&)> OnOpen;
  void ShowRecent(const std::vector<VerrdbSettings::TRecentEntry>& Recent);

  void RecentListClick(System::TObject* Sender);
  void BrowseButtonClick(System::TObject* Sender);
  void OpenButtonClick(System::TObject* Sender);
  void CancelButtonClick(System::TObject* Sender);

private:
  StdCtrls::TListBox* RecentList = nullptr;
  StdCtrls::TEdit* TargetEdit = nullptr;
  StdCtrls::TEdit* PasswordEdit = nullptr;
  std::vector<VerrdbSettings::TRecentEntry> FRecent;
};

void Initialization();

}  // namespace VerrdbConnect
