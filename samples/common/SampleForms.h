// What the run-time samples share: opening a form file that may have been designed for
// another program.
#pragma once

#include <functional>
#include <string>

#include "Forms.h"

namespace SampleForms {

// Reads the form file into Form as TForm::LoadFromFile does, but leaves unset the events
// whose handlers the form's class lacks, names them in one message box, and tells Log
// ("missing handlers: Button1.OnClick = Button1Click, ...").
void LoadDesignedForm(Forms::TForm& Form, const std::string& FileName,
                      const std::function<void(const std::string&)>& Log);

}  // namespace SampleForms
