#pragma once

#include <QString>

#include <functional>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

enum TMsgDlgBtn : unsigned { mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3 };
using TMsgDlgButtons = unsigned;

constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

// A modal message box: the caption and icon of its kind, the message as plain
// text, and the buttons in the order Yes, No, OK, Cancel. The first button is
// the default; Escape answers Cancel (or the last button when there is no
// Cancel). Returns the modal result of the chosen button.
// While it is open, messages keep being processed.
int MessageDlg(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);

// Answers the next MessageDlg without showing it: `answer` receives the
// message and returns the modal result. Used once, then cleared; for tests
// and scripted runs.
void SetNextMessageDlgAnswer(std::function<int(const QString &msg)> answer);
