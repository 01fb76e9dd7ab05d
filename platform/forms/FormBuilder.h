#pragma once

// Building a window from a form definition that has been read: the
// components in the listed order with their properties, the window class's
// component fields, its events bound to its methods, the focus chain, and
// lastly OnCreate.

class TForm;
struct TFormObject;

// Builds `form` from `definition`. Anything it cannot do stops the build
// with an EFormError naming the line, and leaves no component behind and no
// field pointing at one.
void BuildForm(TForm &form, const TFormObject &definition);
