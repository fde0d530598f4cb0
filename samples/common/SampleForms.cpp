/*
 * Reads a form file into plain data, takes out and reports the handlers that the form's class
 * lacks, then fills the form from what is left.
 */
#include "SampleForms.h"

#include "Dialogs.h"
#include "FormData.h"
#include "SysUtils.h"

namespace SampleForms {

void LoadDesignedForm(Forms::TForm& Form, const std::string& FileName,
                      const std::function<void(const std::string&)>& Log) {
  FormData::TFormObject data;
  {
    // The inner block ends the stream's life before a message box can hold the program up.
    Classes::TFileStream input(FileName, Classes::fmOpenRead);
    data = FormData::ReadForm(input);
  }
  std::vector<std::string> missing;
  // An empty list afterwards means neither a log line nor a box.
  FormData::TFormObject lenient = Classes::WithoutMissingHandlers(data, Form.ClassInfo(), missing);
  if (!missing.empty()) {
    std::string lines, list;
    for (const std::string& m : missing) {
      lines += "\n" + m;
      list += (list.empty() ? "" : ", ") + m;
    }
    if (Log) Log("missing handlers: " + list);
    Dialogs::MessageDlg("The form " + SysUtils::ExtractFileName(FileName) +
                            " names handlers that this program does not have; their events are left unset:" + lines,
                        Dialogs::mtWarning, Dialogs::TMsgDlgButtons{Dialogs::mbOK}, 0);
  }
  Form.LoadFromData(lenient);
}

}  // namespace SampleForms
